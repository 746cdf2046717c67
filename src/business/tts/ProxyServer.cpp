/*
 * Answers loopback HTTP requests for synthesized speech. AudioHttpServer's admit judges a request
 * by its head, handle matches the path, and the work goes on in a detached coroutine that answers
 * through a shared Reply. getAudio turns a voice id and a text into a file and sends all or part
 * of it, while prepareAudios works through a posted list; both find the voice with resolve.
 * ProxyServer owns the key, the flags and the server's lifetime. Its stop can destroy
 * AudioHttpServer while a coroutine is suspended, so the coroutines test a QPointer before they
 * touch the server again.
 */
#include "business/tts/ProxyServer.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/HttpServerLib.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "core/BoundedJson.h"
#include "core/PluginLoad.h"
#include "models/RunTime.h"

#include <QCoroTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
Q_LOGGING_CATEGORY(lcProxy, "com.brevan.reader.tts.server")

using Method = HttpServerLib::Method;

namespace Status {
constexpr int Ok = 200, PartialContent = 206, BadRequest = 400, Forbidden = 403, NotFound = 404,
              RequestRangeNotSatisfiable = 416;
}

// A response written after the request handler returned.
struct Reply {
    // Shared with the coroutine that answers, so the responder outlives the handler call that made
    // it.
    std::shared_ptr<HttpServerLib::Responder> responder;
    bool alive() const { return responder->alive(); }
    void text(const QByteArray &body, int status) { responder->write(body, "text/plain", status); }
};

struct HttpServerError : std::runtime_error {
    explicit HttpServerError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// Which bytes of a file of `size` a Range header asks for.
struct RangeAnswer {
    // For `unsatisfiable` the two offsets stay 0 and mean nothing; otherwise both are inclusive,
    // so the length is last - first + 1.
    enum Kind { whole, partial, unsatisfiable } kind = whole;
    qint64 first = 0, last = 0;
};

// A Range header that is not one well-formed byte range (another unit, several ranges, last
// before first) is ignored: the whole file is sent.
RangeAnswer rangeOf(const QByteArray &header, qint64 size)
{
    // For an empty file `last` would be -1; getAudio turns such files away before it asks for a
    // range.
    const RangeAnswer whole { RangeAnswer::whole, 0, size - 1 };
    if (header.isNull())
        return whole;
    // At most 18 digits a side keeps every match inside qint64; a longer number does not match and
    // the whole file is sent.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d{0,18})-(\\d{0,18})$"));
    const auto m = form.match(QString::fromLatin1(header).trimmed());
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
        return whole;
    // With a size of 1000, "bytes=-200" gives 800..999, and "bytes=-5000" is cut to 0..999.
    // "bytes=-0" asks for nothing and cannot be satisfied.
    if (m.capturedLength(1) == 0) { // suffix: the last n bytes
        const qint64 n = m.captured(2).toLongLong();
        if (n <= 0)
            return { RangeAnswer::unsatisfiable };
        return { RangeAnswer::partial, std::max<qint64>(0, size - n), size - 1 };
    }
    const qint64 first = m.captured(1).toLongLong();
    // An open end runs to the last byte: "bytes=300-" of 1000 bytes gives 300..999.
    const qint64 last = m.capturedLength(2) ? m.captured(2).toLongLong() : size - 1;
    if (last < first)
        return whole;
    // This comes after the order check, so with 1000 bytes "bytes=2000-1500" is ignored as
    // malformed while "bytes=2000-" is unsatisfiable.
    if (first >= size)
        return { RangeAnswer::unsatisfiable };
    // An end past the file is cut, not refused: "bytes=900-4000" of 1000 bytes gives 900..999.
    return { RangeAnswer::partial, first, std::min(last, size - 1) };
}

// Sixteen bytes from the system's generator become 22 characters. The URL-safe alphabet without
// padding lets `url` append the key to a query without escaping it.
QString makeKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::system()->generate());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares in time independent of where the texts differ.
bool sameKey(const QString &given, const QString &key)
{
    const QByteArray a = given.toLatin1(), b = key.toLatin1();
    // A difference in length alone leaves a bit set, so a text that merely begins with the key
    // does not pass. The loop runs over the key's length, whatever was given, and reads 0 past the
    // end of a shorter text.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < b.size(); ++i)
        diff |= unsigned(uchar(i < a.size() ? a[i] : 0) ^ uchar(b[i]));
    return diff == 0;
}

} // namespace

