/*
 * File chores on the app's folders: unpacking zip data held in memory, deleting trees while
 * keeping size counters up to date, and clearing old content from the data folder. The coroutine
 * functions contain no co_await, so their work runs in one go on the thread that runs them. Names
 * from outside are resolved by PathGuard before a path is built from them.
 */
#include "fs/Utils.h"

#include "context/CheckedSaveFile.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace {

// Null means that the caller keeps no such counter. The result stops at zero: 100 lowered by 150
// gives 0.
void lower(qint64 *counter, qint64 by)
{
    if (counter)
        *counter = std::max<qint64>(0, *counter - by);
}

} // namespace

// Answers an empty string on success and the error text otherwise. Entries are written straight
// into the folder, so those finished before an error stay there.
QString Utils::extractZip(const QByteArray &zip, const QString &folder)
{
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    // libarchive reads from this memory without copying it, so the byte array must outlive the
    // reader, as it does here.
    if (archive_read_open_memory(a.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
        return QString::fromUtf8(archive_error_string(a.get()));
    archive_entry *entry = nullptr;
    int r;
    // Only a clean header continues the loop. A warning ends it too and is reported as an error
    // below.
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(
            archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry) : archive_entry_pathname(entry));
        // Resolved before the type is looked at, so even an entry that would be skipped stops the
        // run when its name leads outside.
        const auto target = PathGuard::inside(folder, name);
        if (!target)
            return QStringLiteral("archive entry outside the target folder: ") + name;
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            QDir().mkpath(*target);
            continue;
        }
        // Links and special files are passed over without an error.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // The parent may have no entry of its own in the archive.
        QDir().mkpath(QFileInfo(*target).path());
        CheckedSaveFile out(*target);
        if (!out.open())
            return out.errorString();
        char buf[64 * 1024];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            if (!out.write(buf, n))
                return out.errorString();
        }
        if (n < 0) {
            // The entry is incomplete, so it is cancelled and never reaches commit().
            out.cancel();
            return QString::fromUtf8(archive_error_string(a.get()));
        }
        if (!out.commit())
            return out.errorString();
    }
    if (r != ARCHIVE_EOF)
        return QString::fromUtf8(archive_error_string(a.get()));
    return {};
}

QString Utils::unzipAssetZipSync(const QString &folder)
{
    QDir().mkpath(folder);
    // An index.html counts as the sign of an unpacked app: with it there, the asset is not even
    // opened. To unpack again, that file has to be removed first.
    if (QFileInfo::exists(folder + QStringLiteral("/index.html")))
        return folder;
    QFile asset(QStringLiteral(":/assets/web/web.zip"));
    if (!asset.open(QIODevice::ReadOnly)) {
        // The web app ships with the transfer server; until then the folder stays without it.
        qWarning().noquote() << QStringLiteral("--> the web app asset \"assets/web/web.zip\" is not part of this "
                                               "build; nothing was unpacked into ")
                + folder;
        return folder;
    }
    // extractZip() reports by text; here that becomes an exception.
    const QString error = extractZip(asset.readAll(), folder);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return folder;
}

// The folder is taken by value so that the coroutine holds its own copy.
QCoro::Task<QString> Utils::unzipAssetZip(QString folder)
{
    co_return unzipAssetZipSync(folder);
}

// Deletes files only and leaves the emptied folders, which clearCache() removes afterwards. Each
// counter drops by a file's size once that file is really gone.
void Utils::recursiveDeleteFileSync(const QString &path, qint64 *total, qint64 *total2)
{
    const QFileInfo info(path);
    // Links are left alone, so nothing outside the tree is deleted or counted through them.
    if (info.isSymLink())
        return;
    if (info.isFile()) {
        if (!info.exists())
            throw std::runtime_error(QString("cannot read the length of " + path).toStdString());
        // Read before the removal, when the size can still be asked for.
        const qint64 length = info.size();
        if (QFile::remove(path)) {
            lower(total, length);
            lower(total2, length);
        }
        return;
    }
    if (info.isDir()) {
        // Hidden and system entries are left out by default and must be asked for. "." and ".."
        // must stay out, or the recursion would not end.
        const auto entries
            = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &e : entries)
            recursiveDeleteFileSync(e.filePath(), total, total2);
    }
}

