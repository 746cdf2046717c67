/*
 * Runs SourceHttp, and the BookOnRead calls that rest on it, against a fake book site and checks
 * what a run leaves behind: results, cache rows, the source's weight, its JavaScript engine and
 * the crash marker. storedSource gives a source that exists both as an object and as a database
 * row; a test then sets up routes, starts a run and compares the outcome with the requests the
 * site received. Some writes are sent to the database without waiting, so several checks poll for
 * them. Weight matters throughout, as a weight of 0 starts an additional check after the first
 * result.
 */
#include "business/book/SourceHttp.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/SearchBookDbm.h"
#include "common/ServiceSignals.h"
#include "tests/business/book/BookTestSupport.h"

#include "JsEngine.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "context/ClockTimer.h"
#include "core/RuleCancelToken.h"
#include "tests/support/FakeBookSite.h"

#include <QDeadlineTimer>
#include <QThread>

#include <sqlite3.h>

using namespace booktest;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

namespace {

// The crash markers as the main database file holds them, read through a connection of our own.
QStringList crashMarkersInFile()
{
    // SQLite expects the file name in UTF-8, whatever the platform's own encoding.
    const QByteArray path = Dbm::_getShared().db().path().toUtf8();
    sqlite3 *db = nullptr;
    QStringList urls;
    // Read-only, so looking at the markers cannot change the database under test. If opening or
    // preparing fails, the list is empty too.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The application's own connection may hold a lock at this moment; wait up to two seconds
        // for it instead of failing at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT url FROM crash_source", -1, &stmt, nullptr) == SQLITE_OK) {
            // The text returned by SQLite is valid only until the next step, so it is copied into
            // a QString inside the loop.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                urls << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no branch. It has to
        // come before the close, which refuses while a statement is open.
        sqlite3_finalize(stmt);
    }
    // Also reached after a failed open, since SQLite usually hands out a handle even then and it
    // has to be released.
    sqlite3_close(db);
    return urls;
}

class SourceHttpTest : public BookFixture
{
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        // With a manual clock the time stamped on a result can be compared for equality with
        // now().
        AppContext::current().setClock(std::make_unique<ManualClock>());
        // Done before any test body, so the preset scripts are loaded by the time a run creates an
        // engine.
        JsEngine::loadPresetJsSync();
    }
    // Stores the source and returns the same object. Later changes to the object do not reach the
    // row by themselves, which lets tests see whether a run wrote them. Calling it again in a loop
    // puts the row back to weight 1.
    std::shared_ptr<BookSource> storedSource(const QString &fixture = QStringLiteral("css.json"))
    {
        std::shared_ptr<BookSource> source = BookSource::fromString(site.sourceJson(fixture));
        EXPECT_TRUE(source);
        source->weight = 1; // known to work: no first-result check
        await(Dbm::source()->upsert({ *source }));
        return source;
    }
    // Reads the row, not the object, to show what was actually saved.
    qint64 storedWeight(const QString &url) { return await(Dbm::source()->get(url))->weight; }

    // A member of the fixture, so each test gets a new site with its own routes and request list.
    FakeBookSite site;
};

TEST_F(SourceHttpTest, RepeatedSearchIsAnsweredFromTheCacheWithoutRequests)
{
    auto source = storedSource();
    const std::vector<SearchBook> first = await(SourceHttp::search(source, QStringLiteral("星河")));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, FakeBookSite::books().constFirst().name);
    EXPECT_EQ(first[0].keyword, "星河");
    EXPECT_EQ(first[0].time, AppContext::current().clock().now().toMSecsSinceEpoch());
    EXPECT_GT(site.server().requests().size(), 0);
    EXPECT_FALSE(source->jsEngine) << "a one-off run drops its engine";
    EXPECT_EQ(await(Dbm::searchBook()->gets(source->bookSourceUrl, QStringLiteral("星河"))).size(), 1u);

    // From here on the request list covers the repeated search alone.
    site.server().clearRequests();
    // Changed on the object only. Finding 2 and 4321 on the cached results shows that these fields
    // come from the source passed in, not from the time of caching.
    source->weight = 2;
    source->respondTime = 4321;
    const std::vector<SearchBook> again = await(SourceHttp::search(source, QStringLiteral("星河")));
    // Gives a late request the chance to go out before zero is asserted.
    testsupport::drainEvents();
    EXPECT_EQ(site.server().requests().size(), 0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bookUrl, first[0].bookUrl);
    EXPECT_EQ(again[0].sourceWeight, 2);
    EXPECT_EQ(again[0].respondTime, 4321);

    // Another keyword is not cached; a search that finds nothing stores nothing.
    await(SourceHttp::search(source, QStringLiteral("nothing-here")));
    // The list was empty a moment ago, so these requests belong to the new keyword.
    EXPECT_GT(site.server().requests().size(), 0);
    EXPECT_TRUE(await(Dbm::searchBook()->gets(source->bookSourceUrl, QStringLiteral("nothing-here"))).empty());
}

