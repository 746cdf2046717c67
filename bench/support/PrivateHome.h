#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace benchsupport {

// Points HOME and the XDG folders into `home`, so a benchmark never reads or writes the user's
// data, and picks the offscreen platform unless one is set. Call before the application object.
inline void usePrivateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace benchsupport
