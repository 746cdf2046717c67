#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace benchsupport {

// HOME and the XDG folders inside `home`: where the app keeps its data folder.
inline std::vector<std::pair<QString, QString>> homeVariables(const QString &home)
{
    return { { QStringLiteral("HOME"), home }, { QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config") },
        { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share") },
        { QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache") } };
}

// Points this process at `home` (see homeVariables).
inline void pointHomeAt(const QString &home)
{
    for (const auto &[name, value] : homeVariables(home))
        qputenv(name.toLatin1().constData(), value.toLocal8Bit());
}

// Points a child process's environment at `home`.
inline void pointHomeAt(QProcessEnvironment &env, const QString &home)
{
    for (const auto &[name, value] : homeVariables(home))
        env.insert(name, value);
}

// Points HOME and the XDG folders into `home`, so a benchmark never reads or writes the user's
// data, and picks the offscreen platform unless one is set. Call before the application object.
inline void usePrivateHome(const QTemporaryDir &home)
{
    pointHomeAt(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace benchsupport
