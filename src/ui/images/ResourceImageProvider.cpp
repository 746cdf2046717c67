#include "ui/images/ResourceImageProvider.h"

#include <QDebug>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QResource>

namespace {

// Process-wide, like the resources it draws from: start-up fills it on the thread pool before the
// engine exists, and every engine and context of the process reads the same pictures.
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

// The picture of `id` drawn at build time at exactly `size` (reader_prerender_icons), if any:
// its premultiplied RGBA bytes, so reading it decodes no image format and loads no image library
// or plugin.
QImage readPrerendered(const QString &id, const QSize &size)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    const QResource resource(QStringLiteral(":/%1@%2x%3.rgba").arg(id).arg(size.width()).arg(size.height()));
    if (!resource.isValid())
        return {};
    const QByteArray pixels = resource.uncompressedData();
    if (pixels.size() != qsizetype(size.width()) * size.height() * 4) {
        qWarning().noquote() << "--> bad prerendered image" << resource.fileName();
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied); // as the SVG plugin draws
    const auto *p = reinterpret_cast<const uchar *>(pixels.constData());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x, p += 4)
            line[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
    return image;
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
