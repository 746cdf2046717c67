/*
 * Runs a Searcher against a fake book site and checks which sources it asks, how it counts and
 * pauses, and what reaches its book and group lists. The fixture stores sources whose search URLs
 * lead to the site, puts a hand-moved clock into the application context and records toasts. A
 * case usually stores sources, may fill the search cache, awaits start(), and then alternates
 * between waiting for a state and advancing the clock. Network results are still on their way when
 * start() returns, and a delayed answer must be held by the site before time is moved past it.
 */
#include "business/search/Searcher.h"

#include "JsEngine.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "fs/FsEntities.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QCoroSignal>

#include <memory>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::waitUntil;

namespace {

using SourcePtr = Searcher::SourcePtr;

// A page the test closes by hand: it stays open until the gate object gets a name.
QCoro::Task<void> waitFor(std::shared_ptr<QObject> gate)
{
    // The pointer is taken by value, so the coroutine frame keeps the gate alive until the signal
    // comes, even when the test replaces its own pointer. Setting an unchanged name emits nothing,
    // so the gate has to start without one.
    co_await qCoro(gate.get(), &QObject::objectNameChanged);
}

// Gives each case its own site, clock and toast log, since gtest builds a new fixture per case.
// Static members such as Searcher::taskTimeout and Searcher::openBook are not part of it and keep
// their value until they are set again.
class SearcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        // The slot below is tied to the signals object, not to the fixture, so it captures a copy
        // of the shared pointer and not `this`.
        auto toasts = m_toasts;
        QObject::connect(&ServiceSignals::current(), &ServiceSignals::toastAsked, &ServiceSignals::current(),
            [toasts](const QString &text, int, bool info) {
                // The prefix keeps the two kinds apart, so a test can tell an informational toast
                // from a plain one by its start.
                toasts->push_back((info ? QStringLiteral("info:") : QStringLiteral("toast:")) + text);
            });
        // Task time-outs and the fake site's delays run on this clock.
        clock = new ManualTimerClock;
        // The context owns the clock from here on. The fixture keeps the raw pointer just to move
        // time, and it stays valid as long as the context holds this clock.
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        site.server().delayOn(clock);
    }
    void TearDown() override
    {
        // The server lets go of the manual clock before the events are drained, because nothing
        // moves that clock from here on.
        site.server().delayOn(nullptr);
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // A stored source of the JSON fixture ("/src/ID") that searches /multi/PATH (PATH defaults to
    // ID); `query` is added to its search URL.
    SourcePtr source(const QString &id, qint64 weight = 1, const QString &query = {}, QString path = {})
    {
        if (path.isEmpty())
            path = id;
        SourcePtr s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        EXPECT_TRUE(s);
        // Distinct IDs give distinct source URLs, so two sources can share one search path and
        // still be separate rows in the store.
        s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s->bookSourceName = QStringLiteral("source ") + id;
        // With id "twinB", path "twin" and query "&delay=200" this gives
        // /multi/twin/search?q={{key}}&delay=200. The two-argument arg() fills both places in one
        // pass, so a percent sign in the path is not taken for a placeholder.
        s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}%2").arg(path, query);
        s->weight = weight; // above 0: no first-result check after the search
        s->respondTime = 100;
        // The store gets a copy. A field changed later through the returned pointer reaches the
        // Searcher that is given the pointer, but not the stored row.
        await(Dbm::source()->upsert({ *s }));
        return s;
    }
    QString bookUrl(const QString &id, int book) const
    {
        return site.url(QStringLiteral("/multi/%1/book/%2").arg(id).arg(book));
    }
    static SearchBook cachedRow(const SourcePtr &origin, const QString &keyword, const QString &url,
        const QString &name, const QString &author, qint64 ageMs = 0)
    {
        SearchBook row;
        row.bookUrl = url;
        row.origin = origin->bookSourceUrl;
        row.originName = origin->bookSourceName;
        row.keyword = keyword;
        row.name = name;
        row.author = author;
        // The age is counted back from the context's clock, which is the manual one, so it does
        // not depend on how long the test really takes.
        row.time = AppContext::current().clock().now().toMSecsSinceEpoch() - ageMs;
        return row;
    }
    static QStringList urlsOf(const std::vector<Searcher::BookPtr> &books)
    {
        QStringList urls;
        for (const auto &b : books)
            urls << b->bookUrl;
        return urls;
    }
    // Writes each group as name:score:number of books, in list order, so one comparison covers the
    // grouping, the scores and the sorting.
    static QStringList groupsOf(const std::vector<Searcher::GroupPtr> &groups)
    {
        QStringList out;
        for (const auto &g : groups)
            out << QStringLiteral("%1:%2:%3").arg(g->name).arg(g->score).arg(g->books.size());
        return out;
    }
    // Counts requests by path, not by source. Two sources that share a path are counted together.
    int searchesOf(const QString &id)
    {
        return site.server().count(QStringLiteral("/multi/%1/search").arg(id).toUtf8());
    }
    const std::vector<QString> &toasts() const { return *m_toasts; }
    // Waits until the site holds its `count`th delayed answer, then moves the clock by `ms`.
    void advanceOnceHeld(int count, qint64 ms)
    {
        // The count includes answers already released: with one search at a time, the second held
        // answer is waited for with 2. A failed ASSERT leaves just this helper, and the test goes
        // on.
        ASSERT_TRUE(waitUntil([&] { return site.server().delayedOnClock() >= count; }));
        clock->advance(ms);
    }

    FakeBookSite site;
    ManualTimerClock *clock = nullptr;

