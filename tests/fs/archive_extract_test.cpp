/*
 * Builds small archives with libarchive at run time and feeds them to ArchiveExtract, checking
 * both what it reports and what ends up on disk. Each test works in a fresh temporary folder:
 * writeArchive makes the input, extract or listFiles runs on it, and filesUnder and readAll
 * inspect the result. The refusal tests expect an ArchiveExtract::Error whose text holds a given
 * fragment, and then look for leftovers. Damaged input comes from cutting valid archives short or
 * from patching a TAR header with declareTarSize, which libarchive's writer would not produce by
 * itself.
 */
#include "fs/ArchiveExtract.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace {

// One archive member as a test wants it written. With the defaults it is an ordinary file. A hard
// link keeps the regular-file type and is told apart by the flag alone, while a symbolic link
// needs AE_IFLNK as its type together with a target.
struct Entry {
    Entry(QString name, QByteArray data = {}, mode_t type = AE_IFREG, QString link = {}, bool hard = false)
        : name(std::move(name))
        , data(std::move(data))
        , type(type)
        , link(std::move(link))
        , hard(hard)
    {
    }
    QString name;
    QByteArray data;
    mode_t type;
    QString link; // a symbolic link's target
    bool hard; // `link` is a hard link's target
};

enum class Format { zip, tar, tarGz, tarXz };

// Writes an archive of the entries with libarchive.
void writeArchive(const QString &path, Format format, const QList<Entry> &entries)
{
    // Format and filter have to be chosen before the archive is opened, because opening fixes the
    // layout of the output.
    archive *a = archive_write_new();
    if (format == Format::zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    // Compression is a filter around the TAR stream, so tarGz and tarXz share the pax format
    // chosen above and differ from plain tar in this step alone.
    if (format == Format::tarGz)
        archive_write_add_filter_gzip(a);
    if (format == Format::tarXz)
        archive_write_add_filter_xz(a);
    // A failed ASSERT returns from this helper only. The calling test goes on, without a usable
    // archive, though it is already marked as failed.
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.hard)
            archive_entry_set_hardlink(entry, e.link.toUtf8().constData());
        else if (!e.link.isEmpty())
            archive_entry_set_symlink(entry, e.link.toUtf8().constData());
        // The header carries the size and is written before the data, so the size must be right at
        // this point. Folders, links and device nodes carry no content and declare 0.
        archive_entry_set_size(entry, e.type == AE_IFREG && e.link.isEmpty() ? e.data.size() : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Lists folders as well as files, hidden ones included, as paths relative to the folder. The sort
// is needed because QDirIterator promises no order, and the tests compare whole lists.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A file that can't be opened reads as empty, so a comparison with expected text fails instead of
// stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the size field of the first TAR header to `size` and fixes the header's checksum.
void declareTarSize(QByteArray &tar, qint64 size)
{
    // The TAR size field is octal text, 11 digits plus a terminator. 1LL << 30 equals 8 to the
    // power 10, a 1 followed by ten zeros, which fills the 11 digits exactly. A longer number
    // would make the replace shift the rest of the header.
    const QByteArray octal = QByteArray::number(size, 8).rightJustified(11, '0');
    tar.replace(124, 11, octal);
    tar[135] = '\0';
    // The checksum is defined over the header with its own eight bytes taken as spaces, so they
    // are blanked before summing. This also removes the old checksum from the sum.
    tar.replace(148, 8, QByteArray(8, ' '));
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += uchar(tar[i]);
    // The stored form is six octal digits, a NUL and a space. The sum is at most 512 * 255 =
    // 130560, octal 377000, so six digits are enough. The explicit length 2 keeps the literal from
    // ending at its leading NUL.
    tar.replace(148, 8, QByteArray(QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2)));
}

// GoogleTest makes a new fixture object for each test, so no test sees another's files, and
// QTemporaryDir deletes the folder with the object. The target lies two levels below the root on
// purpose: "../../escaped.txt" taken from it lands in the root, where filesUnder(root()) would
// find it.
class ArchiveExtractTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString target() const { return dir.filePath(QStringLiteral("out/target")); }
};

} // namespace

