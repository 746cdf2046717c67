#include "ui/images/ResourceImageProvider.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>

namespace {

struct Prepared {
    QMutex mutex;
    QHash<QString, QImage> images; // by id and size, kept (a few icons)
};

Prepared &prepared()
{
    static Prepared p;
    return p;
}

QString preparedKey(const QString &id, const QSize &size)
{
    return QStringLiteral("%1@%2x%3").arg(id).arg(size.width()).arg(size.height());
}

// The picture of `id` drawn at build time at exactly `size` (reader_prerender_icons), if any.
// PNG is read by Qt Gui itself; without detection the reader asks no image plugin whether it
// reads the format (which would load every plugin).
QImage readPrerendered(const QString &id, const QSize &size)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
    const QString path = QStringLiteral(":/%1@%2x%3.png")
                             .arg(dot > id.lastIndexOf(QLatin1Char('/')) ? id.left(dot) : id)
                             .arg(size.width())
                             .arg(size.height());
    if (!QFile::exists(path))
        return {};
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.size() != size) {
        qWarning().noquote() << "--> bad prerendered image" << path << reader.errorString();
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); // as the SVG plugin draws
}

QImage read(const QString &id, const QSize &requestedSize)
{
    if (QImage image = readPrerendered(id, requestedSize); !image.isNull())
        return image;
    QImageReader reader(QStringLiteral(":/") + id);
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        reader.setScaledSize(requestedSize);
    const QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << "--> no resource image" << id << reader.errorString();
    return image;
}

} // namespace

ResourceImageProvider::ResourceImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage ResourceImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    if (size)
        *size = QSize();
    const QStringList parts = id.split(QLatin1Char('/'));
    if (id.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QString())) {
        qWarning().noquote() << "--> no resource image" << id;
        return {};
    }
    qWarning() << "ICONREQ" << id << requestedSize;
    QImage image;
    {
        Prepared &p = prepared();
        const QMutexLocker lock(&p.mutex);
        if (!p.images.isEmpty())
            image = p.images.value(preparedKey(id, requestedSize));
    }
    if (image.isNull())
        image = read(id, requestedSize);
    if (size)
        *size = image.size();
    return image;
}

void ResourceImageProvider::prepare(const QString &id, const QSize &size)
{
    const QImage image = read(id, size);
    if (image.isNull())
        return;
    Prepared &p = prepared();
    const QMutexLocker lock(&p.mutex);
    p.images.insert(preparedKey(id, size), image);
}
