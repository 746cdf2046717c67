#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;

namespace {

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/desktop-journey-") + name + QStringLiteral(".png");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

[[maybe_unused]] QByteArray fixture(const QString &name)
{
    QFile f(testsupport::fixturesDir() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data folder made and the preferences set up; books seeded when given.
void prepare(std::vector<Book> books = {})
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    if (!books.empty())
        await(seedBooks(std::move(books)));
    Dbm::closeAll();
}

// A TXT book in the app's book folder, as the shelf holds it.
Book txtBook(const QString &name, qint64 readAt)
{
    const QString file = name + QStringLiteral(".txt");
    writeFile(QDir(Folder::book().directory()).filePath(file),
        QStringLiteral("Chapter 1 %1\n%1 begins here.\nChapter 2 Later\nMore of %1.\n").arg(name).toUtf8());
    Book b = bookFromTxt(file);
    b.order = 1;
    b.durChapterTime = readAt;
    b.lastCheckTime = readAt;
    return b;
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

// Whether a route other than the shelf was shown after `from` routes of the log.
bool leftTheShelf(AppDriver &app, qsizetype from)
{
    const QStringList routes = app.routeLog().mid(from);
    return std::any_of(
        routes.begin(), routes.end(), [](const QString &r) { return !r.startsWith(QLatin1String("/ ")); });
}

// Right-clicks the book at `at` on the shelf: a menu shows and no other route does. The window
// with the menu.
QImage menuOnly(AppDriver &app, QPoint at, const QImage &shelf, const QString &grab)
{
    const qsizetype before = app.routeLog().size();
    app.rightClick(at);
    const QImage menu = app.changedFrom(shelf, 0.002);
    app.grabTo(grabPath(grab));
    EXPECT_FALSE(leftTheShelf(app, before)) << app.routeLog().join(' ').toStdString();
    EXPECT_EQ(app.route(), QStringLiteral("/"));
    EXPECT_GT(AppDriver::difference(menu, shelf), 0.002) << "no menu shown";
    return menu;
}

// Book sources named "Source N" (with a group on every third), stored as they are.
void seedSources(int count)
{
    std::vector<BookSource> list;
    for (int i = 0; i < count; ++i) {
        BookSource s = BookSource::empty();
        s.bookSourceName = QStringLiteral("Source %1").arg(i);
        s.bookSourceUrl = QStringLiteral("https://source%1.test").arg(i);
        s.searchUrl = QStringLiteral("/search?q={{key}}");
        if (i % 3 == 0)
            s.bookSourceGroup = QStringLiteral("Group");
        list.push_back(s);
    }
    await(Dbm::source()->upsert(list));
}

// The share of `area`'s pixels (every second one each way) that differ from its most common
// colour: near 0 where nothing but the background shows.
double contentShare(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++counts[image.pixel(x, y)];
            ++total;
        }
    int most = 0;
    for (int n : counts)
        most = std::max(most, n);
    return total == 0 ? 0 : 1.0 - double(most) / total;
}

// The bounds of the pixels that differ between two grabs of one size (every second pixel).
QRect changedArea(const QImage &a, const QImage &b)
{
    QRect area;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Where the journeys click in a 1280 x 800 window.
constexpr QPoint kFirstBook(200, 150);
constexpr QPoint kSecondBook(620, 150);
constexpr QPoint kFirstTile(60, 160);
constexpr QPoint kMoreButton(1220, 24);
constexpr QPoint kLayoutEntry(1128, 223);
constexpr QPoint kEmptyShelfImport(560, 476);
constexpr QPoint kChoiceConfirm(801, 483);
constexpr QPoint kFilesOpen(959, 673);
// The first rows of the app's own picker of several files.
constexpr QPoint kPickRow(400, 191);
constexpr int kPickRowHeight = 48;

// The radio button's round mark at `center`: checked marks look alike, and so do unchecked ones.
QImage radioMark(const QImage &window, QPoint center)
{
    return window.copy(QRect(center - QPoint(10, 10), QSize(20, 20)));
}

bool sameMark(const QImage &window, QPoint a, QPoint b)
{
    return AppDriver::difference(radioMark(window, a), radioMark(window, b)) < 0.05;
}

} // namespace

// A right click on a shelf book opens its menu and nothing else; the reader is left with Esc,
// Backspace and Alt+Left, and the window's title names the open book.
TEST(DesktopJourney, RightClickOpensOnlyTheMenuAndKeysGoBack)
{
    prepare({ txtBook(QStringLiteral("Alpha"), 1700000000000LL), txtBook(QStringLiteral("Beta"), 1690000000000LL) });
    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 2 (shelf)")) << log(app);
    const QString appTitle = app.windowTitle();
    const QImage shelf = app.grabStill();
    app.grabTo(grabPath("shelf"));

    const QImage menu = menuOnly(app, kFirstBook, shelf, QStringLiteral("book-menu"));
    app.key(QStringLiteral("Escape"));
    EXPECT_GT(AppDriver::difference(app.changedFrom(menu, 0.002), menu), 0.01) << "the menu stays";
    EXPECT_EQ(app.route(), QStringLiteral("/"));

    // Each way back from the reader: Esc, Backspace and Alt+Left.
    bool guided = false;
    for (const char *back : { "Escape", "BackSpace", "alt+Left" }) {
        SCOPED_TRACE(back);
        app.click(kSecondBook);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
        QImage reading = app.grabStill();
        // A first reading opens the tap-zone guide over the page; Escape closes it.
        if (!std::exchange(guided, true)) {
            app.key(QStringLiteral("Escape"));
            reading = app.changedFrom(reading, 0.02);
            ASSERT_EQ(app.route(), QStringLiteral("/read3rd"));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return app.windowTitle().startsWith(QStringLiteral("Beta")); }, 10s))
            << app.windowTitle().toStdString();
        app.key(QString::fromLatin1(back));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"), 10s)) << app.routeLog().join(' ').toStdString();
        app.changedFrom(reading, 0.02);
        EXPECT_TRUE(testsupport::waitUntil([&] { return app.windowTitle() == appTitle; }, 10s))
            << app.windowTitle().toStdString();
    }
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);
}