QCoro::Task<void> Utils::recursiveDeleteFile(QString path, qint64 *total, qint64 *total2)
{
    recursiveDeleteFileSync(path, total, total2);
    co_return;
}

QString Utils::sandBoxTmpDirectoryOf(const QString &library)
{
    // Swaps the last segment for "tmp": "/a/Library" gives "/a/tmp". Without a slash the index is
    // -1, left(0) is empty and the result is just "tmp".
    const int cut = library.lastIndexOf(QLatin1Char('/'));
    return library.left(cut + 1) + QStringLiteral("tmp");
}

QString Utils::getSandBoxTmpDirectory()
{
    if (!FsEntities::library())
        throw std::runtime_error("no library directory on this platform");
    return sandBoxTmpDirectoryOf(*FsEntities::library());
}

QCoro::Task<void> Utils::clearCache(qint64 *total, qint64 *total2)
{
    try {
        // Throws before anything is deleted when there is no library folder; the cache below is
        // cleared all the same.
        const QString sandbox = getSandBoxTmpDirectory();
        recursiveDeleteFileSync(sandbox, total, total2);
        // The call above has counted and deleted the files; this one takes the folders and links
        // that remain, and the next makes the folder again, empty.
        QDir(sandbox).removeRecursively();
        QDir().mkdir(sandbox);
    } catch (const std::exception &) {
        // No sandbox folder here.
    }
    // Only the app's own cache folder, never a shared root.
    const QString cache = FsEntities::cache();
    // A path ending in "/com.brevan.reader" passes; its parent alone does not.
    if (cache.endsWith(QLatin1Char('/') + FsEntities::kDataFolderName)) {
        try {
            recursiveDeleteFileSync(cache, total, total2);
        } catch (const std::exception &) {
        }
        QDir(cache).removeRecursively();
        QDir().mkdir(cache);
    }
    co_return;
}

// Each item is looked for first, so a second run finds nothing and does nothing.
QCoro::Task<void> Utils::removeReaderH5()
{
    const QString doc = FsEntities::doc();
    const QString assets = doc + QStringLiteral("/assets");
    if (QFileInfo(assets).isDir()) {
        qInfo().noquote() << "remove assets: " + assets;
        QDir(assets).removeRecursively();
    }
    const QString index = doc + QStringLiteral("/index.html");
    if (QFileInfo(index).isFile()) {
        qInfo().noquote() << "remove indexHtml: " + index;
        QFile::remove(index);
    }
    const QString favicon = doc + QStringLiteral("/favicon.ico");
    if (QFileInfo(favicon).isFile()) {
        qInfo().noquote() << "remove favicon: " + favicon;
        QFile::remove(favicon);
    }
    co_return;
}

QCoro::Task<void> Utils::removeReaderTheme()
{
    const QString theme = FsEntities::doc() + QStringLiteral("/theme");
    if (QFileInfo(theme).isDir()) {
        qInfo().noquote() << "remove assets: " + theme;
        // The folder is not made again here; Folder::theme().directory() does that on its next
        // use.
        QDir(theme).removeRecursively();
    }
    co_return;
}

QCoro::Task<void> Utils::removeDocumentSubDir(QString name)
{
    const auto dir = PathGuard::inside(FsEntities::doc(), name);
    // Names such as "." or "book/.." resolve to the data folder itself, which inside() accepts;
    // without this comparison the whole data folder would be deleted.
    if (dir && *dir != QDir::cleanPath(FsEntities::doc()) && QFileInfo(*dir).isDir())
        QDir(*dir).removeRecursively();
    co_return;
}

QString platformPath(const QString &path)
{
    // POSIX paths are already in the platform's form here.
    return QDir::toNativeSeparators(path);
}
