/*
 * Runs the shared download service against a loopback HTTP server and follows each download
 * through its states. A test resumes a task, gets the listed object back and polls it, since
 * transfers go on in the event loop and update that object as they proceed. The database row is
 * written separately and is therefore polled on its own. The tests cover outcomes, pausing, the
 * queue, the deadline and the list controller; the date bounds for clearing are checked without
 * the service.
 */
#include "business/download/DownloadService.h"
#include "business/download/DownloadLogic.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TaskDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTcpServer>

#include <atomic>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

class DownloadServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
    }
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }

    // The service with its first load done.
    DownloadService &service()
    {
        // The first load finishes some time after the service is first reached, so it is waited
        // for here. EXPECT is used because ASSERT needs a function returning void.
        DownloadService &s = DownloadService::shared();
        EXPECT_TRUE(waitUntil([&] { return s.isLoaded(); }));
        return s;
    }

    // Resumes a new task for `url` and answers the listed one.
    std::shared_ptr<DownTask> start(const QString &url)
    {
        DownTask t = DownTask::fromUrl(url);
        await(service().resume(t));
        // The service's own object is returned, not the local copy: only the listed one shows
        // later changes of status and counts.
        return service().find(t.id);
    }

    static bool waitStatus(const std::shared_ptr<DownTask> &t, DownStatus status)
    {
        // Answers false when the wait runs out, so callers assert on it before reading results.
        return waitUntil([&] { return t->status == status; });
    }

    static std::optional<DownTask> stored(const QString &id)
    {
        // Reads the table and not the service's list, so it shows what would outlast a restart. No
        // such row gives nullopt.
        for (auto &row : await(Dbm::downTask()->gets())) {
            if (row.id == id)
                return row;
        }
        return std::nullopt;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so tests that need to know it is absent use
        // QFile::exists instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // GoogleTest builds a new fixture for each test, so routes and request counts start empty.
    LoopbackHttpServer server;
};

