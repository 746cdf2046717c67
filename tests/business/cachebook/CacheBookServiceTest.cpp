/*
 * Runs the chapter caching service against a local fake book site, with a real database and queue.
 * A test stores a book with its chapters, resumes it, and follows the chapters from the queue over
 * the site's "/cache/BOOK/N" pages into the chapter table, while the record's run state counts
 * them. Answers for chosen chapter numbers can be held back, which freezes a chapter in mid-fetch
 * so that pausing, resuming, clearing or timing out hits a known state. Static settings of the
 * service are set before service() first creates it.
 */
#include "business/cachebook/CacheBookService.h"
#include "business/cachebook/CacheBookLogic.h"

#include "JsEngine.h"
#include "business/book/BookLoaders.h"
#include "business/book/BookOnRead.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TaskDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "fs/FsEntities.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSemaphore>
#include <QSet>

#include <atomic>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::waitUntil;

namespace {

// Finishes without suspending; as the sleeper of BookOnRead it removes the waits there, so tests
// don't spend real time on them.
QCoro::Task<void> noWait()
{
    co_return;
}

class CacheBookServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        BookOnRead::sleeper = [](std::chrono::milliseconds) { return noWait(); };
        // The setting is static and would carry over from a test that changed it, so it is set
        // back for every test.
        CacheBookService::chapterPause = 0ms;
        // Any other key comes back as "T:" plus the key, which lets tests check which message was
        // used without a translation. In the start text, @m becomes the book's name: "Start
        // <done>".
        Tr::setResolver([](const QString &key) {
            return key == QLatin1String("book_cacheStart") ? QStringLiteral("Start <@m>") : QStringLiteral("T:") + key;
        });
        // The slot shares ownership of the list instead of capturing the fixture, so a late toast
        // never writes to a destroyed vector.
        auto toasts = m_toasts;
        QObject::connect(&ServiceSignals::current(), &ServiceSignals::toastAsked, &ServiceSignals::current(),
            [toasts](const QString &text, int, bool) { toasts->push_back(text); });
        // The chapter pages "/cache/BOOK/N"; the book pages are empty.
        site.server().routePrefix("GET", "/cache/", [this](const HttpRequest &request) {
            // "/cache/BOOK/N" splits into four parts because the leading slash gives an empty
            // first one. The book page "/cache/BOOK" gives three and gets an empty page.
            const QList<QByteArray> parts = request.path.split('/');
            if (parts.size() != 4)
                return HttpResponse::text("<html></html>", "text/html");
            const QByteArray number = parts[3];
            bool blocked = false;
            {
                // The lock covers only the lookup. Holding it during the wait below would stall
                // block() and the other requests.
                QMutexLocker lock(&m_mutex);
                blocked = m_blocked.contains(number.toInt());
            }
            // Waits for one permit, but at most 10 s, then answers anyway, so a forgotten
            // release() slows a test down and does not hang it.
            if (blocked)
                m_release.tryAcquire(1, 10000);
            return HttpResponse::text(
                "<html><body><div id=\"content\"><p>Text of chapter " + number + "</p></div></body></html>",
                "text/html; charset=utf-8");
        });
        source = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
        ASSERT_TRUE(source);
        source->weight = 1;
        await(Dbm::source()->upsert({ *source }));
    }
    void TearDown() override
    {
        // Every chapter still fetching ends before its context goes.
        m_release.release(100);
        // A test that never created the service has nothing to wait for. Otherwise the queue must
        // run empty before the databases are repaired, since running tasks still write to them.
        if (auto *s = AppContext::current().find<CacheBookService>()) {
            EXPECT_TRUE(waitUntil([s] { return s->queue().pendingCount() == 0; }));
        }
        testsupport::drainEvents();
        await(Dbm::repairAll(1ms));
    }

    // A shelf book of `total` chapters on the loopback site; the chapters in `cached` are
    // marked as cached.
    std::shared_ptr<Book> makeBook(const QString &name, int total, const QSet<int> &cached = {}, bool onShelf = true)
    {
        auto book = std::make_shared<Book>();
        book->bookUrl = site.url(QStringLiteral("/cache/%1").arg(name));
        book->origin = source->bookSourceUrl;
        book->originName = source->bookSourceName;
        book->name = name;
        book->author = QStringLiteral("Author");
        book->totalChapterNum = total;
        // Without onShelf the book gets its row through a read instead of an add, and so is not on
        // the shelf yet.
        if (onShelf)
            await(Dbm::book()->add(*book));
        else
            await(Dbm::book()->read(book, 0, 0));
        std::vector<Chapter> rows;
        for (int i = 0; i < total; ++i) {
            Chapter c;
            c.bookUrl = book->bookUrl;
            c.url = chapterUrl(name, i);
            c.title = QStringLiteral("Chapter %1").arg(i);
            c.index = i;
            // isGain is the cached mark: 1 for a chapter whose text is stored, 0 for one still to
            // fetch.
            c.isGain = cached.contains(i) ? 1 : 0;
            rows.push_back(c);
        }
        await(Dbm::chapter()->upsertAll(rows));
        return book;
    }
    QString chapterUrl(const QString &name, int i) const
    {
        return site.url(QStringLiteral("/cache/%1/%2").arg(name).arg(i));
    }
    int requestsOf(const QString &name, int i)
    {
        return site.server().count(QStringLiteral("/cache/%1/%2").arg(name).arg(i).toUtf8());
    }
    static qint64 storedGain(const QString &bookUrl, const QString &url)
    {
        auto c = await(Dbm::chapter()->get(bookUrl, url));
        // -1 means there is no such chapter row, as distinct from 0 for a row that is not cached.
        return c ? c->isGain : -1;
    }
    static std::optional<CacheBook> storedRecord(const QString &bookUrl)
    {
        for (auto &r : await(Dbm::cacheBook()->gets())) {
            if (r.bookUrl == bookUrl)
                return r;
        }
        return std::nullopt;
    }
    CacheBookService &service()
    {
        CacheBookService &s = CacheBookService::shared();
        // The service is not ready at once after it is created, so tests must get it through here
        // before they use its records.
        EXPECT_TRUE(waitUntil([&] { return s.isReady(); }));
        return s;
    }
    static bool waitDone(const CacheBookPtr &record)
    {
        return waitUntil([&] { return !record->run->isRunning(); });
    }
    const std::vector<QString> &toasts() const { return *m_toasts; }

    // Holds back the answers of these chapter numbers until release().
    void block(QSet<int> numbers)
    {
        // Replaces the earlier set. The numbers hold for every book, so blocking 0 holds back the
        // first chapter of each one.
        QMutexLocker lock(&m_mutex);
        m_blocked = std::move(numbers);
    }
    // Permits add up: one released before the request arrives is kept, and each lets a single
    // blocked answer through.
    void release(int n = 1) { m_release.release(n); }

    FakeBookSite site;
    std::shared_ptr<BookSource> source;

