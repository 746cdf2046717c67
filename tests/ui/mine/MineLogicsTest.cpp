#include "ui/mine/FeedLogics.h"
#include "ui/mine/MineLogic.h"
#include "ui/mine/MineScreens.h"
#include "ui/mine/ServiceScreens.h"
#include "ui/mine/SettingsLogics.h"
#include "ui/mine/SiteLogics.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "event/AppEvents.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppTheme.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

Site history(const QString &name, const QString &url, const QDateTime &at)
{
    Site s = Site::repeatable(name, url);
    s.createAt = at;
    s.updateAt = at;
    return s;
}

// `n` history rows, one a minute back from now.
void seedHistory(int n)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < n; ++i)
        await(Dbm::history()->add(history(QStringLiteral("page %1").arg(i),
            QStringLiteral("https://site%1.test/page").arg(i), now.addSecs(-60 * i))));
}

QStringList ids(const SiteRowsModel &rows)
{
    QStringList out;
    for (const Site &s : rows.rows())
        out << s.id;
    return out;
}

void writeBytes(const QString &path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(size, 'x'));
}

class MineLogicsTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        MineScreens::install();
    }
    void TearDown() override
    {
        Router::instance().reset();
        ScreenTest::TearDown();
    }
    static void go(const char *route)
    {
        Router::instance().pushNamed(QString::fromLatin1(route));
        drainEvents();
    }
};

} // namespace

// The counts follow their own event only while the home shell is current, and all are read
// again when it becomes current.
TEST_F(MineLogicsTest, HubCountsFollowEventsOnlyOnHome)
{
    go("/");
    MineLogic hub;
    hub.ready();
    ASSERT_TRUE(waitUntil([&] { return hub.engineCount() == 6; })) << "the built-in engines";
    EXPECT_EQ(hub.historyCount(), 0);

    // A history write changes the history count alone.
    seedHistory(2);
    ASSERT_TRUE(waitUntil([&] { return hub.historyCount() == 2; }));
    EXPECT_EQ(hub.favoriteCount(), 0);
    EXPECT_EQ(hub.engineCount(), 6);

    // Away from home nothing changes, also on the hub's own route.
    go("/mine");
    await(Dbm::favorite()->add(Site::unique(QStringLiteral("fav"), QStringLiteral("https://fav.test"))));
    seedHistory(3);
    drainEvents(10);
    EXPECT_EQ(hub.favoriteCount(), 0);
    EXPECT_EQ(hub.historyCount(), 2);

    // Back home (the app announces each route change): every count is read again.
    Router::instance().pop();
    Event::bus().fire(RouteEvent(QStringLiteral("/"), QStringLiteral("/mine")));
    ASSERT_TRUE(waitUntil([&] { return hub.favoriteCount() == 1 && hub.historyCount() == 3; }));
}

// The theme toggle writes the mode opposite to what the app shows, never "system".
TEST_F(MineLogicsTest, ThemeToggleWritesTheOppositeOfWhatShows)
{
    MineLogic hub;
    PrefsSystem::themeMode(ThemeMode::light);
    ASSERT_TRUE(waitUntil([] { return !AppTheme::instance()->dark(); }));
    hub.toggleTheme();
    EXPECT_EQ(PrefsSystem::themeMode(), ThemeMode::dark);
    ASSERT_TRUE(waitUntil([] { return AppTheme::instance()->dark(); }));
    hub.toggleTheme();
    EXPECT_EQ(PrefsSystem::themeMode(), ThemeMode::light);
}

