/*
 * Turns text into MP3 audio through two cloud speech services and lists their voices. EdgeTts
 * shares one web socket between its requests and matches replies to them by request id, or takes a
 * plain HTTP request when useManual() holds; XfTts opens a socket for each request. In both, a
 * coroutine sends its text and awaits a PendingLoad, while socket reports gather audio chunks and
 * a timer limits the silence. A finished request is taken out of the shared state before its
 * coroutine wakes, and the wake-up is normally queued on the event loop. The joined chunks are
 * written to the file only once the audio is complete.
 */
#include "business/tts/CloudTts.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsOther.h"
#include "business/tts/TtsVoices.h"
#include "business/tts/WebSocketLib.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/PluginLoad.h"
#include "models/RunTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <set>

namespace {
Q_LOGGING_CATEGORY(lcCloud, "com.brevan.reader.tts")

using CloudError = TtsEngineError;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Reads the app context's clock, the one the deadlines run on, so the dates sent to the services
// and the timers follow the same time.
QDateTime now()
{
    return AppContext::current().clock().now().toUTC();
}

// Gives the shortest form for messages: 1500 ms becomes "1.5" and 10000 ms becomes "10".
QString seconds(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0);
}

// Runs `call` on the next turn of the loop, unless `context` is gone first: a socket's report
// never resumes a request inside the socket's own call.
void later(QObject *context, std::function<void()> call)
{
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// The socket URL of a service's http(s) base.
QUrl socketUrlOf(const QString &base)
{
    QUrl url(base);
    // Other schemes pass through unchanged, so a base that is already ws or wss works too.
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    return url;
}

QByteArray joined(const QList<QByteArray> &chunks)
{
    QByteArray out;
    for (const QByteArray &c : chunks)
        out += c;
    return out;
}

// Adds up the whole list on each call; the callers compare the sum with the audio cap after each
// new chunk.
qint64 sizeOf(const QList<QByteArray> &chunks)
{
    qint64 n = 0;
    for (const QByteArray &c : chunks)
        n += c.size();
    return n;
}

} // namespace

WebSocketLib &WebSocketLib::get()
{
    // Initialised on the first call only. If appPlugin throws, the static stays uninitialised and
    // the next call tries to load again.
    static WebSocketLib *lib = &appPlugin<WebSocketLib, AppPluginError>(QStringLiteral(READER_WEBSOCKET_PLUGIN_NAME),
        QStringLiteral(READER_WEBSOCKET_PLUGIN_DIR), QStringLiteral("the web-socket client is"));
    return *lib;
}

namespace CloudTtsText {

// Escapes text for element content, not for attributes: quotes stay as they are. A ">" is escaped
// only where it would complete "]]>", which XML forbids in text. Control characters become
// upper-case hex references, 0x1f giving 1F, while tab, line feed, carriage return and 0x85 are
// copied through.
QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>' && i >= 2 && text[i - 1] == u']' && text[i - 2] == u']')
            out += QLatin1String("&gt;");
        else if ((u >= 0x01 && u <= 0x08) || u == 0x0b || u == 0x0c || (u >= 0x0e && u <= 0x1f)
            || (u >= 0x7f && u <= 0x84) || (u >= 0x86 && u <= 0x9f))
            out += QLatin1String("&#x") + QString::number(u, 16).toUpper() + QLatin1Char(';');
        else
            out += c;
    }
    return out;
}