HttpServerLib &HttpServerLib::get()
{
    // When the load throws, the static stays uninitialized and the next call tries again; after a
    // success the same library is returned for the rest of the process.
    static HttpServerLib *lib
        = &appPlugin<HttpServerLib, HttpServerError>(QStringLiteral(READER_HTTPSERVER_PLUGIN_NAME),
            QStringLiteral(READER_HTTPSERVER_PLUGIN_DIR), QStringLiteral("the HTTP server is"));
    return *lib;
}

// The HTTP side of one run of ProxyServer, made by start and destroyed by stop. The server's
// callbacks capture `this`, so the object must stay in place while m_server exists.
class AudioHttpServer : public QObject
{
public:
    explicit AudioHttpServer(ProxyServer &owner)
        : m_owner(owner)
        , m_server(HttpServerLib::get().makeServer([this](const HttpServerLib::Request &r) { return handle(r); },
              [this](const HttpServerLib::Request &r) { return admit(r); }, ProxyServer::limits.get()))
    {
    }
    quint16 listen(quint16 port) { return m_server->listen(port); }
    // 0 until start has bound a port; hostIsOurs compares against it.
    quint16 boundPort = 0;

private:
    int admit(const HttpServerLib::Request &request) const;
    bool handle(const HttpServerLib::Request &request);
    // Parameters are taken by value because the coroutine can outlive both the handler call and
    // the request it was given.
    QCoro::Task<void> getAudio(
        std::shared_ptr<Reply> reply, QString voiceId, QUrlQuery query, bool head, QByteArray range);
    QCoro::Task<void> prepareAudios(std::shared_ptr<Reply> reply, QByteArray body);
    QCoro::Task<std::optional<TtsVoice>> resolve(QString voiceId);
    // The authority the request names (its absolute target's, else its Host) is the bound one.
    bool hostIsOurs(const HttpServerLib::Request &request) const
    {
        const QUrl target = request.url();
        const QByteArray ours = "127.0.0.1:" + QByteArray::number(boundPort);
        const QByteArray host = request.value("Host");
        if (!target.host().isEmpty()) {
            const QByteArray named = target.host().toLatin1() + ':' + QByteArray::number(target.port(80));
            // A Host header sent along with an absolute target must agree with it; only its
            // absence is accepted.
            return named == ours && (host.isNull() || host == ours);
        }
        // Clients leave the port out of Host when it is 80, so the bare address is accepted for
        // that port alone.
        return host == ours || (boundPort == 80 && host == "127.0.0.1");
    }

    ProxyServer &m_owner;
    // Declared last, so it is destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<HttpServerLib::Server> m_server;
};

// Returns 0 to let the request go on to handle, or the status to refuse it with.
int AudioHttpServer::admit(const HttpServerLib::Request &request) const
{
    // A web page's request carries an Origin (an empty one counts) or names another host; one
    // without this run's key did not come from a URL the app made.
    if (!hostIsOurs(request) || !request.value("Origin").isNull()
        || !sameKey(request.query().queryItemValue(QStringLiteral("key")), m_owner.key())) {
        // The path is logged without the query, which carries the key and the text to speak.
        qCDebug(lcProxy).noquote() << "refused" << int(request.method()) << request.url().path();
        return Status::Forbidden;
    }
    return 0;
}

// Returns false when no route matches, and then no responder has been taken from the request.
bool AudioHttpServer::handle(const HttpServerLib::Request &request)
{
    const QString path = request.url().path();
    const Method method = request.method();
    qCDebug(lcProxy).noquote() << int(method) << path;
    if (path == QLatin1String("/ping") && method == Method::head) {
        const auto ping = request.respond();
        ping->writeStatusLine(Status::Ok);
        ping->writeHeader("Content-Type", "text/plain");
        ping->writeHeader("Content-Length", "0"); // an answer to HEAD carries no body
        ping->writeBody(QByteArray());
        return true;
    }
    // Called only once a route has matched, since it takes the responder.
    auto take = [&] { return std::make_shared<Reply>(Reply { request.respond() }); };
    if (path == QLatin1String("/tts/audio/prepare") && method == Method::post) {
        Async::detach(prepareAudios(take(), request.body()));
        return true;
    }
    static const QString audioPrefix = QStringLiteral("/tts/audio/");
    if (path.startsWith(audioPrefix) && (method == Method::get || method == Method::head)) {
        const QString voiceId = path.mid(audioPrefix.size());
        // A voice id is a single path segment; a further slash makes the path unknown.
        if (!voiceId.contains(QLatin1Char('/'))) {
            Async::detach(getAudio(take(), voiceId, request.query(), method == Method::head, request.value("Range")));
            return true;
        }
    }
    return false;
}

