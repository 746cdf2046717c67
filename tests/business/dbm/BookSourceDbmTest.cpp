/*
 * Checks the queries and writes of the book source manager against a test database. The read test
 * seeds five sources that differ in weight, speed, type, group and switches, so that each query
 * leaves out a different set. The write test follows one source through adding, a change of URL,
 * switches and groups, and compares the events at the end as one list, where each entry belongs to
 * one call in order. Its steps depend on each other and cannot be reordered.
 */
#include "business/dbm/BookSourceDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

using namespace dbmtest;

namespace {

// Builds a source that is enabled, open to discovery and has a search URL, so a test changes only
// the property it is about.
BookSource source(const QString &url, qint64 weight = 0, qint64 respond = 0)
{
    BookSource s = BookSource::empty();
    s.bookSourceUrl = url;
    s.bookSourceName = QStringLiteral("Name ") + url;
    s.weight = weight;
    s.respondTime = respond;
    s.searchUrl = QStringLiteral("/search?q={{key}}");
    s.enabled = true;
    s.enabledExplore = true;
    return s;
}

QStringList urlsOf(const std::vector<BookSource> &list)
{
    QStringList out;
    for (const BookSource &s : list)
        out << s.bookSourceUrl;
    return out;
}

class BookSourceDbmTest : public DbmFixture
{
protected:
    // s1: pinned; s2 slow; s3 disabled, group "A,B"; s4 type 2, group "A", no search URL;
    // s5 group "A", discovery off.
    void seed()
    {
        std::vector<BookSource> list { source("s1", 9, 500), source("s2", 1, 900), source("s3", 1, 100),
            source("s4", 0, 0), source("s5", 1, 100) };
        list[2].enabled = false;
        list[2].bookSourceGroup = QStringLiteral("A,B");
        list[2].lastUpdateTime = 1;
        list[3].bookSourceType = 2;
        list[3].bookSourceGroup = QStringLiteral("A");
        list[3].searchUrl.clear();
        list[4].bookSourceGroup = QStringLiteral("A");
        list[4].enabledExplore = false;
        // This settles the default order: s3 and s5 tie on weight 1 and response time 100, and the
        // later update time, 5 against 1, puts s5 first. s2 has weight 1 as well but follows with
        // 900, and s4 comes last with weight 0.
        list[4].lastUpdateTime = 5;
        await(Dbm::source()->upsert(list));
    }
};

TEST_F(BookSourceDbmTest, ReadsWithTheDefaultOrderAndFixedFilters)
{
    seed();
    auto dbm = Dbm::source();
    // weight DESC, respond_time ASC, last_update_time DESC.
    EXPECT_EQ(urlsOf(await(dbm->gets())), (QStringList { "s1", "s5", "s3", "s2", "s4" }));
    EXPECT_EQ(urlsOf(await(dbm->gets({ SourceFilter::sortName }))), (QStringList { "s1", "s2", "s3", "s4", "s5" }));
    // Sort keys apply in the order given: enabled sources first, then by response time 0, 100,
    // 500, 900. s3 is last despite its 100 because it is disabled.
    EXPECT_EQ(urlsOf(await(dbm->gets({ SourceFilter::sortEnabled, SourceFilter::sortSpeed }))),
        (QStringList { "s4", "s5", "s1", "s2", "s3" }));
    EXPECT_EQ(urlsOf(await(dbm->gets({ SourceFilter::disabled }))), QStringList { "s3" });
    // Filters must all hold: s4 has type 2 but discovery on, and s5 has discovery off but another
    // type, so nothing is left.
    EXPECT_EQ(urlsOf(await(dbm->gets({ SourceFilter::type2, SourceFilter::noExplore }))), QStringList {});
    // A group is compared as a whole string, so s3 with "A,B" is not found under "A".
    EXPECT_EQ(urlsOf(await(dbm->gets({}, { "A" }))), (QStringList { "s5", "s4" }));
    EXPECT_EQ(urlsOf(await(dbm->gets({}, {}, QStringLiteral("Name s2")))), QStringList { "s2" });
    EXPECT_EQ(sourceFilterOfKey(QStringLiteral("source_sortName")), SourceFilter::sortName);
    // Only known keys turn into a filter; SQL text passed as a key gives nothing.
    EXPECT_FALSE(sourceFilterOfKey(QStringLiteral("enabled == 1 OR 1")).has_value());

    EXPECT_EQ(await(dbm->get(QStringLiteral("s1/")))->bookSourceUrl, QStringLiteral("s1"));
    EXPECT_FALSE(await(dbm->get(QStringLiteral("zz"))).has_value());
    // s3 is disabled and s4 is missing too. Asking for type 2 below still does not bring s4 back,
    // as it has no search URL.
    EXPECT_EQ(urlsOf(await(dbm->getActives())), (QStringList { "s1", "s5", "s2" }));
    EXPECT_EQ(urlsOf(await(dbm->getActives({ 2 }))), QStringList {});
    EXPECT_EQ(await(dbm->getFirstActive())->bookSourceUrl, QStringLiteral("s1"));
    EXPECT_EQ(await(dbm->activeCount()), 3);
    EXPECT_EQ(urlsOf(await(dbm->getByUrls({ "s3", "s2" }))), QStringList { "s2" });
    EXPECT_TRUE(await(dbm->getByGroupsAndUrls({}, {}, { 0 })).empty());
    // Groups and URLs add up: s4 and s5 come from group A and s1 from its URL, which makes 3. With
    // both lists empty the result is empty, whatever the third list holds.
    EXPECT_EQ(await(dbm->getByGroupsAndUrls({ "A" }, { "s1" }, {})).size(), 3u);
    EXPECT_EQ(await(dbm->getByGroupsAndUrls({ "B" }, {}, {})).size(), 0u);
    EXPECT_EQ(await(dbm->count()), 5);
    // Group strings come back once each and unsplit, so "A,B" is one entry and sources without a
    // group give an empty one.
    EXPECT_EQ(await(dbm->getGroups()), (QStringList { "A,B", "A", "" }));
    EXPECT_EQ(await(dbm->getGroups(QStringLiteral("s3"))), QStringList { "A,B" });
    EXPECT_EQ(urlsOf(await(dbm->getDiscoveries(false, {}, 0))), (QStringList { "s1", "s2" }));
    EXPECT_EQ(urlsOf(await(dbm->getDiscoveries(true, QStringLiteral("s5"), 0))), QStringList { "s5" });
    // s4 is included although it has no search URL; s3 is out for being disabled and s5 for having
    // discovery off.
    EXPECT_EQ(urlsOf(await(dbm->getTopTenDiscovery())), (QStringList { "s1", "s2", "s4" }));
    EXPECT_EQ(await(dbm->discoveriesCount()), 3);
}

TEST_F(BookSourceDbmTest, WritesFireSourceEventWithTheirFlag)
{
    Recorder events;
    auto dbm = Dbm::source();
    await(dbm->upsert({}));
    EXPECT_GT(await(dbm->add(source("https://a.example/"))), 0);
    // The slash at the end was removed on adding, which is why the next add, without the slash,
    // hits the unique constraint.
    EXPECT_EQ(await(dbm->get(QStringLiteral("https://a.example")))->bookSourceUrl, QStringLiteral("https://a.example"));
    EXPECT_TRUE(errorOf(dbm->add(source("https://a.example"))).contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_EQ(events.take(), (QStringList { "SourceEvent{updateExplore: true}", "SourceEvent{updateExplore: true}" }));

    BookSource w = source("https://a.example", 2, 1500);
    // Changing the weight alone is silent; no listener hears of it.
    EXPECT_EQ(await(dbm->updateWeight(w)), 1);
    EXPECT_TRUE(events.take().isEmpty());

    BookSource edited = source("https://b.example");
    // The second argument is the URL the row has now, so this edit also renames the source. The
    // steps below use the new URL.
    EXPECT_EQ(await(dbm->update(edited, QStringLiteral("https://a.example"))), 1);
    EXPECT_EQ(await(dbm->update(source("https://b.example/"))), 0); // not slash-stripped: no row
    EXPECT_EQ(await(dbm->toggle(QStringLiteral("https://b.example"), false)), 1);
    EXPECT_FALSE(await(dbm->get(QStringLiteral("https://b.example")))->enabled);
    EXPECT_EQ(await(dbm->toggleMulti({ "https://b.example" }, true)), 1);
    EXPECT_EQ(await(dbm->toggleExplore(QStringLiteral("https://b.example"), false)), 1);
    EXPECT_EQ(await(dbm->toggleMultiExplore({ "https://b.example" }, true)), 1);
    EXPECT_EQ(await(dbm->moveTo({ "https://b.example" }, QStringLiteral("G"))), 1);
    // Renaming matches the whole group string too: the source is in "G", not "G,H", so no row
    // changes, but an event is still fired.
    EXPECT_EQ(await(dbm->renameGroup(QStringLiteral("G,H"), QStringLiteral("X"))), 0);
    EXPECT_EQ(await(dbm->renameGroup(QStringLiteral("G"), QStringLiteral("H"))), 1);
    EXPECT_EQ(await(dbm->removeGroups({ "H" })), 1);
    EXPECT_EQ(await(dbm->get(QStringLiteral("https://b.example")))->bookSourceGroup, QString());
    await(dbm->upsert({ source("p", 9, 3) }));
    EXPECT_EQ(await(dbm->resetAllWeight()), 2);
    EXPECT_EQ(await(dbm->get(QStringLiteral("p")))->weight, 0);
    // Twelve writes, twelve events, including the two that changed no row. The flag is true for
    // both updates, the single discovery switch and the upsert; the switch for several sources
    // sends false.
    EXPECT_EQ(events.take(),
        (QStringList { "SourceEvent{updateExplore: true}", "SourceEvent{updateExplore: true}",
            "SourceEvent{updateExplore: false}", "SourceEvent{updateExplore: false}",
            "SourceEvent{updateExplore: true}", "SourceEvent{updateExplore: false}",
            "SourceEvent{updateExplore: false}", "SourceEvent{updateExplore: false}",
            "SourceEvent{updateExplore: false}", "SourceEvent{updateExplore: false}",
            "SourceEvent{updateExplore: true}", "SourceEvent{updateExplore: false}" }));
    EXPECT_EQ(await(dbm->remove(QStringLiteral("p"))), 1);
    EXPECT_EQ(await(dbm->removeIds({ "https://b.example", "zz" })), 1);
    EXPECT_EQ(await(dbm->count()), 0);
}

} // namespace