private:
    std::shared_ptr<std::vector<QString>> m_toasts = std::make_shared<std::vector<QString>>();
    QMutex m_mutex;
    QSet<int> m_blocked;
    QSemaphore m_release;
};

TEST_F(CacheBookServiceTest, ABookCachedAlreadyQueuesNothingAndEndsAtOnce)
{
    QSet<int> all;
    for (int i = 0; i < 10; ++i)
        all.insert(i);
    auto book = makeBook(QStringLiteral("done"), 10, all);
    CacheBookService &s = service();
    // Opened before the resume, so the page has to pick up the new record by itself.
    CacheBookLogic page;
    page.onReady();

    CacheBookPtr record = await(s.resume(book->bookUrl));
    // All ten chapters are counted from their cached marks, so the run reaches 10/10 without
    // adding a task and is over when resume() returns.
    EXPECT_EQ(s.queue().addedCount(), 0);
    EXPECT_EQ(s.queuedCount(), 0);
    EXPECT_FALSE(record->run->isRunning());
    EXPECT_DOUBLE_EQ(record->run->progress(), 1.0);
    EXPECT_EQ(record->run->progressText(), QStringLiteral("10/10"));
    EXPECT_EQ(record->cachedChapterNum, 10);
    EXPECT_EQ(record->run->processed(), 10);
    EXPECT_EQ(storedRecord(book->bookUrl)->cachedChapterNum, 10);
    ASSERT_FALSE(toasts().empty());
    EXPECT_EQ(toasts().back(), QStringLiteral("Start <done>"));

    // The page lists the record with its observable run state.
    ASSERT_EQ(page.model()->rowCount(), 1);
    const QModelIndex row = page.model()->index(0);
    EXPECT_EQ(row.data(CacheBookListModel::BookNameRole).toString(), QStringLiteral("done"));
    EXPECT_EQ(row.data(CacheBookListModel::RunRole).value<QObject *>(), record->run.get());
    page.onClose();
    await(s.remove(record));
    EXPECT_EQ(page.model()->rowCount(), 1) << "a closed page no longer rebuilds";
    EXPECT_TRUE(s.records().empty());
    EXPECT_FALSE(storedRecord(book->bookUrl));
}

