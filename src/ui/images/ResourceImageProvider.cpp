#include "ui/images/ResourceImageProvider.h"

#include <QDebug>
#include <QImageReader>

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
    QImageReader reader(QStringLiteral(":/") + id);
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        reader.setScaledSize(requestedSize);
    const QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << "--> no resource image" << id << reader.errorString();
    if (size)
        *size = image.size();
    return image;
}
