/*
 * Runs the Wi-Fi transfer server on top of an HTTP plugin and builds the responses it sends.
 * `start()` unpacks the web page, opens the port and makes a new token; `stop()` closes the port
 * and drops token and logger. A request first goes through `refuse()`, which checks host, origin
 * and token, and then to the `api` handler or to a file of the web folder. Web sockets are checked
 * by `acceptSocket()`, and `sendLine()` writes to them, also on behalf of the logger made in
 * `start()`.
 */
#include "ui/wlan/TransferServer.h"

#include "business/book/LoggerExt.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "core/PluginLoad.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"
#include "fs/Utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace {

using Header = QPair<QByteArray, QByteArray>;
// Tests the thresholds from the top down, so a level between two of them takes the name of the
// lower one, and anything under WARNING is called INFO.
QString levelName(int level)
{
    if (level >= Logger::SHOUT)
        return QStringLiteral("SHOUT");
    if (level >= Logger::SEVERE)
        return QStringLiteral("SEVERE");
    if (level >= Logger::WARNING)
        return QStringLiteral("WARNING");
    return QStringLiteral("INFO");
}

// The equals sign is part of the comparison, so that "reader_token2=x" is not taken for
// "reader_token". The first match wins; no match gives an empty value.
QByteArray cookieValue(const QByteArray &cookies, const QByteArray &name)
{
    for (QByteArray part : cookies.split(';')) {
        part = part.trimmed();
        if (part.startsWith(QByteArray(name + '=')))
            return part.mid(name.size() + 1);
    }
    return {};
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how much of a guess was right. Empty texts are never equal, so a missing token cannot
// match the token cleared by `stop()`.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// Whether a Host header names this server by address ("localhost" or an IP literal).
bool hostIsAddress(const QByteArray &host)
{
    static const QRegularExpression form(QStringLiteral("^(\\[[0-9a-fA-F:]+\\]|[0-9.]+|localhost)(:\\d+)?$"));
    const QString text = QString::fromLatin1(host);
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    QString name = m.captured(1);
    if (name == QLatin1String("localhost"))
        return true;
    // An IPv6 address stands in brackets in a Host header, but `QHostAddress` wants it bare:
    // "[::1]" becomes "::1".
    if (name.startsWith(QLatin1Char('[')))
        name = name.mid(1, name.size() - 2);
    return !QHostAddress(name).isNull();
}

// `QJsonDocument` writes arrays and objects but no single text, so the message is wrapped in an
// array and the brackets are cut off again: ["ok"] leaves "ok" with its quotes and escapes. `data`
// is inserted unchanged and must already be valid JSON; without it the key is left out.
QByteArray jsonEnvelope(int code, const QString &message, const std::optional<QByteArray> &data)
{
    const QByteArray list = QJsonDocument(QJsonArray { message }).toJson(QJsonDocument::Compact);
    QByteArray out = "{\"code\":" + QByteArray::number(code) + ",\"message\":" + list.mid(1, list.size() - 2);
    if (data)
        out += ",\"data\":" + *data;
    return out + '}';
}

} // namespace

TransferResponse TransferResponse::okJson(const std::optional<QByteArray> &data)
{
    return { 200, { { "Content-Type", "application/json" } }, jsonEnvelope(0, QStringLiteral("ok"), data) };
}

// A failure is still sent with HTTP status 200, and the client recognises it by the code -1.
// `refuse()` replaces the status afterwards.
TransferResponse TransferResponse::badJson(const QString &message, const std::optional<QByteArray> &data)
{
    return { 200, { { "Content-Type", "application/json" } }, jsonEnvelope(-1, message, data) };
}

TransferResponse TransferResponse::text(int status, const QByteArray &body, const QByteArray &type)
{
    return { status, { { "Content-Type", type } }, body };
}