// A fresh run is for a caller that replayed the cache itself: it asks the site whatever the cache
// holds. It ends with its results; the cache, the health and the marker's removal it sent to the
// database are written before any statement sent after it.
TEST_F(SourceHttpTest, FreshSearchAsksTheSiteAndItsWritesComeBeforeLaterStatements)
{
    auto source = storedSource();
    // Fills the cache first; otherwise the requests of the fresh run would prove nothing about
    // bypassing it.
    ASSERT_EQ(await(SourceHttp::search(source, QStringLiteral("星河"))).size(), 1u);
    site.server().clearRequests();
    ASSERT_EQ(await(SourceHttp::searchFresh(source, QStringLiteral("星河"))).size(), 1u);
    EXPECT_GT(site.server().requests().size(), 0);

    // The rows of the earlier runs have to go, so that what is found below was written by the next
    // fresh run.
    await(Dbm::searchBook()->deleteKeyword(QStringLiteral("星河")));
    // Set on the object alone; reading 3 from the row shows that the run stored the weight.
    source->weight = 3;
    const std::vector<SearchBook> fresh = await(SourceHttp::searchFresh(source, QStringLiteral("星河")));
    ASSERT_EQ(fresh.size(), 1u);
    const std::vector<SearchBook> cached
        = await(Dbm::searchBook()->gets(source->bookSourceUrl, QStringLiteral("星河")));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].bookUrl, fresh[0].bookUrl);
    EXPECT_EQ(storedWeight(source->bookSourceUrl), 3);
    // Read through a separate connection that does not queue behind the writes. It can be checked
    // without polling because the awaited reads above were sent after the marker's removal.
    EXPECT_TRUE(crashMarkersInFile().isEmpty());
}

// The route handler holds back its answer until it sees the marker, so the marker is observed
// while the run is certainly in progress.
TEST_F(SourceHttpTest, CrashMarkerLivesExactlyAsLongAsTheRun)
{
    auto source = storedSource();
    source->searchUrl = QStringLiteral("/held-search?q={{key}}");
    // The handler may run on another thread than the test, hence the atomic flag and the mutex
    // around the list.
    std::atomic<bool> answered { false };
    QStringList seenDuringRun;
    QMutex seenMutex;
    site.server().route("GET", "/held-search", [&](const HttpRequest &) {
        // The marker is written without waiting: give it a moment to reach the file.
        QDeadlineTimer deadline(5000);
        // Collected in a local list so that the mutex is not held while polling.
        QStringList seen;
        while (seen.isEmpty() && !deadline.hasExpired()) {
            seen = crashMarkersInFile();
            if (seen.isEmpty())
                QThread::msleep(10);
        }
        {
            QMutexLocker lock(&seenMutex);
            seenDuringRun = seen;
        }
        answered = true;
        return HttpResponse::text("<html><body>no books</body></html>", "text/html; charset=utf-8");
    });
    EXPECT_TRUE(crashMarkersInFile().isEmpty());
    await(SourceHttp::search(source, QStringLiteral("k")));
    // Makes sure the handler was reached; without it the list below would say nothing about the
    // run.
    ASSERT_TRUE(answered);
    {
        QMutexLocker lock(&seenMutex);
        // Exactly one marker, and it names the source by its URL.
        EXPECT_EQ(seenDuringRun, QStringList { source->bookSourceUrl });
    }
    // The removal is not waited for by the search, so it may reach the file shortly after the run
    // has ended.
    EXPECT_TRUE(testsupport::waitUntil([] { return crashMarkersInFile().isEmpty(); }, std::chrono::seconds(5)));
}

