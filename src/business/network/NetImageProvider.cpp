/*
 * Serves network images to QML without blocking the thread that asks. Each request gets a response
 * object that posts its work to the application's thread, waits there for the cached file, then
 * decodes it and emits finished(). The QML engine collects the result through textureFactory() and
 * errorString().
 */
#include "NetImageProvider.h"

#include "DioCacheManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>

namespace {
class NetImageResponse : public QQuickImageResponse
{
public:
    NetImageResponse(QString url, QSize requestedSize)
        : m_url(std::move(url))
        , m_size(requestedSize)
    {
        // The cache and its client live on the UI thread.
        QPointer<NetImageResponse> self(this);
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->start();
            },
            Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QCoro::Task<void> run()
    {
        QPointer<NetImageResponse> self(this);
        QString path;
        QString error;
        try {
            path = co_await DioCacheManager::instance().getSingleFile(m_url);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The response may be deleted while the download is awaited, so this check comes before
        // its members are used again.
        if (!self)
            co_return;
        if (error.isEmpty()) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            // Scaling while decoding fits the image inside the requested size: 600x900 asked for
            // as 200x200 gives 133x200. A size with a zero side decodes in full.
            if (m_size.isValid() && !m_size.isEmpty() && reader.size().isValid())
                reader.setScaledSize(reader.size().scaled(m_size, Qt::KeepAspectRatio));
            m_image = reader.read();
            if (m_image.isNull())
                error = reader.errorString();
        }
        m_error = error;
        // Emitted after a failure too, since the engine waits for it.
        Q_EMIT finished();
    }
    void start() { run(); }

    QString m_url;
    QSize m_size;
    QImage m_image;
    QString m_error;
};
} // namespace

QQuickImageResponse *NetImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new NetImageResponse(QUrl::fromPercentEncoding(id.toUtf8()), requestedSize);
}
