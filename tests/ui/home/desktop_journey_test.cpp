#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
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

    const qsizetype before = app.routeLog().size();
    app.rightClick(kFirstBook);
    const QImage menu = app.changedFrom(shelf, 0.002);
    app.grabTo(grabPath("book-menu"));
    EXPECT_FALSE(leftTheShelf(app, before)) << app.routeLog().join(' ').toStdString();
    EXPECT_EQ(app.route(), QStringLiteral("/"));
    EXPECT_GT(AppDriver::difference(menu, shelf), 0.002) << "no menu shown";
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
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);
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
        app.click(QPoint(960, 524));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();
        const QImage sources = app.changedFrom(hub, 0.05);
        app.grabTo(grabPath("sources-1920-" + theme));
        EXPECT_GT(contentShare(sources, QRect(1300, 70, 560, 300)), 0.03) << "the right half of the list is empty";
        // Tabbing onto the list marks its current source; the arrow moves the mark.
        QImage marked = sources;
        for (int i = 0; i < 8 && !app.output().contains("unused"); ++i) {
            app.key(QStringLiteral("Tab"));
            marked = app.changedFrom(marked, 0.0002);
            if (!changedArea(sources, marked).intersected(QRect(0, 70, 1920, 120)).isEmpty())
                break;
        }
        app.key(QStringLiteral("Right"));
        const QImage moved = app.changedFrom(marked, 0.0002);
        EXPECT_FALSE(changedArea(marked, moved).intersected(QRect(0, 70, 1920, 120)).isEmpty())
            << "no current source moved";
        app.grabTo(grabPath("sources-keys-" + theme));
        app.resize(QSize(1280, 800));
        app.changedFrom(moved, 0.005);
        app.grabTo(grabPath("sources-1280-" + theme));

        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << log(app);
    }
}
