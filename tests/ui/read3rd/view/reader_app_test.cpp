#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/AppDriver.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"
#include "tests/ui/read3rd/view/JourneyBooks.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using testsupport::AppDriver;
using testsupport::await;

namespace {

const QString kApp = QStringLiteral(READER_APP_BINARY);

// Where the PNGs go: READER_GRAB_DIR, else nowhere.
QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    return dir.isEmpty() ? QString()
                         : QDir(dir).filePath(QStringLiteral("reader_app/") + name + QStringLiteral(".png"));
}

void saveGrab(AppDriver &app, const QString &name)
{
    const QString path = grabPath(name);
    if (!path.isEmpty()) {
        EXPECT_TRUE(app.grabTo(path)) << path.toStdString();
    }
}

// Mean brightness 0..255 of a grab.
double brightness(const QImage &image)
{
    qint64 sum = 0;
    qint64 n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? double(sum) / double(n) : 0;
}

// Paragraphs of uneven length (one to four sentences, fixed pseudo-random order): neighbouring
// pages break their lines differently, so a turn changes a large share of the pixels. Paragraphs
// of one length make pages that differ only in their numbers, and a turn looks like no turn.
QString txtText(const QString &name, int chapters)
{
    std::minstd_rand lengths(7);
    QString text;
    for (int c = 1; c <= chapters; ++c) {
        text += QStringLiteral("第%1章 %2\n").arg(c).arg(name);
        for (int p = 1; p <= 60; ++p) {
            text += QStringLiteral("（%1.%2）%3：").arg(c).arg(p).arg(name);
            const int sentences = 1 + int(lengths() % 4);
            for (int i = 0; i < sentences; ++i)
                text += QStringLiteral("山路弯弯，溪水长流，行人说起故乡的事，天色慢慢暗了下来。The road winds on and "
                                       "the stream runs long. ");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

Book txtBook(const QString &name, qint64 readAt)
{
    localbooktest::writeBookFile(name + QStringLiteral(".txt"), txtText(name, 3).toUtf8());
    Book b = bookFromTxt(name + QStringLiteral(".txt"));
    b.order = 1;
    b.durChapterTime = readAt;
    b.lastCheckTime = readAt;
    return b;
}

// A fresh data folder with the given books on the shelf (the first one on top) and the
// preferences `prefs` sets.
void prepare(const std::function<std::vector<Book>()> &books, const std::function<void()> &prefs = {})
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::themeMode(ThemeMode::light);
    if (prefs)
        prefs();
    await(seedBooks(books()));
    Dbm::closeAll();
}

constexpr qint64 kReadAt = 1700000000000LL;

} // namespace

// A first open shows the tap-zone guide over the page; once it is closed, Page Down turns the
// page; the position is stored, so the book comes first on the shelf and reopens on that page
// after a restart.
TEST(ReaderApp, FirstOpenShowsTheGuideThenKeysTurnAndThePositionIsKept)
{
    prepare([] {
        return std::vector<Book> { txtBook(QStringLiteral("Alpha"), kReadAt),
            txtBook(QStringLiteral("Beta"), kReadAt - 60000) };
    });
    QImage turned;
    {
        AppDriver app(kApp);
        ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
        const QImage shelf = app.grabSettled();
        app.key(QStringLiteral("Right")); // Beta
        const QImage picked = app.changedFrom(shelf, 0.001);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
        const QImage guided = app.changedFrom(picked, 0.3);
        saveGrab(app, QStringLiteral("guide"));
        app.key(QStringLiteral("Escape"));
        const QImage page = app.changedFrom(guided);
        EXPECT_LT(brightness(guided), brightness(page) * 0.6) << "the guide darkens the page";
        app.key(QStringLiteral("Page_Down"));
        turned = app.changedFrom(page);
        saveGrab(app, QStringLiteral("turned"));
        EXPECT_GT(AppDriver::difference(turned, page), 0.01) << "Page Down turned no page";
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << app.output().toStdString();
    }
    AppDriver again(kApp);
    ASSERT_TRUE(again.waitForWindow()) << again.output().toStdString();
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/")));
    const QImage shelf = again.grabSettled();
    again.key(QStringLiteral("Return")); // the first book: Beta, read last
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/read3rd")));
    const QImage reopened = again.changedFrom(shelf, 0.3);
    saveGrab(again, QStringLiteral("reopened"));
    EXPECT_LT(AppDriver::difference(reopened, turned), 0.01) << "not reopened on the page left";
    EXPECT_TRUE(again.qmlWarnings().isEmpty()) << again.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(again.close());
}

namespace {

// The page-turn modes as stored, each with a drag that turns or scrolls forward.
struct ModeCase {
    FlipMode mode;
    const char *name;
    QPoint dragFrom;
    QPoint dragTo;
};

const ModeCase kModeCases[] = {
    { FlipMode::simulation, "simulation", { 1180, 700 }, { 200, 600 } },
    { FlipMode::erase, "erase", { 1100, 400 }, { 200, 400 } },
    { FlipMode::cover, "cover", { 1100, 400 }, { 200, 400 } },
    { FlipMode::pan, "pan", { 1100, 400 }, { 200, 400 } },
    { FlipMode::scroll, "scroll", { 640, 650 }, { 640, 150 } },
    { FlipMode::fade, "fade", { 1100, 400 }, { 200, 400 } },
    { FlipMode::direct, "direct", { 1100, 400 }, { 200, 400 } },
};

class ReaderAppModes : public ::testing::TestWithParam<ModeCase>
{
};

} // namespace

// In every page-turn mode keys, a drag and the wheel keep turning pages in any order; the menu
// opens with Enter and closes with Escape; no QML warning is printed.
TEST_P(ReaderAppModes, KeysWheelAndDragsTurnPages)
{
    const ModeCase c = GetParam();
    prepare([] { return std::vector<Book> { txtBook(QStringLiteral("Gamma"), kReadAt) }; },
        [&] {
            PrefsReadControl::setAreaShown();
            PrefsReadLayout::flip(c.mode);
        });
    AppDriver app(kApp);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    const QImage shelf = app.grabSettled();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
    QImage now = app.changedFrom(shelf, 0.3);
    saveGrab(app, QStringLiteral("mode_%1").arg(QLatin1String(c.name)));

    // Each step must change the picture.
    const auto step = [&](const char *what, const std::function<void()> &act) {
        act();
        const QImage next = app.changedFrom(now, 0.005, std::chrono::seconds(15));
        EXPECT_GT(AppDriver::difference(next, now), 0.005) << c.name << ": " << what << " moved nothing";
        now = next;
    };
    // Several key turns, a drag, key turns again, the wheel, the menu, then keys once more.
    for (const char *key : { "Page_Down", "Right", "space", "Page_Up", "Page_Down" })
        step(key, [&] { app.key(QLatin1String(key)); });
    step("drag", [&] { app.drag(c.dragFrom, c.dragTo); });
    for (const char *key : { "Right", "Left", "Page_Down" })
        step(key, [&] { app.key(QLatin1String(key)); });
    // One notch turns a page; the strip scrolls by lines, so it takes a few.
    step("wheel down", [&] { app.wheel({ 640, 400 }, c.mode == FlipMode::scroll ? 3 : 1); });
    step("menu", [&] { app.key(QStringLiteral("Return")); });
    if (c.mode == FlipMode::cover)
        saveGrab(app, QStringLiteral("menu"));
    step("Escape", [&] { app.key(QStringLiteral("Escape")); });
    step("Page Down after the menu", [&] { app.key(QStringLiteral("Page_Down")); });

    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ReaderAppModes, ::testing::ValuesIn(kModeCases),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

namespace {

// One app start: which book of the shelf (TXT, EPUB, web; steps right from the first), in
// which language, look and window.
struct PanelRun {
    const char *name;
    int shelfSteps;
    QLocale locale;
    ThemeMode theme;
    QSize size;
    // The theme reader (theme gallery and editor) rather than the older layout mode.
    bool themes;
};

const PanelRun kPanelRuns[] = {
    { "txt", 0, QLocale(QLocale::Chinese, QLocale::China), ThemeMode::light, { 1280, 800 }, false },
    { "epub", 1, QLocale(QLocale::English, QLocale::UnitedStates), ThemeMode::dark, { 1280, 800 }, true },
    { "web", 2, QLocale(QLocale::English, QLocale::UnitedStates), ThemeMode::light, { 640, 860 }, false },
};

// A small EPUB of two chapters of uneven paragraphs.
Book epubBook(qint64 readAt)
{
    const auto chapter = [](const QString &title) {
        std::minstd_rand lengths(11);
        QString body = QStringLiteral("<h1>%1</h1>").arg(title);
        for (int p = 0; p < 80; ++p) {
            body += QStringLiteral("<p>(%1) ").arg(p);
            for (int i = 0, n = 1 + int(lengths() % 4); i < n; ++i)
                body += QStringLiteral("Spring sleep knows no dawn; birds sing everywhere after the rain. ");
            body += QStringLiteral("</p>");
        }
        return body;
    };
    Book b = readertest::writeEpubBook(QStringLiteral("Spring.epub"), { chapter("One"), chapter("Two") });
    b.order = 2;
    b.durChapterTime = readAt;
    b.lastCheckTime = readAt;
    return b;
}

// The fake site's first book through a source of the data folder that points at the site.
Book webBook(testsupport::FakeBookSite &site, qint64 readAt)
{
    std::shared_ptr<BookSource> source = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
    EXPECT_TRUE(source);
    source->weight = 1;
    source->enabled = true;
    await(Dbm::source()->upsert({ *source }));
    Book b;
    b.bookUrl = site.url(QStringLiteral("/book/1"));
    b.origin = source->bookSourceUrl;
    b.originName = source->bookSourceName;
    b.name = testsupport::FakeBookSite::books().first().name;
    b.author = testsupport::FakeBookSite::books().first().author;
    b.order = 3;
    b.durChapterTime = readAt;
    b.lastCheckTime = readAt;
    return b;
}

class ReaderAppPanels : public ::testing::TestWithParam<PanelRun>
{
};

} // namespace

// Each book of the shelf opens through the reader's route; its pages turn; every panel of the
// menu opens and closes again, in either language, look and window size, without a QML warning.
TEST_P(ReaderAppPanels, EveryPanelOpensAndCloses)
{
    const PanelRun run = GetParam();
    testsupport::FakeBookSite site;
    prepare(
        [&] {
            return std::vector<Book> { txtBook(QStringLiteral("Alpha"), kReadAt), epubBook(kReadAt - 60000),
                webBook(site, kReadAt - 120000) };
        },
        [&] {
            PrefsReadControl::setAreaShown();
            PrefsReadLayout::flip(FlipMode::cover);
            PrefsSystem::locale(run.locale);
            PrefsSystem::themeMode(run.theme);
            PrefsReadControl::reader3rd(run.themes);
        });
    AppDriver::Options options;
    options.size = run.size;
    AppDriver app(kApp, options);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    QImage now = app.grabSettled();
    for (int i = 0; i < run.shelfSteps; ++i)
        app.key(QStringLiteral("Right"));
    if (run.shelfSteps > 0)
        now = app.changedFrom(now, 0.001);
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
    now = app.changedFrom(now, 0.3);

    int shot = 0;
    const QString prefix = QLatin1String(run.name) + QLatin1Char('_');
    // Each step must change the picture; its grab is kept.
    const auto step = [&](const QString &what, const std::function<void()> &act) {
        act();
        // The fake site's chapters are a few lines: a turn changes little of the window.
        const QImage next = app.changedFrom(now, 0.0005, std::chrono::seconds(6));
        EXPECT_GT(AppDriver::difference(next, now), 0.0005)
            << run.name << ": " << what.toStdString() << " changed nothing";
        now = next;
        saveGrab(app, prefix + QStringLiteral("%1_").arg(++shot, 2, 10, QLatin1Char('0')) + what);
    };
    const auto key = [&](const char *name) { return [&app, name] { app.key(QLatin1String(name)); }; };

    saveGrab(app, prefix + QStringLiteral("00_page"));
    step(QStringLiteral("pagedown"), key("Page_Down"));
    // Where things are (window pixels): the menu's four buttons lie in a centred row of equal
    // cells at the bottom; a bottom panel is a card no wider than 760 standing on that row,
    // its rows 56 px apart; the chapter panel comes from the left.
    const int w = run.size.width();
    const int h = run.size.height();
    const int cell = std::min(160, w / 4);
    const auto at = [&](int x, int y) { return [&app, x, y] { app.click(QPoint(x, y)); }; };
    const auto footButton = [&](int i) { return at(w / 2 + (i - 2) * cell + cell / 2, h - 29); };
    const int cardWidth = std::min(w, 760);
    const int cardLeft = (w - cardWidth) / 2;
    const int cardRight = cardLeft + cardWidth;
    const auto cardRow = [&](int fromBottom) { return h - 58 - 8 - 24 - fromBottom * 56; };
    const auto twoKeys = [&](const char *a, const char *b) {
        return [&app, a, b] {
            app.key(QLatin1String(a));
            app.key(QLatin1String(b));
        };
    };
    step(QStringLiteral("wheel"), [&] { app.wheel({ w / 2, h / 2 }, 1); });
    step(QStringLiteral("drag"), [&] { app.drag({ w * 85 / 100, h / 2 }, { w * 15 / 100, h / 2 }); });

    step(QStringLiteral("menu"), key("Return"));
    step(QStringLiteral("toc"), footButton(0));
    // The tabs take the keys once one has been clicked: Tab and Space pick the next.
    app.click(QPoint(30, 24));
    for (int tab = 1; tab < 4; ++tab)
        step(QStringLiteral("toc_tab%1").arg(tab), twoKeys("Tab", "space"));
    step(QStringLiteral("toc_closed"), key("Escape"));
    step(QStringLiteral("light"), footButton(1));
    step(QStringLiteral("light_closed"), key("Escape"));
    step(QStringLiteral("theme_toggled"), footButton(2));
    step(QStringLiteral("theme_back"), footButton(2));

    // The layout card's rows from the bottom: its entries, the line spacings (with the theme
    // editor or the old layout view at the right), the theme tiles (with the gallery at the
    // right in the theme reader), the font size and font.
    step(QStringLiteral("layout"), footButton(3));
    step(QStringLiteral("font"), at(cardRight - 68, cardRow(3)));
    step(QStringLiteral("font_closed"), key("Escape"));
    if (run.themes) {
        step(QStringLiteral("themes"), at(cardRight - 40, cardRow(2)));
        step(QStringLiteral("themes_closed"), key("Escape"));
        step(QStringLiteral("theme_edit"), at(cardRight - 40, cardRow(1)));
        // The editor (900 x 480 at the bottom) goes back by its arrow at the top left.
        step(QStringLiteral("theme_edit_closed"), at(std::max(0, (w - 900) / 2) + 32, h - 448));
    } else {
        step(QStringLiteral("theme_tile"), at(cardRight - 50, cardRow(2)));
        step(QStringLiteral("theme_tile_back"), at(cardLeft + 50, cardRow(2)));
        step(QStringLiteral("old_layout"), at(cardRight - 40, cardRow(1)));
        step(QStringLiteral("old_layout_closed"), key("Escape"));
    }
    const auto entry = [&](int i) { return at(cardLeft + 8 + (2 * i + 1) * (cardWidth - 16) / 8, cardRow(0)); };
    step(QStringLiteral("tap_zones"), entry(1));
    step(QStringLiteral("tap_zones_closed"), key("Escape"));
    step(QStringLiteral("flip"), entry(2));
    step(QStringLiteral("flip_closed"), key("Escape"));
    // Auto-reading starts with its small panel; its pill opens the full one, whose button at
    // the bottom ends it and leaves the page alone.
    step(QStringLiteral("auto"), entry(0));
    step(QStringLiteral("auto_full"), at(w / 2, h - 32));
    step(QStringLiteral("auto_ended"), at(w / 2, h - 32));

    // A narrower or a wider window lays the page out again.
    const QSize resized = w > 900 ? QSize(700, 900) : QSize(1280, 800);
    step(QStringLiteral("resized"), [&] { app.resize(resized); });

    // Read-aloud: the menu's round button (the last at the right) opens its page; back
    // returns to the book.
    step(QStringLiteral("resized_menu"), key("Return"));
    app.click(QPoint(resized.width() - 30, resized.height() - 144));
    // The default time-out: under load the page took more than 10 s to be shown.
    const bool speech = app.waitForRoute(QStringLiteral("/speech"));
    EXPECT_TRUE(speech) << app.routeLog().join(' ').toStdString();
    if (speech) {
        now = app.changedFrom(now, 0.3);
        saveGrab(app, prefix + QStringLiteral("speech"));
        app.key(QStringLiteral("alt+Left"));
        EXPECT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
    }

    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryBook, ReaderAppPanels, ::testing::ValuesIn(kPanelRuns),
    [](const ::testing::TestParamInfo<PanelRun> &info) { return std::string(info.param.name); });
