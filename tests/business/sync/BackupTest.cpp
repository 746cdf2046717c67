/*
 * Checks backup and restore of the data folder at two levels: BackupArchive called directly on
 * temporary folders, and SyncService working on an app folder with its database and settings in
 * use. A restore runs in two steps: extract unpacks the archive into a staging folder under
 * .restore, then swapIn moves the files into place. resumePending plays the part of the next
 * start, which finishes, undoes or drops whatever was cut short. Tests that kill the restore run
 * it in a separate program, READER_SYNC_CHILD, and then compare whole folders as maps from
 * relative path to bytes.
 */
#include "business/sync/BackupArchive.h"
#include "business/sync/SyncService.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "fs/FsEntities.h"
#include "tests/support/CappedChild.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/types.h>

using testsupport::await;
using testsupport::zipEntries;
using testsupport::zipOf;

namespace {

// An unreadable file yields the marker "<missing>" and not an empty array, so a comparison can
// tell a lost file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the test that
// called it runs on. Missing parent folders are made first, so callers may pass nested names.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(CheckedSaveFile::writeWhole(path, bytes), QString());
}

// Keys are paths relative to dir, so trees from different folders can be compared. Hidden files
// are included, which means leftovers under .restore show up as a difference; empty folders do
// not.
std::map<QString, QByteArray> treeOf(const QString &dir)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(dir).relativeFilePath(path)] = readAll(path);
    }
    return out;
}

// A ZIP with one symbolic link entry.
QByteArray zipWithLink(const QString &name, const QString &target)
{
    // The archive is built in this fixed 64 KiB buffer, which must stay allocated and unmoved
    // until the writer is freed. One link entry without data fits with plenty of room.
    QByteArray out(1 << 16, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, name.toUtf8().constData());
    archive_entry_set_filetype(e, AE_IFLNK);
    archive_entry_set_symlink(e, target.toUtf8().constData());
    archive_entry_set_perm(e, 0777);
    archive_write_header(a, e);
    archive_entry_free(e);
    // Closing writes the ZIP's central directory and so still adds to used. Truncating before this
    // point would cut off the end of the archive.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

// Each file holds its own name as content, so the comparison catches content stored under the
// wrong entry as well as missing or surplus entries.
TEST(BackupArchiveTest, ABackupHoldsTheChosenTopLevelNamesOnly)
{
    QTemporaryDir data, out;
    const QStringList files { QStringLiteral("data/reader.sqlite"), QStringLiteral("book/a/1.txt"),
        QStringLiteral("content/content.sqlite"), QStringLiteral("font/f.ttf"), QStringLiteral("image/i.png"),
        QStringLiteral("theme/t.json"), QStringLiteral(".cookies/jar"), QStringLiteral("GetStorage.gs"),
        QStringLiteral("GetStorage.bak"), QStringLiteral("cover/c.jpg"), QStringLiteral("download/d"),
        QStringLiteral("read_record.json"), QStringLiteral("net_sync_3.gs") };
    for (const QString &f : files)
        writeFile(data.filePath(f), f.toUtf8());

    struct Case {
        const char *name;
        QStringList chosen;
        QStringList expected;
    };
    // A chosen name can stand for a folder or for the stem of top-level files: "GetStorage" brings
    // in both GetStorage.gs and GetStorage.bak, while net_sync_3.gs stays out. The first case
    // expects 7 entries, the second 3.
    const Case cases[] = {
        { "the page's default choice", { "data", "book", "font", "image", "theme", "GetStorage" },
            { "GetStorage.bak", "GetStorage.gs", "book/a/1.txt", "data/reader.sqlite", "font/f.ttf", "image/i.png",
                "theme/t.json" } },
        { "cookies and content ticked", { "data", "content", ".cookies" },
            { ".cookies/jar", "content/content.sqlite", "data/reader.sqlite" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to the same path, so the second also shows that an existing archive is
        // replaced: entries left from the first would make the maps differ.
        const QString zip = out.filePath(QStringLiteral("b.zip"));
        EXPECT_EQ(BackupArchive::write(data.path(), c.chosen, zip), c.expected.size());
        std::map<QString, QString> expected;
        for (const QString &name : c.expected)
            expected[name] = name;
        EXPECT_EQ(zipEntries(zip), expected);
    }
}

// Each case must raise an error containing errorHas and leave book/one.txt as "old". If nothing
// throws, error stays empty and the contains check fails.
TEST(BackupArchiveTest, AnArchiveThatBreaksTheRulesIsRefusedAndChangesNothing)
{
    struct Case {
        const char *name;
        QByteArray zip;
        const char *errorHas;
    };
    const Case cases[] = {
        { "climbs out", zipOf({ { QStringLiteral("data/../../escape.txt"), "x" } }), "outside" },
        { "absolute", zipOf({ { QStringLiteral("/tmp/escape.txt"), "x" } }), "outside" },
        { "a link", zipWithLink(QStringLiteral("book/link"), QStringLiteral("/etc/passwd")), "link" },
        { "too large", zipOf({ { QStringLiteral("book/big.txt"), QByteArray(4096, 'b') } }), "too large" },
        { "not a ZIP", QByteArray("PK but not really"), "ZIP" },
        { "good entries before a bad one",
            zipOf({ { QStringLiteral("book/one.txt"), "new" }, { QStringLiteral("../x"), "x" } }), "outside" },
    };
    // The limit sits between the entry sizes used here: the 4096 bytes of book/big.txt exceed
    // 1024, while the other entries hold a few bytes and can only be refused for their own reason.
    BackupArchive::maxEntryBytes = 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data, in;
        writeFile(data.filePath(QStringLiteral("book/one.txt")), "old");
        const QString zip = in.filePath(QStringLiteral("x.zip"));
        writeFile(zip, c.zip);
        QString error;
        try {
            const QString work = data.filePath(QStringLiteral(".restore"));
            // Extraction and swap share one try block, so a refusal in either step counts. The
            // last case has a valid book/one.txt ahead of the bad entry; its "new" may reach the
            // staging but not the data folder.
            const QStringList files = BackupArchive::extract(zip, BackupArchive::stagingOf(work));
            BackupArchive::swapIn(work, data.path(), files);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorHas))) << error.toStdString();
        EXPECT_EQ(readAll(data.filePath(QStringLiteral("book/one.txt"))), "old");
        EXPECT_FALSE(QFileInfo::exists(QDir(in.path()).filePath(QStringLiteral("escape.txt"))));
    }
}

