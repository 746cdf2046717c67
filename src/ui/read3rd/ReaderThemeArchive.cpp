/*
 * Packs a reader theme and the font and image files it names into one ZIP file, and unpacks such a
 * file into the theme, font and image folders. write() puts a renamed copy of the theme in a
 * temporary JSON file, adds the files it can find and removes the JSON again. read() works in two
 * passes: it holds the wanted entries in memory while checking names and limits, then writes them
 * out. Errors from libarchive and from saving leave as exceptions thrown by fail().
 */
#include "ui/read3rd/ReaderThemeArchive.h"

#include "ui/read3rd/ReaderThemeStore.h"

#include "business/prefs/PrefsTypes.h"
#include "context/CheckedSaveFile.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace {

const char *const kSections[] = { "global", "title", "subTitle", "content", "talk", "firstContent" };
// Kept in lower case, because read() lowers the suffix of an entry before looking it up here.
const QStringList kFontSuffixes { QStringLiteral("otf"), QStringLiteral("ttf"), QStringLiteral("woff"),
    QStringLiteral("woff2"), QStringLiteral("eot") };
const QStringList kImageSuffixes { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("wbmp"), QStringLiteral("webp") };

// Goes through the sections in their fixed order and keeps the first sight of each name, so a font
// used by both "title" and "talk" is listed once. A missing or empty attribute adds nothing.
QStringList namesOf(const ReaderTheme &theme, const char *key)
{
    QStringList names;
    for (const char *section : kSections) {
        const QString name = themeAttributeText(theme, section, key).value_or(QString());
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;

// Stores the file under its bare name, without folders. The size has to be set before the header
// is written, so the whole file is read first.
void addFile(archive *zip, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    const QByteArray data = f.readAll();
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), QFileInfo(path).fileName().toUtf8().constData());
    archive_entry_set_size(entry.get(), data.size());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // An empty file has no data to write; for others a short write counts as a failure too.
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK
        || (!data.isEmpty() && archive_write_data(zip, data.constData(), size_t(data.size())) != data.size()))
        fail(QString::fromUtf8(archive_error_string(zip)));
}

} // namespace

namespace ReaderThemeArchive {

QStringList fontNames(const ReaderTheme &theme)
{
    QStringList names = namesOf(theme, "fontFamily");
    names.removeIf([](const QString &name) { return ReadFont::isPreset(name); });
    return names;
}

QStringList imageNames(const ReaderTheme &theme)
{
    return namesOf(theme, "backgroundImage");
}

QString write(const ReaderTheme &theme, const QDateTime &now)
{
    const QString serial = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const ReaderTheme copy = ReaderThemeExt::copy(theme);
    const std::string id = QString(QStringLiteral("theme-") + serial).toStdString();
    copy.doc()["id"] = id;
    copy.doc()["name"] = id;
    copy.doc()["i18n"] = "";
    copy.doc()["pin"] = false;

    // The theme file goes beside the archive, never into the theme folder.
    const QString temp = Folder::temp().directory();
    const QString jsonPath = QDir(temp).filePath(QStringLiteral("theme-") + serial + QStringLiteral(".json"));
    if (const QString error = CheckedSaveFile::writeWhole(jsonPath, QByteArray::fromStdString(copy.doc().dump()));
        !error.isEmpty())
        fail(error);
    QStringList files { jsonPath };
    const auto collect = [&](const Folder &folder, const QStringList &names) {
        if (names.isEmpty())
            return;
        const QString dir = folder.directory();
        // A name must lead to a file directly in the folder: "sub/a.ttf" is left out because its
        // directory is not the folder itself. Missing files are left out as well, and the export
        // goes on without them.
        for (const QString &name : names)
            if (const auto path = PathGuard::inside(dir, name);
                path && QFileInfo(*path).isFile() && QFileInfo(*path).dir() == QDir(dir))
                files.append(*path);
    };
    collect(Folder::font(), fontNames(copy));
    collect(Folder::image(), imageNames(copy));

    const QString archivePath = QDir(temp).filePath(QStringLiteral("ZhuTi-") + serial + QStringLiteral(".theme"));
    // Two exports within one second share a serial, so the later one replaces the earlier archive.
    QFile::remove(archivePath);
    // The archive object lives inside this block, so its file is closed before the handler deletes
    // it.
    try {
        ArchivePtr zip(archive_write_new(), archive_write_free);
        archive_write_set_format_zip(zip.get());
        if (archive_write_open_filename(zip.get(), QFile::encodeName(archivePath).constData()) != ARCHIVE_OK)
            fail(QString::fromUtf8(archive_error_string(zip.get())));
        for (const QString &file : files)
            addFile(zip.get(), file);
        // Closing writes the ZIP directory at the end of the file, so the result is checked here;
        // leaving it to the deleter would lose the error.
        if (archive_write_close(zip.get()) != ARCHIVE_OK)
            fail(QString::fromUtf8(archive_error_string(zip.get())));
    } catch (...) {
        QFile::remove(jsonPath);
        QFile::remove(archivePath);
        throw;
    }
    QFile::remove(jsonPath);
    return archivePath;
}

Imported read(const QString &path)
{
    ArchivePtr zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK)
        fail(QStringLiteral("not a theme archive: ") + QString::fromUtf8(archive_error_string(zip.get())));