// Joins header and body with a blank line, then turns each line feed into CR LF, in the body as
// well. Callers must pass bare line feeds, since an existing CR LF would come out as CR CR LF.
QString message(const QString &header, const QString &body)
{
    QString text = header + QStringLiteral("\n\n") + body;
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// GMT is literal text in the format, so the time must be converted to UTC first. The C locale
// keeps day and month names English whatever the user's language, as in "Mon Jan 05 2026 09:07:03
// GMT".
QString timestamp(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd MMM dd yyyy HH:mm:ss 'GMT'"));
}

// Same rules as timestamp() in the HTTP order, for example "Mon, 05 Jan 2026 09:07:03 GMT". The
// string is signed, so xfUrl() must send exactly the one it signed.
QString httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

// Only the text is escaped; locale, voice name and gender go into single-quoted attributes as
// given and must not contain a quote. The socket request names the voice alone, the HTTP request
// adds locale and gender.
QString ssml(
    const QString &text, const QString &locale, const QString &shortName, const QString &gender, bool withGender)
{
    const QString voice = withGender
        ? QStringLiteral("<voice xml:lang='%1' xml:gender='%2' name='%3'>").arg(locale, gender, shortName)
        : QStringLiteral("<voice name='%1'>").arg(shortName);
    // The three values are filled in by one arg() call. Chained calls would also replace a "%1"
    // that happens to stand in the user's text.
    return QStringLiteral("<speak xmlns:mstts='https://www.w3.org/2001/mstts' version='1.0'\n"
                          "    xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='%1'>\n"
                          "    %2\n"
                          "        <prosody pitch='+0Hz' rate='+0%' volume='+0%'>%3</prosody>\n"
                          "    </voice>\n"
                          "</speak>")
        .arg(locale, voice, escapeXml(text));
}

// The service recomputes the signature over these bytes, so host, date and request path must match
// what xfUrl() puts in the URL. The lines are split by bare line feeds, with none at the end.
QString xfSignedText(const QString &host, const QString &date)
{
    return QStringLiteral("host: %1\ndate: %2\nGET /v2/tts HTTP/1.1").arg(host, date);
}

QUrl xfUrl(const QString &socketBase, const QString &signingHost, const QString &apiKey, const QString &apiSecret,
    const QString &date)
{
    // The message is the first argument and the secret is the key. The signature is base64 inside
    // the authorization text, and that whole text is encoded to base64 again for the query.
    const QByteArray signature = QMessageAuthenticationCode::hash(
        xfSignedText(signingHost, date).toUtf8(), apiSecret.toUtf8(), QCryptographicHash::Sha256)
                                     .toBase64();
    const QString authorization
        = QStringLiteral(R"(api_key="%1", algorithm="hmac-sha256", headers="host date request-line", signature="%2")")
              .arg(apiKey, QString::fromLatin1(signature));
    // Strict parsing rejects a URL with raw spaces, so they are encoded here. The signature above
    // covers the date with its plain spaces, hence the separate copy.
    QString dateQuery = date;
    dateQuery.replace(QLatin1Char(' '), QLatin1String("%20"));
    return QUrl(socketBase + QStringLiteral("/v2/tts?authorization=")
            + QString::fromLatin1(authorization.toUtf8().toBase64()) + QStringLiteral("&date=") + dateQuery
            + QStringLiteral("&host=") + signingHost,
        QUrl::StrictMode);
}

} // namespace CloudTtsText

// ---------------------------------------------------------------------------------------------
// The cloud read-aloud engine

struct EdgeTts::Connection {
    // Moved out by drop(), so code that kept a Connection across a wait must check for null before
    // sending.
    std::unique_ptr<WebSocketLib::Socket> socket;
    // Finished when the socket opens, or with an error when it closes or the open deadline passes.
    // Requests that start during the opening all wait on this one object.
    std::shared_ptr<PendingLoad> ready = std::make_shared<PendingLoad>();
    std::unique_ptr<ClockTimer> openTimer;
};

// One synthesis in progress, shared by m_pending, the waiting coroutine and the queued call that
// finishes it.
struct EdgeTts::Request {
    QString id;
    PendingLoad done;
    // Stays empty until turn.end; while audio arrives, it is gathered in m_chunks under the
    // request id.
    QList<QByteArray> chunks;
    std::unique_ptr<ClockTimer> deadline;
};

namespace {
QString orDefault(const QString &set, const char *fallback)
{
    return set.isEmpty() ? QString::fromLatin1(fallback) : set;
}
} // namespace

// The engine's own setting wins, then the user's preference, then the built-in default.
QString EdgeTts::serviceBase()
{
    const QString set = serviceUrl.get();
    return set.isEmpty() ? orDefault(PrefsOther::speechCloudUrl(), PrefDefaults::speechCloudUrl.text) : set;
}

