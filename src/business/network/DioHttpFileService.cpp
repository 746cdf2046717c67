/*
 * Fetches one http or https URL through the request runner and reads caching facts out of the
 * answer's headers. get() copies the per-context limits into a RequestSpec, awaits the run, turns
 * runner errors into DioFetchError and fills a DioGetResponse. The response's readers work from
 * the stored headers and receivedTime on each call, so both must be set before an expiry, tag or
 * extension is asked for.
 */
#include "business/network/DioHttpFileService.h"

#include "business/network/NM.h"
#include "context/CheckedSaveFile.h"

#include "core/net/RequestRunner.h"

#include <QFile>
#include <QMimeDatabase>

namespace {
constexpr qint64 kDefaultAgeSeconds = 7LL * 24 * 3600;
// Keys must be bare lower-case types, because extensionOfContentType() normalises before it looks
// up. An entry matters where the subtype is not the wanted suffix: without its row "image/jpeg"
// would give ".jpeg" and "text/plain" would give ".plain".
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

// The first match wins when a header is repeated. An absent header and one with an empty value
// both give an empty array; callers that must tell them apart ask hasHeader() first.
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
    // An absent header gives an empty array, which fails to parse and so ends as -1 like any other
    // non-number.
    const qint64 n = header("content-length").trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// Directives are read left to right and a later one replaces an earlier result: "max-age=60,
// no-cache" gives 0. Without the header the default stays, 7 * 24 * 3600 = 604800 seconds.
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
            // "max-age=3600" splits into "max-age" and "3600". A value that does not parse, as in
            // "max-age=", leaves the age found so far.
            const QList<QByteArray> pieces = part.split('=');
            bool ok = false;
            const qint64 n = pieces.size() > 1 ? pieces.at(1).toLongLong(&ok) : 0;
            if (ok && n > 0)
                age = n;
        }
    }
    return age;
}

// With "max-age=3600", an answer received at 10:00 is valid till 11:00.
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

// "Image/JPEG; q=1" is cut to "image/jpeg" and gives ".jpg". A type outside the table falls back
// to its subtype, so "image/avif" gives ".avif".
QString DioGetResponse::extensionOfContentType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    const auto it = extensionTable().constFind(mime);
    if (it != extensionTable().constEnd())
        return *it;
    const int slash = mime.indexOf('/');
    // "image" and "image/" have no subtype; going on would give a wrong suffix or a lone dot.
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

// The parameters are taken by value, so the coroutine owns them while it is suspended and the
// caller's strings may go away.
QCoro::Task<DioGetResponse> DioHttpFileService::get(QString url, QMap<QString, QString> headers, QString saveTo)
{
    RequestSpec spec;
    spec.url = QUrl(url);
    bool revalidating = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        revalidating = revalidating || it.key().compare(QLatin1String("If-None-Match"), Qt::CaseInsensitive) == 0;
        spec.headers.append({ it.key().toUtf8(), it.value().toUtf8() });
    }
    spec.connectTimeout = spec.sendTimeout = spec.receiveTimeout = timeout.get();
    spec.totalDeadline = deadline.get();
    spec.maxBytes = maxBytes;
    spec.maxRedirects = maxRedirects;
    spec.saveTo = saveTo;
    spec.onRedirect = [](int status, const QUrl &from) {
        NM::print(QStringLiteral("DioHttpFileService statusCode: ") + QString::number(status) + QLatin1Char(' ')
            + NM::maskedUrl(from));
    };
    // Checked before the run starts, so a "file:" or malformed URL fails with badData and status 0
    // without a request.
    if (!spec.url.isValid()
        || (spec.url.scheme() != QLatin1String("http") && spec.url.scheme() != QLatin1String("https")))
        throw DioFetchError(
            QStringLiteral("Unsupported URL: ") + NM::maskedUrl(spec.url), 0, RequestErrorKind::badData);
    // The spec is moved into the runner, so the error messages below need their own copy of the
    // URL.
    const QUrl asked = spec.url;
    RequestAnswer answer;
    try {
        answer = co_await RequestRunner::run(std::move(spec));
    } catch (const RequestError &e) {
        // Time-outs and oversized bodies get a message with the masked URL and status 0; other
        // kinds keep the runner's message and status.
        switch (e.kind) {
        case RequestErrorKind::connectionTimeout:
        case RequestErrorKind::sendTimeout:
        case RequestErrorKind::receiveTimeout:
            throw DioFetchError(QStringLiteral("Image download timed out: ") + NM::maskedUrl(asked), 0, e.kind);
        case RequestErrorKind::tooLarge:
            throw DioFetchError(QStringLiteral("Image too large: ") + NM::maskedUrl(asked), 0, e.kind);
        default:
            throw DioFetchError(e.message, e.answerStatus(), e.kind);
        }
    }
    const int code = answer.statusCode;
    // A 304 makes sense only to a caller that sent "If-None-Match" and holds the earlier body.
    // Without that header it fails the 200 to 299 check below like any other status.
    const bool notModified = code == 304 && revalidating;
    if (!notModified && (code < 200 || code > 299))
        throw DioFetchError(QStringLiteral("Http status error [") + QString::number(code) + QLatin1Char(']'), code);

    DioGetResponse response;
    // Stamped after the runner has returned, so validTill() counts from the end of the fetch and
    // not from its start.
    response.receivedTime = QDateTime::currentDateTime();
    response.statusCode = code;
    response.url = answer.url;
    response.headers = std::move(answer.headers);
    response.body = notModified ? QByteArray() : std::move(answer.body);
    response.bodyLength = answer.received;
    co_return response;
}