private:
    std::shared_ptr<std::vector<QString>> m_toasts = std::make_shared<std::vector<QString>>();
};

// Follows five sources along the clock: three end at 0 ms, the later twin at 200, the slow one
// times out at 2000 and its answer still arrives at 3500. Counting and delivering results are
// therefore checked apart.
TEST_F(SearcherTest, SearchesEverySourceOnceAndCountsEveryOutcome)
{
    Searcher::taskTimeout = 2000ms;
    // The twins answer the same book URLs; the second one answers later, so the first wins.
    auto fast = source(QStringLiteral("fast"));
    auto twinA = source(QStringLiteral("twinA"), 3, {}, QStringLiteral("twin"));
    auto twinB = source(QStringLiteral("twinB"), 2, QStringLiteral("&delay=200"), QStringLiteral("twin"));
    auto slow = source(QStringLiteral("slow"), 1, QStringLiteral("&delay=3500"));
    auto failing = source(QStringLiteral("failing"));
    // The port is closed, so this search fails at once. A failure has to count as an ended search
    // like a success does.
    failing->searchUrl = site.closedUrl(QStringLiteral("/search?q={{key}}"));

    Searcher searcher;
    int results = 0;
    await(searcher.start(QStringLiteral("林远"), [&] { ++results; }, { fast, twinA, twinB, slow, failing }));
    EXPECT_EQ(searcher.totalCount(), 5);
    EXPECT_EQ(searcher.queue().addedCount(), 5);
    EXPECT_EQ(searcher.queue().timeout(), 2000ms);
    // The undelayed three end first; then the later twin; then the slow one times out.
    ASSERT_TRUE(waitUntil([&] { return searcher.queueCompleted() == 3; }));
    // Two answers are held, the twin's for 200 ms and the slow source's for 3500 ms. This step
    // releases the first and leaves the second.
    advanceOnceHeld(2, 200);
    ASSERT_TRUE(waitUntil([&] { return searcher.queueCompleted() == 4; }));
    EXPECT_FALSE(searcher.isCompleted());
    // 200 + 1800 reaches the 2000 ms limit, so the slow task ends by time-out while its answer is
    // still held.
    clock->advance(1800);
    ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted(); }));

    // The slow source timed out and counts as done; its results are still on their way.
    EXPECT_EQ(searcher.queueCompleted(), 5);
    EXPECT_EQ(searcher.completedCount(), 5);
    EXPECT_DOUBLE_EQ(searcher.progress(), 1.0);
    EXPECT_TRUE(searcher.isPaused()) << "a finished queue pauses itself";
    // Sorted because the fast source and the first twin run side by side, and either may be first.
    QStringList early = urlsOf(searcher.books());
    early.sort();
    EXPECT_EQ(early, (QStringList { bookUrl("fast", 1), bookUrl("fast", 3), bookUrl("twin", 1), bookUrl("twin", 3) }))
        << "the later twin adds nothing";
    // Both twins give the same URLs, so the URL check above cannot tell whose books were kept. The
    // origin can.
    for (const auto &b : searcher.books())
        EXPECT_NE(b->origin, twinB->bookSourceUrl);

    // 2000 + 1500 reaches 3500 ms, when the held answer is released. The time-out ended the task's
    // count but did not cancel its results.
    clock->advance(1500);
    ASSERT_TRUE(waitUntil([&] { return searcher.books().size() == 6; }));
    // Late books are appended, so they follow the four that were there before.
    EXPECT_EQ(urlsOf(searcher.books()).mid(4), (QStringList { bookUrl("slow", 1), bookUrl("slow", 3) }));
    EXPECT_EQ(searchesOf("slow"), 1);
    EXPECT_EQ(searchesOf("twin"), 2);

    // Both books are by the author searched for: two author groups, nothing exact.
    EXPECT_TRUE(searcher.exactBooks().empty());
    // Three books per title: one from the fast source, one from the first twin and one from the
    // slow source. The score is 0 because the keyword matches the author and not the title.
    EXPECT_EQ(groupsOf(searcher.authorGroups()), (QStringList { "星河旅人:0:3", "城南旧事录:0:3" }));
    EXPECT_EQ(searcher.allGroups().size(), 2u);
    // The fast source, the two twins and the late slow answer make four. The bound is a minimum,
    // so further batches without books do not break it.
    EXPECT_GE(results, 4) << "one call per batch, the twin's empty one too";
    EXPECT_TRUE(toasts().empty());
}