QString EdgeTts::clientToken()
{
    return orDefault(PrefsOther::speechCloudToken(), PrefDefaults::speechCloudToken.text);
}

QString EdgeTts::originExtensionId()
{
    return orDefault(PrefsOther::speechCloudOrigin(), PrefDefaults::speechCloudOrigin.text);
}

QString EdgeTts::userAgent()
{
    return orDefault(PrefsOther::speechCloudAgent(), PrefDefaults::speechCloudAgent.text);
}

EdgeTts::EdgeTts(QString subscriptionKey, QString region)
    : TtsImpl(TtsApi::azure)
    , m_key(std::move(subscriptionKey))
    , m_region(std::move(region))
    , m_context(std::make_unique<QObject>())
{
}

EdgeTts::~EdgeTts()
{
    // Finishes the waiters at once: calls queued on m_context would be discarded along with it,
    // and the coroutines would never resume.
    drop(QStringLiteral("the engine was dropped"), true);
}

// Starts opening the shared socket unless a connection already exists, and returns without
// waiting. The outcome arrives through the connection's ready.
void EdgeTts::connect()
{
    if (m_connection)
        return;
    auto connection = std::make_shared<Connection>();
    QUrl url = socketUrlOf(serviceBase());
    url.setPath(QStringLiteral("/consumer/speech/synthesize/readaloud/edge/v1"));
    url.setQuery(QStringLiteral("TrustedClientToken=%1&ConnectionId=%2")
                     .arg(clientToken(), QUuid::createUuid().toString(QUuid::Id128)));
    const Headers headers { { "User-Agent", userAgent().toUtf8() }, { "Accept-Encoding", "gzip, deflate, br" },
        { "Origin", "chrome-extension://" + originExtensionId().toUtf8() } };
    // The handlers go to the socket, which the connection owns; a strong pointer in them could
    // keep both alive for good.
    std::weak_ptr<Connection> weak = connection;
    WebSocketLib::Events events;
    events.opened = [weak] {
        if (auto c = weak.lock()) {
            c->openTimer.reset();
            c->ready->finish();
        }
    };
    events.text = [this, weak](const QString &frame) {
        // A late frame from a connection that has since been replaced must not touch the new one's
        // requests.
        if (weak.lock() == m_connection)
            onText(frame);
    };
    events.binary = [this, weak](const QByteArray &frame) {
        if (weak.lock() == m_connection)
            onBinary(frame);
    };
    events.closed = [this, weak](const QString &reason) {
        auto c = weak.lock();
        // drop() clears m_connection before it closes the socket, so the report of a close started
        // here ends at this check.
        if (!c || c != m_connection)
            return;
        if (!reason.isEmpty())
            qCWarning(lcCloud).noquote() << "websocket error:" << reason;
        else
            qCInfo(lcCloud) << "websocket done";
        // Even a close without a reason fails the requests still waiting, since their turn.end can
        // no longer come.
        const QString why = reason.isEmpty() ? QStringLiteral("disconnect") : QStringLiteral("disconnect: ") + reason;
        disconnect(why); // first: a request woken below opens a new connection
        c->ready->finish(std::make_exception_ptr(CloudError(why)));
    };
    try {
        connection->socket = WebSocketLib::get().open(url, headers, std::move(events));
    } catch (const std::exception &e) {
        qCWarning(lcCloud).noquote() << "websocket connect error:" << e.what();
        // m_connection is still empty here, so generateOne() returns no chunks and the next
        // request tries to open again.
        return;
    }
    const auto limit = openDeadline.get();
    connection->openTimer = startClockTimer(AppContext::current().clock(), limit, m_context.get(), [this, weak, limit] {
        auto c = weak.lock();
        if (!c || c != m_connection)
            return;
        const QString why = QStringLiteral("the service did not open the connection within %1 s").arg(seconds(limit));
        disconnect(why); // first: a request woken below opens a new connection
        c->ready->finish(std::make_exception_ptr(CloudError(why)));
    });
    m_connection = connection;
}