TEST_F(CacheBookServiceTest, ARangeQueuesItsChaptersCachedOrNotAndEndsWhenTheyHaveEnded)
{
    // Six chapters are cached: 0 to 4 outside the range used below, and 12 inside it.
    auto book = makeBook(QStringLiteral("range"), 100, { 0, 1, 2, 3, 4, 12 });
    CacheBookService &s = service();
    CacheBookPtr record = await(s.getOrAddCacheBook(book->bookUrl));
    ASSERT_TRUE(record->book);
    EXPECT_TRUE(storedRecord(book->bookUrl)) << "a new record is stored at once";

    int adds = 0;
    auto sub = s.queue().on(QueueEventAction::add, [&adds](const QVariant &) { ++adds; });
    // Both ends are cut to whole chapters and both are included: 10.7 to 20.9 means chapters 10 to
    // 20, eleven in all.
    await(s.resumeBook(record, ChapterRange { 10.7, 20.9 }, false));
    EXPECT_EQ(adds, 11);
    EXPECT_EQ(record->cachedChapterNum, 5) << "chapter 12 lies in the range and is not counted";
    EXPECT_EQ(record->totalChapterNum, 100);
    ASSERT_TRUE(waitDone(record)) << "the run ends when its chapters have ended";
    // The five cached chapters outside the range plus the eleven that ended make 16. Counting
    // chapter 12 at the start as well would give 17.
    EXPECT_EQ(record->run->processed(), 16);
    EXPECT_EQ(record->cachedChapterNum, 16);
    EXPECT_EQ(record->run->progressText(), QStringLiteral("16/100"));
    EXPECT_DOUBLE_EQ(record->run->progress(), 0.16);
    // The range is done but the book is not, with 16 of 100 chapters, so no completion time is
    // set.
    EXPECT_EQ(record->completeAt, 0);
    for (int i = 0; i < 100; ++i) {
        const bool inRange = i >= 10 && i <= 20;
        // Chapter 12 is requested too: an explicit range fetches its chapters again even if they
        // are cached.
        EXPECT_EQ(requestsOf(QStringLiteral("range"), i), inRange ? 1 : 0) << i;
        if (inRange) {
            EXPECT_EQ(storedGain(book->bookUrl, chapterUrl(QStringLiteral("range"), i)), 1) << i;
        }
    }
    // The record in memory can be ahead of its row, so the row is polled for.
    EXPECT_TRUE(waitUntil([&] { return storedRecord(book->bookUrl)->cachedChapterNum == 16; }));
    EXPECT_TRUE(toasts().empty()) << "no toast was asked for";
}