// Replays cached rows alone to show the cleaning rules, then lets the one source with an expired
// row go to the network. Eight rows go in and four books come out.
TEST_F(SearcherTest, ReplayedBatchIsCleanedDeduplicatedAndGrouped)
{
    auto first = source(QStringLiteral("a"), 2);
    auto second = source(QStringLiteral("b"));
    auto stale = source(QStringLiteral("c"));
    // The keyword has a middle dot where the cached titles have a space. They must still match
    // exactly, and the group name shows an underscore in that place.
    const QString keyword = QStringLiteral("星河·旅人");
    const QString u1 = QStringLiteral("https://books.example/1");
    // The author and the origin are part of the duplicate check: /5 repeats the title and author
    // of the first row but comes from another source, so it stays. The age given to the last row,
    // 6 * 86'400'000 ms, is six days.
    await(Dbm::searchBook()->addAll({
        cachedRow(first, keyword, u1, QStringLiteral("星河 旅人"), QStringLiteral("林远")),
        // same name, author and origin in one batch: only the first row counts
        cachedRow(first, keyword, QStringLiteral("https://books.example/2"), QStringLiteral("星河 旅人"),
            QStringLiteral("林远")),
        cachedRow(first, keyword, QString(), QStringLiteral("no url"), QStringLiteral("林远")),
        cachedRow(first, keyword, QStringLiteral("https://books.example/3"), QStringLiteral("星河旅人外传"),
            QStringLiteral("周青")),
        cachedRow(
            first, keyword, QStringLiteral("https://books.example/4"), QStringLiteral("山海"), QStringLiteral("林远")),
        // another source with a URL already accepted, and the same name and author under another URL
        cachedRow(second, keyword, u1, QStringLiteral("星河 旅人"), QStringLiteral("林远")),
        cachedRow(second, keyword, QStringLiteral("https://books.example/5"), QStringLiteral("星河 旅人"),
            QStringLiteral("林远")),
        // older than the cache keeps results: dropped, and its source searched again
        cachedRow(stale, keyword, QStringLiteral("https://books.example/6"), QStringLiteral("星河 旅人"),
            QStringLiteral("林远"), 6LL * 86'400'000),
    }));

    Searcher searcher;
    int results = 0;
    // The sources are passed out of weight order, and the author has spaces around it that must be
    // trimmed before it is compared.
    await(searcher.start(
        keyword, [&] { ++results; }, { second, stale, first }, QStringLiteral(" 林远 ")));
    EXPECT_EQ(searcher.author(), QStringLiteral("林远"));
    EXPECT_EQ(results, 1) << "the replay is one batch";
    // The rows of the first source come before those of the second, though start() got them the
    // other way round. That is also why u1 is credited once and /5 is last.
    EXPECT_EQ(urlsOf(searcher.books()),
        (QStringList { u1, "https://books.example/3", "https://books.example/4", "https://books.example/5" }));
    EXPECT_EQ(urlsOf(searcher.exactBooks()), (QStringList { u1, "https://books.example/5" }));
    // The book by the other author is missing here and present in the list of all groups. Both
    // lists run from the highest score down: 100, 25, 0.
    EXPECT_EQ(groupsOf(searcher.authorGroups()), (QStringList { "星河_旅人:100:2", "山海:0:1" }));
    EXPECT_EQ(groupsOf(searcher.allGroups()), (QStringList { "星河_旅人:100:2", "星河旅人外传:25:1", "山海:0:1" }));
    EXPECT_EQ(searcher.seenUrls().size(), 4);

    // Only the source whose cache expired goes to the network.
    ASSERT_EQ(searcher.toSearch().size(), 1u);
    EXPECT_EQ(searcher.toSearch().front(), stale);
    // completedCount() includes the two sources answered from the cache, while progress() follows
    // the searches in the queue, of which none has ended yet.
    EXPECT_EQ(searcher.completedCount(), 2) << "cached answers count as done";
    EXPECT_DOUBLE_EQ(searcher.progress(), 0.0) << "but not as progress";
    ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted(); }));
    EXPECT_EQ(searcher.completedCount(), 3);
    EXPECT_DOUBLE_EQ(searcher.progress(), 1.0);
    EXPECT_EQ(searchesOf("a") + searchesOf("b"), 0);
    EXPECT_EQ(searchesOf("c"), 1);
    EXPECT_TRUE(await(Dbm::searchBook()->gets(stale->bookSourceUrl, keyword)).empty()) << "the expired row is gone";
}