// Fails every pending request, not just one, on the next turn of the loop. The next generateOne()
// opens a new socket.
void EdgeTts::disconnect(const QString &reason)
{
    drop(reason, false);
}

// Detaches the connection and the requests from the engine before finishing anything, so a resumed
// coroutine finds a clean state and may start a new request. With now set, requests finish inside
// this call, otherwise on the next turn.
void EdgeTts::drop(const QString &reason, bool now)
{
    if (auto c = std::move(m_connection)) {
        c->openTimer.reset();
        if (c->socket) {
            c->socket->close();
            // dropped on the next turn: this may run inside one of the socket's own reports
            std::shared_ptr<WebSocketLib::Socket> socket(std::move(c->socket));
            later(m_context.get(), [socket] {});
        }
    }
    // The loop below runs over a local map because a resumed request may add to m_pending. A
    // moved-from map has no guaranteed content, hence the clear().
    auto pending = std::move(m_pending);
    m_pending.clear();
    m_chunks.clear();
    for (auto &[id, request] : pending) {
        if (now) {
            request->deadline.reset();
            request->done.finish(std::make_exception_ptr(CloudError(reason)));
        } else {
            finishLater(request, reason);
        }
    }
}

// Replaces the request's earlier timer, so the limit measures silence and not total time: it
// restarts on turn.start, on audio and on metadata. When it runs out, the whole connection is
// dropped and the other pending requests fail with it.
void EdgeTts::armDeadline(const std::shared_ptr<Request> &request)
{
    const auto limit = replyDeadline.get();
    std::weak_ptr<Request> weak = request;
    request->deadline = startClockTimer(AppContext::current().clock(), limit, m_context.get(), [this, weak, limit] {
        if (auto r = weak.lock(); r && m_pending.count(r->id))
            disconnect(QStringLiteral("no answer from the service within %1 s").arg(seconds(limit)));
    });
}

// An empty error means success. Callers take the request out of m_pending first, so it cannot be
// finished twice; the queued call holds it until then.
void EdgeTts::finishLater(const std::shared_ptr<Request> &request, const QString &error)
{
    request->deadline.reset();
    later(m_context.get(), [request, error] {
        request->done.finish(error.isEmpty() ? nullptr : std::make_exception_ptr(CloudError(error)));
    });
}

// Handles a text frame made of "Name:value" lines, a blank line and a JSON object. For example,
// the lines "X-RequestId:abc" and "Path:turn.end" followed by an empty object end request abc. A
// frame whose body is not a JSON object is ignored.
void EdgeTts::onText(const QString &frame)
{
    const qsizetype blank = frame.indexOf(QLatin1String("\r\n\r\n"));
    const QString head = blank < 0 ? frame : frame.left(blank);
    const QString body = blank < 0 ? QString() : frame.mid(blank + 4);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    std::map<QString, QString> headers;
    for (const QString &line : head.split(QLatin1String("\r\n"))) {
        const QStringList parts = line.split(QLatin1Char(':'));
        // A line with a second colon, such as a value holding a clock time, is skipped. Values are
        // not trimmed.
        if (parts.size() == 2)
            headers[parts[0]] = parts[1];
    }
    const QJsonObject object = doc.object();
    // Body fields go into the same map after the headers, so a field named like a header replaces
    // it.
    for (auto it = object.begin(); it != object.end(); ++it)
        headers[it.key()] = it.value().toVariant().toString();
    const QString path = headers[QStringLiteral("Path")];
    const QString id = headers[QStringLiteral("X-RequestId")];
    if (path == QLatin1String("turn.start")) {
        qCDebug(lcCloud).noquote() << "websocket turn.start:" << id;
        // onBinary() accepts audio only for ids that have a list here, so this entry must exist
        // before the first chunk. A repeated turn.start empties the list.
        m_chunks[id] = {};
        if (auto it = m_pending.find(id); it != m_pending.end())
            armDeadline(it->second);
    } else if (path == QLatin1String("turn.end")) {
        qCDebug(lcCloud).noquote() << "websocket turn.end:" << id;
        if (auto it = m_pending.find(id); it != m_pending.end()) {
            auto request = it->second;
            // Removed before the finish is queued, so neither a deadline nor a disconnect can end
            // the request again.
            m_pending.erase(it);
            if (auto chunks = m_chunks.find(id); chunks != m_chunks.end()) {
                request->chunks = std::move(chunks->second);
                m_chunks.erase(chunks);
            }
            finishLater(request, {});
        } else {
            // Nobody waits for this id, so whatever was gathered for it is thrown away.
            m_chunks.erase(id);
        }
    } else if (auto it = m_pending.find(id); it != m_pending.end()) {
        armDeadline(it->second); // metadata: the request is alive
    }
}

