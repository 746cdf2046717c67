/*
 * Stores the user's fonts and images as plain files in one folder per kind. The disk is the only
 * record: listing reads the folder afresh and nothing is cached. An import takes each picked file
 * through name, extension and decoding checks, compares it with a file already holding its name,
 * then copies it under a temporary name and renames it into place. One event at the end covers the
 * whole batch.
 */
#include "ui/exportops/LocalAssets.h"

#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>

namespace LocalAssets {

namespace {

// Hashes the file as a stream, so a large one is not loaded whole. A file that cannot be opened
// gives an empty result, which never equals a real 32-byte digest.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

const QStringList &suffixes(Kind kind)
{
    static const QStringList fonts { QStringLiteral(".otf"), QStringLiteral(".ttf"), QStringLiteral(".woff"),
        QStringLiteral(".woff2"), QStringLiteral(".eot") };
    static const QStringList images { QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
        QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".wbmp"), QStringLiteral(".webp") };
    return kind == Kind::font ? fonts : images;
}

// The size test refuses a bare extension: "A.PNG" passes with 5 characters against 4, while ".png"
// does not.
bool hasSuffix(Kind kind, const QString &name)
{
    const QString lower = name.toLower();
    for (const QString &suffix : suffixes(kind))
        if (lower.endsWith(suffix) && lower.size() > suffix.size())
            return true;
    return false;
}

QString folder(Kind kind)
{
    return (kind == Kind::font ? Folder::font() : Folder::image()).directory();
}

QStringList list(Kind kind)
{
    QStringList names;
    // Leftover copies such as "a.ttf.part" are plain files too, but the extension test below drops
    // them.
    const QFileInfoList entries = QDir(folder(kind)).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries)
        if (hasSuffix(kind, info.fileName()))
            names.append(info.fileName());
    return names;
}

bool decodes(Kind kind, const QString &path)
{
    if (kind == Kind::image) {
        QImageReader reader(path);
        // canRead looks only at the start of the data, so the picture is also decoded to catch a
        // damaged body.
        return reader.canRead() && !reader.read().isNull();
    }
    // Without a GUI application Qt has no font database to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Registered only as a test: the font is taken out again below, whether or not it named a
    // family.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return false;
    const bool named = !QFontDatabase::applicationFontFamilies(id).isEmpty();
    QFontDatabase::removeApplicationFont(id);
    return named;
}

ImportResult importFiles(Kind kind, const QList<QUrl> &files, bool replace)
{
    ImportResult result;
    const QString dir = folder(kind);
    QDir().mkpath(dir);
    for (const QUrl &url : files) {
        // A bare path has no "file" scheme and so does not count as local; its text is used as it
        // stands.
        const QString source = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const QFileInfo info(source);
        const QString name = info.fileName();
        const auto target = PathGuard::inside(dir, name);
        if (!target || !info.isFile() || !hasSuffix(kind, name) || !decodes(kind, source)) {
            result.refused.append(name);
            continue;
        }
        // Looked up anew for each file, so of two picked "x.png" with different bytes the second
        // meets the first just stored and becomes a conflict, unless `replace` is set.
        const QFileInfo held(*target);
        if (held.exists()) {
            // A file picked from the folder itself, or one with equal bytes, counts as imported
            // without any write.
            if (held.canonicalFilePath() == info.canonicalFilePath() || digestOf(*target) == digestOf(source)) {
                result.imported.append(name);
                continue;
            }
            if (!replace) {
                result.conflicts.append(source);
                continue;
            }
        }
        // Copied beside the target first, so a failed copy leaves the file it would replace.
        const QString part = *target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a leftover part file would make it fail.
        QFile::remove(part);
        if (!QFile::copy(source, part)) {
            QFile::remove(part);
            result.refused.append(name);
            continue;
        }
        // QFile::rename does not overwrite either, so the old file has to go first.
        if (held.exists() && !QFile::remove(*target)) {
            QFile::remove(part);
            result.refused.append(name);
            continue;
        }
        if (!QFile::rename(part, *target)) {
            QFile::remove(part);
            result.refused.append(name);
            continue;
        }
        // QFile::copy carries over the source's permissions; without this a read-only original
        // would give a read-only copy.
        QFile(*target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        result.imported.append(name);
    }
    if (!result.imported.isEmpty())
        Event::bus().fire(FileEvent(dir, kind == Kind::font ? ImportType::font : ImportType::image));
    return result;
}

// The slash test limits removal to files directly in the folder, and isFile rules out folders. No
// event is fired here, unlike after an import.
bool remove(Kind kind, const QString &name)
{
    const auto path = PathGuard::inside(folder(kind), name);
    if (!path || name.contains(QLatin1Char('/')) || !QFileInfo(*path).isFile())
        return false;
    return QFile::remove(*path);
}

} // namespace LocalAssets
