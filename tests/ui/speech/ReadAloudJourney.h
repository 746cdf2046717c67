#pragma once

#include "tests/support/AppDriver.h"

#include <QDir>
#include <QPoint>
#include <QSize>
#include <QString>

// Steps the read-aloud journeys share.
namespace readaloudjourney {

// The app's media session on the bus.
inline const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.brevanreader");

// Saves the window as `<journey>-<name>.png` in READER_GRAB_DIR (nothing without it).
inline void saveGrab(testsupport::AppDriver &app, const QString &journey, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("READER_GRAB_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        app.grabTo(QDir(dir).filePath(journey + QLatin1Char('-') + name + QStringLiteral(".png")));
    }
}

// The app at 1280 x 800 on the private session bus at `busAddress`.
inline testsupport::AppDriver::Options options(const QString &busAddress)
{
    testsupport::AppDriver::Options o;
    o.size = QSize(1280, 800);
    o.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return o;
}

// From the shelf into the first book's reader, whose menu's round read-aloud button opens the
// read-aloud screen, which starts the book. Whether the screen showed.
inline bool openReadAloud(testsupport::AppDriver &app)
{
    const QPoint speechButton(1280 - 30, 800 - 144);
    if (!app.waitForWindow() || !app.waitForRoute(QStringLiteral("/")))
        return false;
    QImage now = app.grabSettled();
    app.key(QStringLiteral("Return"));
    if (!app.waitForRoute(QStringLiteral("/read3rd")))
        return false;
    now = app.changedFrom(now, 0.3);
    app.key(QStringLiteral("Return"));
    now = app.changedFrom(now, 0.01);
    app.click(speechButton);
    return app.waitForRoute(QStringLiteral("/speech"));
}

} // namespace readaloudjourney