TEST_F(SourceHttpTest, SourceWithoutSearchUrlIsMarkedUnlessPinned)
{
    const struct {
        // Weights 0 and 1 become -5 when there is no search URL; 9 counts as pinned and stays.
        qint64 before, after;
    } cases[] = { { 0, -5 }, { 1, -5 }, { 9, 9 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        auto source = storedSource();
        // The row keeps its URL, as it was stored before this line. The run goes by the object it
        // is given.
        source->searchUrl.clear();
        source->weight = c.before;
        EXPECT_TRUE(await(SourceHttp::search(source, QStringLiteral("k"))).empty());
        EXPECT_EQ(source->weight, c.after);
        // In the last case the row held 1 from storedSource, so reading 9 shows that the weight is
        // written even when the run leaves it unchanged.
        EXPECT_EQ(storedWeight(source->bookSourceUrl), c.after);
    }
    EXPECT_EQ(site.server().requests().size(), 0);
    EXPECT_TRUE(crashMarkersInFile().isEmpty());
}

// Follows one book from its chapter list to a chapter's text, checking the object, the database
// rows and the engine at each stage, then asks again with the site's request list cleared.
TEST_F(SourceHttpTest, ABookOfASourceGetsItsChaptersAndTextsFromTheSite)
{
    auto source = storedSource();
    const FakeBookSite::BookData &data = FakeBookSite::books().constFirst();
    auto book = std::make_shared<Book>();
    book->bookUrl = site.url(QStringLiteral("/book/%1").arg(data.id));
    // The origin is the link to the source: it holds the source's URL, by which the source is
    // found and put into book->source.
    book->origin = source->bookSourceUrl;
    book->name = data.name;
    await(Dbm::book()->add(*book));

    const ChapterList list = await(BookOnRead::api_getChapters(book));
    ASSERT_EQ(list.size(), data.chapters);
    for (int i = 0; i < data.chapters; ++i) {
        // The site numbers chapters from 1 and the list from 0, so list[0] carries the title of
        // chapter 1.
        EXPECT_EQ(list[i]->title, FakeBookSite::chapterTitle(data.id, i + 1));
        EXPECT_EQ(list[i]->index, i);
    }
    EXPECT_EQ(qsizetype(await(Dbm::chapter()->gets(book->bookUrl)).size()), list.size());
    const std::optional<Book> row = await(Dbm::book()->get(book->bookUrl));
    // Loading the list also updates the book's own row with the number of chapters and the title
    // of the last one.
    EXPECT_EQ(row->totalChapterNum, data.chapters);
    EXPECT_EQ(row->latestChapterTitle, FakeBookSite::chapterTitle(data.id, data.chapters));
    ASSERT_TRUE(book->source);
    // A weak pointer, so the test does not itself keep the engine alive that it wants to find
    // alive.
    std::weak_ptr<JsEngine> readingEngine = book->source->jsEngine;
    EXPECT_FALSE(readingEngine.expired()) << "reading keeps the source's engine";

    auto chapter = list[0];
    await(BookOnRead::api_getChapterContent(book, chapter));
    ASSERT_TRUE(chapter->pureContent);
    EXPECT_TRUE(chapter->pureContent->contains(FakeBookSite::chapterText(data.id, 1, 1)));
    EXPECT_TRUE(await(Dbm::_getContentDbm().content()->get(chapter->url, book->bookUrl)));
    // The chapter's row is marked as having its text, in addition to the content row checked
    // above.
    EXPECT_EQ(await(Dbm::chapter()->get(book->bookUrl, chapter->url))->isGain, 1);
    EXPECT_EQ(book->source->jsEngine, readingEngine.lock()) << "the text used the same engine";

    // A second request is answered without the site.
    site.server().clearRequests();
    auto sameChapter = std::make_shared<Chapter>(*list[0]);
    // Without its cleaned text the copy cannot be answered from the object as it stands, so the
    // call has to work it out again, but without a request.
    sameChapter->pureContent.reset();
    await(BookOnRead::api_getChapterContent(book, sameChapter));
    EXPECT_EQ(sameChapter->pureContent, chapter->pureContent);
    EXPECT_EQ(site.server().requests().size(), 0);
}

// The text run takes a cancel token as the other runs do: a cancelled one reads nothing and
// leaves the source's health as it was.
TEST_F(SourceHttpTest, ACancelledTextRunReadsNothing)
{
    auto source = storedSource();
    auto book = std::make_shared<Book>();
    book->bookUrl = site.url(QStringLiteral("/book/2"));
    book->origin = source->bookSourceUrl;
    auto chapter = std::make_shared<Chapter>(Chapter::empty());
    chapter->url = site.url(QStringLiteral("/book/2/chapter/1"));
    chapter->bookUrl = book->bookUrl;
    auto cancel = std::make_shared<RuleCancelToken>();
    // Cancelled before the run starts, so there is no race with the request.
    cancel->cancel();
    await(SourceHttp::getChapterContent(source, chapter, book, cancel));
    // Accepts both an unset and an empty text.
    EXPECT_EQ(chapter->content.value_or(QString()), QString());
    EXPECT_EQ(site.server().count("/book/2/chapter/1"), 0);
    // Still the 1 from storedSource: being cancelled does not count as a failure of the source.
    EXPECT_EQ(source->weight, 1);

    // The same objects without the token do get the text, which shows that the token was what
    // stopped the first run.
    await(SourceHttp::getChapterContent(source, chapter, book));
    EXPECT_TRUE(chapter->content.value_or(QString()).contains(FakeBookSite::chapterText(2, 1, 1)));
}

TEST_F(SourceHttpTest, ABookWhoseSourceIsGoneFailsWithTheUnsupportedText)
{
    auto book = std::make_shared<Book>();
    book->bookUrl = site.url(QStringLiteral("/book/1"));
    book->origin = QStringLiteral("http://no-such-source.test");
    QString error;
    // The lambda captures nothing. Parameters are copied into the coroutine's frame, while
    // captures would stay in the lambda object and depend on its lifetime.
    auto waiter = [](std::shared_ptr<Book> b, QString *out) -> QCoro::Task<void> {
        try {
            co_await BookOnRead::loadChapters(b);
        } catch (const std::exception &e) {
            *out = QString::fromUtf8(e.what());
        }
    };
    // The first caller returns normally; the log names the cause.
    testsupport::LogCapture log;
    await(waiter(book, &error));
    // Nothing was thrown at the caller, so the missing source can only be recognised from the log
    // and the empty list.
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(log.text().contains(QStringLiteral("book_webIsUnsupported"))) << log.text().toStdString();
    EXPECT_TRUE(book->chapters.isEmpty());
    EXPECT_EQ(site.server().requests().size(), 0);
}

// A site that fails or answers a page with no chapters leaves an error with its reason on the
// book instead of an empty list taken for success; once the site answers, a retry clears it.
TEST_F(SourceHttpTest, AChapterListThatFailsOrComesBackEmptyIsAnErrorWithItsReason)
{
    auto source = storedSource();
    struct Case {
        const char *name;
        HttpResponse page;
        // A part of the text expected in loadError: the HTTP status in one case, a message key in
        // the other.
        const char *reason;
    } cases[] = {
        { "server error",
            [] {
                // Built in a lambda called on the spot because the status has to be changed after
                // text() has made the response.
                HttpResponse r = HttpResponse::text("oops");
                r.status = 500;
                return r;
            }(),
            "500" },
        { "blank page", HttpResponse::text("<html><body></body></html>", "text/html; charset=utf-8"),
            "search_noChapter" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        site.server().route("/book/3", c.page);
        auto book = std::make_shared<Book>();
        // The query makes the book URL unique per case (case=1, case=2), so each has its own
        // database row, while the path still leads to the same route.
        book->bookUrl = site.url(QStringLiteral("/book/3?case=%1").arg(++n));
        book->origin = source->bookSourceUrl;
        await(Dbm::book()->add(*book));

        const ChapterList list = await(BookOnRead::api_getChapters(book));
        EXPECT_TRUE(list.isEmpty());
        // Has to be set before the next line reads it.
        ASSERT_TRUE(book->loadError);
        EXPECT_TRUE(book->loadError->contains(QString::fromLatin1(c.reason))) << book->loadError->toStdString();

        // The same address now leads to book 2, so the retry gets that book's chapters; books()[1]
        // is its entry counted from 0.
        site.server().route("/book/3", HttpResponse::redirect(302, "/book/2"));
        const ChapterList retried = await(BookOnRead::api_getChapters(book));
        EXPECT_EQ(retried.size(), FakeBookSite::books()[1].chapters);
        // The retry uses the same Book object, so the earlier error has to be removed, not merely
        // left out.
        EXPECT_FALSE(book->loadError);
    }
}

// Two searches overlap on one source object, and the second puts its own engine in the place of
// the first. A run therefore has to hold its engine itself and not rely on source->jsEngine.
TEST_F(SourceHttpTest, AnEngineReplacedByAnotherRunLivesUntilItsRunEnds)
{
    auto source = storedSource();
    source->searchUrl = QStringLiteral("/slow-search?q={{key}}");
    // The answers wait on this clock, so the first run is still out when the second starts.
    ManualTimerClock siteClock;
    // Delays are now counted on the manual clock, so the 300 ms below pass only when the test
    // advances it.
    site.server().delayOn(&siteClock);
    site.server().route("GET", "/slow-search", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::text("<html><body>none</body></html>", "text/html; charset=utf-8");
        r.delayMs = 300;
        return r;
    });
    bool firstDone = false, secondDone = false;
    auto run = [](std::shared_ptr<BookSource> s, QString keyword, bool *done) -> QCoro::Task<void> {
        co_await SourceHttp::search(s, keyword);
        *done = true;
    };
    auto first = run(source, QStringLiteral("a"), &firstDone);
    // The engine appears on the source at some point after the start, so the test waits for it
    // before taking a weak pointer that will not prolong its life.
    ASSERT_TRUE(testsupport::waitUntil([&] { return source->jsEngine != nullptr; }));
    std::weak_ptr<JsEngine> firstEngine = source->jsEngine;
    auto second = run(source, QStringLiteral("b"), &secondDone);
    // The source now points to the second engine, which leaves the first run as the holder of the
    // first one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return source->jsEngine != firstEngine.lock(); }));
    ASSERT_FALSE(firstEngine.expired()) << "the first run still holds its engine";
    EXPECT_FALSE(firstEngine.lock()->isClosed());
    // Both answers have to be waiting before the clock moves; one that began its 300 ms after the
    // advance would never become due.
    ASSERT_TRUE(testsupport::waitUntil([&] { return site.server().delayedOnClock() == 2; }));
    siteClock.advance(300);
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstDone && secondDone; }));
    // The clock is a local variable and ends before the site does, so the server must let go of it
    // here.
    site.server().delayOn(nullptr);
    // Once both runs are over nobody holds the first engine, and the source has dropped the
    // second.
    EXPECT_TRUE(firstEngine.expired());
    EXPECT_FALSE(source->jsEngine);
}

