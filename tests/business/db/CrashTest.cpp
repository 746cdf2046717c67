/*
 * Checks that a killed process leaves its transaction in the database either whole or not at all.
 * The parent test starts its own executable again, filtered to the CrashChild test, and passes the
 * database path, the marker path and the mode in environment variables. The child creates the
 * marker file once it has reached the wanted point and then sleeps. The parent waits for the
 * marker, kills the child, and only then opens the database to count rows and check integrity.
 */
#include "tests/business/db/DbTestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <thread>

using namespace dbtest;

namespace {

constexpr int kRows = 60000;

Chapter chapterRow(int i)
{
    Chapter c;
    c.url = QStringLiteral("https://c.example/%1").arg(i);
    c.bookUrl = QStringLiteral("https://b.example/1");
    c.title = QStringLiteral("Chapter %1 with some padding text to make pages").arg(i);
    c.index = i;
    return c;
}

// Run only as a child process: writes a large transaction and waits to be killed, either in
// the middle of it ("stall") or after it committed ("commit").
TEST(CrashChild, LargeTransaction)
{
    const QString path = qEnvironmentVariable("READER_CRASH_DB");
    const QString marker = qEnvironmentVariable("READER_CRASH_MARKER");
    const QString mode = qEnvironmentVariable("READER_CRASH_MODE");
    // In an ordinary run of the whole test program the variable is unset, and this test must not
    // block.
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of a crash test";
    ReaderDatabase db(path);
    // The parent looks only for the file's existence, not at what it holds.
    auto signal = [&] {
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        f.write("ready");
    };
    await(db.transaction<void>([&](db::Connection &c) {
        for (int i = 0; i < kRows; ++i) {
            db::insertRow(c, tables::companion(chapterRow(i)), db::InsertMode::insertOrReplace);
            // At i = 30000 there are 30001 rows inserted and none committed. Sleeping inside the
            // callback keeps the transaction open until the kill.
            if (mode == QStringLiteral("stall") && i == kRows / 2) {
                signal();
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    }));
    // Reached only in commit mode, after await has returned from the finished transaction.
    signal();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct CrashCase {
    const char *mode;
    qint64 expectedRows;
};

class KilledMidWrite : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(KilledMidWrite, LeavesTheTransactionAllPresentOrAllAbsent)
{
    const QString path = dataPath(QStringLiteral("crash.sqlite"));
    const QString marker = dataPath(QStringLiteral("crash.marker"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("READER_CRASH_DB"), path);
    env.insert(QStringLiteral("READER_CRASH_MARKER"), marker);
    env.insert(QStringLiteral("READER_CRASH_MODE"), QString::fromUtf8(GetParam().mode));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=CrashChild.*") });
    ASSERT_TRUE(child.waitForStarted());
    // Killing before the marker exists would hit an unknown point, and neither expected row count
    // would be certain.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(60)));
    child.kill(); // SIGKILL: no clean-up runs in the child
    ASSERT_TRUE(child.waitForFinished());

    ReaderDatabase db(path);
    EXPECT_EQ(await(db.countX(db.chapterTable().def())), GetParam().expectedRows);
    const auto check = await(db.customSelect(QStringLiteral("PRAGMA integrity_check;")));
    EXPECT_EQ(check.front().values.front(), db::SqlValue(QStringLiteral("ok")));
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledMidWrite,
    ::testing::Values(CrashCase { "stall", 0 }, CrashCase { "commit", kRows }),
    [](const auto &info) { return std::string(info.param.mode); });

} // namespace