// Looks the id up, then once per server run rebuilds the stored ids and looks again, and at last
// falls back to the voice chosen in the preferences. Empty also when the server went away during a
// lookup.
QCoro::Task<std::optional<TtsVoice>> AudioHttpServer::resolve(QString voiceId)
{
    QPointer<AudioHttpServer> self(this);
    auto voices = Dbm::ttsVoice();
    std::optional<TtsVoice> voice = co_await voices->get(voiceId);
    if (!self)
        co_return std::nullopt;
    if (!voice && !m_owner.idsReset) {
        // Set before the wait, so that a second request missing its voice meanwhile does not start
        // another reset.
        m_owner.idsReset = true;
        co_await voices->resetIds();
        voice = co_await voices->get(voiceId);
        if (!self)
            co_return std::nullopt;
    }
    if (!voice)
        voice = TtsVoices::fromJsonText(PrefsReadControl::speechVoice());
    co_return voice;
}

QCoro::Task<void> AudioHttpServer::getAudio(
    std::shared_ptr<Reply> reply, QString voiceId, QUrlQuery query, bool head, QByteArray range)
{
    QPointer<AudioHttpServer> self(this);
    // The body of each 404 below is the voice id that was asked for.
    const QByteArray notFound = voiceId.toUtf8();
    const QString text = query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    if (text.isEmpty()) {
        reply->text(notFound, Status::NotFound);
        co_return;
    }
    const std::optional<TtsVoice> voice = co_await resolve(voiceId);
    if (!self || !voice) {
        reply->text(notFound, Status::NotFound);
        co_return;
    }
    if (query.queryItemValue(QStringLiteral("prepare")) == QLatin1String("true")) {
        // The lambda captures nothing and takes copies as parameters: they live in the coroutine's
        // frame, whereas captures would die with the temporary lambda at the end of this
        // statement.
        Async::detach([](TtsVoice v, QString t) -> QCoro::Task<void> {
            co_await TtsVoicePrepare::prepareAudioFile(v, t);
        }(*voice, text));
        // The answer does not wait for the synthesis, and a failure of it is not reported here.
        reply->text({}, Status::Ok);
        co_return;
    }
    const std::optional<QString> file = co_await TtsVoicePrepare::prepareAudioFile(*voice, text);
    QFile in(file.value_or(QString()));
    // Nothing from here on uses `this`, so it is the reply that must still be alive, not the
    // server. An empty file counts as a failed synthesis.
    if (!reply->alive() || !file || !in.open(QIODevice::ReadOnly) || in.size() == 0) {
        reply->text(notFound, Status::NotFound);
        co_return;
    }
    const qint64 size = in.size();
    const RangeAnswer r = rangeOf(range, size);
    HttpServerLib::Responder &out = *reply->responder;
    switch (r.kind) {
    case RangeAnswer::unsatisfiable:
        out.writeStatusLine(Status::RequestRangeNotSatisfiable);
        out.writeHeader("Content-Range", "bytes */" + QByteArray::number(size));
        out.writeHeader("Content-Length", "0");
        out.writeBody(QByteArray());
        co_return;
    case RangeAnswer::whole:
    case RangeAnswer::partial:
        break;
    }
    in.seek(r.first);
    const QByteArray bytes = in.read(r.last - r.first + 1);
    out.writeStatusLine(r.kind == RangeAnswer::partial ? Status::PartialContent : Status::Ok);
    // Counts the bytes really read. A HEAD request gets the same length as a GET, though its body
    // is left out below.
    out.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    out.writeHeader("Accept-Ranges", "bytes");
    if (r.kind == RangeAnswer::partial)
        out.writeHeader("Content-Range",
            "bytes " + QByteArray::number(r.first) + '-' + QByteArray::number(r.last) + '/' + QByteArray::number(size));
    out.writeBody(head ? QByteArray() : bytes);
}