// Pages arrive in order without a row twice, also when loads overlap: a second page asked for
// while one is on its way is not fetched, and a refresh drops what an older load brings.
TEST_F(MineLogicsTest, HistoryPagingIsSerialised)
{
    seedHistory(45);
    HistoryLogic logic;
    await(logic.refresh());
    ASSERT_EQ(logic.rows()->count(), 20);
    EXPECT_TRUE(logic.hasMore());

    // Two fast end-of-list signals: the second fetches nothing while the first is on its way
    // (when the database answered before the second signal, it takes the next page).
    auto first = logic.loadMore();
    auto second = logic.loadMore();
    await(std::move(first));
    await(std::move(second));
    const QStringList twoSignals = ids(*logic.rows());
    EXPECT_TRUE(twoSignals.size() == 40 || twoSignals.size() == 45) << twoSignals.size();
    EXPECT_EQ(QSet<QString>(twoSignals.begin(), twoSignals.end()).size(), twoSignals.size()) << "a row shown twice";

    // A refresh under way while a page loads: the page is dropped, the refresh's rows stay.
    auto page = logic.loadMore();
    auto fresh = logic.refresh();
    await(std::move(page));
    await(std::move(fresh));
    EXPECT_EQ(logic.rows()->count(), 20);

    await(logic.loadMore());
    await(logic.loadMore());
    const QStringList all = ids(*logic.rows());
    EXPECT_EQ(all.size(), 45);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 45) << "a row shown twice";
    // Newest first across the pages.
    for (size_t i = 1; i < logic.rows()->rows().size(); ++i)
        EXPECT_GE(logic.rows()->rows()[i - 1].updateAt, logic.rows()->rows()[i].updateAt);
    // The empty page ends the paging.
    await(logic.loadMore());
    EXPECT_FALSE(logic.hasMore());
}

TEST_F(MineLogicsTest, HistoryOfExactlyOnePageReportsTheEndOnTheNextLoad)
{
    seedHistory(20);
    HistoryLogic logic;
    await(logic.refresh());
    EXPECT_EQ(logic.rows()->count(), 20);
    EXPECT_TRUE(logic.hasMore());
    await(logic.loadMore());
    EXPECT_EQ(logic.rows()->count(), 20);
    EXPECT_FALSE(logic.hasMore());
}

// A star adds the page's stored URL to the favourites (id from the URL), a second one removes it;
// every row of that URL shows the star.
TEST_F(MineLogicsTest, HistoryStarTogglesTheFavourite)
{
    const QDateTime now = QDateTime::currentDateTime();
    await(
        Dbm::history()->add(history(QStringLiteral("Tale"), QStringLiteral("https://tale.test/a/"), now.addDays(-1))));
    await(Dbm::history()->add(history(QStringLiteral("Tale"), QStringLiteral("https://tale.test/a/"), now)));
    HistoryLogic logic;
    await(logic.refresh());
    ASSERT_EQ(logic.rows()->count(), 2);
    await(logic.toggleFavorite(logic.rows()->rows()[0]));
    const auto favorites = await(Dbm::favorite()->gets());
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].url, QStringLiteral("https://tale.test/a"));
    await(logic.getFavorites());
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(logic.rows()->data(logic.rows()->index(row), SiteRowsModel::StarredRole).toBool()) << row;

    await(logic.toggleFavorite(logic.rows()->rows()[1]));
    EXPECT_TRUE(await(Dbm::favorite()->gets()).empty());
}