TEST_F(SearcherTest, FullyCachedRunCompletesAtOnceAndReloadDropsTheCache)
{
    auto low = source(QStringLiteral("low"), 1);
    // Changed on the object alone, which is what the Searcher sorts by. Low and slower have equal
    // weight, so the response time decides between them.
    low->respondTime = 50;
    auto high = source(QStringLiteral("high"), 5);
    auto slower = source(QStringLiteral("slower"), 1);
    slower->respondTime = 900;
    const QString keyword = QStringLiteral("星河");
    std::vector<SearchBook> rows;
    for (const auto &s : { low, high, slower })
        rows.push_back(cachedRow(
            s, keyword, s->bookSourceUrl + QStringLiteral("/cached"), QStringLiteral("星河"), QStringLiteral("x")));
    await(Dbm::searchBook()->addAll(rows));

    Searcher searcher;
    await(searcher.start(keyword, [] {}, { slower, low, high }));
    EXPECT_TRUE(searcher.toSearch().empty());
    EXPECT_TRUE(searcher.isCompleted());
    EXPECT_EQ(searcher.completedCount(), 3);
    EXPECT_EQ(searcher.queue().addedCount(), 0);
    EXPECT_EQ(searcher.books().size(), 3u);
    // A toast raised through the event loop would show up here, so the empty log below is not just
    // a matter of looking too early.
    testsupport::drainEvents();
    EXPECT_TRUE(toasts().empty()) << "a run that completes by itself says nothing";
    // Resuming by hand when there is nothing left to search is answered with an informational
    // toast.
    searcher.resume();
    EXPECT_EQ(toasts(), (std::vector<QString> { "info:" + Tr::text(QStringLiteral("search_completeTips")) }));

    // Searching again drops the keyword's cache and asks every source, best first.
    await(searcher.reload());
    EXPECT_TRUE(await(Dbm::searchBook()->getsByKeyword(keyword)).empty());
    // Higher weight goes first, then the shorter response time: high has 5, low has 1 and 50 ms,
    // slower has 1 and 900 ms. The comparison is between pointers, so the sources given to start()
    // are used again.
    EXPECT_EQ(searcher.toSearch(), (std::vector<SourcePtr> { high, low, slower }));
    EXPECT_EQ(searcher.sources(), searcher.toSearch());
    ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted(); }));
    EXPECT_EQ(urlsOf(searcher.books()).size(), 3);
    // The cached run sent no request, so the three counted here all come from the reload.
    EXPECT_EQ(searchesOf("low") + searchesOf("high") + searchesOf("slower"), 3);
}