TEST_F(ArchiveExtractTest, ExtractsEveryFormatIntoTheTarget)
{
    // The entries cover a folder with its own entry, a file whose parent "sub/deep" has none and
    // must be created anyway, and a "./" prefix that has to vanish from the result.
    const QList<Entry> entries { { QStringLiteral("a.txt"), "alpha" }, { QStringLiteral("sub/"), {}, AE_IFDIR },
        { QStringLiteral("sub/deep/b.json"), "[1]" }, { QStringLiteral("./c.png"), "png" } };
    const struct {
        const char *name;
        Format format;
    } cases[] = { { "bundle.zip", Format::zip }, { "bundle.ZIP", Format::zip }, { "voices.bzip", Format::zip },
        { "pack.tar", Format::tar }, { "pack.tar.gz", Format::tarGz }, { "pack.tgz", Format::tarGz },
        { "pack.tar.xz", Format::tarXz } };
    // Every name gets an output folder of its own, so a file left by one format can't satisfy the
    // check of another.
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeArchive(path, c.format, entries);
        const QString out = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(c.name));
        // The returned list keeps the archive's order and leaves out the folder entry, so c.png
        // comes last here. The listing from disk below is sorted and does include folders.
        EXPECT_EQ(ArchiveExtract::extract(path, out), QStringList({ "a.txt", "sub/deep/b.json", "c.png" })) << c.name;
        EXPECT_EQ(readAll(out + QStringLiteral("/sub/deep/b.json")), "[1]") << c.name;
        EXPECT_EQ(filesUnder(out), QStringList({ "a.txt", "c.png", "sub", "sub/deep", "sub/deep/b.json" })) << c.name;
        EXPECT_EQ(ArchiveExtract::isSupported(path), true) << c.name;
    }
    // No staging folder is left beside the targets.
    for (const QString &name : QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith(QLatin1String(".extract"))) << name.toStdString();
}

