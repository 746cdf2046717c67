#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;

namespace {

const QString kApp = QStringLiteral(READER_APP_BINARY);
const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
// The backdrop's colour: far from every reading colour preset.
const QColor kBackdrop(236, 200, 120);

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/read-settings-journey-") + name + QStringLiteral(".png");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

Book txtBook(const QString &name)
{
    const QString file = name + QStringLiteral(".txt");
    QString text = QStringLiteral("Chapter 1 The Road\n");
    for (int p = 0; p < 40; ++p)
        text += QStringLiteral("The road winds on and the stream runs long; people talk of home as the light fades. ");
    text += QStringLiteral("\nChapter 2 Later\nMore of the road.\n");
    writeFile(QDir(Folder::book().directory()).filePath(file), text.toUtf8());
    Book b = bookFromTxt(file);
    b.order = 1;
    b.durChapterTime = 1700000000000LL;
    b.lastCheckTime = b.durChapterTime;
    return b;
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

// The share of sampled pixels within a small distance of `color`.
double shareOf(const QImage &image, QColor color)
{
    qint64 near = 0;
    qint64 all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 24)
                ++near;
        }
    return all ? double(near) / double(all) : 0;
}

// Dark pixels in the strip down the middle of the page, where two columns leave their gap.
int inkInTheMiddle(const QImage &image)
{
    int ink = 0;
    for (int y = 100; y < image.height() - 100; y += 2)
        for (int x = image.width() / 2 - 8; x < image.width() / 2 + 8; ++x)
            if (qGray(image.pixel(x, y)) < 90)
                ++ink;
    return ink;
}

// Where the journey clicks: in a 1280 x 800 window, and the settings list in one 1560 high.
constexpr QPoint kMineTab(1067, 765);
constexpr QPoint kShelfTab(213, 765);
constexpr QPoint kReadSettingButton(179, 112);
constexpr QPoint kFontRow(640, 158);
constexpr QPoint kBackdropRow(640, 206);
constexpr QPoint kWebStyle(957, 80);
constexpr QPoint kBaseStyle(897, 80);
constexpr QPoint kImportAction(1242, 24);
constexpr QPoint kFirstImportedFont(640, 376);
constexpr QPoint kFirstImage(120, 200);
constexpr QPoint kFlipChoice(887, 1016);
constexpr QPoint kListMiddle(640, 400);
constexpr QPoint kFontSizePlus(969, 683);
// The app's own picker of several files.
constexpr QPoint kPickRow(400, 191);
constexpr QPoint kFilesOpen(959, 673);

} // namespace