// Synthesizes the items one after another and answers when the list is done or broken off, with
// 200 in both cases.
QCoro::Task<void> AudioHttpServer::prepareAudios(std::shared_ptr<Reply> reply, QByteArray body)
{
    QPointer<AudioHttpServer> self(this);
    m_owner.preparing = true;
    const auto list = BoundedJson::parse(body);
    if (!list) {
        reply->text("json error", Status::BadRequest);
        co_return;
    }
    if (list->is_array()) {
        for (const auto &item : *list) {
            // The order matters: once the server is gone m_owner must not be reached through it.
            if (!self || !m_owner.preparing)
                break;
            if (!item.is_object())
                continue;
            const auto text = item.value("text", ojson());
            const auto voiceId = item.value("voiceId", ojson());
            // A missing or null field passes as an empty string, so an item without a voice id
            // still gets the fallback voice from resolve; a number or an object skips the item.
            if ((!text.is_null() && !text.is_string()) || (!voiceId.is_null() && !voiceId.is_string()))
                continue;
            const QString t = text.is_string() ? QString::fromStdString(text.get<std::string>()) : QString();
            const QString id = voiceId.is_string() ? QString::fromStdString(voiceId.get<std::string>()) : QString();
            const std::optional<TtsVoice> voice = co_await resolve(id);
            if (voice && self)
                co_await TtsVoicePrepare::prepareAudioFile(*voice, t);
        }
    }
    reply->text({}, Status::Ok);
}

ProxyServer::ProxyServer()
    : m_key(makeKey())
{
}
// Defined here because the header only declares AudioHttpServer, and unique_ptr needs the complete
// type to delete it.
ProxyServer::~ProxyServer() = default;

ProxyServer &ProxyServer::current()
{
    return AppContext::current().get<ProxyServer>();
}

QCoro::Task<void> ProxyServer::start()
{
    if (m_server)
        co_return;
    // Another call is binding: wait for its outcome and do not bind a second server.
    if (m_starting && !m_starting->isDone()) {
        const auto pending = m_starting;
        co_await *pending;
        co_return;
    }
    const auto pending = std::make_shared<PendingLoad>();
    m_starting = pending;
    std::unique_ptr<AudioHttpServer> server;
    try {
        server = std::make_unique<AudioHttpServer>(*this);
    } catch (const std::exception &) {
        // Cleared before the waiters are told, so that one who calls start again begins a new
        // attempt.
        m_starting.reset();
        pending->finish(std::current_exception());
        throw;
    }
    quint16 port = server->listen(preferredPort.get());
    // As an argument 0 asks for any free port; as a result it means that binding failed.
    if (port == 0)
        port = server->listen(0);
    if (port == 0) {
        const std::exception_ptr error
            = std::make_exception_ptr(std::runtime_error("the audio server cannot bind a loopback port"));
        m_starting.reset();
        pending->finish(error);
        std::rethrow_exception(error);
    }
    // hostIsOurs refuses every request until this is set, so no co_await may come between listen
    // and here.
    server->boundPort = port;
    m_server = std::move(server);
    qCInfo(lcProxy).noquote() << "--> audio server on" << authority();
    pending->finish();
}

void ProxyServer::stop()
{
    // Destroying the server clears the QPointers of suspended coroutines, which is how they learn
    // of the stop.
    m_server.reset();
    m_starting.reset();
    idsReset = false;
}

// The key belongs to this object and survives a restart, but the port may change when the
// preferred one is taken, so authorities must be read afresh.
QCoro::Task<void> ProxyServer::restart()
{
    QPointer<ProxyServer> self(this);
    stop();
    co_await QCoro::sleepFor(restartPause.get());
    if (self)
        co_await start();
}

QString ProxyServer::authority() const
{
    return m_server ? QStringLiteral("127.0.0.1:%1").arg(m_server->boundPort) : QString();
}

QString ProxyServer::url(const QString &authority, const QString &path) const
{
    return QStringLiteral("http://") + authority + path + QStringLiteral("?key=") + m_key;
}

quint16 ProxyServer::port() const
{
    return m_server ? m_server->boundPort : 0;
}
