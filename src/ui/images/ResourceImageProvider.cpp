#include "ui/images/ResourceImageProvider.h"

#include <QDebug>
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

QImage read(const QString &id, const QSize &requestedSize)
{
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