// From the home shell to the reading settings: an imported font, a bigger text, another
// page-turn mode and an imported backdrop; the book shows each, and all stay after a restart.
TEST(ReadSettingsJourney, ChangesReachTheBookAndStay)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::themeMode(ThemeMode::light);
    PrefsReadControl::setAreaShown();
    await(seedBooks({ txtBook(QStringLiteral("Road")) }));
    Dbm::closeAll();
    const QString picks = QDir::homePath() + QStringLiteral("/picks");
    QDir().mkpath(picks + QStringLiteral("/fonts"));
    ASSERT_TRUE(QFile::copy(kFont, picks + QStringLiteral("/fonts/Journey Serif.ttf")));
    QImage backdrop(64, 64, QImage::Format_RGB32);
    backdrop.fill(kBackdrop);
    QDir().mkpath(picks + QStringLiteral("/images"));
    ASSERT_TRUE(backdrop.save(picks + QStringLiteral("/images/warm.png")));

    AppDriver app(kApp);
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 1 (shelf)")) << log(app);
    QImage now = app.grabStill();

    // The book as it first looks.
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << log(app);
    const QImage before = app.changedFrom(now, 0.3);
    app.grabTo(grabPath("book-before"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    now = app.changedFrom(before, 0.3);

    // The personal tab, then the reading settings.
    ASSERT_TRUE(app.clickChanging(kMineTab));
    now = app.grabStill();
    app.grabTo(grabPath("mine"));
    app.click(kReadSettingButton);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/read_setting"))) << app.routeLog().join(' ').toStdString();
    now = app.changedFrom(now, 0.05);
    app.grabTo(grabPath("settings"));

    // A sub-page opened from its row: a file imported through the app's picker of several
    // files (the only one of its folder ticked), then the file's tile or row chosen.
    struct SubPage {
        const char *name;
        QPoint row;
        const char *route;
        const char *picker;
        const char *folder;
        QPoint choice;
    };
    const SubPage pages[] = {
        { "font", kFontRow, "/mine/read_setting/font", "picker: fontImportPicker shown", "/fonts", kFirstImportedFont },
        { "backdrop", kBackdropRow, "/mine/image", "picker: imageImportPicker shown", "/images", kFirstImage },
    };
    for (const SubPage &page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(app.clickChanging(page.row));
        ASSERT_TRUE(app.waitForRoute(QLatin1String(page.route))) << app.routeLog().join(' ').toStdString();
        now = app.grabStill();
        app.grabTo(grabPath(QLatin1String(page.name)));
        app.click(kImportAction);
        ASSERT_TRUE(app.waitForOutput(page.picker, 10s)) << log(app);
        now = app.changedFrom(now, 0.05);
        app.key(QStringLiteral("ctrl+l"));
        app.type(picks + QLatin1String(page.folder));
        app.key(QStringLiteral("Return"));
        now = app.changedFrom(now, 0.01);
        app.click(kPickRow);
        app.grabStill();
        app.click(kFilesOpen);
        now = app.changedFrom(now, 0.05);
        app.grabTo(grabPath(QLatin1String(page.name) + QStringLiteral("-imported")));
        ASSERT_TRUE(app.clickChanging(page.choice));
        now = app.grabStill();
        app.grabTo(grabPath(QLatin1String(page.name) + QStringLiteral("-chosen")));
        app.key(QStringLiteral("Escape"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/read_setting"))) << app.routeLog().join(' ').toStdString();
        now = app.changedFrom(now, 0.05);
    }

    // The page-turn mode is a row of the theme-based style: chosen there, then the basic style
    // is taken again.
    // A tall window shows the rows below without scrolling.
    app.resize(QSize(1280, 1560));
    now = app.grabStill();
    ASSERT_TRUE(app.clickChanging(kWebStyle));
    now = app.grabStill();
    app.grabTo(grabPath("settings-web"));
    // The mode list: four down from the page curl is the scroll.
    ASSERT_TRUE(app.clickChanging(kFlipChoice));
    now = app.grabStill();
    app.grabTo(grabPath("flip-choices"));
    for (int i = 0; i < 4; ++i)
        app.key(QStringLiteral("Down"));
    app.key(QStringLiteral("Return"));
    now = app.changedFrom(now, 0.001);
    app.grabTo(grabPath("flip-chosen"));
    ASSERT_TRUE(app.clickChanging(kBaseStyle));
    app.wheel(kListMiddle, 60);
    now = app.grabStill();
    for (int i = 0; i < 6; ++i)
        app.click(kFontSizePlus);
    now = app.changedFrom(now, 0.0005);
    app.grabTo(grabPath("settings-end"));
    app.resize(QSize(1280, 800));
    now = app.grabStill();

    // The book shows every change: the backdrop's colour fills the page.
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    now = app.changedFrom(now, 0.05);
    ASSERT_TRUE(app.clickChanging(kShelfTab));
    now = app.grabStill();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << log(app);
    const QImage after = app.changedFrom(now, 0.3);
    app.grabTo(grabPath("book-after"));
    EXPECT_LT(shareOf(before, kBackdrop), 0.05);
    EXPECT_GT(shareOf(after, kBackdrop), 0.5);
    EXPECT_GT(AppDriver::difference(before, after), 0.02);
    // Scrolling lays one column across the page; the page turns of before showed two.
    EXPECT_EQ(inkInTheMiddle(before), 0);
    EXPECT_GT(inkInTheMiddle(after), 20);
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);

    // Kept: the stored choices, and the book looks the same after a restart.
    Prefs::reset();
    EXPECT_EQ(PrefsReadLayoutOld::fontName(), QStringLiteral("Journey Serif.ttf"));
    EXPECT_EQ(PrefsReadLayoutOld::fontSize(), 24);
    EXPECT_EQ(PrefsReadLayout::flip(), FlipMode::scroll);
    EXPECT_EQ(PrefsReadTheme::lightBackgroundImage(), QStringLiteral("warm.png"));
    EXPECT_FALSE(PrefsReadControl::reader3rd());
    AppDriver again(kApp);
    ASSERT_TRUE(again.waitForWindow()) << log(again);
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/"))) << log(again);
    now = again.grabStill();
    again.key(QStringLiteral("Return"));
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/read3rd"))) << log(again);
    const QImage restarted = again.changedFrom(now, 0.3);
    again.grabTo(grabPath("book-restarted"));
    EXPECT_LT(AppDriver::difference(after, restarted), 0.02);
    ASSERT_TRUE(again.close()) << log(again);
}