TEST_F(ArchiveExtractTest, ReplacesFilesOfTheSameNameAndKeepsOthers)
{
    // The target exists before the extraction and holds two files: one that the archive also
    // contains and one that it doesn't. Placing the result must therefore merge into the folder,
    // not swap the folder out.
    QDir().mkpath(target());
    QFile old(target() + QStringLiteral("/a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old text");
    old.close();
    QFile mine(target() + QStringLiteral("/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    const QString path = dir.filePath(QStringLiteral("b.zip"));
    writeArchive(path, Format::zip, { { QStringLiteral("a.txt"), "new" } });
    ArchiveExtract::extract(path, target());
    EXPECT_EQ(readAll(target() + QStringLiteral("/a.txt")), "new");
    EXPECT_TRUE(QFileInfo::exists(mine.fileName()));
}

// Every hostile archive is refused whole: nothing in the target, nothing beside it.
TEST_F(ArchiveExtractTest, HostileArchivesPlaceNothing)
{
    // The harmless entry comes first in the cases that use it. An extractor that wrote entries as
    // it met them would already have placed good.txt by the time it reached the bad one.
    const Entry good { QStringLiteral("good.txt"), "fine" };
    QList<Entry> many;
    // These entries are harmless one by one, so their number is the sole ground for refusal. It
    // has to stay above the default entry limit, since the loop below passes no limits.
    for (int i = 0; i < 10000; ++i)
        many.append({ QStringLiteral("f%1").arg(i), {} });
    const struct {
        const char *label;
        Format format;
        QList<Entry> entries;
        const char *reason;
    } cases[] = {
        { "zip slip", Format::zip, { good, { QStringLiteral("../../escaped.txt"), "x" } }, "climbs out" },
        { "slip inside a folder", Format::tar, { good, { QStringLiteral("a/../../escaped.txt"), "x" } }, "climbs out" },
        { "absolute name", Format::tar, { good, { QStringLiteral("/tmp/escaped.txt"), "x" } }, "absolute" },
        { "drive name", Format::zip, { good, { QStringLiteral("C:/escaped.txt"), "x" } }, "absolute" },
        { "symlink out", Format::tar,
            { good, { QStringLiteral("link"), {}, AE_IFLNK, QStringLiteral("../../..") },
                { QStringLiteral("link/escaped.txt"), "x" } },
            "link" },
        { "symlink inside", Format::tar, { good, { QStringLiteral("link"), {}, AE_IFLNK, QStringLiteral("good.txt") } },
            "link" },
        { "hard link", Format::tar,
            { good, { QStringLiteral("hard"), {}, AE_IFREG, QStringLiteral("/etc/passwd"), true } }, "link" },
        { "device", Format::tar, { good, { QStringLiteral("dev"), {}, AE_IFCHR } }, "special" },
        { "pipe", Format::tar, { good, { QStringLiteral("fifo"), {}, AE_IFIFO } }, "special" },
        { "10,000 entries", Format::tar, many, "too many" },
    };
    for (const auto &c : cases) {
        // Cases of the same format reuse one file name, so the archive is removed before writing
        // and again at the end of each round.
        const QString path = dir.filePath(QStringLiteral("hostile.") + (c.format == Format::zip ? "zip" : "tar"));
        QFile::remove(path);
        writeArchive(path, c.format, c.entries);
        try {
            ArchiveExtract::extract(path, target());
            ADD_FAILURE() << c.label << ": not refused";
        } catch (const ArchiveExtract::Error &e) {
            // Matching the reason shows that the intended check refused the archive, and not some
            // unrelated error on the way.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.reason))) << c.label << ": " << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(target())) << c.label;
        // The archive itself must be the sole thing under the root. As filesUnder also reports
        // folders, even an empty "out" left behind would fail here.
        EXPECT_EQ(filesUnder(root()), QStringList({ path.section(QLatin1Char('/'), -1) })) << c.label;
        QFile::remove(path);
    }
}

TEST_F(ArchiveExtractTest, DamagedAndOversizedArchivesPlaceNothing)
{
    const QString zip = dir.filePath(QStringLiteral("whole.zip"));
    writeArchive(zip, Format::zip,
        { { QStringLiteral("a.txt"), QByteArray(100000, 'a') }, { QStringLiteral("b.txt"), QByteArray(100000, 'b') } });
    const QByteArray whole = readAll(zip);
    const QString tar = dir.filePath(QStringLiteral("whole.tar"));
    // The content is 1024 bytes after a 512-byte header, so the cut at 700 further down ends 188
    // bytes into the data.
    writeArchive(tar, Format::tar, { { QStringLiteral("big.bin"), QByteArray(1024, 'x') } });
    QByteArray declared = readAll(tar);
    // The header now promises 1 GiB while the file still holds 1024 bytes of content. The expected
    // answer is "too large" and not "damaged", so the declared size must be judged before missing
    // data is noticed.
    declareTarSize(declared, 1LL << 30);

    // The two cases with explicit limits use the same zip of two 100000-byte files. With 50000 per
    // entry the first file is already too big. With 1 << 20 per entry and 150000 in total each
    // file passes alone, but the sum of 200000 does not.
    const struct {
        const char *name;
        QByteArray bytes;
        ArchiveExtract::Limits limits;
        const char *reason;
    } cases[] = {
        { "cut.zip", whole.left(whole.size() / 2), {}, "damaged" },
        { "cut.tar", readAll(tar).left(700), {}, "damaged" },
        { "noise.zip", QByteArray("PK\x03\x04 not really a zip"), {}, "" },
        { "text.tar.gz", QByteArray("plain text"), {}, "" },
        { "declared-1gb.tar", declared, {}, "too large" },
        { "entry-over-limit.zip", whole, { 5000, 50000, 1LL << 30 }, "too large" },
        { "total-over-limit.zip", whole, { 5000, 1LL << 20, 150000 }, "too large" },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        try {
            ArchiveExtract::extract(path, target(), c.limits);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const ArchiveExtract::Error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.reason))) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(target())) << c.name;
        QFile::remove(path);
    }
}

TEST_F(ArchiveExtractTest, NamesThatAreNoArchiveAreRefusedByName)
{
    for (const char *name : { "voice.bz2", "book.rar", "plain" }) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The content is a valid TAR under each name, so the refusal can rest on the name alone.
        writeArchive(path, Format::tar, { { QStringLiteral("a"), "a" } });
        EXPECT_FALSE(ArchiveExtract::isSupported(path)) << name;
        try {
            ArchiveExtract::extract(path, target());
            ADD_FAILURE() << name;
        } catch (const ArchiveExtract::Error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("Must end tar.gz"))) << e.what();
        }
    }
}

TEST_F(ArchiveExtractTest, ListsTheFileEntriesOfAZip)
{
    const QString path = dir.filePath(QStringLiteral("list.zip"));
    writeArchive(path, Format::zip,
        { { QStringLiteral("backup/"), {}, AE_IFDIR }, { QStringLiteral("backup/GetStorage.gs"), "{}" },
            { QStringLiteral("backup/data/reader.sqlite"), "db" } });
    // The folder entry "backup/" is left out, and paths keep their folders and the archive's
    // order.
    EXPECT_EQ(ArchiveExtract::listFiles(path), QStringList({ "backup/GetStorage.gs", "backup/data/reader.sqlite" }));
    // The file starts like a zip and then breaks off. Listing must report that as an Error, as it
    // does for a path that doesn't exist, and not return an empty list.
    QFile cut(dir.filePath(QStringLiteral("cut.zip")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("PK\x03\x04 cut");
    cut.close();
    EXPECT_THROW(ArchiveExtract::listFiles(cut.fileName()), ArchiveExtract::Error);
    EXPECT_THROW(ArchiveExtract::listFiles(dir.filePath(QStringLiteral("missing.zip"))), ArchiveExtract::Error);
}