// A binary frame is a two-byte header length, the header lines, then audio. The length has its
// high byte first: bytes 0x01 0x02 mean 258, so the audio starts at offset 260. Frames shorter
// than their stated header are ignored.
void EdgeTts::onBinary(const QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    // Plain char may be signed; without the casts a byte of 0x80 or more would turn negative and
    // spoil the length.
    const int headLength = (quint8(frame[0]) << 8) | quint8(frame[1]);
    if (2 + headLength > frame.size())
        return;
    QString id;
    for (const QByteArray &line : frame.mid(2, headLength).split('\n')) {
        // trimmed() removes the carriage return left by splitting at the line feed; otherwise the
        // id would not match.
        const QList<QByteArray> parts = line.trimmed().split(':');
        if (parts.size() == 2 && parts[0] == "X-RequestId")
            id = QString::fromUtf8(parts[1]);
    }
    const QByteArray audio = frame.mid(2 + headLength);
    auto chunks = m_chunks.find(id);
    if (audio.isEmpty() || chunks == m_chunks.end())
        return;
    chunks->second << audio;
    if (auto it = m_pending.find(id); it != m_pending.end()) {
        // Checked after the chunk is added. Going over the cap ends this request alone and leaves
        // the connection to the others; its later frames find no list and are dropped above.
        if (sizeOf(chunks->second) > maxAudioBytes.get()) {
            const auto request = it->second;
            m_pending.erase(it);
            m_chunks.erase(chunks);
            finishLater(request, QStringLiteral("the audio is larger than %1 bytes").arg(maxAudioBytes.get()));
            return;
        }
        armDeadline(it->second);
    }
}

// Arguments are taken by value because the coroutine outlives the call that started it. Empty text
// returns no chunks without opening a socket; gender matters only to the HTTP request.
QCoro::Task<QList<QByteArray>> EdgeTts::generateOne(QString text, QString locale, QString gender, QString shortName)
{
    if (useManual())
        co_return co_await generateOneManually(text, locale, gender, shortName);
    if (text.isEmpty())
        co_return {};
    connect();
    // An own reference keeps the connection alive across the wait and lets the check below notice
    // that it was replaced.
    const std::shared_ptr<Connection> connection = m_connection;
    if (!connection)
        co_return {};
    if (!connection->ready->isDone()) {
        const auto ready = connection->ready;
        co_await *ready; // throws when the connection failed to open
    }
    // The engine may have dropped or replaced the connection before this coroutine resumed, and a
    // dropped one has no socket to send on.
    if (connection != m_connection || !connection->socket)
        throw CloudError(QStringLiteral("disconnect"));
    const QString config = CloudTtsText::message(
        QStringLiteral("X-Timestamp:%1\nContent-Type:application/json; charset=utf-8\nPath:speech.config")
            .arg(CloudTtsText::timestamp(now())),
        QStringLiteral(R"({"context":{"synthesis":{"audio":{"metadataoptions":{"sentenceBoundaryEnabled":"false",)"
                       R"("wordBoundaryEnabled":"true"},"outputFormat":"audio-24khz-48kbitrate-mono-mp3"}}}})"));
    // Sent ahead of each request, not once per connection. It selects the MP3 format and leaves
    // word boundaries on; onText() treats such metadata as a sign of life.
    connection->socket->sendText(config);
    auto request = std::make_shared<Request>();
    request->id = QUuid::createUuid().toString(QUuid::Id128);
    // Registered before the text is sent, so a reply or a disconnect finds the request.
    m_pending[request->id] = request;
    connection->socket->sendText(CloudTtsText::message(
        QStringLiteral("X-RequestId:%1\nContent-Type:application/ssml+xml\nX-Timestamp:%2\nPath:ssml")
            .arg(request->id, CloudTtsText::timestamp(now())),
        CloudTtsText::ssml(text, locale, shortName)));
    armDeadline(request);
    // Throws when the request failed; otherwise turn.end has already moved the audio into chunks.
    co_await request->done;
    co_return std::move(request->chunks);
}

