/*
 * Packs chosen files of a data folder into a ZIP, unpacks a ZIP into a staging folder under size
 * limits, and exchanges the staged files with those of the data folder. The exchange uses renames
 * between three places, with a journal written before the first one, so an interrupted run can be
 * finished or undone later. A caller extracts into stagingOf(work), then calls swapIn with the
 * same work folder; resumePending settles what an earlier run left there. Failures inside travel
 * as exceptions thrown by `fail`.
 */
#include "business/sync/BackupArchive.h"

#include "context/CheckedSaveFile.h"
#include "fs/PathGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;
using EntryPtr = std::unique_ptr<archive_entry, void (*)(archive_entry *)>;

// libarchive expects the number of bytes taken, or -1 on failure. The reason for a failed write
// stays in the save file, which is why `write` asks `out` for the error after closing.
la_ssize_t writeToSaveFile(archive *, void *client, const void *buffer, size_t length)
{
    auto *out = static_cast<CheckedSaveFile *>(client);
    return out->write(static_cast<const char *>(buffer), qint64(length)) ? la_ssize_t(length) : -1;
}

// An entry name as the archive gives it, or empty when it must not be written anywhere.
QString safeName(const char *raw)
{
    QString name = QString::fromUtf8(raw ? raw : "");
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return {};
    // Skipping empty parts normalises the name: "a//b" becomes "a/b". A dot part anywhere rejects
    // the whole name, so "a/../b" gives an empty result although it would resolve inside the
    // folder.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
    return parts.join(QLatin1Char('/'));
}

} // namespace