TEST_F(DownloadServiceTest, OutcomesFollowTheAnswer)
{
    const QByteArray body(1500, 'x');
    server.route("/known.txt", HttpResponse::text(body));
    HttpResponse noLength = HttpResponse::text("no length here");
    noLength.omitLength = true;
    server.route("/nolength.txt", noLength);
    HttpResponse missing = HttpResponse::text("<html>not found</html>");
    missing.status = 404;
    server.route("/missing.txt", missing);
    // Listening on port 0 obtains a free port, and closing it again leaves an address that refuses
    // connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/refused.txt").arg(closed.serverPort());
    closed.close();

    auto known = start(server.url("/known.txt"));
    ASSERT_TRUE(waitStatus(known, DownStatus::finished));
    EXPECT_EQ(readFile(known->filePath()), body);
    EXPECT_EQ(known->completedUnitCount, 1500);
    EXPECT_EQ(known->totalUnitCount, 1500);
    EXPECT_DOUBLE_EQ(known->run->progress(), 1.0);
    EXPECT_EQ(known->run->statusIndex(), 5);
    EXPECT_GT(known->completeAt, 0);
    // The listed object can be finished before its row is written, so the row is waited for. The
    // first half of the condition guards against a row that is not there yet.
    ASSERT_TRUE(waitUntil([&] { return stored(known->id) && stored(known->id)->status == DownStatus::finished; }));
    EXPECT_EQ(stored(known->id)->completedUnitCount, 1500);

    // An answer that ends with its connection.
    auto unknown = start(server.url("/nolength.txt"));
    ASSERT_TRUE(waitStatus(unknown, DownStatus::finished));
    EXPECT_EQ(readFile(unknown->filePath()), QByteArray("no length here"));
    EXPECT_EQ(unknown->completedUnitCount, 14);

    // A 404 is suspended and its error page never reaches the file, not even an existing one.
    DownTask m = DownTask::fromUrl(server.url("/missing.txt"));
    {
        // The inner block closes the file, and so flushes it, before the download starts.
        QFile f(m.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    await(service().resume(m));
    auto missingTask = service().find(m.id);
    // An HTTP error answer suspends the task, while the refused connection below counts as a
    // failure; the status indexes 2 and 4 tell them apart.
    ASSERT_TRUE(waitStatus(missingTask, DownStatus::suspended));
    EXPECT_EQ(readFile(m.filePath()), QByteArray("kept"));
    EXPECT_EQ(missingTask->run->statusIndex(), 2);

    auto refused = start(refusedUrl);
    ASSERT_TRUE(waitStatus(refused, DownStatus::failure));
    EXPECT_FALSE(QFile::exists(refused->filePath()));
    EXPECT_EQ(refused->run->statusIndex(), 4);
}

TEST_F(DownloadServiceTest, PausingARunningDownloadSuspendsItAndResumeStartsNoSecondTransfer)
{
    // The first answer trickles for far longer than the test runs; the next ones come at once.
    std::atomic<int> calls { 0 };
    server.route("GET", "/slow.txt", [&calls](const testsupport::HttpRequest &) {
        HttpResponse r;
        if (calls++ == 0) {
            // 1000 chunks at 20 ms take about 20 seconds. The later answer is 40 chunks of 100
            // bytes, the 4000 bytes expected in the finished file.
            r.chunks = QList<QByteArray>(1000, QByteArray(100, 'a'));
            r.chunkIntervalMs = 20;
        } else {
            r.chunks = QList<QByteArray>(40, QByteArray(100, 'a'));
        }
        return r;
    });

    auto task = start(server.url("/slow.txt"));
    // Waits for the first bytes, so that the pause hits a transfer that is really under way.
    ASSERT_TRUE(waitUntil([&] { return task->completedUnitCount > 0; }));
    EXPECT_EQ(task->status, DownStatus::resumed);
    // A chunked answer has no length: the progress is the byte count over 1.
    EXPECT_LT(task->totalUnitCount, 1);
    EXPECT_DOUBLE_EQ(task->run->progress(), double(task->completedUnitCount));
    // Resuming while it runs adds nothing.
    await(service().resume(*task));
    // The task is not waiting in the queue, yet is still transferring: the second resume neither
    // queued it nor disturbed the running transfer.
    EXPECT_EQ(service().queue().indexOf(task->id), -1);
    EXPECT_TRUE(service().isTransferring(task->id));

    service().pause(task->id);
    // Pausing only asks the transfer to stop. Its end is awaited and the pending events are run,
    // so a late completion would show by changing the suspended status checked next.
    ASSERT_TRUE(waitUntil([&] { return !service().isTransferring(task->id); }));
    testsupport::drainEvents();
    EXPECT_EQ(task->status, DownStatus::suspended);
    EXPECT_EQ(server.count("/slow.txt"), 1);
    EXPECT_FALSE(QFile::exists(task->filePath())); // a partial body never becomes the file
    ASSERT_TRUE(waitUntil([&] { return stored(task->id) && stored(task->id)->status == DownStatus::suspended; }));

    // Tapping the suspended row resumes it; this time it runs to the end.
    await(service().sceneAction(*task));
    ASSERT_TRUE(waitStatus(task, DownStatus::finished));
    EXPECT_EQ(server.count("/slow.txt"), 2);
    EXPECT_EQ(readFile(task->filePath()).size(), 4000);
    // Tapping a finished row changes nothing.
    auto same = await(service().sceneAction(*task));
    EXPECT_EQ(same->status, DownStatus::finished);
    EXPECT_EQ(server.count("/slow.txt"), 2);
}

TEST_F(DownloadServiceTest, WaitingDownloadsFollowTheConcurrencyPreferenceAndPauseOffTheQueue)
{
    // With a single slot, a.txt holds it for about 20 * 20 = 400 ms, which keeps b.txt first in
    // the queue while the checks run.
    PrefsNetwork::concurrency(1);
    DownloadService &s = service();
    EXPECT_EQ(s.queue().concurrency(), 1);
    HttpResponse slow;
    slow.chunks = QList<QByteArray>(20, QByteArray(10, 'b'));
    slow.chunkIntervalMs = 20;
    server.route("/a.txt", slow);
    server.route("/b.txt", HttpResponse::text("b"));

    auto a = start(server.url("/a.txt"));
    auto b = start(server.url("/b.txt"));
    EXPECT_EQ(s.queue().indexOf(b->id), 0);
    // A waiting task has no transfer to stop, so it leaves the queue and is suspended at once,
    // without polling.
    s.pause(b->id);
    EXPECT_EQ(s.queue().indexOf(b->id), -1);
    EXPECT_EQ(b->status, DownStatus::suspended);

    // The queue follows the preference while running. Free slots must not revive the paused task:
    // by the time a.txt is finished, b.txt has still not been requested.
    PrefsNetwork::concurrency(3);
    EXPECT_EQ(s.queue().concurrency(), 3);
    ASSERT_TRUE(waitStatus(a, DownStatus::finished));
    EXPECT_EQ(server.count("/b.txt"), 0);
    EXPECT_EQ(b->status, DownStatus::suspended);
}

TEST_F(DownloadServiceTest, TheTransferDeadlineEndsASlowDownloadAsFailure)
{
    // The full body would take 50 * 30 ms = 1.5 s, so the 60 ms deadline falls in the middle of
    // it. Bytes keep arriving, so the limit is on the whole transfer and not on silence.
    DownloadService::taskTimeout = 60ms;
    HttpResponse slow;
    slow.chunks = QList<QByteArray>(50, QByteArray(10, 'c'));
    slow.chunkIntervalMs = 30;
    server.route("/slow.txt", slow);
    auto task = start(server.url("/slow.txt"));
    ASSERT_TRUE(waitStatus(task, DownStatus::failure));
    ASSERT_TRUE(waitUntil([&] { return !service().isTransferring(task->id); }));
    EXPECT_FALSE(QFile::exists(task->filePath()));
    ASSERT_TRUE(waitUntil([&] { return stored(task->id) && stored(task->id)->status == DownStatus::failure; }));
}

TEST_F(DownloadServiceTest, RemoveClearAndTheListControllerKeepStoreAndRowsInStep)
{
    server.route("/one.txt", HttpResponse::text("1"));
    server.route("/two.txt", HttpResponse::text("2"));
    DownloadLogic logic;
    // Watches the model's signals and ends the run on an inconsistent one. Declared after logic,
    // it is destroyed first and never outlives the model.
    QAbstractItemModelTester tester(logic.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    logic.onReady();
    auto one = start(server.url("/one.txt"));
    auto two = start(server.url("/two.txt"));
    ASSERT_TRUE(waitStatus(one, DownStatus::finished));
    ASSERT_TRUE(waitStatus(two, DownStatus::finished));
    EXPECT_EQ(logic.model()->rowCount(), 2);

    await(service().remove(*one));
    EXPECT_EQ(logic.model()->rowCount(), 1);
    EXPECT_FALSE(stored(one->id).has_value());
    EXPECT_TRUE(QFile::exists(one->filePath())); // the file stays

    // Today's rows go with "today"; a row created 40 days ago only with "all".
    DownTask old = DownTask::fromUrl(server.url("/old.txt"));
    old.createAt = old.updateAt = QDateTime::currentMSecsSinceEpoch() - 40LL * 86400000;
    await(Dbm::downTask()->add(old));
    // The row was added behind the service's back, so the list learns of it only through this
    // reload.
    await(service().reload());
    EXPECT_EQ(logic.model()->rowCount(), 2);
    // Takes the row of two.txt, created today, and leaves the old one as the only task.
    await(service().clear(ClearRange::today));
    EXPECT_EQ(logic.model()->rowCount(), 1);
    EXPECT_EQ(service().tasks().front()->id, old.id);
    // The day to clear is given as the text formatMS makes of a time, so the old row's own
    // creation time names its day.
    await(service().clearDay(DownloadService::formatMS(old.createAt)));
    EXPECT_EQ(logic.model()->rowCount(), 0);

    logic.onClose();
    auto three = start(server.url("/two.txt"));
    // The service does list the new task; it is the closed controller that no longer passes it to
    // the model.
    EXPECT_EQ(logic.model()->rowCount(), 0); // no rebuild once closed
    ASSERT_TRUE(waitStatus(three, DownStatus::finished));
    await(service().clear(ClearRange::all));
    EXPECT_TRUE(service().tasks().empty());
    EXPECT_TRUE(await(Dbm::downTask()->gets()).empty());
}

TEST(ClearRangeTest, BoundsOfEachRange)
{
    const QDateTime now(QDate(2024, 3, 31), QTime(15, 30));
    auto [ts, te] = clearRangeBounds(ClearRange::today, now);
    EXPECT_EQ(ts, QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    EXPECT_FALSE(te.has_value());
    auto [ms, me] = clearRangeBounds(ClearRange::monthAgo, now);
    EXPECT_FALSE(ms.has_value());
    // The day is kept and the month lowered: 31 February 2024 is two days past the 29th and
    // becomes 2 March. QDateTime::addMonths would stop at 29 February instead. The time of day is
    // dropped, so the bound is a midnight.
    EXPECT_EQ(me, QDateTime(QDate(2024, 3, 2), QTime(0, 0))); // 31 February overflows (leap year)
    // January steps back into December of the year before.
    auto [js, je] = clearRangeBounds(ClearRange::monthAgo, QDateTime(QDate(2024, 1, 15), QTime(1, 0)));
    EXPECT_EQ(je, QDateTime(QDate(2023, 12, 15), QTime(0, 0)));
    auto [as, ae] = clearRangeBounds(ClearRange::all, now);
    EXPECT_FALSE(as || ae);
}

} // namespace