// Makes one HTTP request and returns its body as a single chunk, so the caller treats both ways
// alike. The region fills the "%1" of restUrl.
QCoro::Task<QList<QByteArray>> EdgeTts::generateOneManually(
    QString text, QString locale, QString gender, QString shortName)
{
    const QUrl url(restUrl.get().arg(m_region) + QStringLiteral("/cognitiveservices/v1"));
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    options.maxBytes = maxAudioBytes.get();
    options.headers = { { "Ocp-Apim-Subscription-Key", m_key.toUtf8() }, { "Content-Type", "application/ssml+xml" },
        { "X-Microsoft-OutputFormat", "audio-16khz-128kbitrate-mono-mp3" } };
    // With an empty header the body starts with two line breaks, which XML allows here because the
    // document has no XML declaration.
    const QByteArray body
        = CloudTtsText::message(QString(), CloudTtsText::ssml(text, locale, shortName, gender, true)).toUtf8();
    NM nm;
    const NMResponse response = co_await nm.fetch(QStringLiteral("POST"), url, body, options);
    if (response.raw.isEmpty())
        co_return {};
    co_return QList<QByteArray> { response.raw };
}

// The file is written after the whole audio has arrived, so a failed request throws before
// touching it.
QCoro::Task<void> EdgeTts::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    const QList<QByteArray> chunks = co_await generateOne(text, voice.locale, voice.gender, voice.shortName);
    writeWhole(file, joined(chunks));
}

// Serves the list from memory once it holds voices. An empty list does not count as cached, so the
// next call asks the service again.
QCoro::Task<QList<TtsVoice>> EdgeTts::getVoices()
{
    if (!m_voices.isEmpty())
        co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
    const bool manual = useManual();
    const QUrl base(manual ? restUrl.get().arg(m_region) : serviceBase());
    QUrl url(manual ? base.toString() + QStringLiteral("/cognitiveservices/voices/list")
                    : base.toString() + QStringLiteral("/consumer/speech/synthesize/readaloud/voices/list"));
    if (!manual)
        url.setQuery(QStringLiteral("trustedclienttoken=") + clientToken());
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    // 8 shifted left by 20 is 8388608 bytes, or 8 MiB.
    options.maxBytes = qint64(8) << 20;
    options.headers = { { "User-Agent", userAgent().toUtf8() }, { "Accept-Encoding", "gzip, deflate, br" },
        { "Authority", QUrl(serviceBase()).host().toUtf8() }, { "Accept", "*/*" } };
    // The subscription key goes only with the request to the regional service.
    if (manual)
        options.headers.append({ "ocp-apim-subscription-key", m_key.toUtf8() });
    QList<TtsVoice> voices;
    try {
        NM nm;
        const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), url, {}, options);
        const QJsonDocument doc = QJsonDocument::fromJson(response.raw);
        for (const QJsonValue &entry : doc.array()) {
            voices << TtsVoices::fromEdgeJson(entry.toObject());
        }
    } catch (const std::exception &e) {
        qCWarning(lcCloud).noquote() << "voice list failed:" << e.what();
    }
    m_voices = voices;
    // Old rows are deleted first, so voices the service no longer lists do not stay in the table.
    co_await Dbm::ttsVoice()->deleteApi(nameOf(TtsApi::azure));
    std::vector<TtsVoice> rows(voices.begin(), voices.end());
    co_await Dbm::ttsVoice()->addAll(rows);
    co_return voices;
}

// ---------------------------------------------------------------------------------------------
// iFlytek

