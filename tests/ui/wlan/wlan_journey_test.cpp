/*
 * Runs the real app binary and clicks through its transfer page once for each pair of language and
 * theme. Each click is followed by a wait for a route, an output line or a changed picture, so the
 * next step does not act on an old screen. Pictures of the page are saved at each stage for a
 * person to look at. The look is set in the preferences before the app starts.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;

namespace {

// These points fit a window of 1280 by 800; in the small window further down, the first two would
// lie outside it.
constexpr QPoint kMoreButton(1220, 24);
constexpr QPoint kWlanEntry(1128, 319);
// The start and stop button below the status line.
constexpr QPoint kToggle(640, 137);

// For "en-light-stopped" this gives wlan-en-light-stopped.png, in the temp directory when the
// variable is not set.
QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/wlan-") + name + QStringLiteral(".png");
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

} // namespace

// The WLAN page from the shelf's "+" menu: stopped, started (the link, the note that the local
// network can reach it, the QR code), small, and stopped again; in each language and theme.
TEST(WlanJourney, StartAndStopTheTransferInEachLookAndLanguage)
{
    const struct {
        const char *name;
        LocaleId locale;
        ThemeMode theme;
    } looks[] = {
        { "en-light", LocaleId { QStringLiteral("en"), QStringLiteral("US") }, ThemeMode::light },
        { "zh-dark", LocaleId { QStringLiteral("zh"), QStringLiteral("CN") }, ThemeMode::dark },
    };
    for (const auto &look : looks) {
        const QString tag = QString::fromLatin1(look.name);
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(look.locale);
        PrefsSystem::themeMode(look.theme);
        Prefs::reset();
        Dbm::closeAll();
        AppDriver::Options o;
        o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
        // Port 0 requests any free port, so the wait for the listening line below names no number.
        o.environment.insert(QStringLiteral("READER_TRANSFER_PORT"), QStringLiteral("0"));
        AppDriver app(QStringLiteral(READER_APP_BINARY), o);
        ASSERT_TRUE(app.waitForWindow()) << log(app);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        // Taken before the click, as the picture against which the opening of the menu is
        // measured.
        const QImage shelf = app.grabStill();
        app.click(kMoreButton);
        app.changedFrom(shelf, 0.002);
        app.click(kWlanEntry);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/wlan"))) << app.routeLog().join(' ').toStdString();
        const QImage stopped = app.grabStill();
        app.grabTo(grabPath(tag + QStringLiteral("-stopped")));
        app.click(kToggle);
        ASSERT_TRUE(app.waitForOutput("--> server: listening on port", 10s)) << log(app);
        // The output line tells that the server runs; the changed picture tells that the page
        // shows it, and only then is it saved.
        app.changedFrom(stopped, 0.01);
        const QImage running = app.grabStill();
        app.grabTo(grabPath(tag + QStringLiteral("-running")));
        app.resize(QSize(375, 667));
        app.changedFrom(running, 0.01);
        app.grabTo(grabPath(tag + QStringLiteral("-running-small")));
        // Leaving and coming back finds the server running.
        app.key(QStringLiteral("Escape"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        // Back to the size the click points were measured for, before the menu is used again.
        app.resize(QSize(1280, 800));
        const QImage back = app.grabStill();
        app.click(kMoreButton);
        app.changedFrom(back, 0.002);
        app.click(kWlanEntry);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/wlan"))) << app.routeLog().join(' ').toStdString();
        const QImage again = app.grabStill();
        // The same button now has to stop the server. Had the page come back showing it as
        // stopped, this click would ask for a start and the line awaited below would not come.
        app.click(kToggle);
        ASSERT_TRUE(app.waitForOutput("--> server: stopped", 10s)) << log(app);
        app.changedFrom(again, 0.01);
        app.grabTo(grabPath(tag + QStringLiteral("-stopped-again")));
        // A warning is recorded without ending the test, so the app is still closed and the next
        // look still runs.
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << log(app);
    }
}
