#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

#include "business/table/Tables.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <future>
#include <thread>

using namespace dbmtest;

namespace {

class DbmTest : public DbmFixture
{
};

ChapterContent text(int i, const QString &content)
{
    return ChapterContent { QStringLiteral("/c%1").arg(i), QStringLiteral("book"), QStringLiteral("T%1").arg(i),
        content, {}, {} };
}

void seedMainTexts(int count)
{
    ReaderDatabase &main = Dbm::_getShared().db();
    await(main.transaction<void>([count](db::Connection &c) {
        for (int i = 0; i < count; ++i)
            db::insertRow(c, tables::companion(text(i, QStringLiteral("text %1").arg(i))));
    }));
}

TEST_F(DbmTest, ManagersAreMadeOnFirstUseAndKept)
{
    Dbm &shared = Dbm::_getShared();
    EXPECT_FALSE(shared.hasManager(typeid(BookDbm)));
    auto first = Dbm::book();
    EXPECT_TRUE(shared.hasManager(typeid(BookDbm)));
    EXPECT_FALSE(shared.hasManager(typeid(BookSourceDbm)));
    EXPECT_EQ(first, Dbm::book());
    // The two content managers are two objects on two files.
    auto mainContent = Dbm::_getShared().content();
    auto contentContent = Dbm::_getContentDbm().content();
    EXPECT_NE(mainContent, contentContent);
    EXPECT_NE(mainContent->database()->path(), contentContent->database()->path());
    EXPECT_TRUE(contentContent->database()->path().endsWith(QStringLiteral("/content/content.sqlite")));
    await(contentContent->upsert(text(1, QStringLiteral("in the content file"))));
    EXPECT_FALSE(await(mainContent->get(QStringLiteral("/c1"), QStringLiteral("book"))).has_value());
    EXPECT_TRUE(await(contentContent->get(QStringLiteral("/c1"), QStringLiteral("book"))).has_value());
}

TEST_F(DbmTest, RepairAllBeforeAnyRegistryOnlyWaits)
{
    await(Dbm::repairAll(std::chrono::milliseconds(1)));
    EXPECT_EQ(await(Dbm::book()->total()), 0);
}

// A manager kept past a repair fails with a clear error; a fresh look-up works on the reopened file.
TEST_F(DbmTest, StaleManagerAfterRepairFailsClearlyAndAFreshOneWorks)
{
    auto stale = Dbm::book();
    Book b = book(QStringLiteral("u1"));
    await(stale->add(b));
    Dbm::_getContentDbm();
    await(Dbm::repairAll(std::chrono::milliseconds(1)));

    const QString error = errorOf(stale->get(QStringLiteral("u1")));
    EXPECT_TRUE(error.contains(QStringLiteral("take the manager afresh"))) << error.toStdString();
    Book other = book(QStringLiteral("u2"));
    EXPECT_FALSE(errorOf(stale->add(other)).isEmpty());

    auto fresh = Dbm::book();
    EXPECT_NE(fresh, stale);
    EXPECT_EQ(await(fresh->total()), 1);
    EXPECT_TRUE(await(fresh->inShelf(QStringLiteral("u1"))));
}

// Statements of other callers wait for an open transaction: they neither run inside it nor
// see its rows, and its rollback does not take them along.
TEST_F(DbmTest, TransactionsAndOtherStatementsNeverInterleave)
{
    ReaderDatabase &main = Dbm::_getShared().db();
    std::promise<void> inside;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto failing = main.transaction<void>([&inside, released](db::Connection &c) {
        db::insertRow(c, tables::companion(book(QStringLiteral("in-tx"))));
        inside.set_value();
        released.wait();
        throw db::SqlError(QStringLiteral("rolled back on purpose"));
    });
    inside.get_future().wait();
    // Sent while the transaction is open.
    Book outside = book(QStringLiteral("outside"));
    auto write = Dbm::book()->add(outside, false);
    auto count = Dbm::book()->total();
    release.set_value();
    EXPECT_EQ(errorOf(std::move(failing)), QStringLiteral("rolled back on purpose"));
    await(std::move(write));
    EXPECT_EQ(await(std::move(count)), 1); // the outside book only: it ran after the rollback
    EXPECT_FALSE(await(Dbm::book()->get(QStringLiteral("in-tx"))).has_value());
    EXPECT_TRUE(await(Dbm::book()->get(QStringLiteral("outside"))).has_value());
}

TEST_F(DbmTest, MoveContentsCopiesPagesKeepsExistingTextsAndEmptiesTheMainFile)
{
    seedMainTexts(2500);
    ReaderDatabase &main = Dbm::_getShared().db();
    ReaderDatabase &content = Dbm::_getContentDbm().db();
    await(content.insert(tables::companion(text(7, QStringLiteral("newer text")))));

    int begins = 0, dones = 0;
    std::vector<double> pages;
    std::vector<qint64> moved;
    await(Dbm::moveContents({ [&] { ++begins; }, [&](double p) { pages.push_back(p); }, [&] { ++dones; },
        [&](qint64 n) { moved.push_back(n); } }));
    testsupport::drainEvents();

    EXPECT_EQ(begins, 1);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(moved, (std::vector<qint64> { 1000, 2000, 2500 }));
    EXPECT_EQ(pages, (std::vector<double> { 0.4, 0.8, 1.0 }));
    EXPECT_EQ(await(main.countX(main.chapterContentTable().def())), 0);
    EXPECT_EQ(await(content.countX(content.chapterContentTable().def())), 2500);
    auto kept = await(Dbm::_getContentDbm().content()->get(QStringLiteral("/c7"), QStringLiteral("book")));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->content, QStringLiteral("newer text"));
}