// What two devices must have in common after a restore. The defaulted comparison covers the three
// fields, and the vectors are compared in order, so a reordered shelf counts as a difference.
struct Snapshot {
    std::vector<QString> books;
    std::vector<QString> sources;
    std::optional<QString> lastRead;
    bool operator==(const Snapshot &) const = default;
};

// Reads through the stores and settings, not from the files, so equality means the restored data
// is usable. A book becomes its address, "@" and its chapter index: the one added below ends in
// "@7", which ties reading progress into the comparison.
Snapshot snapshot()
{
    Snapshot s;
    for (const Book &b : await(Dbm::book()->gets()))
        s.books.push_back(b.bookUrl + QLatin1Char('@') + QString::number(b.durChapterIndex));
    for (const BookSource &src : await(Dbm::source()->gets()))
        s.sources.push_back(src.bookSourceUrl);
    s.lastRead = PrefsOther::lastRead();
    return s;
}

// Takes a snapshot on the first device, backs it up, switches to a second home, restores there and
// compares. The archive lives in a folder of its own, outside both homes, so it outlasts the
// switch.
TEST(BackupRestoreTest, ABackupOfOneDeviceRestoredOnAnotherGivesTheSameShelfSourcesAndSettings)
{
    QTemporaryDir archiveDir;
    const QString zip = archiveDir.filePath(SyncService::backupFileName(QDateTime::currentDateTime()));
    Snapshot before;
    {
        FsEntities::initDirsSync();
        Book book = Book::empty();
        book.bookUrl = QStringLiteral("https://example.test/book/1");
        book.name = QStringLiteral("One");
        book.order = 1;
        book.durChapterIndex = 7;
        await(Dbm::book()->add(book, false));
        BookSource source = BookSource::empty();
        source.bookSourceUrl = QStringLiteral("https://source.test");
        source.bookSourceName = QStringLiteral("Source");
        await(Dbm::source()->add(source));
        PrefsOther::lastRead(QStringLiteral("https://example.test/book/1"));
        before = snapshot();
        SyncService service;
        EXPECT_EQ(await(service.backup(SyncService::backupNames(), zip)), QString());
    }
    // With an empty shelf on the first device, the final comparison could pass without any book
    // having been carried over.
    ASSERT_EQ(before.books.size(), 1u);

    // The other device: a data folder of its own with a shelf of its own.
    QTemporaryDir otherHome;
    // The home is switched before the new context and its folders are set up, so that what follows
    // works on the second device's data and not on the first's.
    testsupport::pointHomeAt(otherHome.path());
    AppContext other;
    FsEntities::initDirsSync();
    PrefsOther::lastRead(QStringLiteral("other"));
    // The two devices must differ beforehand, or equality after the restore would prove nothing.
    // The last read value "other" is enough for that.
    ASSERT_NE(snapshot(), before);
    SyncService service;
    EXPECT_EQ(await(service.restore(zip)), QString());
    EXPECT_FALSE(QFileInfo::exists(QDir(FsEntities::doc()).filePath(QStringLiteral(".restore"))));
    // The settings are set up again after the restore and before the snapshot, because the
    // snapshot takes lastRead from them and the file beneath them has just been replaced.
    Prefs::setupSync();
    EXPECT_EQ(snapshot(), before);
    await(Dbm::repairAll(std::chrono::milliseconds(0)));
}

