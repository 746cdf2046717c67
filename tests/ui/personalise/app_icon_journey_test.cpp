#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"

#include <QImage>

#include <gtest/gtest.h>

using testsupport::AppDriver;

namespace {

const QString kApp = QStringLiteral(READER_APP_BINARY);

} // namespace

// The icon chosen last is the window's icon from the start of the app, as the window manager sees it.
TEST(AppIconJourney, StoredIconIsTheWindowsIconAtStart)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::iconName(QStringLiteral("icon_07"));
    Prefs::instance().box.flush();

    AppDriver app(kApp);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/")));
    const QImage expected = QImage(QStringLiteral(":/assets/icons/icon_07.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(app.windowIcon(), expected);
}
