#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/dbm/TaskDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;

namespace {

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/mine-") + name + QStringLiteral(".png");
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

std::string routes(AppDriver &app)
{
    return app.routeLog().join(QLatin1Char(' ')).toStdString();
}

// The last line of the output that holds `marker`, from the marker on.
QString lastLine(AppDriver &app, const QByteArray &marker)
{
    const QByteArray out = app.output();
    const qsizetype at = out.lastIndexOf(marker);
    if (at < 0)
        return {};
    const qsizetype end = out.indexOf('\n', at);
    return QString::fromUtf8(out.mid(at, end < 0 ? -1 : end - at));
}

// The figure after `name` in a line "storage: total 123, cache 45".
qint64 figure(const QString &line, const QString &name)
{
    const QRegularExpression re(name + QStringLiteral(" (\\d+)"));
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The share of pixels of `image` darker than middle grey.
double darkShare(const QImage &image)
{
    qint64 dark = 0, all = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8, ++all)
            dark += qGray(image.pixel(x, y)) < 128;
    return all ? double(dark) / double(all) : 0;
}

// Three visited pages, a cached book and 300 KB in the cache folder, in the language and theme given.
void prepare(LocaleId locale = LocaleId { "en", "US" }, ThemeMode theme = ThemeMode::light)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::locale(locale);
    PrefsSystem::themeMode(theme);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        Site s = Site::repeatable(
            QStringLiteral("Visited %1").arg(i), QStringLiteral("https://visited%1.test/page").arg(i));
        s.createAt = s.updateAt = now.addSecs(-60 * i);
        await(Dbm::history()->add(s));
    }
    Book book = shelfBook(1, QStringLiteral("Cached Tale"), 3);
    await(seedBooks({ book }));
    const qint64 ms = now.toMSecsSinceEpoch();
    await(Dbm::cacheBook()->add(
        CacheBook::create(book.bookUrl, book.name, book.originName, book.author, 3, 1, ms, ms, 0)));
    QDir().mkpath(FsEntities::cache());
    QFile junk(FsEntities::cache() + QStringLiteral("/junk.bin"));
    EXPECT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(300 * 1024, 'x'));
    junk.close();
    Dbm::closeAll();
    Prefs::reset();
}

// Where the journey clicks in a 1280 x 800 window: the home shell's personal tab, the hub's
// app-bar buttons and tiles (eleven a row), and the places on the pages it opens.
constexpr QPoint kMineTab(1066, 772);
// The last button of an app bar: the hub's theme toggle, the interceptors' "+" menu.
constexpr QPoint kThemeButton(1252, 24);
constexpr QPoint kLanguageButton(1204, 24);
// The centre of a hub tile in a window `width` wide: the columns are as many 110 wide as fit
// (four at least); the sections start under the app bar, each under its header.
QPoint tile(int section, int index, int width = 1280)
{
    const int columns = std::max(4, (width - 16) / 110);
    const double cell = double(width - 16 - (columns - 1) * 4) / columns;
    const int rowsOf[] = { (3 + columns - 1) / columns, (16 + columns - 1) / columns };
    int top = 84;
    for (int s = 0; s < section; ++s)
        top += rowsOf[s] * 60 - 4 + 4 + 32 + 4;
    const int row = index / columns, column = index % columns;
    return QPoint(int(8 + column * (cell + 4) + cell / 2), top + row * 60 + 28);
}
constexpr int kOther = 2;
constexpr int kSettings = 0, kServices = 1;
constexpr QPoint kLanguageRow[] = { { 640, 81 }, { 640, 147 }, { 640, 213 } };
constexpr QPoint kClearCache(570, 180);
constexpr QPoint kFirstRow(400, 122);
constexpr QPoint kFirstStar(1240, 122);
// The first day header's delete button, and the OK of the question it opens.
constexpr QPoint kDayDelete(1248, 74);
constexpr QPoint kDialogOk(776, 451);

// The app without network.
AppDriver::Options offline()
{
    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
    return o;
}

// Waits for the home page, then opens the personal tab's hub.
void openHub(AppDriver &app)
{
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    app.grabStill();
    ASSERT_TRUE(app.clickChanging(kMineTab)) << log(app);
    ASSERT_TRUE(app.waitForOutput("hub counts:")) << log(app);
}