namespace BackupArchive {

QStringList filesOf(const QString &dataDir, const QStringList &names)
{
    QStringList files;
    const QDir root(dataDir);
    QDirIterator it(
        dataDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (it.fileInfo().isSymLink())
            continue;
        // The match is a plain string prefix: "books" takes both "books/a.txt" and "books.db",
        // while "books/" takes only what lies in that folder. The break lists a file once even
        // when several prefixes fit.
        for (const QString &name : names)
            if (relative.startsWith(name)) {
                files << relative;
                break;
            }
    }
    // Directory iteration has no fixed order; sorting gives the archive a repeatable one.
    files.sort();
    return files;
}

int write(const QString &dataDir, const QStringList &names, const QString &target)
{
    const QStringList files = filesOf(dataDir, names);
    CheckedSaveFile out(target);
    if (!out.open(CheckedSaveFile::kUsual))
        fail(out.errorString());
    // Declared after `out` so that it is destroyed first: freeing an archive that was not closed
    // may still write through the callback into `out`.
    ArchivePtr zip(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(zip.get());
    // A last block of one byte means no padding; otherwise zeros could be added after the end of
    // the ZIP.
    archive_write_set_bytes_in_last_block(zip.get(), 1);
    if (archive_write_open2(zip.get(), &out, nullptr, writeToSaveFile, nullptr, nullptr) != ARCHIVE_OK)
        fail(QString::fromUtf8(archive_error_string(zip.get())));
    for (const QString &relative : files) {
        QFile file(QDir(dataDir).filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read ") + file.fileName() + QStringLiteral(": ") + file.errorString());
        EntryPtr entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), relative.toUtf8().constData());
        // The size belongs to the header, so it must be set before the header is written and the
        // data follows.
        archive_entry_set_size(entry.get(), file.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_mtime(entry.get(), QFileInfo(file).lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            fail(QString::fromUtf8(archive_error_string(zip.get())));
        char buffer[65536];
        qint64 got = 0;
        while ((got = file.read(buffer, sizeof buffer)) > 0)
            if (archive_write_data(zip.get(), buffer, size_t(got)) != got)
                fail(QString::fromUtf8(archive_error_string(zip.get())));
        // The loop ends both at the end of the file (0) and on a read error (-1); only the sign
        // tells them apart.
        if (got < 0)
            fail(QStringLiteral("cannot read ") + file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    // Closing writes the ZIP's central directory through the callback, so it must succeed before
    // the target is committed.
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        fail(out.failed() ? out.errorString() : QString::fromUtf8(archive_error_string(zip.get())));
    if (!out.commit())
        fail(out.errorString());
    return int(files.size());
}

// Starts from an emptied staging folder, so files of an earlier attempt cannot mix with these. The
// returned names are relative to it, in the form swapIn takes; after an exception the folder may
// hold part of the archive.
QStringList extract(const QString &zipPath, const QString &staging)
{
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        fail(QStringLiteral("cannot make ") + staging);
    ArchivePtr zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), QFile::encodeName(zipPath).constData(), 65536) != ARCHIVE_OK)
        fail(QStringLiteral("not a ZIP archive: ") + QString::fromUtf8(archive_error_string(zip.get())));
    QStringList written;
    qint64 total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
        // Folders count too, since the check comes before they are skipped. Entry number
        // maxEntries still passes; the next one throws.
        if (++entries > maxEntries)
            fail(QStringLiteral("the archive has more than %1 entries").arg(int(maxEntries)));
        const char *raw = archive_entry_pathname_utf8(entry);
        const auto type = archive_entry_filetype(entry);
        // Folders are made on demand for the files in them, so an empty folder in the archive is
        // not recreated.
        if (type == AE_IFDIR)
            continue;
        const QString name = safeName(raw);
        // A hard link can carry the type of a regular file, so the type alone does not settle it.
        if (type != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            fail(QStringLiteral("the archive holds a link or a special file: ") + QString::fromUtf8(raw ? raw : ""));
        if (name.isEmpty())
            fail(QStringLiteral("the archive holds a name outside its folder: ") + QString::fromUtf8(raw ? raw : ""));
        const auto target = PathGuard::inside(staging, name);
        if (!target)
            fail(QStringLiteral("the archive holds a name outside its folder: ") + name);
        // This only stops early on a declared size. The header may lack the size or state it
        // wrongly, so the read loop counts the real bytes as well.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxEntryBytes)
            fail(QStringLiteral("entry too large: ") + name);
        QDir().mkpath(QFileInfo(*target).absolutePath());
        CheckedSaveFile out(*target);
        if (!out.open())
            fail(out.errorString());
        char buffer[65536];
        la_ssize_t got = 0;
        qint64 size = 0;
        while ((got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
            size += got;
            // Summed over all entries, because many entries below the single limit can still fill
            // the disk. Both limits are tested before the block is written.
            total += got;
            if (size > maxEntryBytes)
                fail(QStringLiteral("entry too large: ") + name);
            if (total > maxTotalBytes)
                fail(QStringLiteral("the archive is too large"));
            if (!out.write(buffer, got))
                fail(out.errorString());
        }
        if (got < 0)
            fail(QStringLiteral("damaged entry ") + name + QStringLiteral(": ")
                + QString::fromUtf8(archive_error_string(zip.get())));
        if (!out.commit())
            fail(out.errorString());
        if (!written.contains(name))
            written << name;
    }
    // Any status other than ARCHIVE_OK ends the loop, warnings included; only ARCHIVE_EOF means
    // the archive was read to its end.
    if (status != ARCHIVE_EOF)
        fail(QStringLiteral("damaged archive: ") + QString::fromUtf8(archive_error_string(zip.get())));
    return written;
}

namespace {

// The swap's journal in the work folder: its first line is the direction ("forward" while the
// new files go in, "back" once they are being taken out again), then one relative path a line.
const QString kJournal = QStringLiteral("journal");
const QString kNew = QStringLiteral("new");
const QString kOld = QStringLiteral("old");
const QByteArray kForward = "forward";
const QByteArray kBack = "back";

// A sibling of the work folder, "swap" giving "swap-done", because a folder cannot be renamed into
// itself.
QString doneFolder(const QString &work)
{
    return work + QStringLiteral("-done");
}

struct Paths {
    QString fresh; // the staged file
    QString old; // where the replaced file waits
    QString target; // its place in the data folder
};

// Names are checked again here because they may come from a journal read back from disk.
Paths pathsOf(const QString &work, const QString &dataDir, const QString &name)
{
    const auto fresh = PathGuard::inside(QDir(work).filePath(kNew), name);
    const auto old = PathGuard::inside(QDir(work).filePath(kOld), name);
    const auto target = PathGuard::inside(dataDir, name);
    if (!fresh || !old || !target)
        fail(QStringLiteral("a name outside its folder: ") + name);
    return { *fresh, *old, *target };
}

// QFileInfo::exists() follows links and returns false for a dangling one, hence the second test.
bool exists(const QString &path)
{
    // A dangling link is a file too: it is moved, never followed.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// rename(2) works only within one file system, so the work folder and the data folder must share
// one.
void move(const QString &from, const QString &to)
{
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        fail(QStringLiteral("cannot make the folder of ") + to);
    // rename(2) replaces the target at once.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("cannot replace ") + to + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    if (swapStep)
        swapStep();
}

// Each step below can be cut short and run again from the state it left: a file's state is read
// from which of its three places hold something.
void forward(const QString &work, const QString &dataDir, const QStringList &files)
{
    for (const QString &name : files) {
        const Paths p = pathsOf(work, dataDir, name);
        if (!exists(p.fresh))
            continue; // already in place
        // With an earlier file, the places go from new+target to new+old, then old+target; without
        // one, from new alone to target alone. An `old` that already exists is the saved original
        // and must not be overwritten.
        if (exists(p.target) && !exists(p.old))
            move(p.target, p.old);
        move(p.fresh, p.target);
    }
}

void back(const QString &work, const QString &dataDir, const QStringList &files)
{
    for (const QString &name : files) {
        const Paths p = pathsOf(work, dataDir, name);
        // A missing staged file means the target holds the new one. It must leave before the old
        // file returns: the refilled staging place then tells a repeated run that the target is
        // the original, which would otherwise be moved out.
        if (!exists(p.fresh) && exists(p.target))
            move(p.target, p.fresh); // the new file goes back to the staging folder
        if (exists(p.old))
            move(p.old, p.target);
    }
}

void writeJournal(const QString &work, const QByteArray &direction, const QStringList &files)
{
    if (const QString error = CheckedSaveFile::writeWhole(
            QDir(work).filePath(kJournal), direction + '\n' + files.join(QLatin1Char('\n')).toUtf8());
        !error.isEmpty())
        fail(error);
}

// The work folder leaves in one rename, so that a later start never finds half a journal's files.
void finish(const QString &work)
{
    const QString done = doneFolder(work);
    // A non-empty folder cannot be replaced by a rename, so leftovers go first. If the deletion
    // after the rename is cut short, resumePending clears the rest.
    QDir(done).removeRecursively();
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(done).constData()) != 0)
        fail(QStringLiteral("cannot remove ") + work + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    QDir(done).removeRecursively();
}

} // namespace

void checkPlaces(const QString &dataDir, const QStringList &files)
{
    const QString root = QDir(dataDir).absolutePath();
    for (const QString &name : files) {
        const auto target = PathGuard::inside(dataDir, name);
        if (!target)
            fail(QStringLiteral("a name outside its folder: ") + name);
        const QFileInfo info(*target);
        if (info.isDir() && !info.isSymLink())
            fail(QStringLiteral("cannot replace the folder ") + *target + QStringLiteral(" with a file"));
        // Walks up to the data folder, not including it: for root "/d" and target "/d/a/b/c" it
        // tests "/d/a/b", then "/d/a".
        for (QString parent = info.absolutePath(); parent.size() > root.size();
             parent = QFileInfo(parent).absolutePath())
            if (const QFileInfo p(parent); p.exists() && !p.isDir())
                fail(QStringLiteral("cannot make the folder ") + parent + QStringLiteral(": a file is in the way"));
    }
}

QString stagingOf(const QString &work)
{
    return QDir(work).filePath(kNew);
}

bool resumePending(const QString &work, const QString &dataDir)
{
    QDir(doneFolder(work)).removeRecursively();
    if (!QFileInfo::exists(work))
        return false;
    QFile journal(QDir(work).filePath(kJournal));
    if (!journal.open(QIODevice::ReadOnly)) {
        // The staging never ended: nothing of the data folder was touched.
        QDir(work).removeRecursively();
        return false;
    }
    QStringList files = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    journal.close();
    // takeFirst leaves only the paths in `files`. An empty journal or any other first word counts
    // as backwards.
    const bool forwards = !files.isEmpty() && files.takeFirst().toUtf8() == kForward;
    if (forwards) {
        try {
            forward(work, dataDir, files);
            finish(work);
            return true;
        } catch (const std::exception &) {
            // The direction is changed on disk before anything moves back, so a further
            // interruption continues the undoing instead of going forward again.
            writeJournal(work, kBack, files);
        }
    }
    back(work, dataDir, files);
    finish(work);
    return false;
}

void swapIn(const QString &work, const QString &dataDir, const QStringList &files)
{
    // This and checkPlaces run before the journal exists, so a failure here leaves the data folder
    // untouched.
    for (const QString &name : files)
        if (!exists(pathsOf(work, dataDir, name).fresh))
            fail(QStringLiteral("the staged file is missing: ") + name);
    checkPlaces(dataDir, files);
    writeJournal(work, kForward, files);
    try {
        forward(work, dataDir, files);
    } catch (const std::exception &e) {
        // Every file goes back; when that fails too the journal stays for the next start.
        writeJournal(work, kBack, files);
        back(work, dataDir, files);
        finish(work);
        // The caller gets the original error once the undo has succeeded; an error in the undo
        // itself leaves in its place.
        throw;
    }
    // If this fails the journal still says forward: resumePending then finds no staged files,
    // moves nothing and tries the clearing again.
    try {
        finish(work);
    } catch (const std::exception &) {
        // Every file is in place; the next start clears the work folder.
    }
}

// Only the journal marks a begun swap; a work folder with staged files alone gives false.
bool pending(const QString &work)
{
    return QFileInfo::exists(QDir(work).filePath(kJournal));
}

} // namespace BackupArchive