// The archive opens with a valid GetStorage.gs holding "{}", which would wipe the "kept" setting
// if it were applied before the climbing entry is refused.
TEST(BackupRestoreTest, ARestoreOfABadArchiveKeepsTheDataAndTheDatabaseOpen)
{
    FsEntities::initDirsSync();
    PrefsOther::lastRead(QStringLiteral("kept"));
    // Flushed so that "kept" is in GetStorage.gs before the restore starts; the check further down
    // reads that file directly and not through the settings.
    Prefs::instance().box.flush();
    QTemporaryDir in;
    const QString zip = in.filePath(QStringLiteral("bad.zip"));
    writeFile(zip, zipOf({ { QStringLiteral("GetStorage.gs"), "{}" }, { QStringLiteral("../../x"), "x" } }));
    SyncService service;
    EXPECT_TRUE(await(service.restore(zip)).contains(QLatin1String("outside")));
    // A failed restore must also give up its busy state, and the query below shows that the
    // database still answers after the refusal.
    EXPECT_FALSE(service.busy());
    EXPECT_EQ(PrefsOther::lastRead(), QStringLiteral("kept"));
    EXPECT_TRUE(readAll(QDir(FsEntities::doc()).filePath(QStringLiteral("GetStorage.gs"))).contains("kept"));
    EXPECT_NO_THROW(await(Dbm::book()->gets()));
}

// A full disk while the archive is staged: the restore fails, the data folder and its stores are
// as they were and no staging is left.
TEST(BackupRestoreTest, AFullDiskWhileStagingLeavesTheDataWhole)
{
    if (testsupport::runsInChild())
        return;
    FsEntities::initDirsSync();
    PrefsOther::lastRead(QStringLiteral("kept"));
    Prefs::instance().box.flush();
    const QString doc = FsEntities::doc();
    writeFile(QDir(doc).filePath(QStringLiteral("book/one.txt")), "old");
    QTemporaryDir in;
    const QString zip = in.filePath(QStringLiteral("r.zip"));
    // The small settings entry fits under the cap of 16 KiB set below, while book/one.txt with its
    // 64 KiB does not. The staging therefore breaks off at an entry that would replace an existing
    // file.
    writeFile(zip,
        zipOf({ { QStringLiteral("GetStorage.gs"), "{}" },
            { QStringLiteral("book/one.txt"), QByteArray(64 << 10, 'n') } }));
    const auto before = treeOf(doc);
    SyncService service;
    QString error;
    {
        // The cap lives only in this block, so it applies to the restore and is lifted before the
        // checks.
        testsupport::FileSizeCap cap(16 << 10);
        error = await(service.restore(zip));
    }
    EXPECT_TRUE(error.contains(QLatin1String("cannot write"))) << error.toStdString();
    EXPECT_FALSE(service.restartNeeded());
    // treeOf lists hidden files too, so this one comparison covers both the untouched data and the
    // absence of staged files under .restore.
    EXPECT_EQ(treeOf(doc), before);
    EXPECT_EQ(PrefsOther::lastRead(), QStringLiteral("kept"));
    EXPECT_NO_THROW(await(Dbm::book()->gets()));
}