TEST_F(CacheBookServiceTest, ResumingWhileChaptersAreQueuedQueuesNoneTwiceAndCountsEachOnce)
{
    PrefsNetwork::concurrency(1);
    auto book = makeBook(QStringLiteral("twice"), 8, {}, false);
    CacheBookService &s = service();
    // With one task at a time, holding chapter 0 keeps the other seven waiting, so the second
    // resume finds all eight still in the queue.
    block({ 0 });
    int adds = 0;
    auto sub = s.queue().on(QueueEventAction::add, [&adds](const QVariant &) { ++adds; });
    CacheBookPtr record = await(s.resume(book->bookUrl));
    EXPECT_TRUE(await(Dbm::book()->inShelf(book->bookUrl))) << "caching puts the book on the shelf";
    EXPECT_EQ(adds, 8);
    // pendingCount() covers only the running task; the seven waiting ones are not part of it.
    EXPECT_EQ(s.queue().pendingCount(), 1);

    await(s.resume(book->bookUrl));
    EXPECT_EQ(adds, 8) << "every chapter was queued already";
    EXPECT_EQ(record->cachedChapterNum, 0);
    // One permit is enough, since no other chapter number is blocked.
    release();
    ASSERT_TRUE(waitDone(record));
    EXPECT_EQ(record->cachedChapterNum, 8);
    EXPECT_EQ(record->run->processed(), 8);
    // Here every chapter of the book is cached, which is what sets the completion time.
    EXPECT_GT(record->completeAt, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(requestsOf(QStringLiteral("twice"), i), 1) << i;
}

TEST_F(CacheBookServiceTest, AChapterCachedButStillInItsPauseIsCountedOnce)
{
    // Keeps each task in the queue for a while after its text is stored, the gap this test is
    // about.
    CacheBookService::chapterPause = 300ms;
    auto book = makeBook(QStringLiteral("pausing"), 4);
    CacheBookService &s = service();
    CacheBookPtr record = await(s.resume(book->bookUrl));
    // Every text is stored while the tasks still wait out their pause.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &c : std::as_const(record->book->chapters)) {
            if (c->isGain < 1)
                return false;
        }
        return true;
    }));
    // The chapters are marked as cached while their four tasks still run. If the next resume
    // counted them by their marks, each would count again when its task ends, giving 8 for a book
    // of 4.
    EXPECT_EQ(s.queue().pendingCount(), 4);
    await(s.resume(book->bookUrl));
    EXPECT_EQ(record->cachedChapterNum, 0) << "their own ends count them";
    ASSERT_TRUE(waitDone(record));
    EXPECT_EQ(record->cachedChapterNum, 4);
    EXPECT_EQ(record->run->processed(), 4);
    EXPECT_EQ(record->run->progressText(), QStringLiteral("4/4"));
}

TEST_F(CacheBookServiceTest, PauseDropsWaitingChaptersAndARunningOneCountsNowhere)
{
    PrefsNetwork::concurrency(1);
    auto book = makeBook(QStringLiteral("paused"), 6);
    CacheBookService &s = service();
    block({ 0 });
    CacheBookPtr record = await(s.resume(book->bookUrl));
    // Waits until the request is at the site, so the pause meets a chapter that is really being
    // fetched and not one still waiting.
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("paused"), 0) == 1; }));
    EXPECT_EQ(s.queue().waitingCount(), 5u);

    s.pauseBook(record, true);
    EXPECT_EQ(s.queue().waitingCount(), 0u);
    // The running chapter no longer belongs to the book's queued ones, although its task is still
    // in the queue.
    EXPECT_EQ(s.queuedCount(), 0);
    EXPECT_FALSE(record->run->isRunning());
    EXPECT_EQ(toasts().back(), QStringLiteral("T:book_cachePause<paused>"));

    // The running chapter finishes and is stored, but this run does not count it.
    release();
    ASSERT_TRUE(waitUntil([&] { return storedGain(book->bookUrl, chapterUrl(QStringLiteral("paused"), 0)) == 1; }));
    // The text is stored before the task ends, so both are awaited; only then is it certain that
    // the end of the task added nothing to the counts.
    ASSERT_TRUE(waitUntil([&] { return s.queue().pendingCount() == 0; }));
    EXPECT_EQ(record->run->processed(), 0);
    EXPECT_EQ(record->cachedChapterNum, 0);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(requestsOf(QStringLiteral("paused"), i), 0) << i;

    // Resuming counts it as cached and queues the rest.
    await(s.toggleCache(record, false, false));
    // Chapter 0 is found by its cached mark, and the other five are queued. Number 0 is still
    // blocked, but nobody requests it again.
    EXPECT_EQ(record->cachedChapterNum, 1);
    ASSERT_TRUE(waitDone(record));
    EXPECT_EQ(record->cachedChapterNum, 6);
    // Toggling a running book pauses it.
    auto other = makeBook(QStringLiteral("toggled"), 3);
    block({ 0 });
    CacheBookPtr running = await(s.resume(other->bookUrl));
    EXPECT_TRUE(running->run->isRunning());
    await(s.toggleCache(running, true, false));
    EXPECT_FALSE(running->run->isRunning());
    EXPECT_EQ(s.queuedCount(), 0);
}

