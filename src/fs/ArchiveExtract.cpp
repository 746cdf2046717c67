/*
 * Unpacks zip and tar archives through libarchive in two passes: the entries are first written to
 * a temporary folder, and the target is touched only after the reader has reported a proper end.
 * The archive's file name alone picks the reader, and each entry name goes through confined()
 * before it becomes a path. Failures go through fail(), which throws Error; the reader and the
 * staging folder are owned by local objects, so the unwinding releases both. listFiles() shares
 * the opening and name decoding but writes nothing.
 */
#include "fs/ArchiveExtract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;

// The compressed tars have values of their own because open() turns on one decompression filter
// for each.
enum class Kind { none, zip, tar, tarGz, tarBz2, tarXz };

Kind kindOf(const QString &path)
{
    // Only the last path segment counts, in lower case: "/in/Voice.TAR.GZ" becomes "voice.tar.gz"
    // and gives tarGz, while "notes.gz" gives none.
    const QString name = QFileInfo(path).fileName().toLower();
    const auto ends = [&](const char *s) { return name.endsWith(QLatin1String(s)); };
    if (ends("tar.gz") || ends("tgz"))
        return Kind::tarGz;
    if (ends("tar.bz2") || ends("tbz"))
        return Kind::tarBz2;
    if (ends("tar.xz") || ends("txz"))
        return Kind::tarXz;
    if (ends("tar"))
        return Kind::tar;
    if (ends("zip"))
        return Kind::zip;
    return Kind::none;
}

[[noreturn]] void fail(const QString &message)
{
    throw ArchiveExtract::Error(message);
}

QString libError(archive *a)
{
    // libarchive answers null when it has recorded no error, hence the fallback text.
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("it is cut short or is no archive");
}

ArchivePtr open(const QString &path, Kind kind)
{
    // The deleter frees the reader on each way out, including the throws below. Callers take over
    // ownership with the returned pointer.
    ArchivePtr a(archive_read_new(), archive_read_free);
    if (kind == Kind::zip) {
        archive_read_support_format_zip(a.get());
    } else {
        // Just the formats that fit the kind are enabled, so a zip file renamed to .tar is not
        // read as a zip.
        archive_read_support_format_tar(a.get());
        archive_read_support_format_gnutar(a.get());
        if (kind == Kind::tarGz)
            archive_read_support_filter_gzip(a.get());
        else if (kind == Kind::tarBz2)
            archive_read_support_filter_bzip2(a.get());
        else if (kind == Kind::tarXz)
            archive_read_support_filter_xz(a.get());
    }
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("no such archive: ") + path);
    // The last argument is the read block size, 64 KiB. encodeName gives the name in the bytes the
    // file system uses.
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK)
        fail(QStringLiteral("not a readable archive: ") + libError(a.get()));
    return a;
}

QString entryName(archive_entry *entry)
{
    // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then
    // decoded with the local encoding. With neither, the result is an empty string, which
    // extract() passes over.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    if (utf8)
        return QString::fromUtf8(utf8);
    const char *raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// The entry's name as clean relative segments; empty for an entry naming the root itself.
// Throws for an absolute name or one with a ".." segment.
QString confined(const QString &raw)
{
    QString name = raw;
    // Backslashes become separators first, so that the checks below also see names written the
    // Windows way.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test catches drive names such as "C:/x", and with them any name whose second
    // character is a colon. A NUL is refused because it would end the path early in the system
    // calls.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        fail(QStringLiteral("entry with an absolute name: ") + raw);
    QStringList parts;
    // Empty and "." segments fall away: "a//./b.txt" becomes "a/b.txt", and "./" becomes empty. A
    // ".." throws even where the result would stay inside, as in "a/../b".
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            fail(QStringLiteral("entry that climbs out of the folder: ") + raw);
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

// Moves `from` to `to`, replacing a file there; copies when a rename cannot.
bool place(const QString &from, const QString &to)
{
    // A folder in the way is not replaced by a file; the caller gets false.
    if (QFileInfo(to).isDir())
        return false;
    // QFile::rename does not overwrite, so an existing file has to go first.
    QFile::remove(to);
    return QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from));
}

} // namespace