// Leaves the page on top by Escape (a second press when a page still closing dropped the first).
void back(AppDriver &app, const char *route = "/")
{
    for (int i = 0; i < 3; ++i) {
        app.key(QStringLiteral("Escape"));
        if (app.waitForRoute(QString::fromLatin1(route), std::chrono::seconds(8)))
            return;
    }
    FAIL() << "not back on " << route << ": " << routes(app);
}

} // namespace

// The personal hub through the real app: every tile of ours opens its page, and each page's main
// action works once.
TEST(MineJourney, HubLeadsToPagesThatWork)
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true");
    prepare();
    AppDriver app(QStringLiteral(READER_APP_BINARY), offline());
    // The tab shows the hub with its counts.
    ASSERT_NO_FATAL_FAILURE(openHub(app));
    EXPECT_EQ(lastLine(app, "hub counts:"), QStringLiteral("hub counts: 0 0 0 0 3 0 1 6"));
    const QImage light = app.grabStill();
    app.grabTo(grabPath("hub-light"));

    // The theme button turns the app dark and back.
    app.click(kThemeButton);
    const QImage dark = app.changedFrom(light, 0.2);
    ASSERT_FALSE(dark.isNull()) << log(app);
    EXPECT_GT(darkShare(dark), darkShare(light) + 0.3);
    app.grabTo(grabPath("hub-dark"));
    app.click(kThemeButton);
    ASSERT_FALSE(app.changedFrom(dark, 0.2).isNull());

    // The language page changes the interface language at once.
    app.click(kLanguageButton);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/language"))) << routes(app);
    app.click(kLanguageRow[0]);
    ASSERT_TRUE(app.waitForOutput("interface language: zh_CN")) << log(app);
    app.grabTo(grabPath("language-zh"));
    app.click(kLanguageRow[1]);
    ASSERT_TRUE(app.waitForOutput("interface language: en_US")) << log(app);
    back(app);

    // System settings, then the storage page: clearing the cache lowers the figures.
    ASSERT_TRUE(app.clickChanging(tile(kSettings, 0))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/system_setting"))) << routes(app);
    app.grabTo(grabPath("system"));
    back(app);
    ASSERT_TRUE(app.clickChanging(tile(kServices, 11))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/storage"))) << routes(app);
    ASSERT_TRUE(app.waitForOutput("storage: total")) << log(app);
    const QString measured = lastLine(app, "storage: total");
    EXPECT_GE(figure(measured, QStringLiteral("cache")), 300 * 1024) << measured.toStdString();
    app.grabTo(grabPath("storage"));
    app.click(kClearCache);
    ASSERT_TRUE(app.waitForOutput("storage cleared:")) << log(app);
    const QString cleared = lastLine(app, "storage cleared:");
    EXPECT_EQ(figure(cleared, QStringLiteral("cache")), 0) << cleared.toStdString();
    EXPECT_LE(figure(cleared, QStringLiteral("total")), figure(measured, QStringLiteral("total")) - 300 * 1024);
    back(app);

    // A starred history row is found among the favourites.
    ASSERT_TRUE(app.clickChanging(tile(kServices, 5))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/history"))) << routes(app);
    app.grabStill();
    app.click(kFirstStar);
    app.grabTo(grabPath("history"));
    back(app);
    ASSERT_TRUE(app.waitForOutput("hub counts: 0 0 0 1 3")) << log(app);
    ASSERT_TRUE(app.clickChanging(tile(kServices, 4))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/favorite"))) << routes(app);
    app.grabTo(grabPath("favorite"));
    back(app);

    // An interceptor rule added through its dialog.
    ASSERT_TRUE(app.clickChanging(tile(kServices, 10))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/interceptor"))) << routes(app);
    const QImage empty = app.grabStill();
    // The "+" menu's second entry by keys, then the pattern into the dialog's field.
    app.click(kThemeButton);
    app.grabStill();
    app.key(QStringLiteral("Down"));
    app.key(QStringLiteral("Down"));
    app.key(QStringLiteral("Return"));
    app.grabStill();
    app.type(QStringLiteral("*.ads.test"));
    app.key(QStringLiteral("Return"));
    ASSERT_FALSE(app.changedFrom(empty).isNull());
    app.grabTo(grabPath("interceptor"));
    back(app);

    // A cached book opens in the reader.
    ASSERT_TRUE(app.clickChanging(tile(kServices, 7))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/cacheBook"))) << routes(app);
    app.grabTo(grabPath("cachebook"));
    app.click(kFirstRow);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << routes(app);
    app.grabStill();
    back(app, "/mine/cacheBook");
    back(app);

    // The other pages of ours open as pages, not as their route's name.
    for (const auto &[index, route] : { std::pair { 6, "/mine/download" }, std::pair { 8, "/mine/engine" } }) {
        ASSERT_TRUE(app.clickChanging(tile(kServices, index))) << log(app);
        ASSERT_TRUE(app.waitForRoute(QString::fromLatin1(route))) << routes(app);
        app.grabTo(grabPath(QString::fromLatin1(route).section(QLatin1Char('/'), -1)));
        back(app);
    }
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(app.close());

    // What the app stored.
    Prefs::setupSync();
    EXPECT_EQ(PrefsSystem::themeMode(), ThemeMode::light);
    EXPECT_EQ(PrefsSystem::locale().name(), "en_US");
    const auto favorites = await(Dbm::favorite()->gets());
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].name, "Visited 0");
    const auto rules = await(Dbm::interceptor()->gets());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].regex, "*.ads.test");
}

// The history list under a header a day, each header with its delete button: the delete of one
// day, confirmed in its dialog, takes that day's rows and leaves the others.
TEST(MineJourney, HistoryDayHeaderDeletesThatDayOnly)
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true");
    prepare();
    Prefs::setupSync();
    Site old = Site::repeatable(QStringLiteral("Old visit"), QStringLiteral("https://old.test/page"));
    old.createAt = old.updateAt = QDateTime(QDate::currentDate().addDays(-3), QTime(12, 0));
    await(Dbm::history()->add(old));
    Dbm::closeAll();
    Prefs::reset();

    AppDriver app(QStringLiteral(READER_APP_BINARY), offline());
    ASSERT_NO_FATAL_FAILURE(openHub(app));
    ASSERT_TRUE(app.clickChanging(tile(kServices, 5))) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/history"))) << routes(app);
    const QImage headed = app.grabStill();
    app.grabTo(grabPath("history-days"));

    // The first header is today's: its button asks first, the dialog's OK deletes.
    app.click(kDayDelete);
    const QImage asking = app.changedFrom(headed, 0.05);
    ASSERT_FALSE(asking.isNull()) << log(app);
    app.grabTo(grabPath("history-day-dialog"));
    app.click(kDialogOk);
    ASSERT_FALSE(app.changedFrom(asking, 0.05).isNull()) << log(app);
    app.grabTo(grabPath("history-day-deleted"));
    back(app);
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(app.close());

    const auto left = await(Dbm::history()->gets(Fetch {}));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Old visit");
}

