#include "business/dbm/Dbm.h"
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

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/backup-journey-") + name + QStringLiteral(".png");
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

} // namespace

TEST(BackupJourney, Explore)
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true");
    WebDavServer server;
    ASSERT_EQ(server.error(), QString());
    FsEntities::initDirsSync();
    Prefs::setupSync();
    Dbm::closeAll();
    Prefs::reset();

    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 0 (shelf)")) << log(app);
    app.grabStill();
    app.key(QStringLiteral("ctrl+Tab"));
    app.grabStill();
    app.key(QStringLiteral("ctrl+Tab"));
    app.grabStill();
    app.grabTo(grabPath("mine"));
    app.click(QPoint(640, 417));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/backup"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("webdav accounts listed: 0")) << log(app);
    app.grabStill();
    app.grabTo(grabPath("page"));
    ASSERT_TRUE(app.close()) << log(app);
}