// kill -9 at any moment of a restore: every file of the data folder is its old or its new self.
TEST(BackupRestoreTest, AKillDuringARestoreLeavesEveryFileWhole)
{
    QTemporaryDir data, in;
    std::map<QString, QByteArray> old, fresh;
    QList<QPair<QString, QByteArray>> entries;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("book/f%1.txt").arg(i);
        // A file is one letter repeated 20000 times, lower case when old and upper case when new.
        // A truncated or half-written file therefore equals neither version; f0 goes from all 'a'
        // to all 'A'.
        old[name] = QByteArray(20000, char('a' + i % 20));
        fresh[name] = QByteArray(20000, char('A' + i % 20));
        writeFile(data.filePath(name), old[name]);
    }
    QTemporaryDir zips;
    const QString zip = zips.filePath(QStringLiteral("r.zip"));
    {
        QTemporaryDir source;
        for (const auto &[name, bytes] : fresh)
            writeFile(source.filePath(name), bytes);
        BackupArchive::write(source.path(), { QStringLiteral("book") }, zip);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProgram(QStringLiteral(READER_SYNC_CHILD));
        child.setArguments({ QStringLiteral("restore"), data.path(), zip });
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a different point each round: while staging, while swapping, or after.
        testsupport::waitUntil([&] {
            // Round 0 waits for the first staged folder, round 1 for f0.txt to show its new bytes,
            // round 2 for the child to end by itself. fresh.begin() is f0.txt, because the map
            // sorts by name.
            return round == 0 ? QFileInfo::exists(data.filePath(QStringLiteral(".restore/new/book")))
                : round == 1  ? readAll(data.filePath(QStringLiteral("book/f0.txt"))) == fresh.begin()->second
                              : child.state() == QProcess::NotRunning;
        });
        // The child may have ended before the kill. Its process id is then 0, and kill with 0
        // would signal the test's own process group, hence the check for a positive id.
        if (const qint64 pid = child.processId(); pid > 0 && child.state() != QProcess::NotRunning)
            ::kill(pid_t(pid), SIGKILL);
        // The child must be gone before the folder is read, or the tree could still change during
        // the checks.
        child.waitForFinished();
        // Files under .restore are left out here because a kill may leave them half-written; only
        // files in their final place must be whole.
        for (const auto &[name, bytes] : treeOf(data.path()))
            if (!name.startsWith(QLatin1String(".restore")))
                EXPECT_TRUE(bytes == old[name] || bytes == fresh[name]) << name.toStdString();
        // The next start finishes or drops it: all old or all new, never a mix.
        BackupArchive::resumePending(data.filePath(QStringLiteral(".restore")), data.path());
        // This tree includes .restore, so equality with old or fresh also requires that
        // resumePending left no files there. Round 0 may end either way, depending on how far the
        // child got before the signal.
        const auto after = treeOf(data.path());
        EXPECT_TRUE(after == old || after == fresh);
        if (round > 0) // a file was swapped: the list was there, so the swap is finished
            EXPECT_TRUE(after == fresh);
        // The next round starts from the old files again.
        for (const auto &[name, bytes] : old)
            writeFile(data.filePath(name), bytes);
    }
}

// A swap whose way back failed too leaves its journal to the next start; a second restore in
// the meantime is refused and touches none of its files.
TEST(BackupRestoreTest, ASwapLeftToTheNextStartIsNotOverwrittenByAnotherRestore)
{
    FsEntities::initDirsSync();
    const QString doc = FsEntities::doc();
    writeFile(QDir(doc).filePath(QStringLiteral("book/one.txt")), "old one");
    writeFile(QDir(doc).filePath(QStringLiteral("book/two.txt")), "old two");
    QTemporaryDir in;
    const QString zip = in.filePath(QStringLiteral("r.zip"));
    writeFile(
        zip, zipOf({ { QStringLiteral("book/one.txt"), "new one" }, { QStringLiteral("book/two.txt"), "new two" } }));
    SyncService service;
    // The hook throws at each call, so the swap fails and so does the attempt to put the files
    // back. That is what leaves a journal behind.
    BackupArchive::swapStep = [] { throw std::runtime_error("the disk went away"); };
    EXPECT_TRUE(await(service.restore(zip)).contains(QLatin1String("the disk went away")));
    // Cleared before the second restore, so that its refusal comes from the pending journal and
    // not from the hook.
    BackupArchive::swapStep = nullptr;
    const QString work = QDir(doc).filePath(QStringLiteral(".restore"));
    ASSERT_TRUE(BackupArchive::pending(work));
    // Taken with .restore included: the comparison after the refused restore then also proves that
    // the journal and the staged files were not touched.
    const auto left = treeOf(doc);

    EXPECT_TRUE(await(service.restore(zip)).contains(QLatin1String("next start")));
    EXPECT_EQ(treeOf(doc), left);
    BackupArchive::resumePending(work, doc);
    // The way back is finished: both files old.
    EXPECT_EQ(readAll(QDir(doc).filePath(QStringLiteral("book/one.txt"))), "old one");
    EXPECT_EQ(readAll(QDir(doc).filePath(QStringLiteral("book/two.txt"))), "old two");
    EXPECT_FALSE(QFileInfo::exists(work));
}