TEST_F(DbmTest, MoveContentsOfExactlyOnePageAndOfNothing)
{
    int begins = 0;
    await(Dbm::moveContents({ [&] { ++begins; }, {}, {}, {} }));
    EXPECT_EQ(begins, 0);

    seedMainTexts(1000);
    std::vector<qint64> moved;
    await(Dbm::moveContents({ [&] { ++begins; }, {}, {}, [&](qint64 n) { moved.push_back(n); } }));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(moved, (std::vector<qint64> { 1000 }));
}

// Work sent before the app closes the databases on its way out is kept; the files open again.
TEST_F(DbmTest, CloseAllFinishesPendingWorkAndLetsTheFilesOpenAgain)
{
    ReaderDatabase &content = Dbm::_getContentDbm().db();
    await(content.insert(tables::companion(text(1, QStringLiteral("kept")))));
    auto pending = content.insert(tables::companion(text(2, QStringLiteral("also kept"))));
    auto held = Dbm::_getContentDbm().content();
    Dbm::closeAll();
    EXPECT_TRUE(held->database()->isClosed());
    ReaderDatabase &reopened = Dbm::_getContentDbm().db();
    EXPECT_EQ(await(reopened.countX(reopened.chapterContentTable().def())), 2);
}

// A manager may hold its database past the end of the application context (a coroutine still
// waiting on it); the worker, which opens sealed values with the context's secret store, stops
// with the context and later statements fail instead of reaching a store that is gone.
TEST_F(DbmTest, TheContextsEndStopsTheDatabasesItsManagersStillHold)
{
    std::shared_ptr<ReaderDatabase> held;
    {
        AppContext inner;
        FsEntities::initDirsSync();
        held = Dbm::_getShared().database();
        await(held->insert(tables::companion(book(QStringLiteral("/held")))));
        auto queued = held->countX(held->bookTable().def());
    }
    EXPECT_TRUE(held->isClosed());
    EXPECT_FALSE(errorOf(held->countX(held->bookTable().def())).isEmpty());
}

constexpr int kKillRows = 3500;

// Run only as a child process: moves the seeded texts and stops for good inside the move's
// transaction, after two pages, to be killed there.
TEST(MoveChild, StopsMidMove)
{
    const QString marker = qEnvironmentVariable("READER_MOVE_MARKER");
    if (marker.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    testsupport::pointHomeAt(qEnvironmentVariable("READER_MOVE_HOME"));
    FsEntities::initDirsSync();
    await(Dbm::moveContents({ {}, {}, {}, [marker](qint64 moved) {
                                 if (moved < 2000)
                                     return;
                                 QFile f(marker);
                                 f.open(QIODevice::WriteOnly);
                                 f.write("moving");
                                 f.close();
                                 for (;;)
                                     std::this_thread::sleep_for(std::chrono::seconds(1));
                             } }));
}

TEST_F(DbmTest, KilledMidMoveLosesNoTextAndTheNextStartFinishes)
{
    seedMainTexts(kKillRows);
    Dbm::closeAll();
    const QString marker = Folder::data().filePath(QStringLiteral("move.marker"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("READER_MOVE_MARKER"), marker);
    env.insert(QStringLiteral("READER_MOVE_HOME"), testsupport::homeDir());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=MoveChild.*") });
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(60)));
    child.kill(); // SIGKILL: no clean-up runs in the child
    ASSERT_TRUE(child.waitForFinished());

    // The next start: the content file rolled its open transaction back, the main file kept all.
    ReaderDatabase &main = Dbm::_getShared().db();
    ReaderDatabase &content = Dbm::_getContentDbm().db();
    EXPECT_EQ(await(main.countX(main.chapterContentTable().def())), kKillRows);
    EXPECT_EQ(await(content.countX(content.chapterContentTable().def())), 0);
    await(Dbm::moveContents());
    EXPECT_EQ(await(main.countX(main.chapterContentTable().def())), 0);
    const auto rows = await(content.select(content.chapterContentTable()));
    ASSERT_EQ(rows.size(), size_t(kKillRows));
    QSet<QString> urls;
    for (const ChapterContent &r : rows) {
        urls.insert(r.url);
        EXPECT_EQ(r.content, QStringLiteral("text ") + r.url.mid(2));
    }
    EXPECT_EQ(urls.size(), kKillRows);
    const auto check = await(content.customSelect(QStringLiteral("PRAGMA integrity_check;")));
    EXPECT_EQ(check.front().values.front(), db::SqlValue(QStringLiteral("ok")));
}

} // namespace