// A day delete covers 24 hours from that day's local midnight, by the last visit.
TEST_F(MineLogicsTest, HistoryDayDeleteTakesThatDayOnly)
{
    const QDate today = QDate::currentDate();
    const QDateTime yesterdayNoon(today.addDays(-1), QTime(12, 0));
    await(Dbm::history()->add(history(QStringLiteral("a"), QStringLiteral("https://a.test"), yesterdayNoon)));
    await(Dbm::history()->add(
        history(QStringLiteral("b"), QStringLiteral("https://b.test"), QDateTime(today.addDays(-1), QTime(0, 0)))));
    await(Dbm::history()->add(
        history(QStringLiteral("c"), QStringLiteral("https://c.test"), QDateTime(today, QTime(0, 0)))));
    HistoryLogic logic;
    EXPECT_TRUE(await(logic.clearDay(today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")))));
    ASSERT_EQ(logic.rows()->count(), 1);
    EXPECT_EQ(logic.rows()->rows()[0].name, "c");
    EXPECT_FALSE(await(logic.clearDay(QStringLiteral("not a day"))));
}

// Adding a favourite whose URL (and so id) is stored already fails with the list's error; an
// edit keeps the row's id.
TEST_F(MineLogicsTest, FavouriteSaveRefusesAStoredUrl)
{
    FavoriteLogic logic;
    EXPECT_TRUE(await(logic.save(-1, QStringLiteral("One"), QStringLiteral("https://one.test/"), false)));
    EXPECT_TRUE(logic.error().isEmpty());
    ASSERT_EQ(logic.rows()->count(), 1);
    const QString id = logic.rows()->rows()[0].id;

    EXPECT_FALSE(await(logic.save(-1, QStringLiteral("Again"), QStringLiteral("https://one.test"), false)));
    EXPECT_FALSE(logic.error().isEmpty());
    EXPECT_EQ(await(Dbm::favorite()->gets()).size(), 1u);

    EXPECT_TRUE(await(logic.save(0, QStringLiteral("Renamed"), QStringLiteral("https://one.test/deep"), true)));
    ASSERT_EQ(logic.rows()->count(), 1);
    EXPECT_EQ(logic.rows()->rows()[0].id, id);
    EXPECT_EQ(logic.rows()->rows()[0].name, "Renamed");
    EXPECT_TRUE(logic.rows()->rows()[0].top);
}

// Opening the engines writes the effective default; a stale id falls back to the first engine.
TEST_F(MineLogicsTest, EngineReloadWritesTheEffectiveDefault)
{
    PrefsOther::defaultEngine(QStringLiteral("gone"));
    EngineLogic logic;
    await(logic.reload());
    ASSERT_GT(logic.rows()->count(), 0);
    EXPECT_EQ(PrefsOther::defaultEngine(), logic.rows()->rows()[0].id);
    logic.setDefault(2);
    EXPECT_EQ(PrefsOther::defaultEngine(), logic.rows()->rows()[2].id);
    EXPECT_TRUE(logic.rows()->data(logic.rows()->index(2), SiteRowsModel::MarkedRole).toBool());
}

// The switch turns any value above 0 off, and 0 or below on.
TEST_F(MineLogicsTest, InterceptorToggleByStoredValue)
{
    struct Case {
        qint64 stored, after;
    } cases[] = { { 1, 0 }, { 5, 0 }, { 0, 1 }, { -2, 1 } };
    for (const Case &c : cases) {
        await(Dbm::interceptor()->add(Interceptor { QStringLiteral("*.toggle.test"), c.stored }));
        InterceptorLogic logic;
        await(logic.reload());
        await(logic.toggle(0));
        const auto stored = await(Dbm::interceptor()->gets());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].enabled, c.after) << "stored " << c.stored;
        await(Dbm::interceptor()->remove(QStringLiteral("*.toggle.test")));
    }
}

// The editor rewrites the row it opened, in place, also with a new pattern; a pattern another
// row holds is refused and changes nothing; a bad pattern is refused by the form.
TEST_F(MineLogicsTest, InterceptorEditUpdatesTheRowItOpened)
{
    for (const char *p : { "*.one.test", "*.two.test", "*.three.test" })
        await(Dbm::interceptor()->add(Interceptor { QString::fromLatin1(p), 1 }));
    InterceptorLogic logic;
    await(logic.reload());
    EXPECT_TRUE(await(logic.save(1, QStringLiteral("*.second.test"), false)));
    auto patterns = [] {
        QStringList out;
        for (const Interceptor &i : await(Dbm::interceptor()->gets()))
            out << i.regex + QLatin1Char('=') + QString::number(i.enabled);
        return out;
    };
    EXPECT_EQ(patterns(), QStringList({ "*.one.test=1", "*.second.test=0", "*.three.test=1" }));

    EXPECT_FALSE(await(logic.save(0, QStringLiteral("*.three.test"), true)));
    EXPECT_FALSE(logic.error().isEmpty());
    EXPECT_EQ(patterns(), QStringList({ "*.one.test=1", "*.second.test=0", "*.three.test=1" }));

    EXPECT_FALSE(await(logic.save(-1, QStringLiteral("no pattern"), true)));
    EXPECT_TRUE(await(logic.save(-1, QStringLiteral("https://four.test/*"), true)));
    EXPECT_EQ(patterns().size(), 4);

    struct Case {
        const char *pattern, *refusal;
    } cases[]
        = { { "", "form_urlIsRequired" }, { "   ", "form_urlIsRequired" }, { "two words.test", "form_invalidUrl" },
              { "nodot", "form_invalidUrl" }, { "*.ok.test", "" }, { "https://x/*", "" } };
    for (const Case &c : cases)
        EXPECT_EQ(InterceptorLogic::checkPattern(QString::fromLatin1(c.pattern)), QString::fromLatin1(c.refusal))
            << c.pattern;
}

TEST_F(MineLogicsTest, StorageFigures)
{
    struct Case {
        qint64 bytes;
        const char *text;
    } cases[] = { { 0, "0B" }, { 500, "500B" }, { 1023, "1023B" }, { 1024, "1KB" }, { 1536, "1KB" },
        { 1048575, "1023KB" }, { 1048576, "1MB" }, { qint64(5) << 30, "5GB" }, { (qint64(1) << 30) - 1, "1023MB" } };
    for (const Case &c : cases)
        EXPECT_EQ(StorageLogic::describe(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// The cache folder lies apart from the data folder on the desktop: it counts into the total, and
// clearing it lowers both figures by what was deleted.
TEST_F(MineLogicsTest, StorageCountsTheCacheFolderAndClearsIt)
{
    await(Dbm::favorite()->count()); // the database files exist
    const QString cache = FsEntities::cache();
    ASSERT_FALSE(QDir::cleanPath(cache).startsWith(QDir::cleanPath(FsEntities::doc()) + QLatin1Char('/')));
    writeBytes(cache + QStringLiteral("/img/a.bin"), 3000);
    writeBytes(cache + QStringLiteral("/b.bin"), 1000);
    writeBytes(FsEntities::doc() + QStringLiteral("/font/kept.ttf"), 5000);

    StorageLogic logic;
    await(logic.loadStorage());
    EXPECT_FALSE(logic.measuring());
    EXPECT_EQ(logic.cache(), 4000);
    EXPECT_GE(logic.total(), 4000 + 5000);
    const qint64 data = logic.total() - logic.cache();

    await(logic.clearCache());
    EXPECT_FALSE(logic.clearing());
    EXPECT_TRUE(logic.error().isEmpty()) << logic.error().toStdString();
    EXPECT_EQ(logic.cache(), 0);
    EXPECT_EQ(logic.total(), data);
    EXPECT_TRUE(QDir(cache).isEmpty());
    EXPECT_TRUE(QFile::exists(FsEntities::doc() + QStringLiteral("/font/kept.ttf")));
}

// A boss key that one of the app's window shortcuts holds is refused and not stored.
TEST_F(MineLogicsTest, BossKeyRefusesAKeyTheAppHolds)
{
    struct Case {
        const char *sequence, *holder;
    } cases[] = { { "Ctrl+Q", "Ctrl+Q" }, { "Alt+Left", "Alt+Left" }, { "Ctrl+Shift+Tab", "Ctrl+Shift+Tab" },
        { "Ctrl+Shift+B", "" }, { "Meta+F12", "" } };
    for (const Case &c : cases)
        EXPECT_EQ(SystemSettingLogic::holderOf(QString::fromLatin1(c.sequence)), QString::fromLatin1(c.holder))
            << c.sequence;

    SystemSettingLogic logic;
    HotKey free = PrefsSystem::bossKey();
    free.keyId = 'b';
    free.usageCode = std::nullopt;
    free.modifiers = { QStringLiteral("control"), QStringLiteral("shift") };
    EXPECT_TRUE(logic.setBossKey(QString::fromStdString(HotKeyJson::toJson(free).dump())));
    EXPECT_EQ(PrefsSystem::bossKey().keyId, free.keyId);

    HotKey held = free;
    held.keyId = 'a';
    held.modifiers = { QStringLiteral("control") };
    EXPECT_FALSE(logic.setBossKey(QString::fromStdString(HotKeyJson::toJson(held).dump())));
    EXPECT_EQ(PrefsSystem::bossKey().keyId, free.keyId) << "the held key was stored";
}

TEST_F(MineLogicsTest, InterfaceFontName)
{
    struct Case {
        const char *stored, *shown;
    } cases[] = { { "system", "pref_read_font_system" }, { "kai", "pref_read_font_kai" },
        { "", "pref_read_font_system" }, { "My Font.ttf", "" }, { "Serif.Bold.otf", "" } };
    for (const Case &c : cases) {
        const QString shown = SystemSettingLogic::fontNameOf(QString::fromUtf8(c.stored));
        if (*c.shown)
            EXPECT_EQ(shown, AppTranslation::text(QString::fromLatin1(c.shown))) << c.stored;
    }
    EXPECT_EQ(SystemSettingLogic::fontNameOf(QStringLiteral("My Font.ttf")), "My Font");
    EXPECT_EQ(SystemSettingLogic::fontNameOf(QStringLiteral("Serif.Bold.otf")), "Serif.Bold");
}

TEST_F(MineLogicsTest, LanguageRowsAndChoice)
{
    LanguageLogic logic;
    auto *rows = logic.rows();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->data(rows->index(0), LocaleRowsModel::LocaleRole).toString(), "zh_CN");
    EXPECT_EQ(rows->data(rows->index(1), LocaleRowsModel::EnglishNameRole).toString(), "English");
    EXPECT_EQ(rows->data(rows->index(2), LocaleRowsModel::NativeNameRole).toString(), QString::fromUtf8("繁体中文"));
    logic.choose(QStringLiteral("zh_HK"));
    EXPECT_EQ(PrefsSystem::locale().name(), "zh_HK");
    EXPECT_EQ(logic.current(), "zh_HK");
    EXPECT_EQ(AppTranslation::text(QStringLiteral("home_mine")), QString::fromUtf8("我的"));
}

// A download opens in the reader by its kind, and only when finished.
TEST_F(MineLogicsTest, DownloadOpensByKindOnlyWhenFinished)
{
    writeBytes(Folder::book().filePath(QStringLiteral("tale.txt")), 10);
    writeBytes(Folder::book().filePath(QStringLiteral("tale.epub")), 10);
    writeBytes(Folder::book().filePath(QStringLiteral("tale.pdf")), 10);
    struct Case {
        const char *file;
        DownStatus status;
        const char *origin, *refusal;
    } cases[] = {
        { "tale.txt", DownStatus::finished, "TXT", "" },
        { "tale.epub", DownStatus::finished, "EPUB", "" },
        { "tale.txt", DownStatus::resumed, "", "mine_download_notFinished" },
        { "tale.epub", DownStatus::failure, "", "mine_download_notFinished" },
        { "tale.pdf", DownStatus::finished, "", "mine_download_notBook" },
        { "gone.txt", DownStatus::finished, "", "mine_download_missing" },
    };
    for (const Case &c : cases) {
        DownTask task;
        task.folder = Folder::book().name;
        task.fileName = QString::fromLatin1(c.file);
        task.status = c.status;
        QString refusal;
        const std::optional<Book> book = DownloadsScreen::bookOf(task, &refusal);
        EXPECT_EQ(refusal, QString::fromLatin1(c.refusal)) << c.file;
        EXPECT_EQ(book.has_value(), !*c.refusal) << c.file;
        if (book) {
            EXPECT_EQ(book->originName, QString::fromLatin1(c.origin)) << c.file;
            EXPECT_EQ(book->name, "tale");
        }
    }
}

// The notices page shows both sections as soon as either feed has an entry; a failed or damaged
// feed counts as empty, and with both empty the refresh fails.
TEST_F(MineLogicsTest, NoticesReadBothFeeds)
{
    LoopbackHttpServer server;
    FeedLogic::feedSite = server.url();
    struct Case {
        const char *name;
        HttpResponse notices, dialogs;
        QStringList rows;
        bool failed;
    } cases[] = {
        { "both",
            HttpResponse::text(
                R"([{"id":"n1","title":"Notice","message":"m","messageUrl":"https://x.test"}])", "application/json"),
            HttpResponse::text(R"([{"id":"d1","title":"Dialog"}])", "application/json"),
            { "mine_service_notice:Notice", "mine_service_announcement:Dialog" }, false },
        { "notices down", HttpResponse { 500, {}, "down", 0, false },
            HttpResponse::text(R"([{"id":"d1","title":"Dialog"}])", "application/json"),
            { "mine_service_announcement:Dialog" }, false },
        { "damaged entry", HttpResponse::text(R"([{"id":"n1","title":"A"}, 5])", "application/json"),
            HttpResponse::text("not json"), {}, true },
    };
    for (const Case &c : cases) {
        server.route("/json/notices.json", c.notices);
        server.route("/json/dialogs.json", c.dialogs);
        NoticeLogic logic;
        await(logic.refreshTask());
        QStringList rows;
        for (int i = 0; i < logic.rows()->count(); ++i)
            rows << logic.rows()->at(i)->section + QLatin1Char(':') + logic.rows()->at(i)->title;
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(logic.failed(), c.failed) << c.name;
    }
}

TEST_F(MineLogicsTest, FeedRowLines)
{
    struct VersionCase {
        const char *json, *line;
    } versions[] = { { R"({"version":"2.3.0","date":"2026-01-02","intro":"Faster"})", "Faster" },
        { R"({"version":"2.3.0","date":"2026-01-02"})", "2026-01-02" }, { R"({"version":"2.3.0"})", "2.3.0" } };
    for (const VersionCase &c : versions)
        EXPECT_EQ(ChangeLogLogic::lineOf(VersionLog::fromJson(ojson::parse(c.json))), QString::fromUtf8(c.line))
            << c.json;

    struct ChannelCase {
        const char *json, *line;
    } channels[] = {
        { R"({"name":"a","link":"https://j.test","click":0})", "mine_clickToJoin" },
        { R"({"name":"a","link":"https://j.test","click":1})", "common_clickToCopy" },
        { R"({"name":"a","link":"https://j.test","click":3})", "" },
        { R"({"name":"a","desc":"Say hello","click":1})", "" },
    };
    const QString joined
        = AppTranslation::text(QStringLiteral("mine_clickToJoin")) + QStringLiteral(": https://j.test");
    const QString copied
        = AppTranslation::text(QStringLiteral("common_clickToCopy")) + QStringLiteral(": https://j.test");
    const QString expected[] = { joined, copied, QStringLiteral("https://j.test"), QStringLiteral("Say hello") };
    for (size_t i = 0; i < std::size(channels); ++i)
        EXPECT_EQ(FeedbackLogic::subtitleOf(FeedbackChannel::fromJson(ojson::parse(channels[i].json))), expected[i])
            << channels[i].json;

    // Only web and mail links leave the app.
    for (const char *url : { "javascript:alert(1)", "file:///etc/passwd", "ftp://x.test/a", "" })
        EXPECT_FALSE(FeedLogic::openUrl(QString::fromLatin1(url))) << url;
}

// A failed feedback refresh keeps the channels already shown.
TEST_F(MineLogicsTest, FeedbackKeepsItsChannelsOnAFailedRefresh)
{
    LoopbackHttpServer server;
    FeedLogic::feedSite = server.url();
    server.route("/json/support.json",
        HttpResponse::text(R"([{"id":1,"name":"Mail","link":"mailto:a@b.test","click":0}])", "application/json"));
    FeedbackLogic logic;
    await(logic.refreshTask());
    ASSERT_EQ(logic.rows()->count(), 1);
    EXPECT_FALSE(logic.failed());
    server.route("/json/support.json", HttpResponse { 404, {}, "gone", 0, false });
    await(logic.refreshTask());
    EXPECT_TRUE(logic.failed());
    EXPECT_EQ(logic.rows()->count(), 1);
}

// The version line has a version also where the application object names none.
TEST_F(MineLogicsTest, AboutShowsAVersion)
{
    AboutLogic about;
    about.reload();
    EXPECT_FALSE(about.version().isEmpty());
    EXPECT_EQ(about.buildNumber(), "1");
}