// A restore's data folder: files the archive replaces, one it leaves alone and one it adds.
struct RestoreFixture {
    // The archive is kept in zips, apart from data, because reset() deletes the whole data folder
    // between runs.
    QTemporaryDir data, zips;
    // old has 7 files: six books and theme/kept.json. fresh is old overlaid with the archive's 7,
    // which replace the six books and add font/added.ttf, so it has 8.
    std::map<QString, QByteArray> old, fresh;
    QString zip;

    RestoreFixture()
    {
        std::map<QString, QByteArray> archived;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("book/f%1.txt").arg(i);
            old[name] = QByteArray(20000, char('a' + i));
            archived[name] = QByteArray(20000, char('A' + i));
        }
        old[QStringLiteral("theme/kept.json")] = "kept";
        archived[QStringLiteral("font/added.ttf")] = "added";
        fresh = old;
        for (const auto &[name, bytes] : archived)
            fresh[name] = bytes;
        reset();
        zip = zips.filePath(QStringLiteral("r.zip"));
        QTemporaryDir source;
        for (const auto &[name, bytes] : archived)
            writeFile(source.filePath(name), bytes);
        BackupArchive::write(source.path(), { QStringLiteral("book"), QStringLiteral("font") }, zip);
    }
    // The moves of a whole swap: two for a file replaced, one for a file added.
    static constexpr int kMoves = 6 * 2 + 1;

    // Removes the folder itself along with any .restore in it, then builds the old state anew, so
    // one run's leftovers cannot affect the next.
    void reset()
    {
        QDir(data.path()).removeRecursively();
        QDir().mkpath(data.path());
        for (const auto &[name, bytes] : old)
            writeFile(data.filePath(name), bytes);
    }
    // The data files without the .restore work area, for comparison with old or fresh at moments
    // when staging or a journal may still be there.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> out;
        for (const auto &[name, bytes] : treeOf(data.path()))
            if (!name.startsWith(QLatin1String(".restore")))
                out[name] = bytes;
        return out;
    }
    // Runs the restore in a child: killed at the `killAt`-th move, a move failing at `failAt`.
    // True when it was killed.
    bool runChild(int killAt, int failAt = 0)
    {
        QProcess child;
        child.setProgram(QStringLiteral(READER_SYNC_CHILD));
        child.setArguments(
            { QStringLiteral("restore"), data.path(), zip, QString::number(killAt), QString::number(failAt) });
        child.start();
        EXPECT_TRUE(child.waitForStarted());
        child.waitForFinished();
        // Death by a signal is reported as CrashExit. Otherwise the child ended by itself, and its
        // exit code must be 1 when a move was made to fail and 0 when the restore went through.
        if (child.exitStatus() == QProcess::CrashExit)
            return true;
        EXPECT_EQ(child.exitCode(), failAt > 0 ? 1 : 0) << child.readAllStandardError().toStdString();
        return false;
    }
    // The next start.
    void start() { BackupArchive::resumePending(data.filePath(QStringLiteral(".restore")), data.path()); }
};