// The file pickers open over the window where the platform has no dialog of its own: a source
// list picked in Qt's dialog is imported (Enter takes the import's default button), and two
// books ticked in the picker of several files land on the shelf.
TEST(DesktopJourney, FilePickersOpenOverTheWindow)
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.source.info=true");
    prepare();
    const QString picks = QDir::homePath() + QStringLiteral("/picks");
    writeFile(picks + QStringLiteral("/sources.json"), fixture(QStringLiteral("sources/css.json")));
    writeFile(picks + QStringLiteral("/One Tale.txt"), "Chapter 1\nThe first tale.\n");
    writeFile(picks + QStringLiteral("/Two Tale.txt"), "Chapter 1\nThe second tale.\n");
    writeFile(picks + QStringLiteral("/Three Tale.txt"), "Chapter 1\nThe third tale.\n");
    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
    AppDriver app(QStringLiteral(READER_APP_BINARY), o);
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    app.grabStill();
    app.click(QPoint(640, 490));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << log(app);
    const QImage empty = app.grabStill();
    app.grabTo(grabPath("source-empty"));

    // Qt's dialog picks one file: its path typed in the path field (Ctrl+L).
    // A page still sliding in may drop the first click.
    for (int attempt = 0; attempt < 3 && !app.output().contains("picker: sourceFilePicker shown"); ++attempt) {
        app.click(QPoint(563, 466));
        app.waitForOutput("picker: sourceFilePicker shown", 3s);
    }
    ASSERT_TRUE(app.output().contains("picker: sourceFilePicker shown")) << log(app);
    app.changedFrom(empty, 0.05);
    app.grabTo(grabPath("qt-picker"));
    app.key(QStringLiteral("ctrl+l"));
    app.type(picks + QStringLiteral("/sources.json"));
    const QImage typed = app.grabStill();
    app.grabTo(grabPath("qt-picker-typed"));
    app.key(QStringLiteral("Return"));
    // The import asks first; Enter takes its confirming button.
    const QImage asked = app.changedFrom(typed, 0.05);
    app.grabTo(grabPath("import-confirm"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForOutput("--> sources listed: 1", 10s)) << log(app);
    app.changedFrom(asked, 0.05);
    app.grabTo(grabPath("imported"));
    // Esc leaves the page.
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"), 10s)) << app.routeLog().join(' ').toStdString();
    const QImage shelf = app.changedFrom(asked, 0.05);

    // The shelf's import picks several files: two of the folder's three ticked with the mouse.
    app.click(kEmptyShelfImport);
    const QImage prompt = app.changedFrom(shelf, 0.05);
    app.click(kChoiceConfirm);
    ASSERT_TRUE(app.waitForOutput("picker: importFilesPicker shown", 10s)) << log(app);
    const QImage home = app.changedFrom(prompt, 0.05);
    app.key(QStringLiteral("ctrl+l"));
    app.type(picks);
    app.key(QStringLiteral("Return"));
    app.changedFrom(home, 0.01);
    app.click(kPickRow);
    app.click(kPickRow + QPoint(0, 2 * kPickRowHeight));
    app.grabStill();
    app.grabTo(grabPath("picked-several"));
    app.click(kFilesOpen);
    ASSERT_TRUE(app.waitForOutput("books listed: 2 (shelf)", 15s)) << log(app);
    EXPECT_FALSE(app.output().contains("books listed: 3 (shelf)")) << log(app);
    app.changedFrom(home, 0.05);
    app.grabTo(grabPath("imported-books"));
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);
}