// For a file of 1000 bytes, "bytes=0-99" gives the first 100 bytes, "bytes=950-" gives 950 to 999,
// and "bytes=-200" gives the last 200, from 800 to 999. A list of several ranges does not fit the
// pattern and gives none.
std::optional<TransferResponse> TransferResponse::fileRange(
    const TransferRequest &request, const QByteArray &bytes, QList<QPair<QByteArray, QByteArray>> headers)
{
    static const QRegularExpression matcher(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QByteArray range = request.header("range");
    const auto m = matcher.match(QString::fromLatin1(range));
    if (range.isEmpty() || !m.hasMatch())
        return std::nullopt;
    const qint64 length = bytes.size();
    const QString first = m.captured(1), last = m.captured(2);
    if (first.isEmpty() && last.isEmpty())
        return std::nullopt;
    qint64 start = 0, end = 0;
    if (!first.isEmpty()) {
        start = first.toLongLong();
        end = last.isEmpty() ? length - 1 : last.toLongLong();
    } else {
        end = length - 1;
        start = std::max<qint64>(0, length - last.toLongLong());
    }
    if (end < start)
        return std::nullopt;
    // A range may ask for more than there is: "bytes=900-5000" of 1000 bytes ends at 999 and sends
    // 100 bytes.
    if (end >= length)
        end = length - 1;
    if (start >= length)
        return TransferResponse { 416, headers, {} };
    headers.append(Header("content-length", QByteArray::number(end - start + 1)));
    headers.append(Header("content-range",
        "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' + QByteArray::number(length)));
    // For HEAD the headers still state the length of the range, while the body stays empty.
    TransferResponse r { 206, headers, request.method == "HEAD" ? QByteArray() : bytes.mid(start, end - start + 1) };
    r.headOnly = request.method == "HEAD";
    return r;
}

TransferServer &TransferServer::shared()
{
    return AppContext::current().get<TransferServer>(
        [] { return std::unique_ptr<TransferServer>(new TransferServer); });
}

TransferServer::~TransferServer()
{
    // Closes the HTTP object while the members its hooks use still exist. Left to the parent's
    // destructor, it would be deleted only after them.
    stop();
}

QCoro::Task<bool> TransferServer::askUser(QString title, QString text)
{
    // The counter gives each question an id of its own, "wlan-ask-1", then "wlan-ask-2".
    const QString id = QStringLiteral("wlan-ask-%1").arg(++m_asked);
    co_return co_await askThrough(this, &TransferServer::confirmAsked, new ConfirmAsk(id, title, text));
}

// Does nothing when the server already runs. If the port cannot be opened it throws before any of
// the running state is set, so a later call can try again.
void TransferServer::start()
{
    if (running())
        return;
    // Removes the web folder under the documents folder, once in the life of this object. The page
    // is served from the support folder unless `webFolder` names another.
    if (!m_webCleared) {
        QDir(QDir(FsEntities::doc()).filePath(QStringLiteral("web"))).removeRecursively();
        m_webCleared = true;
    }
    m_webFolder
        = webFolder.get().isEmpty() ? QDir(FsEntities::support()).filePath(QStringLiteral("web")) : webFolder.get();
    Utils::unzipAssetZipSync(m_webFolder);

    // The plugin is kept across `stop()`, so a second start does not look it up again.
    if (!m_lib)
        m_lib = &appPlugin<TransferHttpLib, AppPluginError>(QStringLiteral(READER_TRANSFER_PLUGIN_NAME),
            QStringLiteral(READER_TRANSFER_PLUGIN_DIR), QStringLiteral("the Wi-Fi transfer is"));
    // The hooks hold a guarded pointer, which turns null when this object is destroyed; a request
    // that comes in after that is answered with 503.
    QPointer<TransferServer> self(this);
    TransferHttpLib::Hooks hooks;
    hooks.request = [self](TransferRequest request, TransferHttpLib::Respond respond) {
        Async::detach([](QPointer<TransferServer> self, TransferRequest request,
                          TransferHttpLib::Respond respond) -> QCoro::Task<void> {
            if (!self) {
                respond(TransferResponse::text(503, "stopped"));
                co_return;
            }
            const TransferResponse answer = co_await self->answer(std::move(request));
            respond(answer);
        }(self, std::move(request), std::move(respond)));
    };
    hooks.acceptSocket = [self](const QUrl &url, const QByteArray &cookies, const QString &origin) {
        return self && self->acceptSocket(url, cookies, origin);
    };
    QString error;
    QObject *http = m_lib->listen(listenPort.get(), std::move(hooks), idleTimeout.get(), maxBodyBytes.get(), error);
    if (!http)
        throw std::runtime_error(QString(QStringLiteral("cannot listen: ") + error).toStdString());
    m_http = http;
    m_http->setParent(this);
    // Read back from the plugin, because listening on port 0 lets the system choose the number.
    m_port = m_lib->port(m_http);
    // Sixteen random bytes, filled as four 32-bit words, become 32 hex digits, which need no
    // escaping in a link or a cookie. They are new for each start, so links from an earlier run no
    // longer work.
    QByteArray token(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), 4);
    m_token = QString::fromLatin1(token.toHex());
    m_logger = std::make_shared<Logger>(QStringLiteral("com.brevan.reader.server"));
    m_logger->onRecord = [this](const Logger::Record &record) {
        if (record.level < Logger::INFO)
            return;
        sendLine(levelName(record.level) + QStringLiteral(": ")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(": ")
            + record.message);
    };
    qInfo().noquote() << "--> server: listening on port" << m_port;
    Q_EMIT runningChanged();
}

void TransferServer::stop()
{
    if (!running())
        return;
    // The member is cleared before the deletion begins, so code that runs during it and calls
    // `sendLine()` already finds no server.
    delete std::exchange(m_http, nullptr);
    m_logger.reset();
    m_token.clear();
    m_port = 0;
    qInfo().noquote() << "--> server: stopped";
    Q_EMIT runningChanged();
}

QString TransferServer::port() const
{
    return QString::number(running() ? m_port : 0);
}

QString TransferServer::ip() const
{
    QString fallback;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 v4 = a.toIPv4Address();
            if ((v4 >> 24) == 10 || (v4 >> 20) == 0xAC1 || (v4 >> 16) == 0xC0A8)
                return a.toString();
            if (fallback.isEmpty())
                fallback = a.toString();
        }
    }
    return fallback.isEmpty() ? QStringLiteral("0.0.0.0") : fallback;
}

