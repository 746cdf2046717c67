/*
 * Gives views image sources, letter avatars and access to files of the image folder. Both file
 * methods resolve the name through imagePath first, so a name that does not resolve is handled
 * like a missing file.
 */
#include "ui/components-shared/ImageExt.h"

#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "ui/images/NetImageProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The file of that base name in the image folder, when the name stays inside it.
std::optional<QString> imagePath(const QString &name)
{
    // Directories are cut off, so "a/b.png" looks up "b.png".
    const QString base = QFileInfo(name).fileName();
    if (base.isEmpty() || base == QLatin1String("..") || base == QLatin1String("."))
        return std::nullopt;
    // An exception from the folder or the guard becomes none, so callers have a single failure
    // case.
    try {
        return PathGuard::inside(Folder::image().directory(), base);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QString ImageExt::netSource(const QString &url, const QVariantMap &headers) const
{
    if (url.isEmpty())
        return {};
    QMap<QString, QString> map;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.insert(it.key(), it.value().toString());
    return QStringLiteral("image://") + NetImageProvider::kId + QLatin1Char('/') + NetImageProvider::imageId(url, map);
}

QColor ImageExt::textIconColorOf(const QString &text)
{
    // Counted in whole code points, so a surrogate pair weighs as one character.
    const QList<uint> points = (text.isEmpty() ? QStringLiteral("X") : text).toUcs4();
    double sum = 0;
    for (uint p : points)
        sum += p;
    const double mean = sum / double(points.size());
    // For "A" the mean is 65, and 65 / 40959 * 16777215 truncates to 26624, or 0x6800. Added to
    // 0xFF000000 this gives the colour 0xFF006800.
    const auto n = qint64(mean / 40959.0 * 16777215.0);
    const auto argb = quint32(quint64(4278190080ULL) + quint64(n));
    return QColor::fromRgba(argb);
}

QString ImageExt::textIconLetter(const QString &text) const
{
    const QList<uint> points = (text.isEmpty() ? QStringLiteral("X") : text).toUcs4();
    const char32_t first = points.first();
    return QString::fromUcs4(&first, 1);
}

QString ImageExt::imageFileSource(const QString &name) const
{
    const auto path = imagePath(name);
    // A directory of that name counts as missing.
    return path && QFileInfo(*path).isFile() ? QUrl::fromLocalFile(*path).toString() : QString();
}

bool ImageExt::removeImageFile(const QString &name) const
{
    const auto path = imagePath(name);
    return path && QFileInfo(*path).isFile() && QFile::remove(*path);
}
