/*
 * Drives the reading-settings, font, picture, cover, tap-area, app-icon and markdown pages through
 * the real router in a window and checks what they show. The fixture builds directories,
 * preferences, looks, routes and engine, then empties the font and image folders. The tests share
 * a pattern: start a warning collector, open the stack, push a route, wait until the current page
 * has the expected object name, act on it, and finally require that no warning was collected.
 * Preferences and the router are singletons, so tests put back values they changed, and the long
 * page tour pops to its starting depth after each visit.
 */
#include "ui/personalise/ImageSlotsLogic.h"
#include "ui/personalise/PersonaliseScreens.h"
#include "ui/personalise/ReaderFontLogic.h"

#include "business/permissions/AppConstants.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/components-shared/RouteStackWindow.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/exportops/LocalAssets.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A statically linked QML plugin has to be imported by name, or the engine cannot find its module
// when QML imports it.
Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

using testsupport::waitUntil;

namespace {

// The app's route stack in a window with the pages of the reading settings installed.
class PersonalisePagesTest : public RouteStackTest
{
protected:
    // Does the whole setup itself and does not call the base SetUp. The folders are emptied last,
    // so files copied by an earlier test or run cannot turn an "empty" case into a filled one. The
    // folders themselves go too, which is why code that writes into them calls mkpath first.
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        SetUpLooks();
        PersonaliseScreens::install();
        SetUpEngine();
        for (auto kind : { LocalAssets::Kind::font, LocalAssets::Kind::image })
            QDir(LocalAssets::folder(kind)).removeRecursively();
    }
    // The page in light and dark, English and Chinese, at 1280 x 800 and the smallest window.
    void grab(QObject *stack, const QString &name)
    {
        // The prefix keeps these pictures apart by name: "font-empty" is grabbed as
        // "personalise-font-empty".
        grabLooks(currentPage(stack)->window(), QStringLiteral("personalise-") + name, pageLooks());
    }
};

void writePng(const QString &path, QColor color)
{
    // Creates the parent folder first, because QImage::save does not create missing directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
}

} // namespace

// Every page opens from its route without a QML warning, in both reader styles for the reading
// settings, with and without files for the font and picture pages.
TEST_F(PersonalisePagesTest, PagesOpenWithoutWarnings)
{
    // Created before the stack opens, so warnings raised while the first page loads count as well.
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    // The depth with only the starting page open; the loop compares against it to know that a pop
    // has finished.
    const int depth = Router::instance().depth();

    // One stop of the tour: the route to push, the object name the page must have, the name for
    // the grab and the failure trace, and an optional step that prepares preferences or files
    // before the push.
    struct Visit {
        const char *route;
        const char *page;
        const char *grab;
        std::function<void()> before;
    };
    const QString images = LocalAssets::folder(LocalAssets::Kind::image);
    const QString fonts = LocalAssets::folder(LocalAssets::Kind::font);
    // Order matters: files made by one entry stay for the later ones, so "font-empty" must come
    // before "font" and "backdrop-empty" before "backdrop".
    const Visit visits[] = {
        { "/mine/read_setting", "readSettingPage", "read-setting-basic", [] { PrefsReadControl::reader3rd(false); } },
        { "/mine/read_setting", "readSettingPage", "read-setting-web", [] { PrefsReadControl::reader3rd(true); } },
        { "/mine/read_setting/font", "readerFontPage", "font-empty", {} },
        { "/mine/read_setting/font", "readerFontPage", "font",
            [&] {
                QDir().mkpath(fonts);
                QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                    fonts + QStringLiteral("/Serif.ttf"));
                // The preference holds the bare file name, matching the copy made just above in
                // the font folder.
                PrefsReadLayoutOld::fontName(QStringLiteral("Serif.ttf"));
            } },
        { "/mine/image", "readerImagePage", "backdrop-empty", {} },
        { "/mine/image", "readerImagePage", "backdrop",
            [&] {
                writePng(images + QStringLiteral("/sand.png"), QColor(230, 210, 160));
                // Two pictures, with only sea.png selected next, so the page has both a chosen and
                // an unchosen entry to draw.
                writePng(images + QStringLiteral("/sea.png"), QColor(90, 140, 200));
                PrefsReadTheme::lightBackgroundImage(QStringLiteral("sea.png"));
            } },
        { "/defaultCover", "coverPage", "cover", {} },
        { "/selectImage", "selectImagePage", "select-image", {} },
        { "/mine/read_setting/tap_area", "tapAreaPage", "tap-area", {} },
        { "/mine/app_icon", "appIconPage", "app-icon", [] { PrefsSystem::iconName(QStringLiteral("icon_09")); } },
        { "/markdown", "markdownPage", "markdown", {} },
    };
    for (const Visit &v : visits) {
        SCOPED_TRACE(v.grab);
        if (v.before)
            v.before();
        Router::instance().pushNamed(QString::fromLatin1(v.route));
        // The current page is looked up again on each poll, since the push replaces it. On failure
        // the collected warnings are printed, as a QML error is a likely reason for a page not
        // appearing.
        ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String(v.page); }))
            << warnings.warnings().join('\n').toStdString();
        ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
        grab(stack, QString::fromLatin1(v.grab));
        Router::instance().pop();
        // Neighbouring entries can expect the same page name, as the two "readSettingPage" visits
        // do. Without this wait the next name check could match the page that is still leaving.
        ASSERT_TRUE(waitUntil([&] { return Router::instance().depth() == depth; }));
        testsupport::drainEvents();
    }
    PrefsReadControl::reader3rd(false);
    Prefs::instance().box.remove("iconName");
    // Checked once after the whole tour, so a failure here lists the warnings of all visits
    // together.
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The drop-downs keep the stored choice when the language changes under them.
TEST_F(PersonalisePagesTest, ChoicesKeepTheStoredValueAcrossALanguageChange)
{
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    // Stored before the page opens, so the drop-down has to pick up 5 from the preferences and not
    // from a user's choice.
    PrefsReadControl::lockTime(5);
    Router::instance().pushNamed(QStringLiteral("/mine/read_setting"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("readSettingPage"); }));
    // Both drop-downs are looked up once, before the loop, so the same objects have to live
    // through both language changes.
    QObject *lock = findDeep(currentPage(stack), QStringLiteral("choice_lockTime"));
    QObject *foot = findDeep(currentPage(stack), QStringLiteral("choice_statusFootRight"));
    ASSERT_TRUE(lock && foot);
    for (const LocaleId &locale : { LocaleId { "zh", "CN" }, LocaleId { "en", "US" } }) {
        PrefsSystem::locale(locale);
        testsupport::drainEvents();
        // Indexes count from zero, so 5 minutes is the third entry. Index and text are both
        // checked: the choice must stay while its label follows the language.
        EXPECT_EQ(lock->property("currentIndex").toInt(), 2);
        EXPECT_EQ(lock->property("displayText").toString(),
            QStringLiteral("5 ") + AppTranslation::text(QStringLiteral("mine_read_min")));
        // This test never sets the right footer value, so it relies on the stored or default
        // choice being the fifth entry.
        EXPECT_EQ(foot->property("currentIndex").toInt(), 4); // system
        EXPECT_EQ(
            foot->property("displayText").toString(), AppTranslation::text(QStringLiteral("pref_read_status_system")));
    }
    PrefsReadControl::lockTime(0);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// A click or Return on an icon shows it as the window's icon and moves the check to it; choosing