// kill -9 at every move of a restore's swap: the next start finishes it, so that the data folder
// holds every new file, and never a mix of old and new.
TEST(BackupRestoreTest, AKillAtAnyMoveOfTheSwapIsFinishedAtTheNextStart)
{
    RestoreFixture f;
    for (int killAt = 1; killAt <= RestoreFixture::kMoves; ++killAt) {
        SCOPED_TRACE(killAt);
        f.reset();
        // Without a kill at this move the rest of the round would test nothing, so a child that
        // survives ends the test.
        ASSERT_TRUE(f.runChild(killAt));
        // Right after the kill a mix of old and new files is allowed, but each must be whole.
        // font/added.ttf has no old version, hence the contains check; a name unknown to fresh
        // makes at() throw and fails the test.
        for (const auto &[name, bytes] : f.files())
            EXPECT_TRUE((f.old.contains(name) && bytes == f.old.at(name)) || bytes == f.fresh.at(name))
                << name.toStdString();
        f.start();
        EXPECT_EQ(f.files(), f.fresh);
        EXPECT_FALSE(QFileInfo::exists(f.data.filePath(QStringLiteral(".restore"))));
    }
    // Move 14 is never reached, so the child finishes normally. Together with the kill at move 13
    // above, this pins kMoves to the exact number; a change to how files are swapped has to update
    // it.
    f.reset();
    EXPECT_FALSE(f.runChild(RestoreFixture::kMoves + 1)) << "the swap has no more moves than that";
    EXPECT_EQ(f.files(), f.fresh);
}

// A move that fails puts every old file back; kill -9 while they go back, and the next start
// ends the way back: the old data folder, whole.
TEST(BackupRestoreTest, AFailedSwapPutsTheOldFilesBackEvenWhenKilledOnTheWay)
{
    RestoreFixture f;
    // Failures at the first move, at one partway through and at the last of the 13.
    for (const int failAt : { 1, 4, RestoreFixture::kMoves }) {
        f.reset();
        // First without a kill: the child itself puts the old files back and removes .restore,
        // with no next start needed.
        EXPECT_FALSE(f.runChild(0, failAt)) << failAt;
        EXPECT_EQ(f.files(), f.old) << failAt;
        EXPECT_FALSE(QFileInfo::exists(f.data.filePath(QStringLiteral(".restore")))) << failAt;
        // Starts one past the failed move, so that the kill falls among the moves that put files
        // back. With a failure at move 4, the first kill is tried at 5.
        for (int killAt = failAt + 1;; ++killAt) {
            SCOPED_TRACE(testing::Message() << "fail at " << failAt << ", kill at " << killAt);
            f.reset();
            const bool killed = f.runChild(killAt, failAt);
            f.start();
            EXPECT_EQ(f.files(), f.old);
            EXPECT_FALSE(QFileInfo::exists(f.data.filePath(QStringLiteral(".restore"))));
            // A child that was not killed has run out of moves to undo, which ends the series. The
            // bound of 3 * 13 = 39 keeps the loop finite should the child be killed each time.
            if (!killed || killAt > 3 * RestoreFixture::kMoves)
                break;
        }
    }
}

// Cut short while staging (no journal yet): the next start drops the staging, the data is the old.
TEST(BackupRestoreTest, AStagingWithoutAJournalIsDroppedAtTheNextStart)
{
    RestoreFixture f;
    const QString staging = BackupArchive::stagingOf(f.data.filePath(QStringLiteral(".restore")));
    // Only the extraction runs, without swapIn, so the staging is there but nothing records a swap
    // to finish.
    BackupArchive::extract(f.zip, staging);
    // Gives a staged file content found in neither old nor fresh, so moving the staging into place
    // by mistake would show in the comparison.
    writeFile(QDir(staging).filePath(QStringLiteral("book/f0.txt")), "cut short");
    f.start();
    EXPECT_EQ(f.files(), f.old);
    EXPECT_FALSE(QFileInfo::exists(f.data.filePath(QStringLiteral(".restore"))));
}

// A folder where the archive has a file: refused before anything moves. The files moved before
// the refusal used to stay moved.
TEST(BackupRestoreTest, AFileWhosePlaceIsAFolderIsRefusedBeforeAnythingMoves)
{
    RestoreFixture f;
    // Puts a folder with a file in it where the archive holds the file font/added.ttf. The same
    // archive also replaces six books, so a refusal that came partway through the swap would show
    // in them.
    QDir().mkpath(f.data.filePath(QStringLiteral("font/added.ttf")));
    writeFile(f.data.filePath(QStringLiteral("font/added.ttf/inside")), "inside");
    // Taken after the folder was filled, so the final comparison also requires
    // font/added.ttf/inside to survive. files() leaves out .restore, so staged files do not count
    // there.
    auto before = f.files();
    const QString work = f.data.filePath(QStringLiteral(".restore"));
    QString error;
    try {
        BackupArchive::swapIn(work, f.data.path(), BackupArchive::extract(f.zip, BackupArchive::stagingOf(work)));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(error.contains(QLatin1String("folder"))) << error.toStdString();
    EXPECT_EQ(f.files(), before);
}

} // namespace
