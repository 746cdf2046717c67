#include "business/tts/ProxyServer.h"

#include "business/dbm/Dbm.h"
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
    enum Kind { whole, partial, unsatisfiable, unusable } kind = whole;
    qint64 first = 0, last = 0;
};

RangeAnswer rangeOf(const QByteArray &header, qint64 size)
{
    if (header.isNull())
        return { RangeAnswer::whole, 0, size - 1 };
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = form.match(QString::fromLatin1(header).trimmed());
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
        return { RangeAnswer::unusable };
    bool ok1 = true, ok2 = true;
    if (m.capturedLength(1) == 0) { // suffix: the last n bytes
        const qint64 n = m.captured(2).toLongLong(&ok2);
        if (!ok2 || n <= 0)
            return { RangeAnswer::unusable };
        return { RangeAnswer::partial, std::max<qint64>(0, size - n), size - 1 };
    }
    const qint64 first = m.captured(1).toLongLong(&ok1);
    qint64 last = m.capturedLength(2) ? m.captured(2).toLongLong(&ok2) : size - 1;
    if (!ok1 || !ok2)
        return { RangeAnswer::unusable };
    if (first >= size)
        return { RangeAnswer::unsatisfiable };
    if (last < first)
        return { RangeAnswer::unusable };
    return { RangeAnswer::partial, first, std::min(last, size - 1) };
}

} // namespace

HttpServerLib &HttpServerLib::get()
{
    static HttpServerLib *lib
        = &appPlugin<HttpServerLib, HttpServerError>(QStringLiteral(READER_HTTPSERVER_PLUGIN_NAME),
            QStringLiteral(READER_HTTPSERVER_PLUGIN_DIR), QStringLiteral("the HTTP server is"));
    return *lib;
}

class AudioHttpServer : public QObject
{
public:
    explicit AudioHttpServer(ProxyServer &owner)
        : m_owner(owner)
        , m_server(HttpServerLib::get().makeServer([this](const HttpServerLib::Request &r) { return handle(r); }))
    {
    }
    quint16 listen(quint16 port) { return m_server->listen(port); }
    quint16 boundPort = 0;

private:
    bool handle(const HttpServerLib::Request &request);
    QCoro::Task<void> getAudio(
        std::shared_ptr<Reply> reply, QString voiceId, QUrlQuery query, bool head, QByteArray range);
    QCoro::Task<void> prepareAudios(std::shared_ptr<Reply> reply, QByteArray body);
    QCoro::Task<std::optional<TtsVoice>> resolve(QString voiceId);
    bool hostIsOurs(const HttpServerLib::Request &request) const
    {
        const QByteArray host = request.value("Host");
        const QByteArray ours = "127.0.0.1:" + QByteArray::number(boundPort);
        return host == ours || (boundPort == 80 && host == "127.0.0.1");
    }

    ProxyServer &m_owner;
    std::unique_ptr<HttpServerLib::Server> m_server;
};

bool AudioHttpServer::handle(const HttpServerLib::Request &request)
{
    const QString path = request.url().path();
    const Method method = request.method();
    qCDebug(lcProxy).noquote() << int(method) << path;
    if (!hostIsOurs(request) || !request.value("Origin").isNull()) {
        request.respond()->write(QByteArray("Forbidden"), "text/plain", Status::Forbidden);
        return true;
    }
    if (path == QLatin1String("/ping") && method == Method::head) {
        const auto ping = request.respond();
        ping->writeStatusLine(Status::Ok);
        ping->writeHeader("Content-Type", "text/plain");
        ping->writeHeader("Content-Length", "0"); // an answer to HEAD carries no body
        ping->writeBody(QByteArray());
        return true;
    }
    auto take = [&] { return std::make_shared<Reply>(Reply { request.respond() }); };
    if (path == QLatin1String("/tts/audio/prepare") && method == Method::post) {
        Async::detach(prepareAudios(take(), request.body()));
        return true;
    }
    static const QString audioPrefix = QStringLiteral("/tts/audio/");
    if (path.startsWith(audioPrefix) && (method == Method::get || method == Method::head)) {
        const QString voiceId = path.mid(audioPrefix.size());
        if (!voiceId.contains(QLatin1Char('/'))) {
            Async::detach(getAudio(take(), voiceId, request.query(), method == Method::head, request.value("Range")));
            return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<TtsVoice>> AudioHttpServer::resolve(QString voiceId)
{
    QPointer<AudioHttpServer> self(this);
    auto voices = Dbm::ttsVoice();
    std::optional<TtsVoice> voice = co_await voices->get(voiceId);
    if (!self)
        co_return std::nullopt;
    if (!voice && !m_owner.idsReset) {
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
        Async::detach([](TtsVoice v, QString t) -> QCoro::Task<void> {
            co_await TtsVoicePrepare::prepareAudioFile(v, t);
        }(*voice, text));
        reply->text({}, Status::Ok);
        co_return;
    }
    const std::optional<QString> file = co_await TtsVoicePrepare::prepareAudioFile(*voice, text);
    QFile in(file.value_or(QString()));
    if (!reply->alive() || !file || !in.open(QIODevice::ReadOnly) || in.size() == 0) {
        reply->text(notFound, Status::NotFound);
        co_return;
    }
    const qint64 size = in.size();
    const RangeAnswer r = rangeOf(range, size);
    HttpServerLib::Responder &out = *reply->responder;
    switch (r.kind) {
    case RangeAnswer::unusable:
        reply->text(notFound, Status::NotFound);
        co_return;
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
    out.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    out.writeHeader("Accept-Ranges", "bytes");
    if (r.kind == RangeAnswer::partial)
        out.writeHeader("Content-Range",
            "bytes " + QByteArray::number(r.first) + '-' + QByteArray::number(r.last) + '/' + QByteArray::number(size));
    out.writeBody(head ? QByteArray() : bytes);
}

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
            if (!self || !m_owner.preparing)
                break;
            if (!item.is_object())
                continue;
            const auto text = item.value("text", ojson());
            const auto voiceId = item.value("voiceId", ojson());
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

ProxyServer::ProxyServer() = default;
ProxyServer::~ProxyServer() = default;

ProxyServer &ProxyServer::current()
{
    return AppContext::current().get<ProxyServer>();
}

QCoro::Task<void> ProxyServer::start()
{
    if (m_server)
        co_return;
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
        m_starting.reset();
        pending->finish(std::current_exception());
        throw;
    }
    quint16 port = server->listen(preferredPort.get());
    if (port == 0)
        port = server->listen(0);
    if (port == 0) {
        const std::exception_ptr error
            = std::make_exception_ptr(std::runtime_error("the audio server cannot bind a loopback port"));
        m_starting.reset();
        pending->finish(error);
        std::rethrow_exception(error);
    }
    server->boundPort = port;
    m_server = std::move(server);
    qCInfo(lcProxy).noquote() << "--> audio server on" << authority();
    pending->finish();
}

void ProxyServer::stop()
{
    m_server.reset();
    m_starting.reset();
    idsReset = false;
}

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

quint16 ProxyServer::port() const
{
    return m_server ? m_server->boundPort : 0;
}