TEST_F(SearcherTest, EmptyKeywordOrNoSourcesSearchesNothing)
{
    auto s = source(QStringLiteral("s"));
    const struct {
        const char *name;
        QString keyword;
        std::vector<SourcePtr> sources;
    } cases[] = { { "blank keyword", QStringLiteral("  "), { s } }, { "no sources", QStringLiteral("星河"), {} } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Searcher searcher;
        int results = 0;
        await(searcher.start(
            c.keyword, [&] { ++results; }, c.sources));
        testsupport::drainEvents();
        // Not even an empty replay batch is reported, unlike in a run that has a keyword and
        // sources.
        EXPECT_EQ(results, 0);
        EXPECT_EQ(searcher.queue().addedCount(), 0);
        EXPECT_TRUE(searcher.books().empty());
    }
    EXPECT_EQ(site.server().requests().size(), 0);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(SearcherTest, PauseRuleStopsAfterNewMatchesAndResumeGoesOn)
{
    const struct {
        int pauseCount;
        std::vector<qint64> pausesAt; // queueCompleted at each pause by the rule
    } cases[] = { { 2, { 2, 4 } }, { 0, {} } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pauseCount);
        PrefsNetwork::pauseCount(c.pauseCount);
        PrefsNetwork::concurrency(1);
        std::vector<SourcePtr> sources;
        // The weights fall from 10 to 6, which fixes the search order. The pause count is part of
        // the ID, so results cached for the first case cannot answer the second.
        for (int i = 0; i < 5; ++i)
            sources.push_back(source(QStringLiteral("p%1x%2").arg(c.pauseCount).arg(i), 10 - i));
        site.server().clearRequests();

        // Each source finds the book of that exact name under its own URL.
        Searcher searcher;
        await(searcher.start(
            QStringLiteral("星河旅人"), [] {}, sources));
        std::vector<qint64> pauses;
        for (;;) {
            // A finished queue pauses itself too, so this wait ends both at a pause by the rule
            // and at the end of the run. isCompleted() tells the two apart.
            ASSERT_TRUE(waitUntil([&] { return searcher.isPaused(); }));
            testsupport::drainEvents();
            if (searcher.isCompleted())
                break;
            pauses.push_back(searcher.queueCompleted());
            EXPECT_EQ(site.server().requests().size(), searcher.queueCompleted()) << "nothing runs while paused";
            // The rule counts matches since the last pause. With a count of 2 it stops at 2 and at
            // 4, and the fifth match completes the run. A count of 0 switches the rule off.
            EXPECT_EQ(searcher.pausedAtMatches(), qint64(searcher.exactBooks().size()));
            searcher.resume();
        }
        EXPECT_EQ(pauses, c.pausesAt);
        EXPECT_EQ(searcher.exactBooks().size(), 5u);
        EXPECT_EQ(site.server().requests().size(), 5);
    }
}

TEST_F(SearcherTest, PauseByReplayedMatchesHoldsTheRun)
{
    PrefsNetwork::pauseCount(2);
    auto cached = source(QStringLiteral("cached"), 2);
    auto other = source(QStringLiteral("other"));
    const QString keyword = QStringLiteral("星河旅人");
    // Two authors keep the rows from being dropped as duplicates, so the cache alone supplies the
    // two matches that trigger the pause.
    await(
        Dbm::searchBook()->addAll({ cachedRow(cached, keyword, QStringLiteral("https://books.example/1"), keyword, "a"),
            cachedRow(cached, keyword, QStringLiteral("https://books.example/2"), keyword, "b") }));

    Searcher searcher;
    await(searcher.start(keyword, [] {}, { cached, other }));
    EXPECT_EQ(searcher.exactBooks().size(), 2u);
    EXPECT_EQ(searcher.pausedAtMatches(), 2);
    testsupport::drainEvents();
    EXPECT_TRUE(searcher.isPaused());
    EXPECT_FALSE(searcher.isCompleted());
    EXPECT_EQ(searchesOf("other"), 0);

    searcher.resume();
    ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted(); }));
    EXPECT_EQ(searchesOf("other"), 1);
    // The third match is just one more since the pause at 2, so the run ends without pausing
    // again.
    EXPECT_EQ(searcher.exactBooks().size(), 3u);
}