// The token is in the query only for the first visit, after which `answer()` has set it as a
// cookie.
QString TransferServer::link() const
{
    if (!running())
        return {};
    return QStringLiteral("http://") + ip() + QLatin1Char(':') + port() + QStringLiteral("/?token=") + m_token;
}

void TransferServer::sendLine(const QString &line)
{
    if (m_http)
        m_lib->send(m_http, line);
}

// None lets the request pass. Paths under "/api/" are refused in JSON and others with a small HTML
// page, both with status 403.
std::optional<TransferResponse> TransferServer::refuse(const TransferRequest &request) const
{
    const QByteArray host = request.header("host");
    const bool api = request.path.startsWith(QLatin1String("/api/"));
    const auto refused = [api](const QString &why) {
        const QString help = why
            + QStringLiteral(" Open \"Wi-Fi transfer\" on the device again and use the link or the QR code it shows: "
                             "the link changes each time the service starts.");
        TransferResponse r = api
            ? TransferResponse::badJson(help)
            : TransferResponse::text(403,
                "<!doctype html><meta charset=\"utf-8\"><title>403</title><p>" + help.toHtmlEscaped().toUtf8() + "</p>",
                "text/html; charset=utf-8");
        r.status = 403;
        return r;
    };
    // A page opened under a domain name that resolves to this device sends that name as its host,
    // and is turned away here.
    if (!hostIsAddress(host))
        return refused(QStringLiteral("This server answers only requests for its address."));
    const QByteArray origin = request.header("origin");
    if (!origin.isEmpty() && origin != "http://" + host)
        return refused(QStringLiteral("Requests from other sites are refused."));
    const QByteArray token = m_token.toLatin1();
    // The first place that holds a token decides, in the order query, header, cookie. A stale
    // token in the link is therefore refused even if the cookie is right.
    const QByteArray given = request.query.hasQueryItem(QStringLiteral("token"))
        ? request.query.queryItemValue(QStringLiteral("token")).toLatin1()
        : !request.header("x-reader-token").isEmpty() ? request.header("x-reader-token")
                                                      : cookieValue(request.header("cookie"), "reader_token");
    if (!sameText(given, token))
        return refused(QStringLiteral("This link has no valid token."));
    return std::nullopt;
}