TEST_F(SourceHttpTest, HostChannelsOfTheSourceEngine)
{
    // The fixture keeps every toast's text; this keeps their durations.
    std::vector<int> durations;
    QObject::connect(&ServiceSignals::current(), &ServiceSignals::toastAsked, &ServiceSignals::current(),
        [&durations](const QString &, int durationMs, bool) { durations.push_back(durationMs); });
    BookSource source = BookSource::empty();
    source.bookSourceUrl = QStringLiteral("http://channels.test");
    SourceHttp::initJsEngine(source);
    ASSERT_TRUE(source.jsEngine);
    JsEngine &engine = *source.jsEngine;
    // Four calls give two toasts: the empty text and the number 5 are ignored. The normal toast
    // lasts 2000 ms, the long one 10000 ms.
    engine.evaluate(QStringLiteral("java.toast('hello'); java.toast(''); java.toast(5); java.longToast('long')"));
    EXPECT_EQ(toasts(), (std::vector<QString> { "hello", "long" }));
    EXPECT_EQ(durations, (std::vector<int> { 2000, 10000 }));
    const JsEngine::Value ua = engine.evaluate(QStringLiteral("java.getWebViewUA()"));
    // The type is checked first because get would throw on a value that is not a string.
    ASSERT_TRUE(ua.is_string());
    EXPECT_TRUE(QString::fromStdString(ua.get<std::string>()).endsWith(QLatin1String("Edg/135.0.0.0")));

    // Without reset the engine stays; with reset a new one comes.
    // The old engine is held, so the new one cannot be given its address.
    const auto before = source.jsEngine;
    SourceHttp::initJsEngine(source);
    EXPECT_EQ(source.jsEngine, before);
    SourceHttp::initJsEngine(source, true);
    EXPECT_NE(source.jsEngine, before);
    SourceHttp::disposeJsEngine(source);
    EXPECT_FALSE(source.jsEngine);
}

} // namespace