TEST_F(SearcherTest, DeletingOrDisablingASourceDropsItsResultsFromTheList)
{
    for (const bool remove : { true, false }) {
        SCOPED_TRACE(remove ? "delete" : "disable");
        // The tag gives each pass its own source URLs, so the second pass neither meets the
        // removed source nor replays results of the first.
        const QString tag = remove ? QStringLiteral("d") : QStringLiteral("e");
        auto gone = source(tag + QStringLiteral("gone"), 2);
        auto kept = source(tag + QStringLiteral("kept"));
        Searcher searcher;
        int results = 0;
        await(searcher.start(QStringLiteral("星河旅人"), [&] { ++results; }, { gone, kept }));
        ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted() && searcher.books().size() == 2; }));
        const int before = results;
        // Copies the pointer out of the list, so the book outlives its removal from the list by
        // the calls below.
        const auto book = *std::find_if(searcher.books().begin(), searcher.books().end(),
            [&](const Searcher::BookPtr &b) { return b->origin == gone->bookSourceUrl; });

        if (remove)
            await(searcher.deleteSource(book));
        else
            await(searcher.disableSource(book));
        const std::optional<BookSource> stored = await(Dbm::source()->get(gone->bookSourceUrl));
        if (remove)
            EXPECT_FALSE(stored);
        else
            ASSERT_TRUE(stored && !stored->enabled);
        EXPECT_TRUE(await(Dbm::source()->get(kept->bookSourceUrl)).has_value());
        EXPECT_EQ(toasts().back(),
            "toast:<" + gone->bookSourceName + ">"
                + Tr::text(remove ? QStringLiteral("common_deleted") : QStringLiteral("common_disabled")));
        EXPECT_EQ(urlsOf(searcher.books()), QStringList { bookUrl(tag + "kept", 1) });
        // Removing the books of a source reports exactly one change.
        EXPECT_EQ(results, before + 1);
        // The groups and the exact list keep what they had.
        EXPECT_EQ(searcher.exactBooks().size(), 2u);
        EXPECT_EQ(searcher.allGroups().front()->books.size(), 2u);
    }
}

