/*
 * Checks the records of cached books and of downloads, and how a download's file name is made from
 * its url. Both stores are driven through writes and range removals while the recorded events are
 * compared; a take empties the recorder, so each list covers the calls since the last one. The
 * name tests write real files into the book folder, because a free name is chosen by looking at
 * what is already there.
 */
#include "business/dbm/TaskDbm.h"
#include "fs/Folder.h"
#include "tests/business/dbm/DbmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace dbmtest;

class TaskDbmTest : public DbmEventFixture
{
};

CacheBook cacheOf(const QString &url, qint64 createAt)
{
    // Four of ten chapters are cached, which gives the progress of 0.4 expected for rows that are
    // not updated.
    return CacheBook::create(
        url, QStringLiteral("name"), QStringLiteral("src"), QStringLiteral("au"), 10, 4, createAt, createAt, 0);
}

TEST_F(TaskDbmTest, CacheRecordsFireOnEveryWriteAndClearByCreationRange)
{
    CacheBookDbm &dbm = *Dbm::cacheBook();
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    // One second past midnight, so the row counts as today's at whatever hour the test runs.
    const qint64 today = midnight.toMSecsSinceEpoch() + 1000;
    await(dbm.add(cacheOf(QStringLiteral("a"), today)));
    await(dbm.add(cacheOf(QStringLiteral("b"), today - 2 * 86400000)));
    // 40 days are 3,456,000,000 ms, more than a 32-bit int holds, so the product needs the LL; the
    // two days above fit. 40 days also exceed the longest month.
    await(dbm.add(cacheOf(QStringLiteral("c"), today - 40 * 86400000LL)));
    EXPECT_TRUE(errorOf(dbm.add(cacheOf(QStringLiteral("a"), today))).contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(events.take(), QStringList(3, QStringLiteral("CacheBookEvent")));

    CacheBook a = cacheOf(QStringLiteral("a"), today);
    a.cachedChapterNum = 10;
    a.completeAt = today + 5;
    EXPECT_EQ(await(dbm.update(a)), 1);
    // An update that matches no row answers 0 but still fires, hence two events.
    EXPECT_EQ(await(dbm.update(cacheOf(QStringLiteral("missing"), today))), 0);
    EXPECT_EQ(events.take(), QStringList(2, QStringLiteral("CacheBookEvent")));

    const auto rows = await(dbm.gets());
    ASSERT_EQ(rows.size(), 3u);
    for (const CacheBook &r : rows) {
        ASSERT_TRUE(r.run);
        EXPECT_DOUBLE_EQ(r.run->progress(), r.bookUrl == QStringLiteral("a") ? 1.0 : 0.4);
        EXPECT_FALSE(r.run->isRunning());
    }

    // With only a start, everything from midnight on goes, and the removed rows are handed back.
    // The calls below take the other cases: only an end, then no bounds, which removes what is
    // left.
    const auto todays = await(dbm.removeRange(midnight));
    ASSERT_EQ(todays.size(), 1u);
    EXPECT_EQ(todays[0].bookUrl, QStringLiteral("a"));
    const QDateTime monthAgo = midnight.addMonths(-1);
    const auto older = await(dbm.removeRange(std::nullopt, monthAgo));
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].bookUrl, QStringLiteral("c"));
    EXPECT_EQ(await(dbm.removeRange()).size(), 1u);
    EXPECT_EQ(await(dbm.count()), 0);
    EXPECT_EQ(await(dbm.remove(QStringLiteral("b"))), 0);
    EXPECT_EQ(await(dbm.removeAll()), 0);
    // Three range removals, one remove and one removeAll: each fires, including the last two,
    // which removed nothing.
    EXPECT_EQ(events.take(), QStringList(5, QStringLiteral("CacheBookEvent")));
}

