/*
 * Sends one HTTP request as a coroutine and follows redirects itself, with one network reply per
 * turn of a loop. In each turn, signal handlers and clock timers work on shared locals: body bytes
 * go to memory or to a file sink, and the first failure is recorded and aborts the reply. The
 * abort makes the reply finish, which resumes the coroutine; only then are cookies stored and the
 * outcome turned into an answer, an exception or the next hop. Network managers come from a
 * per-context map keyed by thread.
 */
#include "core/net/RequestRunner.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "context/ClockTimer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <map>

namespace {

// Caps what a reply holds unread at 256 KiB, so a large download is taken in pieces instead of
// piling up before it is drained.
constexpr qint64 kReadBuffer = 256 * 1024;

// Resumes the awaiting coroutine after the reply emits finished, from the event loop: the reply
// is still inside that emission, and the coroutine may delete it. A reply deleted unfinished
// resumes nothing.
struct ReplyFinished {
    QNetworkReply *reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        // The connection dies with the reply, but the zero timer is not tied to it: a reply
        // deleted between finished and the resume still resumes the coroutine, so run() has to
        // test its QPointer first.
        QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [awaiting] { QTimer::singleShot(0, [awaiting] { awaiting.resume(); }); }, Qt::SingleShotConnection);
    }
    void await_resume() const { }
};

// Other 3xx codes, such as 300 and 304, come back as ordinary answers.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttp(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

RequestErrorKind kindOf(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return RequestErrorKind::cancel;
    case QNetworkReply::TimeoutError:
        return RequestErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return RequestErrorKind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return RequestErrorKind::connectionError;
    default:
        return RequestErrorKind::unknown;
    }
}