TEST_F(SearcherTest, OpeningAResultPausesUntilItsPageIsLeft)
{
    PrefsNetwork::concurrency(1);
    std::shared_ptr<QObject> gate;
    QStringList opened;
    // This lambda is no coroutine itself: it notes the page at the moment of the call and hands
    // back the task that waits. It passes the gate by value, so each opened page keeps its own.
    Searcher::openBook = [&gate, &opened](Book book, bool inReader) -> QCoro::Task<void> {
        opened << book.bookUrl + (inReader ? QStringLiteral(" reader") : QStringLiteral(" detail"));
        return waitFor(gate);
    };
    auto a = source(QStringLiteral("oa"), 3, QStringLiteral("&delay=100"));
    auto b = source(QStringLiteral("ob"), 2, QStringLiteral("&delay=100"));
    auto c = source(QStringLiteral("oc"), 1);
    Searcher searcher;
    await(searcher.start(QStringLiteral("星河"), [] {}, { a, b, c }));
    // The first search has ended and the second one runs.
    advanceOnceHeld(1, 100);
    // One search at a time: the first has delivered its book, and the second now waits on the
    // clock.
    ASSERT_TRUE(waitUntil([&] { return searcher.queueCompleted() == 1 && searcher.books().size() == 1; }));

    const struct {
        const char *name;
        qint64 weight;
        bool info;
        const char *page;
    } cases[] = { { "read, weight 0", 0, false, " detail" }, { "read, weight 1", 1, false, " reader" },
        { "info", 1, true, " detail" } };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gate = std::make_shared<QObject>();
        auto book = searcher.books().front();
        // The list shares this object, so the weight is set on the listed book itself. Weight 0
        // opens the detail page, 1 opens the reader, and toInfo() opens the detail page even with
        // 1.
        book->sourceWeight = c.weight;
        opened.clear();
        bool done = false;
        // A coroutine lambda reads its captures through the lambda object, so `run` has to live
        // until the task ends. The wait for `done` below ensures that.
        auto run = [&]() -> QCoro::Task<void> {
            if (c.info)
                co_await searcher.toInfo(book);
            else
                co_await searcher.toRead(book);
            done = true;
        };
        auto running = run();
        // Checked without running the event loop, since a QCoro task runs at once up to its first
        // suspension.
        EXPECT_EQ(opened, QStringList { book->bookUrl + c.page });
        EXPECT_TRUE(searcher.isPaused());
        if (first) {
            // The search that was running ends; the next one waits for the page to close.
            advanceOnceHeld(2, 100);
            // Pausing does not stop a search under way. It ends and is counted, and just the start
            // of the next one is held back.
            ASSERT_TRUE(waitUntil([&] { return searcher.queueCompleted() == 2; }));
            testsupport::drainEvents();
            EXPECT_EQ(searchesOf("oc"), 0);
            first = false;
        }
        EXPECT_FALSE(done);
        gate->setObjectName(QStringLiteral("left"));
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The last search may have ended by now, and a completed run stays paused. Both values
        // must therefore agree, whichever case applies.
        EXPECT_EQ(searcher.isPaused(), searcher.isCompleted()) << "resumed unless completed";
    }
    ASSERT_TRUE(waitUntil([&] { return searcher.isCompleted(); }));
    EXPECT_EQ(searchesOf("oc"), 1);
    EXPECT_TRUE(toasts().empty()) << "coming back from a page says nothing";
}

TEST_F(SearcherTest, ConcurrencyFollowsThePreference)
{
    // Set before the Searcher exists, so the first check covers the value read on construction and
    // the next one a change while it lives.
    PrefsNetwork::concurrency(3);
    Searcher searcher;
    EXPECT_EQ(searcher.queue().concurrency(), 3);
    PrefsNetwork::concurrency(7);
    EXPECT_EQ(searcher.queue().concurrency(), 7);
    await(searcher.start(QStringLiteral("星河"), [] {}, { source(QStringLiteral("c1")) }));
    EXPECT_EQ(searcher.queue().concurrency(), 7) << "a new run keeps the limit";
    PrefsNetwork::concurrency(2);
    EXPECT_EQ(searcher.queue().concurrency(), 2);
}

// Regression: a reset used to leave the old run's searches on the same queue, where their ends
// counted in the new run (finishing and pausing it before all its sources were searched) and
// their results joined the new run's lists.
TEST_F(SearcherTest, AResetRunDeliversNothingAndCountsNowhere)
{
    PrefsNetwork::concurrency(2);
    auto slowA = source(QStringLiteral("ra"), 1, QStringLiteral("&delay=3000"));
    auto slowB = source(QStringLiteral("rb"), 1, QStringLiteral("&delay=3000"));
    Searcher searcher;
    await(searcher.start(QStringLiteral("林远"), [] {}, { slowA, slowB }));
    // Both searches of the first run are under way and fill the limit of 2 when the second run
    // starts.
    ASSERT_TRUE(waitUntil([&] { return site.server().requests().size() == 2; }));
    const quint64 firstRun = searcher.runId();

    auto c = source(QStringLiteral("rc"), 3, QStringLiteral("&delay=300"));
    auto d = source(QStringLiteral("rd"), 2, QStringLiteral("&delay=300"));
    auto e = source(QStringLiteral("re"), 1);
    await(searcher.start(QStringLiteral("星河"), [] {}, { c, d, e }));
    EXPECT_GT(searcher.runId(), firstRun);
    // Four held answers mean that rc and rd started although ra and rb are still unanswered, so
    // the old searches take no place in the new run. The last source answers without delay.
    advanceOnceHeld(4, 300);
    ASSERT_TRUE(waitUntil([&] { return searcher.books().size() == 3; }));
    testsupport::drainEvents();
    EXPECT_EQ(searcher.queueCompleted(), 3);
    EXPECT_DOUBLE_EQ(searcher.progress(), 1.0);
    EXPECT_TRUE(searcher.isCompleted());
    // The old run's answers arrive late and change nothing.
    clock->advance(2700);
    // The clock now stands at 300 + 2700 = 3000 ms, when the answers of the first run fall due.
    ASSERT_TRUE(waitUntil([&] { return searchesOf("ra") == 1 && searchesOf("rb") == 1; }));
    testsupport::drainEvents(10);
    EXPECT_EQ(searcher.queueCompleted(), 3);
    QStringList urls = urlsOf(searcher.books());
    urls.sort();
    EXPECT_EQ(urls, (QStringList { bookUrl("rc", 1), bookUrl("rd", 1), bookUrl("re", 1) }));
}