    // Everything is read and checked first; files are placed only when the whole archive is good.
    struct Item {
        // Points at one of the three Folder objects below, so the items must not outlive them. The
        // second pass compares this address to choose the result list.
        const Folder *folder;
        QString name;
        QByteArray data;
    };
    const Folder fonts = Folder::font();
    const Folder images = Folder::image();
    const Folder themes = Folder::theme();
    QList<Item> items;
    qint64 total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
        // Folders and ignored files count as well; entry 256 still passes and entry 257 throws.
        if (++entries > kMaxEntries)
            fail(QStringLiteral("too many entries"));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *raw = archive_entry_pathname_utf8(entry);
        // An entry "x/fonts/Kai.TTF" becomes "Kai.TTF" with the suffix "ttf", so it goes to the
        // font folder. A missing path becomes an empty name and is skipped below.
        const QString name = QFileInfo(QString::fromUtf8(raw ? raw : "")).fileName();
        const QString suffix = QFileInfo(name).suffix().toLower();
        const Folder *folder = kFontSuffixes.contains(suffix) ? &fonts
            : kImageSuffixes.contains(suffix)                 ? &images
            : suffix == QLatin1String("json")                 ? &themes
                                                              : nullptr;
        if (!folder || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(QLatin1Char('\\')))
            continue;
        // Checks the stated size before unpacking. An entry may come without one, so the loop
        // below also counts the bytes it really gets.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEntryBytes)
            fail(QStringLiteral("entry too large: ") + name);
        QByteArray data;
        char buffer[65536];
        la_ssize_t got = 0;
        while ((got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
            data.append(buffer, qsizetype(got));
            total += got;
            if (data.size() > kMaxEntryBytes)
                fail(QStringLiteral("entry too large: ") + name);
            if (total > kMaxTotalBytes)
                fail(QStringLiteral("archive too large"));
        }
        if (got < 0)
            fail(QStringLiteral("damaged entry ") + name + QStringLiteral(": ")
                + QString::fromUtf8(archive_error_string(zip.get())));
        items.append({ folder, name, data });
    }
    // The loop ends on any status but ARCHIVE_OK, a warning included; only the regular end of the
    // archive is accepted.
    if (status != ARCHIVE_EOF)
        fail(QStringLiteral("damaged archive: ") + QString::fromUtf8(archive_error_string(zip.get())));

    Imported imported;
    // When two entries have the same bare name, the later one replaces the file of the earlier one
    // and the name is listed twice.
    for (const Item &item : items) {
        const auto target = PathGuard::inside(item.folder->directory(), item.name);
        if (!target)
            continue;
        if (const QString error = CheckedSaveFile::writeWhole(*target, item.data); !error.isEmpty())
            fail(error);
        (item.folder == &fonts           ? imported.fonts
                : item.folder == &images ? imported.images
                                         : imported.themes)
            .append(item.name);
    }
    return imported;
}

} // namespace ReaderThemeArchive
