#include "business/network/DioHttpFileService.h"

#include "business/network/NM.h"
#include "context/CheckedSaveFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace {
constexpr qint64 kDefaultAgeSeconds = 7LL * 24 * 3600;
constexpr qint64 kReadBuffer = 256 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const QMap<QByteArray, QString> &extensionTable()
{
    static const QMap<QByteArray, QString> table {
        { "image/bmp", QStringLiteral(".bmp") },
        { "image/gif", QStringLiteral(".gif") },
        { "image/jpeg", QStringLiteral(".jpg") },
        { "image/png", QStringLiteral(".png") },
        { "image/svg+xml", QStringLiteral(".svg") },
        { "image/tiff", QStringLiteral(".tiff") },
        { "image/vnd.microsoft.icon", QStringLiteral(".ico") },
        { "image/x-icon", QStringLiteral(".ico") },
        { "image/webp", QStringLiteral(".webp") },
        { "application/json", QStringLiteral(".json") },
        { "application/octet-stream", QStringLiteral(".bin") },
        { "application/zip", QStringLiteral(".zip") },
        { "application/pdf", QStringLiteral(".pdf") },
        { "application/xml", QStringLiteral(".xml") },
        { "application/javascript", QStringLiteral(".js") },
        { "application/epub+zip", QStringLiteral(".epub") },
        { "application/gzip", QStringLiteral(".gz") },
        { "audio/mpeg", QStringLiteral(".mp3") },
        { "audio/ogg", QStringLiteral(".ogg") },
        { "audio/wav", QStringLiteral(".wav") },
        { "audio/aac", QStringLiteral(".aac") },
        { "font/ttf", QStringLiteral(".ttf") },
        { "font/otf", QStringLiteral(".otf") },
        { "font/woff", QStringLiteral(".woff") },
        { "font/woff2", QStringLiteral(".woff2") },
        { "text/css", QStringLiteral(".css") },
        { "text/html", QStringLiteral(".html") },
        { "text/plain", QStringLiteral(".txt") },
        { "text/javascript", QStringLiteral(".js") },
        { "text/csv", QStringLiteral(".csv") },
        { "video/mp4", QStringLiteral(".mp4") },
    };
    return table;
}
} // namespace

QByteArray DioGetResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