TEST_F(CacheBookServiceTest, AChapterStoredAfterItsTaskTimedOutCountsAtTheNextCount)
{
    // Has to come before service(), because the queue takes the timeout when the service is
    // created; the assertion below confirms it did.
    CacheBookService::taskTimeout = 50ms;
    auto book = makeBook(QStringLiteral("late"), 3, { 0, 1 });
    CacheBookService &s = service();
    ASSERT_EQ(s.queue().timeout(), 50ms);
    block({ 2 });
    CacheBookPtr record = await(s.resume(book->bookUrl));
    ASSERT_TRUE(waitDone(record));
    // A timed-out chapter counts as processed, so the run can end: two cached plus one ended make
    // 3. The cached count is separate and stays at 2.
    EXPECT_EQ(record->run->processed(), 3);
    EXPECT_EQ(record->cachedChapterNum, 2) << "the timed-out chapter has no text yet";
    EXPECT_EQ(storedGain(book->bookUrl, chapterUrl(QStringLiteral("late"), 2)), 0);

    // The timeout ended only the task. The fetch goes on, and once the site answers it still
    // stores the text.
    release();
    ASSERT_TRUE(waitUntil([&] { return storedGain(book->bookUrl, chapterUrl(QStringLiteral("late"), 2)) == 1; }));
    await(s.resume(book->bookUrl));
    // The new count finds all three marks set, so the run is complete without another request.
    EXPECT_EQ(record->cachedChapterNum, 3);
    EXPECT_DOUBLE_EQ(record->run->progress(), 1.0);
    EXPECT_FALSE(record->run->isRunning());
    EXPECT_EQ(requestsOf(QStringLiteral("late"), 2), 1) << "not fetched again";
}

TEST_F(CacheBookServiceTest, ABookMissingFromTheTable)
{
    CacheBookService &s = service();
    // For an unknown book the result is not null but a record with an empty url, which is neither
    // listed nor stored. Callers have to check the url.
    CacheBookPtr empty = await(s.getOrAddCacheBook(site.url(QStringLiteral("/cache/none"))));
    EXPECT_TRUE(empty->bookUrl.isEmpty());
    EXPECT_TRUE(s.records().empty());
    EXPECT_EQ(await(Dbm::cacheBook()->count()), 0);

    // A record whose book was deleted since.
    CacheBook gone = CacheBook::create(
        site.url(QStringLiteral("/cache/gone")), QStringLiteral("Gone"), QString(), QString(), 5, 1, 1, 1, 0);
    // Written straight into the table, so the service knows nothing of it until reload().
    await(Dbm::cacheBook()->add(gone));
    await(s.reload());
    CacheBookPtr record = s.find(gone.bookUrl);
    ASSERT_TRUE(record);
    await(s.toggleCache(record));
    EXPECT_TRUE(toasts().empty()) << "toggling a missing book does nothing";
    EXPECT_FALSE(record->run->isRunning());
    try {
        await(s.resume(gone.bookUrl));
        ADD_FAILURE() << "resume of a missing book must fail";
    } catch (const BookError &e) {
        // The failure is reported twice: as an exception to the caller and as a toast that names
        // the book from its record.
        EXPECT_EQ(e.text(), QStringLiteral("T:book_deleted"));
    }
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts().back(), QStringLiteral("<Gone>T:book_deleted"));
    EXPECT_FALSE(record->run->isRunning());
    // The failed resume leaves the stored count as it was.
    EXPECT_EQ(storedRecord(gone.bookUrl)->cachedChapterNum, 1);
}