TEST_F(TaskDbmTest, DownloadsStoreThePersistedUrlAndWriteProgressQuietly)
{
    DownTaskDbm &dbm = *Dbm::downTask();
    DownTask t = DownTask::fromUrl(QStringLiteral("https://d.example/files/My%20Book.txt/"));
    t.resumeData = QByteArray("resume");
    await(dbm.add(t));
    EXPECT_EQ(events.take(), QStringList { "DownTaskEvent" });
    DownTask stored = await(dbm.gets()).front();
    EXPECT_EQ(stored.url, QStringLiteral("https://d.example/files/My%20Book.txt"));
    // The resume data set before the add is not stored by it; the update further down does store
    // it.
    EXPECT_FALSE(stored.resumeData.has_value());
    EXPECT_EQ(stored.folder, QStringLiteral("book"));

    stored.totalUnitCount = 2048;
    stored.completedUnitCount = 1024;
    stored.status = DownStatus::finished;
    stored.resumeData = QByteArray("r2");
    EXPECT_EQ(await(dbm.update(stored)), 1);
    // Updates carry the running progress, so unlike those of cached books they fire no event.
    EXPECT_EQ(events.take(), QStringList());
    const auto raw = await(mainDb().customSelect(QStringLiteral("SELECT status FROM down_task;")));
    EXPECT_EQ(raw.front().text(QStringLiteral("status")), QStringLiteral("finished"));
    const DownTask back = await(dbm.gets()).front();
    EXPECT_EQ(back.status, DownStatus::finished);
    EXPECT_EQ(back.resumeData, QByteArray("r2"));
    ASSERT_TRUE(back.run);
    // The run state is made anew on reading: the row is finished, yet its index is 0. The progress
    // comes from the stored counts, 1024 / 2048.
    EXPECT_EQ(back.run->statusIndex(), 0);
    EXPECT_DOUBLE_EQ(back.run->progress(), 0.5);
    EXPECT_EQ(back.rateDesc(), QStringLiteral("1K/2K"));

    EXPECT_EQ(await(dbm.removeRange(QDateTime::currentDateTime().addDays(1))).size(), 0u);
    EXPECT_EQ(await(dbm.remove(t.id)), 1);
    EXPECT_EQ(await(dbm.removeAll()), 0);
    EXPECT_EQ(events.take(), QStringList(3, QStringLiteral("DownTaskEvent")));
}

TEST_F(TaskDbmTest, DownloadNamesAreDecodedCleanedAndNeverLeaveTheFolder)
{
    const QString dir = Folder::book().directory();
    struct Case {
        const char *url;
        const char *name;
    };
    // The name is the text after the last slash, query included, decoded once and then cleaned.
    // "%2F..%2F..%2F.bashrc" decodes to "/../../.bashrc", where three slashes and two ".." become
    // five underscores. An empty name becomes "download", and a broken escape is left undecoded.
    const Case cases[] = {
        { "https://d.example/a/My%20Book.txt", "My Book.txt" },
        { "https://d.example/get?file=x.epub", "get?file=x.epub" },
        { "https://d.example/%2F..%2F..%2F.bashrc", "_____.bashrc" },
        { "https://d.example/..%5C..%5Cevil.txt", "____evil.txt" },
        { "https://d.example/a%00b.txt", "a_b.txt" },
        { "https://d.example/..", "_" },
        { "https://d.example/", "download" },
        { "https://d.example/%E0%A4%A.txt", "%E0%A4%A.txt" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const DownTask t = DownTask::fromUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(t.fileName, QString::fromUtf8(c.name));
        EXPECT_EQ(t.bookUrl, t.fileName);
        EXPECT_EQ(t.url, QString::fromUtf8(c.url));
        // The slash is part of the prefix, so a sibling folder whose name merely starts the same
        // would not pass. The next check also rules out subfolders.
        EXPECT_TRUE(t.filePath().startsWith(dir + QLatin1Char('/')));
        EXPECT_EQ(QFileInfo(t.filePath()).dir().absolutePath(), QDir(dir).absolutePath());
    }

    // A taken name gets "(1)" before its extension, then higher numbers.
    for (const char *name : { "book.txt", "book(1).txt", "notes" }) {
        QFile f(Folder::book().filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(DownTask::fromUrl(QStringLiteral("https://d.example/book.txt")).fileName, QStringLiteral("book(2).txt"));
    EXPECT_EQ(DownTask::fromUrl(QStringLiteral("https://d.example/notes")).fileName, QStringLiteral("notes(1)"));

    // filePath() checks the name and the folder again on use, so values set after fromUrl() cannot
    // lead outside either.
    DownTask escaping = DownTask::empty();
    escaping.fileName = QStringLiteral("../outside.txt");
    EXPECT_THROW(escaping.filePath(), std::invalid_argument);
    escaping.fileName = QStringLiteral("fine.txt");
    escaping.folder = QStringLiteral("..");
    EXPECT_THROW(escaping.filePath(), std::invalid_argument);
}

} // namespace