// Errors that only restate the answer's status (4xx, 5xx), as opposed to a broken transfer.
bool isStatusError(QNetworkReply::NetworkError e)
{
    // Qt reports most 4xx codes in the content range and 5xx codes in the server range; status 400
    // comes as ProtocolInvalidOperationError, which lies outside both. A 404 thus counts as a
    // status error, while RemoteHostClosedError does not.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::ProtocolInvalidOperationError && e <= QNetworkReply::ProtocolInvalidOperationError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

// One manager per thread of a context; a worker thread's manager goes with its thread.
class RequestManagers
{
public:
    RequestManagers() = default;
    RequestManagers(const RequestManagers &) = delete;
    RequestManagers &operator=(const RequestManagers &) = delete;
    ~RequestManagers()
    {
        QMutexLocker lock(&m_mutex);
        for (auto &[thread, manager] : m_managers) {
            if (thread == QThread::currentThread()) {
                delete manager;
            } else {
                // The thread's finished handler captures this, so it must be cut before the map
                // goes. The manager lives in that other thread and may not be deleted from here;
                // deleteLater leaves the deletion to its own thread.
                QObject::disconnect(thread, &QThread::finished, manager, nullptr);
                manager->deleteLater();
            }
        }
    }

    // Finds or creates the calling thread's manager. The mutex guards only the map; the returned
    // reference is used after the lock is released, which works because an entry serves just the
    // thread it is keyed by.
    QNetworkAccessManager &forCurrentThread()
    {
        QThread *thread = QThread::currentThread();
        QMutexLocker lock(&m_mutex);
        auto it = m_managers.find(thread);
        if (it != m_managers.end())
            return *it->second;
        auto *manager = new QNetworkAccessManager;
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_managers.emplace(thread, manager);
        if (thread != QCoreApplication::instance()->thread()) {
            QObject::connect(
                thread, &QThread::finished, manager,
                [this, thread] {
                    // The direct connection runs this in the ending thread, where the manager
                    // lives. The entry must go too: a later QThread at the same address would
                    // otherwise find a dangling pointer.
                    QMutexLocker lock(&m_mutex);
                    auto found = m_managers.find(thread);
                    if (found != m_managers.end()) {
                        delete found->second;
                        m_managers.erase(found);
                    }
                },
                Qt::DirectConnection);
        }
        return *manager;
    }

private:
    QMutex m_mutex;
    std::map<QThread *, QNetworkAccessManager *> m_managers;
};

// Joins name=value pairs for a Cookie header: a=1 and b=2 give "a=1; b=2". Attributes such as path
// and domain are left out. No cookies give an empty line, which run() tests so that it sends no
// empty header.
QByteArray cookieLine(const QList<QNetworkCookie> &cookies)
{
    QByteArray line;
    for (const QNetworkCookie &c : cookies) {
        if (!line.isEmpty())
            line += "; ";
        line += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return line;
}

} // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a name.
QString requestErrorKindName(RequestErrorKind kind)
{
    switch (kind) {
    case RequestErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case RequestErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case RequestErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case RequestErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case RequestErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case RequestErrorKind::cancel:
        return QStringLiteral("cancel");
    case RequestErrorKind::connectionError:
        return QStringLiteral("connectionError");
    case RequestErrorKind::tooLarge:
        return QStringLiteral("tooLarge");
    case RequestErrorKind::badRedirect:
        return QStringLiteral("badRedirect");
    case RequestErrorKind::writeFailed:
        return QStringLiteral("writeFailed");
    case RequestErrorKind::badData:
        return QStringLiteral("badData");
    case RequestErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// An absent header and one with an empty value both give an empty array; hasHeader() tells them
// apart.
QByteArray RequestAnswer::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool RequestAnswer::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
        [&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

RequestError::RequestError(RequestErrorKind k, const QString &msg, std::optional<RequestAnswer> a)
    : std::runtime_error(QString(requestErrorKindName(k) + QStringLiteral(": ") + msg).toStdString())
    , kind(k)
    , message(msg)
    , answer(std::move(a))
{
}

RequestError::RequestError(
    const std::string &what, RequestErrorKind k, const QString &msg, std::optional<RequestAnswer> a)
    : std::runtime_error(what)
    , kind(k)
    , message(msg)
    , answer(std::move(a))
{
}

namespace RequestRunner {

QNetworkAccessManager &manager()
{
    return AppContext::current().get<RequestManagers>().forCurrentThread();
}

// Takes spec by value so that it lives in the coroutine frame: the handlers refer to it while the
// coroutine is suspended, when the caller's own object may be gone.
QCoro::Task<RequestAnswer> run(RequestSpec spec)
{
    QNetworkAccessManager &nam = manager();
    // Every bound runs on the context's clock, so tests move time instead of waiting for it.
    Clock &clock = AppContext::current().clock();
    // Fixed once before the loop, so redirects share one budget: with 600000 ms in total and
    // 200000 used by the first hop, the second hop's timer gets 400000.
    const qint64 deadlineAt = clock.monotonicMs() + spec.totalDeadline.count();
    const int maxHops = std::min(spec.maxRedirects, kMaxRedirects);
    const auto toFile = spec.toFile ? spec.toFile : [](int status) { return status >= 200 && status <= 299; };
    QUrl current = spec.url;
    QByteArray method = spec.method;
    QByteArray body = spec.body;
    int hops = 0;
    if (spec.cancelToken && spec.cancelToken->isCancelled())
        throw RequestError(RequestErrorKind::cancel, QStringLiteral("cancelled"));
    if (!isHttp(current))
        throw RequestError(RequestErrorKind::badData, QStringLiteral("not an http(s) address"));

    while (true) {
        QNetworkRequest request(current);
        // Qt 6 follows redirects by itself unless told otherwise; the loop has to see each one to
        // count hops, store cookies and choose the next method.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Cookies are read and stored here, so requests with different jars can share the manager.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto &[name, value] : std::as_const(spec.headers))
            request.setRawHeader(name, value);
        // Runs again for every hop, so the jar is asked about the URL now being fetched and can
        // add cookies set by the previous redirect. A Cookie header given by the caller comes
        // first.
        if (spec.cookieJar) {
            const QByteArray jarLine = cookieLine(spec.cookieJar->cookiesForUrl(current));
            if (!jarLine.isEmpty()) {
                const QByteArray own = request.rawHeader("Cookie");
                request.setRawHeader("Cookie", own.isEmpty() ? jarLine : own + "; " + jarLine);
            }
        }

        std::unique_ptr<QNetworkReply> reply(method == "GET" ? nam.get(request)
                : method == "HEAD"                           ? nam.head(request)
                : method == "POST"                           ? nam.post(request, body)
                : method == "PUT"                            ? nam.put(request, body)
                                                             : nam.sendCustomRequest(request, method, body));
        QNetworkReply *r = reply.get();
        r->setReadBufferSize(kReadBuffer);
        // Holds the connections and timers below: they end before the reply and the state they use.
        QObject scope;
        // The manager deletes its replies when it goes (a context torn down mid-request): the
        // reply is then no longer ours, and a time-out that falls due later finds it gone.
        const QPointer<QNetworkReply> alive(r);
        // Without the release, the unique_ptr would delete again a reply the manager has already
        // destroyed. In the normal case scope, declared later, is destroyed first, so this
        // connection is gone when the unique_ptr deletes the reply.
        QObject::connect(r, &QObject::destroyed, &scope, [&reply] { (void)reply.release(); });

        std::optional<RequestErrorKind> failure;
        QString writeError;
        bool sending = false;
        bool sent = false;
        QByteArray kept;
        qint64 received = 0;
        std::unique_ptr<CheckedSaveFile> sink;
        // Records the kind before aborting, because abort() emits finished and leaves only a
        // generic cancel error on the reply. The first kind stays: a time-out after tooLarge
        // changes nothing.
        auto fail = [&alive, &failure](RequestErrorKind kind) {
            if (!failure)
                failure = kind;
            if (alive)
                alive->abort();
        };
        auto status = [r] {
            const QVariant v = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            return v.isValid() ? v.toInt() : 0;
        };
        // The silence time-out of the current phase (connect, send, receive), started again at
        // each sign of life.
        std::unique_ptr<ClockTimer> silence;
        const auto quietFor = [&](std::chrono::milliseconds limit) {
            silence = startClockTimer(clock, limit, &scope, [&] {
                fail(sent         ? RequestErrorKind::receiveTimeout
                        : sending ? RequestErrorKind::sendTimeout
                                  : RequestErrorKind::connectionTimeout);
            });
        };
        // The total deadline has no kind of its own: it shows as a receive time-out once the
        // request is out and as a connection time-out before that, even while the body is being
        // sent. The max keeps the limit at zero when earlier hops used up the budget.
        const std::unique_ptr<ClockTimer> end
            = startClockTimer(clock, std::chrono::milliseconds(std::max<qint64>(0, deadlineAt - clock.monotonicMs())),
                &scope, [&] { fail(sent ? RequestErrorKind::receiveTimeout : RequestErrorKind::connectionTimeout); });
        QObject::connect(r, &QNetworkReply::uploadProgress, &scope, [&](qint64 bytes, qint64) {
            // A late upload signal must not bring the send limit back once the answer is awaited,
            // and a report of zero bytes is no progress.
            if (sent || bytes <= 0)
                return;
            sending = true;
            quietFor(spec.sendTimeout);
        });
        QObject::connect(r, &QNetworkReply::requestSent, &scope, [&] {
            sent = true;
            quietFor(spec.receiveTimeout);
        });
        QObject::connect(r, &QNetworkReply::metaDataChanged, &scope, [&] {
            sent = true;
            quietFor(spec.receiveTimeout);
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            // With the default cap of 67108864 bytes, a declared length of 67108865 fails and
            // 67108864 passes. Redirects are exempt because their bodies are dropped.
            if (!isRedirect(status()) && length.isValid() && length.toLongLong() > spec.maxBytes)
                fail(RequestErrorKind::tooLarge);
        });
        // Empties the read buffer in every case, since a full one would stall the transfer, then
        // decides by status whether the bytes are dropped, counted, kept or written.
        auto drain = [&] {
            const QByteArray chunk = r->readAll();
            if (failure)
                return;
            const int code = status();
            if (isRedirect(code))
                return; // a redirect's body is not kept
            received += chunk.size();
            if (received > spec.maxBytes) {
                fail(RequestErrorKind::tooLarge);
                return;
            }
            if (spec.saveTo.isEmpty()) {
                kept += chunk;
                return;
            }
            if (!toFile(code))
                return;
            // Opened at the first accepted chunk, so the body of a refused status does not touch
            // the path.
            if (!sink) {
                sink = std::make_unique<CheckedSaveFile>(spec.saveTo);
                if (!sink->open())
                    writeError = sink->errorString();
            }
            if (writeError.isEmpty() && !sink->write(chunk))
                writeError = sink->errorString();
            if (!writeError.isEmpty())
                fail(RequestErrorKind::writeFailed);
        };
        QObject::connect(r, &QNetworkReply::readyRead, &scope, [&] {
            quietFor(spec.receiveTimeout);
            drain();
        });
        QObject::connect(r, &QNetworkReply::downloadProgress, &scope, [&](qint64 got, qint64 total) {
            if (spec.onProgress && !isRedirect(status()))
                spec.onProgress(got, total);
        });
        if (spec.cancelToken) {
            QObject::connect(
                spec.cancelToken.get(), &RuleCancelToken::cancelled, r, [&] { fail(RequestErrorKind::cancel); });
            // The token may have been cancelled before this connection existed, for example by
            // onRedirect on the previous hop, and the connection would miss that signal.
            if (spec.cancelToken->isCancelled())
                fail(RequestErrorKind::cancel);
        }
        quietFor(spec.connectTimeout);
        co_await ReplyFinished { r };
        silence.reset();
        // The reply may have been deleted during the suspension, so r must not be used before this
        // test.
        if (!alive)
            throw RequestError(RequestErrorKind::cancel, QStringLiteral("the network manager was closed"));
        // Draining can still set failure, through the size cap or a write error, so failure is
        // evaluated only after it.
        if (!failure && r->bytesAvailable() > 0)
            drain(); // what arrived with the end

        const int code = status();
        RequestAnswer answer;
        answer.statusCode = code;
        answer.reasonPhrase = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        answer.url = current;
        answer.headers = r->rawHeaderPairs();
        answer.body = std::move(kept);
        answer.received = received;
        // Stored before the failure and redirect branches, so a cookie set by a 302 is in the jar
        // when the next hop reads it.
        if (spec.cookieJar && code > 0) {
            const auto cookies = r->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
            if (!cookies.isEmpty())
                spec.cookieJar->setCookiesFromUrl(cookies, current);
        }

        // Failures recorded here come before r->error(), which after abort() says only that the
        // operation was cancelled. The partial answer goes along if a status had arrived.
        if (failure) {
            const QString what = *failure == RequestErrorKind::writeFailed ? writeError
                : *failure == RequestErrorKind::tooLarge                   ? QStringLiteral("the answer is too large")
                : *failure == RequestErrorKind::cancel                     ? QStringLiteral("cancelled")
                                                                           : QStringLiteral("time-out");
            throw RequestError(*failure, what, code > 0 ? std::optional(answer) : std::nullopt);
        }
        if (code == 0)
            throw RequestError(kindOf(r->error()), r->errorString());
        // A 404 passes on as an answer, while a connection lost after a 200 throws with the part
        // that arrived.
        if (r->error() != QNetworkReply::NoError && !isStatusError(r->error()))
            throw RequestError(kindOf(r->error()), r->errorString(), answer);

        if (isRedirect(code)) {
            // Called before the checks below, so the caller also hears of a redirect that is then
            // refused.
            if (spec.onRedirect)
                spec.onRedirect(code, current);
            if (!r->hasRawHeader("location"))
                throw RequestError(
                    RequestErrorKind::badRedirect, QStringLiteral("Redirect location is missing"), answer);
            // With a limit of 10, ten redirects are followed and the eleventh throws; a limit of 0
            // refuses the first.
            if (++hops > maxHops)
                throw RequestError(RequestErrorKind::badRedirect, QStringLiteral("Too many redirects"), answer);
            // Kept as sent: the resolved URL is not percent-decoded.
            const QUrl target
                = current.resolved(QUrl::fromEncoded(r->rawHeader("location").trimmed(), QUrl::TolerantMode));
            if (!isHttp(target))
                throw RequestError(
                    RequestErrorKind::badRedirect, QStringLiteral("Redirect to an unsupported scheme"), answer);
            // A 303, and a 301 or 302 of a POST, continue as a GET without the body.
            if (code == 303 || ((code == 301 || code == 302) && method == "POST")) {
                // HEAD stays HEAD, so no body is fetched. A 307 or 308, and a 301 or 302 of
                // another method such as PUT, skip this block and repeat method and body.
                if (method != "HEAD")
                    method = "GET";
                body.clear();
            }
            current = target;
            // Leaving the iteration destroys this hop's timers, connections and reply before the
            // next request starts.
            continue;
        }

        if (!spec.saveTo.isEmpty() && toFile(code)) {
            // The file appears only now that the whole body is in; an empty body still gives one.
            if (sink && !sink->commit())
                throw RequestError(RequestErrorKind::writeFailed, sink->errorString(), answer);
            if (!sink) {
                if (const QString error = CheckedSaveFile::writeWhole(spec.saveTo, {}); !error.isEmpty())
                    throw RequestError(RequestErrorKind::writeFailed, error, answer);
            }
        }
        co_return answer;
    }
}

} // namespace RequestRunner