XfTts::XfTts(QString apiKey, QString apiSecret, QString appId)
    : TtsImpl(TtsApi::xunfei)
    , m_apiKey(std::move(apiKey))
    , m_apiSecret(std::move(apiSecret))
    , m_appId(std::move(appId))
    , m_context(std::make_unique<QObject>())
{
}

XfTts::~XfTts() = default;

QList<TtsVoice> XfTts::fixedVoices()
{
    const std::pair<const char16_t *, const char *> fixed[] = { { u"讯飞小燕", "xiaoyan" }, { u"讯飞许久", "aisjiuxu" },
        { u"讯飞小萍", "aisxping" }, { u"讯飞小婧", "aisjinger" }, { u"讯飞许小宝", "aisbabyxu" } };
    QList<TtsVoice> out;
    for (const auto &[display, code] : fixed) {
        TtsVoice v = TtsVoices::ofApi(TtsApi::xunfei);
        v.displayName = QString::fromUtf16(display);
        v.name = QString::fromLatin1(code);
        v.locale = QStringLiteral("普通话");
        // Called once the other fields are set; getVoices() compares the built-in voices with the
        // stored ones by this id.
        v.fillId();
        out << v;
    }
    return out;
}

// Returns the built-in voices that were not stored, followed by the stored rows, so a stored row
// takes the place of the built-in voice with its id. With two of the five stored, the result is
// three built-in and two stored voices.
QCoro::Task<QList<TtsVoice>> XfTts::getVoices()
{
    const QList<TtsVoice> fixed = fixedVoices();
    const std::vector<TtsVoice> stored = co_await Dbm::ttsVoice()->getsByApi(nameOf(TtsApi::xunfei));
    std::set<QString> storedIds;
    for (const TtsVoice &v : stored)
        storedIds.insert(v.id);
    // Five is the number of built-in voices, but the count covers every stored row of this
    // service. The result below uses the rows read before this write, so new rows do not appear
    // twice.
    if (stored.size() < 5) {
        std::vector<TtsVoice> rows(fixed.begin(), fixed.end());
        co_await Dbm::ttsVoice()->addAll(rows);
    }
    QList<TtsVoice> out;
    for (const TtsVoice &v : fixed)
        if (!storedIds.count(v.id))
            out << v;
    out.append(QList<TtsVoice>(stored.begin(), stored.end()));
    co_return out;
}