namespace {

TEST_F(SourceHttpTest, FirstResultOfAnUntestedSourceIsCheckedInTheBackground)
{
    // The search itself still finds the book; only its own page answers 404, so the check that
    // follows the first result has to fail.
    site.server().route("/book/1", HttpResponse { 404, {}, "gone", 0, false });
    // An untested source (0) is checked and ends with a failure code, stored; a source known
    // to work (1, 2) is not checked again.
    for (const qint64 before : { 0, 1, 2 }) {
        SCOPED_TRACE(before);
        auto source = storedSource();
        // Set on the object and, with the next line, in the row, replacing the weight of 1 that
        // storedSource gives.
        source->weight = before;
        await(Dbm::source()->upsert({ *source }));
        // The rounds use the same keyword; a cached result from the round before would answer the
        // search without a run, and so without a check.
        await(Dbm::searchBook()->deleteAll());
        site.server().clearRequests();
        ASSERT_EQ(await(SourceHttp::search(source, QStringLiteral("星河"))).size(), 1u);
        if (before == 0) {
            // The search returns its result without waiting for the check, so the request to the
            // book's page may come later.
            EXPECT_TRUE(testsupport::waitUntil([&] { return site.server().count("/book/1") > 0; }));
            // Waits until the failure code is on the object and the same code has reached the
            // database.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return source->weight < 0 && storedWeight(source->bookSourceUrl) == source->weight; }));
        } else {
            // Lets a check that was wrongly started get as far as its request before zero is
            // asserted.
            testsupport::drainEvents(20);
            EXPECT_EQ(site.server().count("/book/1"), 0);
            EXPECT_EQ(source->weight, before);
        }
    }
}

// The steps go to the logger handed in, here one that collects its records, and the run leaves
// neither engine nor marker behind.
TEST_F(SourceHttpTest, DebugRunWritesItsStepsToTheGivenLogger)
{
    auto source = storedSource();
    auto logger = std::make_shared<Logger>(QStringLiteral("debug page"));
    std::vector<Logger::Record> records;
    logger->onRecord = [&](const Logger::Record &r) { records.push_back(r); };
    EXPECT_TRUE(await(SourceHttp::debugSource(source, QStringLiteral("星河"), logger)));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().loggerName, "debug page");
    // Of the logger's levels only these two are used by a debug run.
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
        [](const Logger::Record &r) { return r.level == Logger::INFO || r.level == Logger::WARNING; }));
    EXPECT_FALSE(source->jsEngine);
    EXPECT_TRUE(crashMarkersInFile().isEmpty()) << "debug runs leave no marker";
}

} // namespace