// Every page of the hub in Chinese and dark at the window's smallest size: each opens as a page
// of its own (the grabs are looked at).
TEST(MineJourney, PagesInChineseAndDarkAtTheSmallestWindow)
{
    prepare(LocaleId { "zh", "CN" }, ThemeMode::dark);
    AppDriver::Options o = offline();
    o.size = QSize(375, 667);
    AppDriver app(QStringLiteral(READER_APP_BINARY), o);
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    app.grabStill();
    // The personal tab is the last third of the tab bar.
    ASSERT_TRUE(app.clickChanging(QPoint(312, 640))) << log(app);
    ASSERT_TRUE(app.waitForOutput("hub counts:")) << log(app);
    app.grabTo(grabPath("small-hub"));
    struct Page {
        int section, index;
        const char *route;
    } pages[] = { { kSettings, 0, "/mine/system_setting" }, { kSettings, 2, "/mine/search_setting" },
        { kServices, 4, "/mine/favorite" }, { kServices, 5, "/mine/history" }, { kServices, 6, "/mine/download" },
        { kServices, 7, "/mine/cacheBook" }, { kServices, 8, "/mine/engine" }, { kServices, 10, "/mine/interceptor" },
        { kServices, 11, "/mine/storage" }, { kServices, 14, "/mine/notice" }, { kOther, 1, "/mine/feedback" },
        { kOther, 3, "/mine/about" } };
    for (const Page &p : pages) {
        ASSERT_TRUE(app.clickChanging(tile(p.section, p.index, 375))) << p.route << log(app);
        ASSERT_TRUE(app.waitForRoute(QString::fromLatin1(p.route))) << routes(app);
        app.grabStill();
        app.grabTo(grabPath(QStringLiteral("small-") + QString::fromLatin1(p.route).section(QLatin1Char('/'), -1)));
        back(app);
    }
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(app.close());
}