namespace ArchiveExtract {

bool isSupported(const QString &archivePath)
{
    return kindOf(archivePath) != Kind::none;
}

QStringList extract(const QString &archivePath, const QString &target, const Limits &limits)
{
    const Kind kind = kindOf(archivePath);
    if (kind == Kind::none)
        fail(QStringLiteral("Must end tar.gz, tgz, tar.bz2, tbz, tar.xz, txz, tar or zip: ") + archivePath);
    ArchivePtr a = open(archivePath, kind);

    // The path is absolute and has no trailing slash, so that path() yields the folder above:
    // "/a/b/" gives the root "/a/b" and the parent "/a".
    const QString root = QDir::cleanPath(QDir(target).absolutePath());
    const QString parent = QFileInfo(root).path();
    // Beside the target, so that placing is a rename; the system folder when that cannot be.
    std::unique_ptr<QTemporaryDir> staging
        = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.extract-XXXXXX"));
    if (!staging->isValid())
        staging = std::make_unique<QTemporaryDir>();
    if (!staging->isValid())
        fail(QStringLiteral("cannot make a staging folder: ") + staging->errorString());
    // The staging folder is deleted with its QTemporaryDir when the function ends, so leftovers of
    // a failed run go too.
    const QDir stage(staging->path());

    // Both lists hold confined relative names, valid under the staging folder and the target
    // alike.
    QStringList folders, files;
    qint64 total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    // A warning still delivers a usable entry, so the loop goes on; the other codes end it and are
    // judged after it.
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // Counted before the other checks, so folders and skipped root entries count too. With a
        // limit of 5000, entry 5001 throws.
        if (++entries > limits.maxEntries)
            fail(QStringLiteral("too many entries (more than %1)").arg(limits.maxEntries));
        const QString raw = entryName(entry);
        const QString name = confined(raw);
        const mode_t type = archive_entry_filetype(entry);
        // The link fields are tested apart from the type because a hard link can carry the type of
        // a regular file.
        if (archive_entry_symlink(entry) || archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            fail(QStringLiteral("entry that is a link or a special file: ") + raw);
        // Tar files often start with "./", which names the target itself and needs no work.
        if (name.isEmpty())
            continue;
        if (type == AE_IFDIR) {
            if (!stage.mkpath(name))
                fail(QStringLiteral("cannot make the folder ") + name);
            folders << name;
            continue;
        }
        // This refuses early by the declared size. That size may be absent or wrong, so the loop
        // below also counts the bytes it really gets.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxEntryBytes)
            fail(QStringLiteral("entry too large: ") + raw);
        // When a name repeats, the later entry wins and takes the later position: "a", "b", "a"
        // leaves "b", "a". Listed twice, the second move would find its staged file gone.
        if (files.contains(name))
            files.removeOne(name);
        const QString path = stage.filePath(name);
        // Fails when one name is both file and folder: a file "a" blocks the parent of "a/b", and
        // a folder "a" blocks a file "a".
        if (!stage.mkpath(QFileInfo(name).path()) || QFileInfo(path).isDir())
            fail(QStringLiteral("cannot write the entry ") + raw);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write the entry ") + raw + QStringLiteral(": ") + out.errorString());
        // Starts again for each entry, while total runs on over the whole archive. Both are
        // checked before the write, so the staged data does not grow past the limits.
        qint64 size = 0;
        char buffer[65536];
        la_ssize_t got = 0;
        while ((got = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
            size += got;
            total += got;
            if (size > limits.maxEntryBytes)
                fail(QStringLiteral("entry too large: ") + raw);
            if (total > limits.maxTotalBytes)
                fail(QStringLiteral("archive too large"));
            if (out.write(buffer, got) != got)
                fail(QStringLiteral("cannot write the entry ") + raw + QStringLiteral(": ") + out.errorString());
        }
        // Zero is the normal end of an entry's data; a negative count is an error.
        if (got < 0)
            fail(QStringLiteral("damaged entry ") + raw + QStringLiteral(": ") + libError(a.get()));
        // QFile buffers its writes, so a full disk may show only here.
        if (!out.flush())
            fail(QStringLiteral("cannot write the entry ") + raw + QStringLiteral(": ") + out.errorString());
        out.close();
        files << name;
    }
    // Only the end-of-archive code proves that the whole archive was read; a cut file stops the
    // loop with another one.
    if (status != ARCHIVE_EOF)
        fail(QStringLiteral("damaged archive: ") + libError(a.get()));

    // The whole archive is good: move it in.
    if (!QDir().mkpath(root))
        fail(QStringLiteral("cannot make the folder ") + root);
    const QDir out(root);
    for (const QString &folder : folders)
        out.mkpath(folder);
    // Parents are made here as well, since an archive may hold "a/b.txt" without an entry for "a".
    for (const QString &file : files) {
        if (!out.mkpath(QFileInfo(file).path()) || !place(stage.filePath(file), out.filePath(file)))
            fail(QStringLiteral("cannot place ") + file);
    }
    return files;
}

QStringList listFiles(const QString &zipPath)
{
    // The file is read as a zip whatever its extension.
    ArchivePtr a = open(zipPath, Kind::zip);
    QStringList names;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // Names are listed as stored, without the cleaning of confined(): "./a.txt" stays so here,
        // while extract() answers "a.txt".
        if (archive_entry_filetype(entry) != AE_IFDIR)
            names << entryName(entry);
        archive_read_data_skip(a.get());
    }
    if (status != ARCHIVE_EOF)
        fail(QStringLiteral("damaged archive: ") + libError(a.get()));
    return names;
}

} // namespace ArchiveExtract