// A grid of tiles: a right click opens the book's menu and leaves the shelf; the layout dialog
// shows the stored view and top bar, and each stays chosen while the other changes.
TEST(DesktopJourney, GridMenuAndLayoutChoicesStayApart)
{
    prepare({ txtBook(QStringLiteral("Alpha"), 1700000000000LL), txtBook(QStringLiteral("Beta"), 1690000000000LL) });
    PrefsOther::shelfGrid(true);
    PrefsSystem::shelfBar(PksShelfBar::manage);
    Prefs::reset();
    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 2 (shelf)")) << log(app);
    const QImage shelf = app.grabStill();
    app.grabTo(grabPath("grid"));

    const QImage menu = menuOnly(app, kFirstTile, shelf, QStringLiteral("grid-menu"));
    app.key(QStringLiteral("Escape"));
    const QImage closed = app.changedFrom(menu, 0.002);
    EXPECT_EQ(app.route(), QStringLiteral("/"));

    app.click(kMoreButton);
    const QImage commands = app.changedFrom(closed, 0.002);
    app.click(kLayoutEntry);
    app.changedFrom(commands, 0.01);
    // Off the dialog's controls, so that no hover marks them.
    const QPoint away(880, 200);
    app.move(away);
    QImage dialog = app.grabStill();

    // Where the marks are: with the grid chosen the cover size slider shows under the view.
    struct Marks {
        QPoint view[2]; // list, grid
        QPoint bar[3]; // group, manage, none
    };
    const Marks gridShown { { { 421, 250 }, { 421, 303 } }, { { 421, 455 }, { 421, 508 }, { 421, 561 } } };
    const Marks listShown { { { 421, 288 }, { 421, 341 } }, { { 421, 417 }, { 421, 470 }, { 421, 523 } } };
    // Each step clicks a mark (none: the dialog as opened) and then shows one view and one bar.
    struct Step {
        const char *name;
        std::optional<QPoint> click;
        const Marks &marks;
        int view;
        int bar;
    };
    const Step steps[] = {
        { "opened", std::nullopt, gridShown, 1, 1 },
        { "list", gridShown.view[0], listShown, 0, 1 },
        { "bar", listShown.bar[2], listShown, 0, 2 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QPoint chosen = step.marks.view[step.view];
        if (step.click) {
            app.click(*step.click);
            app.move(away);
            dialog = app.changedFrom(dialog, 0.002);
            // The choice is stored first, then the dialog lays itself out again.
            testsupport::waitUntil(
                [&] {
                    if (sameMark(dialog, chosen, step.marks.bar[step.bar]))
                        return true;
                    dialog = app.grabSettled();
                    return false;
                },
                std::chrono::seconds(5));
        }
        app.grabTo(grabPath(QStringLiteral("layout-") + QLatin1String(step.name)));
        const QPoint other = step.marks.view[1 - step.view];
        EXPECT_TRUE(sameMark(dialog, chosen, step.marks.bar[step.bar])) << "a view and a top bar are not both shown";
        EXPECT_FALSE(sameMark(dialog, chosen, other)) << "no view is shown";
        for (int b = 0; b < 3; ++b)
            if (b != step.bar)
                EXPECT_TRUE(sameMark(dialog, other, step.marks.bar[b])) << "top bar " << b << " is shown too";
    }
    app.key(QStringLiteral("Escape"));
    app.changedFrom(dialog, 0.01);
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);

    Prefs::reset();
    EXPECT_FALSE(PrefsOther::shelfGrid());
    EXPECT_EQ(PrefsSystem::shelfBar(), PksShelfBar::none);
}

