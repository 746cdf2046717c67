/*
 * Runs the built app through a whole session with typed keys and clicks at fixed pixel positions,
 * and follows it through the routes and output lines it reports. Most stages end in a wait for
 * such a line, and the next input relies on the page or dialog it announces, so the order of steps
 * is fixed. State passes from the first run to the second, and then to the test's own database
 * read, through the files on disk.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WebDavServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;
using testsupport::WebDavServer;

namespace {

// The default applies when the variable is unset. With /tmp as the directory, the name "page"
// gives /tmp/backup-journey-page.png.
QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/backup-journey-") + name + QStringLiteral(".png");
}

// Streamed into assertions, where it is evaluated on failure only, so the message shows the app's
// output up to that moment.
std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

// From the start of the app to the backup page: the personal tab, then its backup tile.
void openBackupPage(AppDriver &app)
{
    // A failed ASSERT here returns from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 0 (shelf)")) << log(app);
    app.grabStill();
    app.key(QStringLiteral("ctrl+Tab"));
    app.grabStill();
    app.key(QStringLiteral("ctrl+Tab"));
    app.grabStill();
    app.click(QPoint(179, 267));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/backup"))) << log(app);
}

} // namespace

// A WebDAV account is added on the backup page after a wrong password is named, the data is
// backed up through the save dialog, the account is deleted, and the backup restored through the
// file picker brings it back after the restart.
TEST(BackupJourney, AddsAnAccountBacksUpAndRestores)
{
    // Must be set before the app starts, because a process takes its environment at launch and the
    // info lines waited for below depend on this rule.
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true");
    WebDavServer server;
    ASSERT_EQ(server.error(), QString());
    FsEntities::initDirsSync();
    Prefs::setupSync();
    Dbm::closeAll();
    Prefs::reset();

    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_NO_FATAL_FAILURE(openBackupPage(app));
    ASSERT_TRUE(app.waitForOutput("webdav accounts listed: 0")) << log(app);
    app.grabStill();
    app.grabTo(grabPath("page"));
    app.click(QPoint(640, 300));
    app.grabStill();
    // The typing follows the dialog's Tab order: name, address, user, password.
    app.type(QStringLiteral("Loopback"));
    app.key(QStringLiteral("Tab"));
    app.type(server.url());
    app.key(QStringLiteral("Tab"));
    app.type(QString::fromLatin1(WebDavServer::kUser));
    app.key(QStringLiteral("Tab"));
    app.type(QStringLiteral("wrong"));
    app.grabStill();
    app.grabTo(grabPath("dialog"));
    app.click(QPoint(783, 582));
    ASSERT_TRUE(app.waitForOutput("webdav test: failed 401")) << log(app);
    app.grabStill();
    app.grabTo(grabPath("wrong-password"));
    // Returns to the password field; ctrl+a selects "wrong" so that typing replaces it. The test
    // button is now clicked at y 595 instead of 582, as the dialog's layout has moved since the
    // failure.
    app.click(QPoint(640, 491));
    app.key(QStringLiteral("ctrl+a"));
    app.type(QString::fromLatin1(WebDavServer::kPassword));
    app.click(QPoint(783, 595));
    ASSERT_TRUE(app.waitForOutput("webdav test: passed")) << log(app);
    app.click(QPoint(859, 595));
    ASSERT_TRUE(app.waitForOutput("webdav accounts listed: 1")) << log(app);
    app.grabStill();
    app.grabTo(grabPath("account"));
    app.click(QPoint(640, 113));
    app.grabStill();
    app.grabTo(grabPath("choices"));
    app.click(QPoint(853, 692));
    app.grabStill();
    app.grabTo(grabPath("save"));
    app.click(QPoint(887, 573));
    ASSERT_TRUE(app.waitForOutput("backup saved")) << log(app);
    app.grabStill();
    // The account has to be gone before the restore, or finding it afterwards would prove nothing.
    app.click(QPoint(1239, 299));
    app.grabStill();
    app.grabTo(grabPath("delete"));
    app.click(QPoint(839, 477));
    ASSERT_TRUE(app.waitForOutput("webdav accounts listed: 0")) << log(app);
    app.grabStill();
    app.click(QPoint(640, 179));
    app.grabStill();
    app.grabTo(grabPath("restore-confirm"));
    app.click(QPoint(839, 477));
    app.grabStill();
    app.grabTo(grabPath("restore-pick"));
    // The first double-click enters a folder, the second picks the backup inside it.
    app.doubleClick(QPoint(451, 330));
    app.grabStill();
    app.grabTo(grabPath("restore-documents"));
    app.doubleClick(QPoint(500, 330));
    ASSERT_TRUE(app.waitForOutput("restore done, restart asked")) << log(app);
    app.grabStill();
    app.grabTo(grabPath("restart"));
    // The restart button ends the app; the next start reads the restored data.
    app.click(QPoint(835, 477));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.process().state() == QProcess::NotRunning; }, 30s)) << log(app);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();

    AppDriver again(QStringLiteral(READER_APP_BINARY));
    ASSERT_NO_FATAL_FAILURE(openBackupPage(again));
    ASSERT_TRUE(again.waitForOutput("webdav accounts listed: 1")) << log(again);
    again.grabStill();
    again.grabTo(grabPath("restored"));
    // The second run has to end before this process reads the stored accounts.
    ASSERT_TRUE(again.close()) << log(again);
    const auto accounts = await(Dbm::webdavItem()->gets());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, QStringLiteral("Loopback"));
    // This is the corrected password, so the backup carries the credentials as well as the
    // account's name.
    EXPECT_EQ(accounts[0].password, QString::fromLatin1(WebDavServer::kPassword));
    Dbm::closeAll();
}