// the checked icon again returns to the default icon and leaves no check.
TEST_F(PersonalisePagesTest, AppIconClickChangesTheWindowIcon)
{
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    Router::instance().pushNamed(QStringLiteral("/mine/app_icon"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("appIconPage"); }));
    QQuickWindow *win = currentPage(stack)->window();
    ASSERT_TRUE(waitSettled(win));
    // Renders the icon at the first size it reports, or 96 x 96 if it reports none, so the pixels
    // are not rescaled. Converting to ARGB32 matters because QImage comparison should not hinge on
    // how each side was loaded.
    auto picture = [](const QIcon &icon) {
        const QList<QSize> sizes = icon.availableSizes();
        return icon.pixmap(sizes.isEmpty() ? QSize(96, 96) : sizes.first())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    // The names of the cells whose check shows.
    auto checked = [&] {
        QStringList names;
        for (const QString &name : AppIconNames::values()) {
            auto *check = qobject_cast<QQuickItem *>(
                findDeep(findDeep(currentPage(stack), QStringLiteral("icon_") + name), QStringLiteral("iconCheck")));
            // A cell or check that is not found counts as unchecked. isVisible also takes hidden
            // parents into account, so a check inside a hidden cell is not listed.
            if (check && check->isVisible())
                names << name;
        }
        return names;
    };
    EXPECT_EQ(checked(), QStringList());
    // Clicks the middle of the cell, mapped from the cell's own coordinates to the window's. The
    // ASSERT leaves only this lambda, so the calling step still goes on to its own checks.
    auto click = [&](const QString &name) {
        auto *cell = qobject_cast<QQuickItem *>(findDeep(currentPage(stack), QStringLiteral("icon_") + name));
        ASSERT_TRUE(cell) << name.toStdString();
        QTest::mouseClick(
            win, Qt::LeftButton, {}, cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
    };
    // The steps build on each other and cannot be reordered. After icon_03 is chosen and dropped
    // by clicks, it is still the keyboard position, so Right moves to icon_04 and Return chooses
    // it; Space then acts on that same cell.
    struct Step {
        const char *name;
        std::function<void()> act;
        QString picture;
        QStringList checked;
    } steps[] = {
        { "click icon_03", [&] { click(QStringLiteral("icon_03")); }, QStringLiteral(":/assets/icons/icon_03.png"),
            { "icon_03" } },
        { "click icon_03 again", [&] { click(QStringLiteral("icon_03")); },
            QStringLiteral(":/assets/image/tray_icon.png"), {} },
        { "right arrow and Return choose the next icon",
            [&] {
                QTest::keyClick(win, Qt::Key_Right);
                QTest::keyClick(win, Qt::Key_Return);
            },
            QStringLiteral(":/assets/icons/icon_04.png"), { "icon_04" } },
        { "Space on it returns to the default", [&] { QTest::keyClick(win, Qt::Key_Space); },
            QStringLiteral(":/assets/image/tray_icon.png"), {} },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // Waits for the check to move before comparing the window icon, and prints the names
        // actually checked if it does not.
        EXPECT_TRUE(waitUntil([&] { return checked() == s.checked; })) << checked().join(',').toStdString();
        EXPECT_EQ(picture(win->icon()), QImage(s.picture).convertToFormat(QImage::Format_ARGB32));
    }
    // Drops the stored name entirely instead of writing a default, because this test expects no
    // icon to be checked at its start.
    Prefs::instance().box.remove("iconName");
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}
