/*
 * Checks the three stores that hold Site rows: favourites, history and search engines. Each test
 * calls a store, then compares both the rows and the change events the fixture recorded. Taking
 * the events also empties the recorder, so an expected list covers just the calls since the
 * previous take, and some takes serve only to clear it. Rows get backdated times where the order
 * matters, and go straight into the table where the store's own add would have merged them into
 * today's row.
 */
#include "business/dbm/SiteDbm.h"
#include "core/StringExt.h"
#include "tests/business/dbm/DbmTestSupport.h"

namespace {

using namespace dbmtest;

class SiteDbmTest : public DbmEventFixture
{
};

const QString fav = QStringLiteral("SiteEvent{type: SiteType.favorite}");
const QString hist = QStringLiteral("SiteEvent{type: SiteType.history}");
const QString eng = QStringLiteral("SiteEvent{type: SiteType.engine}");

TEST_F(SiteDbmTest, FavouritesAreKeyedByTheStoredUrlAndListPinnedThenRecent)
{
    FavoriteDbm &dbm = *Dbm::favorite();
    Site a = Site::unique(QStringLiteral("A"), QStringLiteral("https://a.example/%E4%B9%A6/"));
    // A is two days old, B five days old but pinned, and C new. That gives B, C, A: the pin
    // outranks the date, and the date orders the rest.
    a.updateAt = QDateTime::currentDateTime().addDays(-2);
    await(dbm.add(a));
    // The stored url has lost its trailing slash, so this one without a slash collides with A. The
    // failed insert fires no event, which is why the next check finds only one.
    EXPECT_TRUE(errorOf(dbm.add(Site::unique(QStringLiteral("again"), QStringLiteral("https://a.example/%E4%B9%A6"))))
                    .contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_EQ(events.take(), QStringList { fav });

    Site b = Site::unique(QStringLiteral("B"), QStringLiteral("https://b.example"));
    b.top = true;
    b.updateAt = QDateTime::currentDateTime().addDays(-5);
    Site c = Site::unique(QStringLiteral("C"), QStringLiteral("https://c.example"));
    await(dbm.add(b));
    await(dbm.add(c));
    QStringList order;
    for (const Site &s : await(dbm.gets()))
        order << s.name;
    EXPECT_EQ(order, (QStringList { "B", "C", "A" }));

    const Site stored = *await(dbm.getById(a.id));
    EXPECT_EQ(stored.url, QStringLiteral("https://a.example/%E4%B9%A6"));
    EXPECT_EQ(stored.id, StringExt::md5Code(QStringLiteral("https://a.example/%E4%B9%A6")));
    // Times are kept in whole seconds, so the milliseconds read back are a multiple of 1000.
    EXPECT_EQ(stored.toJson()["createAt"].get<qint64>() % 1000, 0);
    EXPECT_FALSE(await(dbm.getById(QStringLiteral("none"))).has_value());

    EXPECT_EQ(events.take(), QStringList(2, fav));
    Site renamed = stored;
    renamed.name = QStringLiteral("A2");
    EXPECT_EQ(await(dbm.update(renamed)), 1);
    EXPECT_EQ(await(dbm.getById(a.id))->name, QStringLiteral("A2"));
    EXPECT_EQ(events.take(), QStringList()); // its callers reload themselves
    // The decoded spelling with a trailing slash still removes the row stored in encoded form.
    EXPECT_EQ(await(dbm.removeUrl(QStringLiteral("https://a.example/书/"))), 1);
    // An unknown id in the list is no error and does not add to the count.
    EXPECT_EQ(await(dbm.removeIds({ b.id, QStringLiteral("x") })), 1);
    EXPECT_EQ(await(dbm.remove(c.id)), 1);
    EXPECT_EQ(events.take(), QStringList(3, fav));
    EXPECT_EQ(await(dbm.count()), 0);
}

TEST_F(SiteDbmTest, FavouriteLookupFindsTheEncodedAndTheDecodedForm)
{
    FavoriteDbm &dbm = *Dbm::favorite();
    await(dbm.add(Site::unique(QStringLiteral("encoded"), QStringLiteral("https://e.example/%E4%B9%A6?q=a%20b"))));
    await(dbm.add(Site::unique(QStringLiteral("decoded"), QStringLiteral("https://d.example/书/"))));
    struct Case {
        const char *url;
        bool found;
    };
    // The stored forms are the encoded url with its query and the decoded url without its final
    // slash. A lookup has to bridge both the encoding and the slash, but the query stays
    // significant: dropping ?q= finds nothing.
    const Case cases[] = {
        { "https://e.example/%E4%B9%A6?q=a%20b", true },
        { "https://e.example/%E4%B9%A6?q=a%20b/", true },
        { "https://e.example/书?q=a b", true },
        { "https://d.example/书", true },
        { "https://d.example/%E4%B9%A6", true },
        { "https://d.example/%E4%B9%A6/", true },
        { "https://d.example/本", false },
        { "https://e.example/%E4%B9%A6", false },
        { "", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(await(dbm.has(QString::fromUtf8(c.url))), c.found) << c.url;

    EXPECT_EQ(await(dbm.removeUrl(QStringLiteral("https://e.example/书?q=a b"))), 1);
    EXPECT_EQ(await(dbm.removeUrl(QStringLiteral("https://d.example/%E4%B9%A6"))), 1);
    EXPECT_EQ(await(dbm.count()), 0);
}

TEST_F(SiteDbmTest, HistoryKeepsOneRowPerUrlAndDayAndPagesNewestFirst)
{
    HistoryDbm &dbm = *Dbm::history();
    for (int i = 0; i < 3; ++i)
        await(dbm.add(Site::repeatable(QStringLiteral("Page"), QStringLiteral("https://p.example/a"))));
    EXPECT_EQ(await(dbm.count()), 1);
    // The repeated visits share one row, yet each add fires its event.
    EXPECT_EQ(events.take(), QStringList(3, hist));

    // A visit of an earlier day is its own row; a new visit today still finds today's row.
    Site yesterday = Site::repeatable(QStringLiteral("Page"), QStringLiteral("https://p.example/a"));
    yesterday.createAt = yesterday.updateAt = QDateTime::currentDateTime().addDays(-1);
    await(mainDb().insert(tables::companion(yesterday, tables::history())));
    await(dbm.add(Site::repeatable(QStringLiteral("Page"), QStringLiteral("https://p.example/a"))));
    EXPECT_EQ(await(dbm.count()), 2);
    ASSERT_TRUE(await(dbm.todayOf(QStringLiteral("https://p.example/a/"))).has_value());

    for (int i = 0; i < 4; ++i) {
        Site s = Site::repeatable(QStringLiteral("Other %1").arg(i), QStringLiteral("https://o.example/%1").arg(i));
        // The four rows are 2, 3, 4 and 5 hours old. Newest first the list is Page, Other 0, Other
        // 1, Other 2, Other 3, then yesterday's Page, so the second page of two holds Other 1 and
        // Other 2.
        s.updateAt = QDateTime::currentDateTime().addSecs(-3600 * (i + 2));
        await(mainDb().insert(tables::companion(s, tables::history())));
    }
    Fetch page;
    page.current = 2;
    page.size = 2;
    QStringList names;
    for (const Site &s : await(dbm.gets(page)))
        names << s.name;
    EXPECT_EQ(names, (QStringList { "Other 1", "Other 2" }));
    page = Fetch();
    // The filter also searches the url, ignoring case: the matching row is named "Other 3" and has
    // this text only in its address.
    page.name = QStringLiteral("o.EXAMPLE/3");
    EXPECT_EQ(await(dbm.gets(page)).size(), 1u);

    // Only an end: every row older than it goes.
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    // The expected count is queried, not written down, because it depends on the hour of the run.
    // At 03:30 the rows 4 and 5 hours old belong to yesterday and give 3 with yesterday's Page; at
    // noon only that Page counts. The bound is converted to seconds, the unit of the column.
    const qint64 beforeToday = await(mainDb().countX(
        tables::history().def(), tables::history().col(QStringLiteral("updateAt")).lt(db::toStoredSeconds(midnight))));
    events.take();
    EXPECT_EQ(await(dbm.removeRange(std::nullopt, midnight)), beforeToday);
    // A range that matches nothing still fires, hence two events below.
    EXPECT_EQ(await(dbm.removeRange(midnight.addDays(-400), midnight.addDays(-399))), 0);
    EXPECT_EQ(events.take(), QStringList(2, hist));
    const qint64 left = await(dbm.count());
    EXPECT_GT(left, 0);
    EXPECT_EQ(await(dbm.removeAll()), left);
    EXPECT_EQ(await(dbm.count()), 0);
}

TEST_F(SiteDbmTest, EnginesSeedOnceFallBackToBaiduAndReset)
{
    EngineDbm &dbm = *Dbm::engine();
    const auto seeded = await(dbm.gets());
    ASSERT_EQ(seeded.size(), 6u);
    // The first read seeds the six engines, and the whole seeding fires a single event.
    EXPECT_EQ(events.take(), QStringList { eng });
    EXPECT_EQ(seeded.front().id, StringExt::md5Code(EngineExt::baidu().url));

    const Site first = await(dbm.getDefault(QString()));
    EXPECT_EQ(first.url.count(QStringLiteral("{query}")), 1);
    EXPECT_EQ(await(dbm.getDefault(EngineExt::google().id)).name, QStringLiteral("谷歌"));

    for (const Site &s : seeded)
        await(dbm.remove(s.id));
    // With no rows left, the default comes from the built-in engine and is not written back: the
    // count stays 0. This manager has already seeded, so it does not do so again.
    const Site fallback = await(dbm.getDefault(QStringLiteral("gone")));
    EXPECT_EQ(fallback.id, EngineExt::baidu().id);
    EXPECT_EQ(await(dbm.count()), 0);

    // A second manager over the same file finds it empty and seeds again.
    EngineDbm again(Dbm::_getShared().database());
    EXPECT_EQ(await(again.count()), 6);
    events.take();
    Site mine = Site::unique(QStringLiteral("Mine"), QStringLiteral("https://search.example/?q={query}"));
    mine.top = true;
    await(dbm.add(mine));
    EXPECT_EQ(await(dbm.gets()).front().name, QStringLiteral("Mine"));
    mine.name = QStringLiteral("Mine 2");
    EXPECT_EQ(await(dbm.update(mine)), 1);
    // A reset drops added engines too: seven rows become the six seeded ones.
    await(dbm.reset());
    EXPECT_EQ(await(dbm.count()), 6);
    // One event each for the add, the update and the reset. Unlike a favourite's update, an
    // engine's does fire.
    EXPECT_EQ(events.take(), QStringList(3, eng));
}

} // namespace