static bool hasHeader(const DioGetResponse &r, const QByteArray &name)
{
    for (const auto &h : r.headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 DioGetResponse::contentLength() const
{
    bool ok = false;
    const qint64 n = header("content-length").trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

qint64 DioGetResponse::maxAgeSeconds(const QByteArray &cacheControl, bool present)
{
    qint64 age = kDefaultAgeSeconds;
    if (!present)
        return age;
    for (const QByteArray &rawPart : cacheControl.split(',')) {
        const QByteArray part = rawPart.trimmed().toLower();
        if (part == "no-cache") {
            age = 0;
        } else if (part.startsWith("max-age=")) {
            const QList<QByteArray> pieces = part.split('=');
            bool ok = false;
            const qint64 n = pieces.size() > 1 ? pieces.at(1).toLongLong(&ok) : 0;
            if (ok && n > 0)
                age = n;
        }
    }
    return age;
}

QDateTime DioGetResponse::validTill() const
{
    return receivedTime.addSecs(maxAgeSeconds(header("cache-control"), hasHeader(*this, "cache-control")));
}

QString DioGetResponse::eTag() const
{
    if (!hasHeader(*this, "etag"))
        return QStringLiteral("-1");
    return QString::fromUtf8(header("etag"));
}

QString DioGetResponse::extensionOfContentType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    const auto it = extensionTable().constFind(mime);
    if (it != extensionTable().constEnd())
        return *it;
    const int slash = mime.indexOf('/');
    if (slash < 0 || slash == mime.size() - 1)
        return QString(); // not a content type
    return QLatin1Char('.') + QString::fromLatin1(mime.mid(slash + 1));
}

QString DioGetResponse::fileExtension() const
{
    if (!hasHeader(*this, "content-type"))
        return QString();
    return extensionOfContentType(header("content-type"));
}

DioHttpFileService::DioHttpFileService(QNetworkAccessManager *client)
    : m_client(client)
{
}

QCoro::Task<DioGetResponse> DioHttpFileService::get(QString url, QMap<QString, QString> headers, QString saveTo)
{
    QUrl current(url);
    int hops = 0;
    bool revalidating = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        revalidating = revalidating || it.key().compare(QLatin1String("If-None-Match"), Qt::CaseInsensitive) == 0;
    const QDeadlineTimer overall(deadline.get());
    while (true) {
        if (!current.isValid()
            || (current.scheme() != QLatin1String("http") && current.scheme() != QLatin1String("https")))
            throw DioFetchError(QStringLiteral("Unsupported URL: ") + NM::maskedUrl(current));
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        std::unique_ptr<QNetworkReply> reply(m_client->get(request));
        QNetworkReply *r = reply.get();
        r->setReadBufferSize(kReadBuffer);

        std::unique_ptr<CheckedSaveFile> sink;
        QByteArray body;
        qint64 received = 0;
        bool timedOut = false;
        bool tooLarge = false;
        QString writeError;
        auto stop = [r](bool &flag) {
            if (!flag) {
                flag = true;
                r->abort();
            }
        };
        auto status = [r] {
            const QVariant v = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            return v.isValid() ? v.toInt() : 0;
        };
        QTimer silence;
        silence.setSingleShot(true);
        QObject::connect(&silence, &QTimer::timeout, r, [&] { stop(timedOut); });
        QTimer end;
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, r, [&] { stop(timedOut); });
        QObject::connect(r, &QNetworkReply::metaDataChanged, &silence, [&] {
            silence.start(timeout);
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (!isRedirect(status()) && length.isValid() && length.toLongLong() > maxBytes)
                stop(tooLarge);
        });
        auto drain = [&] {
            const QByteArray chunk = r->readAll();
            if (tooLarge || timedOut)
                return;
            received += chunk.size();
            if (received > maxBytes) {
                stop(tooLarge);
                return;
            }
            const int code = status();
            if (code < 200 || code > 299)
                return; // a redirect's or an error's body is not kept
            if (saveTo.isEmpty()) {
                body += chunk;
                return;
            }
            if (!sink) {
                sink = std::make_unique<CheckedSaveFile>(saveTo);
                if (!sink->open())
                    writeError = sink->errorString();
            }
            if (writeError.isEmpty() && !sink->write(chunk))
                writeError = sink->errorString();
            if (!writeError.isEmpty())
                r->abort();
        };
        QObject::connect(r, &QNetworkReply::readyRead, &silence, [&] {
            silence.start(timeout);
            drain();
        });
        silence.start(timeout);
        end.start(std::max<qint64>(0, overall.remainingTime()));
        if (!r->isFinished())
            co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
        silence.stop();
        end.stop();
        if (!tooLarge && !timedOut && r->bytesAvailable() > 0)
            drain(); // what arrived with the end

        if (timedOut)
            throw DioFetchError(QStringLiteral("Image download timed out: ") + NM::maskedUrl(current));
        if (tooLarge)
            throw DioFetchError(QStringLiteral("Image too large: ") + NM::maskedUrl(current));
        if (!writeError.isEmpty())
            throw DioFetchError(writeError);

        const int code = status();
        if (code == 0)
            throw DioFetchError(r->errorString());

        if (isRedirect(code)) {
            NM::print(QStringLiteral("DioHttpFileService statusCode: ") + QString::number(code) + QLatin1Char(' ')
                + NM::maskedUrl(current));
            const QByteArray location = r->rawHeader("location");
            if (!r->hasRawHeader("location"))
                throw DioFetchError(QStringLiteral("Redirect location is missing"), code);
            if (++hops > maxRedirects)
                throw DioFetchError(QStringLiteral("Too many redirects"), code);
            // Kept as sent: the resolved URL is not percent-decoded.
            const QUrl target = current.resolved(QUrl::fromEncoded(location.trimmed(), QUrl::TolerantMode));
            if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
                throw DioFetchError(QStringLiteral("Redirect to an unsupported scheme"), code);
            current = target;
            continue;
        }
        const bool notModified = code == 304 && revalidating;
        if (!notModified && (code < 200 || code > 299))
            throw DioFetchError(QStringLiteral("Http status error [") + QString::number(code) + QLatin1Char(']'), code);
        if (!notModified && r->error() != QNetworkReply::NoError)
            throw DioFetchError(r->errorString(), code);

        DioGetResponse response;
        response.receivedTime = QDateTime::currentDateTime();
        response.statusCode = code;
        response.url = current;
        response.headers = r->rawHeaderPairs();
        response.body = std::move(body);
        response.bodyLength = received;
        // The file appears only now that the whole body is in; an empty body still gives one.
        if (sink && !sink->commit())
            throw DioFetchError(sink->errorString());
        if (!saveTo.isEmpty() && !sink && !notModified) {
            if (const QString error = CheckedSaveFile::writeWhole(saveTo, {}); !error.isEmpty())
                throw DioFetchError(error);
        }
        co_return response;
    }
}