// On a first start the interface takes the system's language; a stored choice wins after that.
TEST(DesktopJourney, FirstStartFollowsTheSystemLocale)
{
    prepare();
    auto startWith = [](const QString &lang, const QByteArray &expected, const QString &grab) {
        AppDriver::Options o;
        o.environment.insert(QStringLiteral("LANG"), lang);
        o.environment.insert(QStringLiteral("LC_ALL"), lang);
        o.environment.insert(QStringLiteral("LANGUAGE"), QString());
        AppDriver app(QStringLiteral(READER_APP_BINARY), o);
        ASSERT_TRUE(app.waitForWindow()) << log(app);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        EXPECT_TRUE(app.waitForOutput("--> interface locale: " + expected + "\n")) << lang.toStdString() << log(app);
        app.grabStill();
        app.grabTo(grabPath(grab));
        ASSERT_TRUE(app.close()) << log(app);
    };
    startWith(QStringLiteral("en_US.UTF-8"), "en_US", QStringLiteral("locale-en"));
    startWith(QStringLiteral("zh_CN.UTF-8"), "zh_CN", QStringLiteral("locale-zh"));
    startWith(QStringLiteral("zh_TW.UTF-8"), "zh_HK", QStringLiteral("locale-zh-tw"));

    // The choice made on the language page is kept whatever the system says.
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::locale(LocaleId { QStringLiteral("zh"), QStringLiteral("HK") });
    Prefs::reset();
    startWith(QStringLiteral("en_US.UTF-8"), "zh_HK", QStringLiteral("locale-chosen"));
}

// A wide window uses its width: the shelf's book rows and the source list fill columns across
// 1920 pixels, in both themes. Tab moves a visible ring from control to control, and the
// source list marks its current source when it has the keys.
TEST(DesktopJourney, WideWindowFillsColumnsAndTabShowsTheFocus)
{
    for (const ThemeMode mode : { ThemeMode::light, ThemeMode::dark }) {
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());
        std::vector<Book> books;
        for (int i = 0; i < 12; ++i)
            books.push_back(txtBook(QStringLiteral("Book %1").arg(i), 1700000000000LL - i * 60000LL));
        prepare(std::move(books));
        seedSources(40);
        PrefsSystem::themeMode(mode);
        Prefs::reset();
        Dbm::closeAll();

        AppDriver app(QStringLiteral(READER_APP_BINARY));
        ASSERT_TRUE(app.waitForWindow()) << log(app);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        ASSERT_TRUE(app.waitForOutput("books listed: 12 (shelf)")) << log(app);
        const QImage narrow = app.grabStill();
        app.grabTo(grabPath("shelf-1280-" + theme));
        // Three columns of rows at 1280 pixels, five at 1920: the right half holds books.
        EXPECT_GT(contentShare(narrow, QRect(860, 100, 400, 300)), 0.03);
        app.resize(QSize(1920, 1080));
        const QImage wide = app.changedFrom(narrow, 0.005);
        app.grabTo(grabPath("shelf-1920-" + theme));
        ASSERT_EQ(wide.size(), QSize(1920, 1080));
        EXPECT_GT(contentShare(wide, QRect(1300, 100, 560, 300)), 0.03) << "the right half of the shelf is empty";

        // Each Tab moves the ring: a small part of the window changes.
        QImage before = wide;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            app.key(QStringLiteral("Tab"));
            const QImage after = app.changedFrom(before, 0.0002);
            const QRect changed = changedArea(before, after);
            EXPECT_FALSE(changed.isEmpty()) << "Tab showed no focus";
            EXPECT_LT(changed.width() * changed.height(), 1920 * 1080 / 2);
            before = after;
        }
        app.grabTo(grabPath("shelf-tabbed-" + theme));

        // The source list through the hub's tab.
        app.key(QStringLiteral("ctrl+Tab"));
        app.key(QStringLiteral("ctrl+Tab"));
        const QImage hub = app.changedFrom(before, 0.01);
        app.grabTo(grabPath("hub-" + theme));
        app.click(QPoint(63, 207)); // the hub's book-source tile
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();
        app.changedFrom(hub, 0.05);
        const QImage sources = app.grabStill();
        app.grabTo(grabPath("sources-1920-" + theme));
        EXPECT_GT(contentShare(sources, QRect(1300, 70, 560, 300)), 0.03) << "the right half of the list is empty";
        // Tabbing onto the list marks its current source.
        // Each picture is taken once the window is still, so a focus ring still sliding is not
        // taken for the key's effect.
        const QRect firstLines(0, 70, 1920, 120);
        QImage marked = sources;
        for (int i = 0; i < 8 && !app.output().contains("unused"); ++i) {
            app.key(QStringLiteral("Tab"));
            app.changedFrom(marked, 0.0002);
            marked = app.grabStill();
            if (!changedArea(sources, marked).intersected(firstLines).isEmpty())
                break;
        }
        EXPECT_FALSE(changedArea(sources, marked).intersected(firstLines).isEmpty()) << "Tab never reached the list";
        const QImage moved = marked;
        app.grabTo(grabPath("sources-keys-" + theme));
        app.resize(QSize(1280, 800));
        app.changedFrom(moved, 0.005);
        app.grabTo(grabPath("sources-1280-" + theme));

        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << log(app);
    }
}
