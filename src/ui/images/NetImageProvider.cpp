/*
 * Serves network pictures to Qt Quick: an image id is split into a URL and request headers, and a
 * response object fetches the file through the cache and decodes it. The response queues its own
 * start to the UI thread, waits there for the file, decodes on the thread pool, then stores either
 * a picture or an error text. finished() comes last, because the engine reads the result once it
 * is emitted. imageId() writes the id form that parseId() reads.
 */
#include "ui/images/NetImageProvider.h"

#include "business/network/DioCacheManager.h"
#include "core/BoundedJson.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
struct Decoded {
    QImage image;
    QString error;
};

// The image of a file, scaled down to cover `size` when it is larger (a view crops or fits it).
Decoded decode(const QString &path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling only shrinks: a 600x800 picture asked for at 100x100 is covered by 100x133 and read
    // at that size, while a 50x50 one is read as it is. A format that cannot tell its size
    // beforehand is read in full.
    if (size.isValid() && !size.isEmpty() && full.isValid()) {
        const QSize covering = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width())
            reader.setScaledSize(covering);
    }
    Decoded out;
    out.image = reader.read();
    if (out.image.isNull())
        out.error = reader.errorString();
    return out;
}

class NetImageResponse : public QQuickImageResponse
{
public:
    NetImageResponse(NetImageProvider::Request request, QSize requestedSize)
        : m_request(std::move(request))
        , m_size(requestedSize)
    {
        // The cache and its client live on the UI thread.
        QPointer<NetImageResponse> self(this);
        // Queued even if the caller is already on the UI thread, so finished() cannot fire before
        // the constructor has returned.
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
        // The engine may delete the response during either wait, so this pointer is checked after
        // each one before a member is touched.
        QPointer<NetImageResponse> self(this);
        QString path;
        QString error;
        try {
            path = co_await DioCacheManager::instance().getSingleFile(m_request.url, m_request.headers);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (error.isEmpty()) {
            // Decoded on the pool: a list scrolling in new covers never waits for one.
            Decoded decoded = co_await QtConcurrent::run(decode, path, m_size);
            if (!self)
                co_return;
            m_image = std::move(decoded.image);
            if (m_image.isNull()) {
                error = decoded.error;
                // A body that is no image (or a cut one) is not kept: the next view fetches again.
                DioCacheManager::instance().removeFile(m_request.url);
            }
        }
        // Set before finished() on success too, where it stays empty; a text here tells the engine
        // that the load failed.
        m_error = error;
        Q_EMIT finished();
    }
    void start() { run(); }

    NetImageProvider::Request m_request;
    QSize m_size;
    QImage m_image;
    QString m_error;
};
} // namespace

namespace {
const QString kHeadersMark = QStringLiteral("&headers=");
}

NetImageProvider::Request NetImageProvider::parseId(const QString &id)
{
    Request out;
    const qsizetype mark = id.indexOf(kHeadersMark);
    // Without the mark, left(-1) returns the whole id. A URL encoded by imageId() cannot contain
    // the mark, since its "&" and "=" become %26 and %3D.
    out.url = QUrl::fromPercentEncoding(id.left(mark).toUtf8());
    if (mark < 0)
        return out;
    const QByteArray json = QUrl::fromPercentEncoding(id.mid(mark + kHeadersMark.size()).toUtf8()).toUtf8();
    QString error;
    const auto parsed = BoundedJson::parse(json, &error, 2);
    if (!parsed || !parsed->is_object()) {
        qWarning().noquote() << "--> NetImageProvider: headers dropped:"
                             << (error.isEmpty() ? QStringLiteral("not an object") : error);
        return out;
    }
    // Entries that are not texts, or have an empty name, are skipped one by one; the others still
    // count.
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (it.value().is_string() && !it.key().empty())
            out.headers.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return out;
}

QString NetImageProvider::imageId(const QString &url, const QMap<QString, QString> &headers)
{
    QString id = QString::fromLatin1(QUrl::toPercentEncoding(url));
    if (headers.isEmpty())
        return id;
    // QMap iterates by key and ordered_json keeps that order, so equal headers give equal ids.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return id + kHeadersMark + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(object.dump())));
}

QQuickImageResponse *NetImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new NetImageResponse(parseId(id), requestedSize);
}