TEST_F(SearcherTest, ResultsOfAResetRunArriveNowhere)
{
    PrefsNetwork::concurrency(1);
    auto first = source(QStringLiteral("f"), 2, QStringLiteral("&delay=200"));
    auto second = source(QStringLiteral("g"));
    Searcher searcher;
    bool reset = false;
    // When the second source starts, its answer is the cached one (not cancellable): the run is
    // reset right then.
    QObject::connect(&searcher, &Searcher::updated, &searcher, [&](int) {
        // The new run passes through a count of 1 as well. The flag keeps it from being reset
        // again.
        if (!reset && searcher.queueCompleted() == 1) {
            reset = true;
            // A slot cannot await, so the task is detached and goes on after the slot returns.
            Async::detach(searcher.start(QStringLiteral("山海"), [] {}, { first, second }));
        }
    });
    await(searcher.start(QStringLiteral("林远"), [] {}, { first, second }));
    ASSERT_TRUE(waitUntil([&] { return searchesOf("f") == 1; }));
    // Added after start() has read the cache, so it is not replayed. The second source finds it
    // when its turn comes, which is after the first one has ended.
    await(Dbm::searchBook()->addAll({ cachedRow(second, QStringLiteral("林远"), QStringLiteral("https://old.example/1"),
        QStringLiteral("旧结果"), QStringLiteral("林远")) }));
    advanceOnceHeld(1, 200);
    advanceOnceHeld(2, 200); // the new run's search of the first source

    // The flag is part of the condition because the first run could also reach two books and
    // completion.
    ASSERT_TRUE(waitUntil([&] { return reset && searcher.isCompleted() && searcher.books().size() == 2; }));
    testsupport::drainEvents(10);
    EXPECT_EQ(urlsOf(searcher.books()), (QStringList { bookUrl("f", 2), bookUrl("g", 2) }));
    EXPECT_EQ(searcher.queueCompleted(), 2);
}

TEST_F(SearcherTest, DisposedSearcherStaysSilent)
{
    auto slow = source(QStringLiteral("ds"), 1, QStringLiteral("&delay=200"));
    auto searcher = std::make_unique<Searcher>();
    int ticks = 0;
    int results = 0;
    QObject::connect(searcher.get(), &Searcher::updated, [&](int) { ++ticks; });
    await(searcher->start(QStringLiteral("星河"), [&] { ++results; }, { slow }));
    ASSERT_TRUE(waitUntil([&] { return searchesOf("ds") == 1; }));
    searcher->dispose();
    // Taken after dispose(), so whatever the run reported before does not count. The calls that
    // follow must leave both numbers as they are.
    const int after = ticks;
    const int resultsBefore = results; // the empty replay batch
    await(searcher->reload());
    advanceOnceHeld(1, 200);
    // The condition must stay false, so this waits out the full 200 ms when the test passes.
    EXPECT_FALSE(waitUntil([&] { return ticks > after || results > resultsBefore; }, 200ms))
        << "the late answer goes nowhere";
    EXPECT_TRUE(searcher->books().empty());
    // Destroyed while events may still be queued. The drain afterwards lets them run without the
    // object.
    searcher.reset();
    testsupport::drainEvents();
}

} // namespace
