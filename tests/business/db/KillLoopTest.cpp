/*
 * Kills a helper program again and again and checks what is left on disk after each kill. The
 * files stay in place between rounds, so each start has to cope with the state the last kill left.
 * The helper prints a line after each flushed preference write, and the test compares the last
 * such line with the counter stored in the preferences file. Both databases are checked by the
 * sqlite3 tool once the helper is gone.
 */
#include "tests/business/db/DbTestUtil.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

using namespace dbtest;

namespace {

// Checked by another program, as a later start would find the file.
QString integrityOf(const QString &path)
{
    // An early kill can come before the database is created, and that counts as intact.
    if (!QFile::exists(path))
        return QStringLiteral("ok");
    QProcess p;
    p.start(QStringLiteral("sqlite3"), { path, QStringLiteral("PRAGMA integrity_check;") });
    p.waitForFinished();
    // Error output is appended, so a file the tool cannot read does not compare equal to ok.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

std::optional<nlohmann::ordered_json> readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // The last argument turns exceptions off; broken text gives a discarded value, which the next
    // check catches.
    auto j = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// The app killed at random moments, during start-up and during writes: every round leaves
// both databases intact and the preferences file valid JSON holding the last completed write.
TEST(KillLoop, ThirtyRandomKillsLoseNothingCompleted)
{
    FsEntities::initDirsSync();
    const QString doc = FsEntities::doc();
    const QString gs = doc + QStringLiteral("/GetStorage.gs");
    const QString bak = doc + QStringLiteral("/GetStorage.bak");
    // A new seed for each run, traced so that a failure shows which delays were drawn.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    long long lastCompleted = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess child;
        child.start(QStringLiteral(READER_KILL_LOOP_HELPER), {});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        auto readOut = [&] { out += child.readAllStandardOutput(); };
        // Even rounds: killed at any moment of start-up; odd ones: while writing.
        if (round % 2 == 1) {
            // Also ends when the helper quits by itself, so that the check for a running child can
            // report its error output.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                readOut();
                return out.contains("ready\n") || child.state() == QProcess::NotRunning;
            })) << child.readAllStandardError().toStdString();
        }
        // The upper bound is exclusive: 0 to 59 ms in odd rounds, 0 to 249 ms in even ones.
        const int delayMs = int(random.bounded(round % 2 == 1 ? 60 : 250));
        QDeadlineTimer until(delayMs);
        while (!until.hasExpired() && child.state() != QProcess::NotRunning)
            child.waitForReadyRead(int(std::max<qint64>(1, until.remainingTime())));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        // Picks up reports that were still in the pipe when the child died.
        readOut();

        // A round killed before its first report must leave the value of the round before.
        long long reported = lastCompleted;
        // The pattern includes the line feed, so a line cut off by the kill does not count, and
        // the last full line wins.
        const QRegularExpression wrote(QStringLiteral("wrote (\\d+)\n"));
        for (auto it = wrote.globalMatch(QString::fromUtf8(out)); it.hasNext();)
            reported = it.next().captured(1).toLongLong();

        for (const QString &path : QStringList {
                 doc + QStringLiteral("/data/reader.sqlite"), doc + QStringLiteral("/content/content.sqlite") })
            ASSERT_EQ(integrityOf(path), QStringLiteral("ok")) << path.toStdString();
        // The file may be missing only as long as no round has stored a write.
        if (!QFile::exists(gs)) {
            ASSERT_EQ(lastCompleted, 0) << "the preferences file is gone";
            continue;
        }
        const auto main = readJson(gs);
        ASSERT_TRUE(main) << "the preferences file is not valid JSON";
        ASSERT_TRUE(readJson(bak) || !QFile::exists(bak)) << "its copy is not valid JSON";
        // The helper flushes before it prints, so after a last report of 41 the file may hold 41
        // or 42, but not 40.
        const long long stored = main->value("killLoopCounter", 0LL);
        // The last write reported done; or the next one, done but killed before its report.
        EXPECT_TRUE(stored == reported || stored == reported + 1)
            << "stored " << stored << ", last reported " << reported;
        // The helper writes a text of counter % 500 + 1 characters along with the counter, so 42
        // goes with 43 characters. Another length would mean that the two come from different
        // writes. Without a counter there is no text either.
        EXPECT_EQ(main->value("killLoopText", std::string()).size(), stored ? size_t(stored % 500 + 1) : 0u);
        EXPECT_EQ(QDir(doc).entryList({ QStringLiteral("GetStorage.gs.damaged-*") }, QDir::AllEntries), QStringList())
            << "no damaged file was ever found";
        lastCompleted = stored;
    }
    // Without this the test would also pass if each kill came before the first write.
    EXPECT_GT(lastCompleted, 0) << "no round got to write";
}

} // namespace