TEST_F(CacheBookServiceTest, ClearRangesAndDaysTakeTheirStartAndLeaveTheirEnd)
{
    const QDateTime now(QDate(2026, 3, 31), QTime(15, 0));
    // Set before the service is used, since the ranges are worked out from the current time.
    AppContext::current().setClock(std::make_unique<ManualClock>(now));
    const qint64 midnight = QDateTime(QDate(2026, 3, 31), QTime(0, 0)).toMSecsSinceEpoch();
    // The limit lies 28 days before today's midnight, so 31 March gives 3 March. It is not the
    // same day of the previous month.
    const qint64 monthAgo = QDateTime(QDate(2026, 3, 3), QTime(0, 0)).toMSecsSinceEpoch();
    // Pairs one millisecond apart sit on each limit, to show on which side the limit itself falls.
    const QList<QPair<QString, qint64>> rows = {
        { "midnight", midnight },
        { "beforeMidnight", midnight - 1 },
        { "nextMidnight", midnight + 86400000 },
        { "monthAgo", monthAgo },
        { "beforeMonthAgo", monthAgo - 1 },
    };
    // left names the rows that must survive. "today" removes everything from midnight on, even the
    // row at the next midnight, while "day" stops just before that one. "monthAgo" removes what is
    // older than the limit and keeps the row exactly on it. A day in another format removes
    // nothing and raises no error.
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>(CacheBookService &)> clear;
        QStringList left;
    } cases[] = {
        { "today", [](CacheBookService &s) { return s.clear(ClearRange::today); },
            { "beforeMidnight", "monthAgo", "beforeMonthAgo" } },
        { "monthAgo", [](CacheBookService &s) { return s.clear(ClearRange::monthAgo); },
            { "midnight", "beforeMidnight", "nextMidnight", "monthAgo" } },
        { "all", [](CacheBookService &s) { return s.clear(ClearRange::all); }, {} },
        { "day", [](CacheBookService &s) { return s.clearDay(QStringLiteral("2026-03-31")); },
            { "beforeMidnight", "nextMidnight", "monthAgo", "beforeMonthAgo" } },
        { "bad day", [](CacheBookService &s) { return s.clearDay(QStringLiteral("31.3.2026")); },
            { "midnight", "beforeMidnight", "nextMidnight", "monthAgo", "beforeMonthAgo" } },
    };
    CacheBookService &s = service();
    for (const Case &c : cases) {
        // Each case starts from the same five rows. They are added behind the service's back, so
        // its list has to be reloaded before the clearing.
        await(Dbm::cacheBook()->removeAll());
        for (const auto &[name, createAt] : rows)
            await(Dbm::cacheBook()->add(
                CacheBook::create(name, name, QString(), QString(), 1, 0, createAt, createAt, 0)));
        await(s.reload());
        ASSERT_EQ(s.records().size(), size_t(rows.size())) << c.name;
        await(c.clear(s));
        QStringList left;
        // The rows use their name as the book url, so the urls that remain can be compared with
        // the expected names.
        for (const auto &r : s.records())
            left << r->bookUrl;
        left.sort();
        QStringList expected = c.left;
        expected.sort();
        EXPECT_EQ(left, expected) << c.name;
        // The table is checked as well, since a row left there would return with the next reload.
        EXPECT_EQ(await(Dbm::cacheBook()->count()), expected.size()) << c.name;
    }
    EXPECT_EQ(CacheBookService::formatMS(midnight + 3600000), QStringLiteral("2026-03-31"));
}

TEST_F(CacheBookServiceTest, ClearingAllStopsEveryBook)
{
    PrefsNetwork::concurrency(1);
    auto a = makeBook(QStringLiteral("a"), 4);
    auto b = makeBook(QStringLiteral("b"), 4);
    CacheBookService &s = service();
    block({ 0 });
    CacheBookPtr ra = await(s.resume(a->bookUrl));
    CacheBookPtr rb = await(s.resume(b->bookUrl));
    // Four chapters of each book. The one being fetched is included, unlike in waitingCount().
    EXPECT_EQ(s.queuedCount(), 8);
    await(s.clear(ClearRange::all));
    EXPECT_TRUE(s.records().empty());
    EXPECT_EQ(s.queuedCount(), 0);
    EXPECT_EQ(s.queue().waitingCount(), 0u);
    EXPECT_FALSE(ra->run->isRunning());
    EXPECT_FALSE(rb->run->isRunning());
    // A single permit will do: only the first book's chapter 0 was running, and the second book's
    // was dropped while waiting.
    release();
    ASSERT_TRUE(waitUntil([&] { return s.queue().pendingCount() == 0; }));
    // Checked only after the last task has ended, because its end is the moment when a record
    // could be written again.
    EXPECT_EQ(await(Dbm::cacheBook()->count()), 0) << "a chapter ending later writes no record back";
}

TEST_F(CacheBookServiceTest, TheConcurrencyPreferenceReachesTheQueue)
{
    PrefsNetwork::concurrency(3);
    CacheBookService &s = service();
    EXPECT_EQ(s.queue().concurrency(), 3);
    // A change made while the service exists reaches the queue at once, without a restart or an
    // await.
    PrefsNetwork::concurrency(12);
    EXPECT_EQ(s.queue().concurrency(), 12);
    PrefsNetwork::concurrency(50);
    // The queue takes at most 20 tasks at a time, so 50 is cut to 20 while 12 passes unchanged.
    EXPECT_EQ(s.queue().concurrency(), 20);
}

} // namespace