namespace {

// Shows that opening a discovery page sets and removes the marker just as a search does, and that
// an empty page is a normal result.
TEST_F(SourceHttpTest, DiscoveryPageIsBracketedByTheCrashMarker)
{
    auto source = storedSource();
    // Starts at -1 to tell a route that was never called from a handler that saw no marker.
    std::atomic<int> markersSeen { -1 };
    site.server().route("GET", "/held-explore", [&](const HttpRequest &) {
        QDeadlineTimer deadline(5000);
        QStringList seen;
        // Holds back the page until the marker is visible or five seconds have passed, so that the
        // count is taken during the run.
        while (seen.isEmpty() && !deadline.hasExpired()) {
            seen = crashMarkersInFile();
            if (seen.isEmpty())
                QThread::msleep(10);
        }
        markersSeen = int(seen.size());
        return HttpResponse::text("<html><body>none</body></html>", "text/html; charset=utf-8");
    });
    DiscoveryChild entry;
    entry.title = QStringLiteral("Held");
    // The page placeholder is filled from the last argument of discoveryBooks, here 1.
    entry.url = QStringLiteral("/held-explore?page={{page}}");
    EXPECT_TRUE(await(SourceHttp::discoveryBooks(source, entry, 1)).isEmpty());
    EXPECT_EQ(markersSeen, 1);
    EXPECT_FALSE(source->jsEngine);
    EXPECT_TRUE(testsupport::waitUntil([] { return crashMarkersInFile().isEmpty(); }, std::chrono::seconds(5)));

    // The same entry pointed at a page with books gives results, so the empty list above came from
    // the page and not from the call.
    entry.url = QStringLiteral("/explore/xuanhuan?page={{page}}");
    EXPECT_FALSE(await(SourceHttp::discoveryBooks(source, entry, 1)).isEmpty());
}

} // namespace