QString XfTts::requestFrame(const QString &text, const QString &voiceCode) const
{
    // QJsonObject sorts its keys; the frame is written by hand to keep the service's order.
    const auto str = [](const QString &s) {
        // Quotes and escapes a string by writing a one-element JSON array and cutting off its
        // brackets: the array holding abc becomes "abc" with its quotes.
        return QString::fromUtf8(QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    // The placeholders for app id and voice bring their own quotes from str(). The text is base64,
    // which needs no JSON escaping, and all of it goes out in this one frame.
    return QStringLiteral(R"({"common":{"app_id":%1},"business":{"aue":"lame","sfl":1,"auf":"audio/L16;rate=16000",)"
                          R"("vcn":%2,"speed":65,"volume":60,"tte":"utf8"},"data":{"status":2,"text":"%3"}})")
        .arg(str(m_appId), str(voiceCode), QString::fromLatin1(text.toUtf8().toBase64()));
}

// Runs one request over its own socket. The handlers hold the session weakly and only this
// coroutine, or a queued finish, keeps it alive.
QCoro::Task<QList<QByteArray>> XfTts::generateOne(QString text, QString voiceCode)
{
    struct Session {
        std::unique_ptr<WebSocketLib::Socket> socket;
        PendingLoad done;
        QList<QByteArray> chunks;
        std::unique_ptr<ClockTimer> deadline;
        bool opened = false, ended = false;
    };
    auto session = std::make_shared<Session>();
    std::weak_ptr<Session> weak = session;
    QObject *context = m_context.get();
    const qint64 cap = maxAudioBytes.get();
    // Ends the request once; the socket goes on the next turn.
    auto end = [context](const std::shared_ptr<Session> &s, const QString &error) {
        // A reply, a timeout and the close report can each try to end the session; the first one
        // decides the result.
        if (s->ended)
            return;
        s->ended = true;
        s->deadline.reset();
        std::shared_ptr<WebSocketLib::Socket> socket(std::move(s->socket));
        if (socket)
            socket->close();
        // The call holds the socket as well as the session, so the socket is not destroyed inside
        // its own report.
        later(context, [s, socket, error] {
            s->done.finish(error.isEmpty() ? nullptr : std::make_exception_ptr(CloudError(error)));
        });
    };
    // Each call replaces the running timer: first the limit for opening, then the reply limit,
    // restarted after the text is sent and after each reply that is not the last.
    auto arm = [context, weak, end](std::chrono::milliseconds limit, const QString &what) {
        if (auto s = weak.lock())
            s->deadline = startClockTimer(AppContext::current().clock(), limit, context, [weak, end, limit, what] {
                if (auto s = weak.lock())
                    end(s, QStringLiteral("%1 within %2 s").arg(what, seconds(limit)));
            });
    };
    const QString frame = requestFrame(text, voiceCode);
    const auto replyLimit = replyDeadline.get();
    WebSocketLib::Events events;
    events.opened = [weak, frame, arm, replyLimit] {
        if (auto s = weak.lock(); s && !s->ended) {
            s->opened = true;
            // The session's socket comes from the return value of open(), so this report has to
            // arrive after open() has returned.
            s->socket->sendText(frame);
            arm(replyLimit, QStringLiteral("no reply from the service"));
        }
    };
    events.text = [weak, end, arm, replyLimit, cap](const QString &reply) {
        auto s = weak.lock();
        if (!s || s->ended)
            return;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return end(s, QStringLiteral("the reply is not JSON: ") + reply.left(200));
        const QJsonObject o = doc.object();
        // A reply without a numeric code reads as -1 and counts as a failure.
        if (o.value(QLatin1String("code")).toInt(-1) != 0)
            return end(s, QStringLiteral("code not zero: ") + reply.left(500));
        const QJsonObject data = o.value(QLatin1String("data")).toObject();
        qCDebug(lcCloud).noquote() << "xunfei progress:" << data.value(QLatin1String("ced")).toString();
        // Each reply carries its own base64 text, decoded by itself because padding may end each
        // piece. A reply without audio adds an empty chunk.
        s->chunks << QByteArray::fromBase64(data.value(QLatin1String("audio")).toString().toLatin1());
        // Tested before the status, so a last reply that goes over the cap fails the request too.
        if (sizeOf(s->chunks) > cap)
            return end(s, QStringLiteral("the audio is larger than %1 bytes").arg(cap));
        if (data.value(QLatin1String("status")).toInt() == 2)
            return end(s, {});
        arm(replyLimit, QStringLiteral("no reply from the service"));
    };
    // After a normal end this has no effect, because end() ignores an ended session. Before that,
    // a close is an error even without a reason, and opened decides which message is given.
    events.closed = [weak, end](const QString &reason) {
        if (auto s = weak.lock()) {
            const QString why = reason.isEmpty() ? QString() : QStringLiteral(": ") + reason;
            end(s,
                s->opened ? QStringLiteral("the service closed before the last reply") + why
                          : QStringLiteral("connection denied") + why);
        }
    };
    // The signed date is made right before opening, so each request has a fresh signature.
    const QUrl url
        = CloudTtsText::xfUrl(socketUrl.get(), signingHost.get(), m_apiKey, m_apiSecret, CloudTtsText::httpDate(now()));
    session->socket = WebSocketLib::get().open(url, {}, std::move(events));
    arm(openDeadline.get(), QStringLiteral("the service did not open the connection"));
    co_await session->done;
    co_return std::move(session->chunks);
}

QCoro::Task<void> XfTts::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    // This service takes the voice code in name, such as "xiaoyan", where EdgeTts uses shortName.
    const QList<QByteArray> chunks = co_await generateOne(text, voice.name);
    writeWhole(file, joined(chunks));
}