QCoro::Task<TransferResponse> TransferServer::answer(TransferRequest request)
{
    if (std::optional<TransferResponse> no = refuse(request))
        co_return *no;
    TransferResponse r;
    if (request.path.startsWith(QLatin1String("/api/"))) {
        if (!api)
            co_return TransferResponse::text(404, "not found");
        // The copy lives in this coroutine's frame, so the handler stays alive during the wait
        // even if `api` is assigned anew.
        std::function<QCoro::Task<TransferResponse>(TransferRequest)> handler = api;
        r = co_await handler(std::move(request));
    } else {
        r = staticFile(request);
        // `refuse()` has already found the token in the query to be right. The cookie carries it
        // for the page's further requests, and `HttpOnly` keeps it from scripts.
        if (request.query.hasQueryItem(QStringLiteral("token")))
            r.headers.append(
                Header("Set-Cookie", "reader_token=" + m_token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict"));
    }
    r.headers.append(Header("Cache-Control", "no-store"));
    r.headers.append(Header("X-Content-Type-Options", "nosniff"));
    // Keeps the link with its token out of the Referer header when the page leads elsewhere.
    r.headers.append(Header("Referrer-Policy", "no-referrer"));
    co_return r;
}

TransferResponse TransferServer::staticFile(const TransferRequest &request) const
{
    if (request.method != "GET" && request.method != "HEAD")
        return TransferResponse::text(405, "method not allowed");
    // Decoded before `PathGuard` sees it, so that the check works on the real path and not on its
    // escapes. The leading slashes go because the path has to be relative to the web folder.
    QString rel = QUrl::fromPercentEncoding(request.path.toUtf8());
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    std::optional<QString> path = rel.isEmpty()
        ? std::optional<QString>(QDir(m_webFolder).filePath(QStringLiteral("index.html")))
        : PathGuard::inside(m_webFolder, rel);
    if (path && QFileInfo(*path).isDir())
        path = QDir(*path).filePath(QStringLiteral("index.html"));
    if (!path || !QFileInfo(*path).isFile())
        return TransferResponse::text(404, "not found");
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        return TransferResponse::text(404, "not found");
    const QByteArray bytes = f.readAll();
    // Chosen by the file's extension alone, without looking at its content. Text and JavaScript
    // are declared as UTF-8.
    QByteArray type = QMimeDatabase().mimeTypeForFile(*path, QMimeDatabase::MatchExtension).name().toLatin1();
    if (type.startsWith("text/") || type == "application/javascript")
        type += "; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", type }, { "Accept-Ranges", "bytes" } };
    if (std::optional<TransferResponse> part = TransferResponse::fileRange(request, bytes, headers))
        return *part;
    TransferResponse r { 200, headers, bytes };
    r.headOnly = request.method == "HEAD";
    return r;
}

// Browsers cannot add headers of their own to a web socket request, so the token comes from the
// query or the cookie only. The query goes first, as in `refuse()`.
bool TransferServer::acceptSocket(const QUrl &url, const QByteArray &cookies, const QString &origin) const
{
    const QUrlQuery query(url);
    const QByteArray given = query.hasQueryItem(QStringLiteral("token"))
        ? query.queryItemValue(QStringLiteral("token")).toLatin1()
        : cookieValue(cookies, "reader_token");
    const bool originOk = origin.isEmpty() || QUrl(origin).host() == url.host();
    if (!sameText(given, m_token.toLatin1()) || !originOk) {
        qWarning().noquote() << "--> server: a web socket without the token or from another site was closed";
        return false;
    }
    return true;
}
