/*
 * Tests the text-to-speech audio path from engine to HTTP client. Engines synthesize text into
 * cached files, the loopback proxy server hands such files out by URL, and a local HTTP site plays
 * the remote voice service. Its hit count on /speak shows whether a request led to a synthesis or
 * was served from the cache. Tests that use the proxy await its start before building URLs,
 * because the port, and with it the authority, is settled there. Ordinary requests go through
 * request(), while malformed or unfinished ones are written by hand through rawExchange().
 */
#include "AnalyzeUrl.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsEngines.h"
#include "business/tts/TtsVoices.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::await;
using ttstest::request;

namespace {

// One exchange over a raw socket: `head` then, while the server reads, up to `bodyBytes` bytes of
// body streamed in 1 MB pieces; what came back when the server closed, and the body bytes sent.
struct RawAnswer {
    // Status line, headers and body as one run of bytes; stays empty if the server closes without
    // answering.
    QByteArray text;
    // Counts bytes handed to the socket, not bytes the server has read, so it can include data
    // still sitting in buffers.
    qint64 sent = 0;
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 403 ..." yields 403. Any other start,
    // including no answer at all, yields 0, which matches no expected status.
    int status() const { return text.startsWith("HTTP/1.1 ") ? text.mid(9, 3).toInt() : 0; }
};
// The exchange ends when the server closes the connection, so a connection left open fails the
// wait below. The head is sent as given: the caller supplies the blank line that ends it.
RawAnswer rawExchange(quint16 port, const QByteArray &head, qint64 bodyBytes = 0)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(head);
    RawAnswer a;
    const QByteArray piece(1 << 20, 'x');
    EXPECT_TRUE(testsupport::waitUntil([&] {
        a.text += socket.readAll();
        // The next piece waits until the previous one has left Qt's write buffer, and the first
        // answer byte stops the stream. That way `sent` reflects how far the server let the body
        // go instead of how fast the loop could queue it.
        if (a.sent < bodyBytes && socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0
            && a.text.isEmpty()) {
            // Cuts the last piece to what remains: a body of 1500000 bytes goes out as 1048576 and
            // then 451424.
            socket.write(piece.left(std::min<qint64>(piece.size(), bodyBytes - a.sent)));
            a.sent += std::min<qint64>(piece.size(), bodyBytes - a.sent);
        }
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    // Qt keeps received bytes readable after a disconnect, so this collects whatever the wait loop
    // left in the buffer.
    a.text += socket.readAll();
    return a;
}

testsupport::HttpResponse answer(QByteArray body, QByteArray type, int delayMs = 0)
{
    testsupport::HttpResponse r;
    r.body = std::move(body);
    r.headers.append({ "Content-Type", std::move(type) });
    r.delayMs = delayMs;
    return r;
}

// An engine that counts its syntheses and writes `bytes` (or fails).
class CountingEngine : public TtsImpl
{
public:
    CountingEngine()
        : TtsImpl(TtsApi::http)
    {
    }
    // Raised on entry, before the possible throw, so failed syntheses count too.
    int calls = 0;
    QByteArray bytes = QByteArray(200, 'a');
    bool fail = false;
    QCoro::Task<QList<TtsVoice>> getVoices() override { co_return {}; }
    // The arguments are taken by value so that they live in the coroutine frame and survive the
    // suspension below.
    QCoro::Task<void> generateAudioFileImpl(QString, TtsVoice, QString file) override
    {
        ++calls;
        // The 20 ms pause keeps a synthesis in flight long enough for a second request for the
        // same file to arrive. Without a suspension the first would finish before the second
        // began, and sharing could not be observed.
        QTimer t;
        t.setSingleShot(true);
        t.start(20);
        co_await qCoro(t).waitForTimeout();
        // Throws before the file is opened, so a failed run writes nothing.
        if (fail)
            throw std::runtime_error("engine down");
        // WriteOnly truncates, so an older file is replaced as a whole; the destructor flushes and
        // closes it when the coroutine ends.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

class AudioPathTest : public ::testing::Test
{
protected:
    // These settings are static and outlive a test, so they are set again before each one. A test
    // that needs other values assigns them before it starts the server.
    void SetUp() override
    {
        ttstest::setUpServices();
        ProxyServer::preferredPort = 0;
        NM::receiveTimeout = std::chrono::seconds(20);
        AnalyzeUrl::retryDelays = std::vector<std::chrono::milliseconds> { std::chrono::milliseconds(1) };
    }
    // The server's URL of `path` with this run's key; more query items go on with "&".
    QString url(const QString &path) { return ProxyServer::current().url(ProxyServer::current().authority(), path); }
    // Callers append items such as "&prepare=true", which relies on the URI already having a
    // query.
    QString audio(const QString &voiceId, const QString &text)
    {
        return MediaExt::audioUri(ProxyServer::current().authority(), voiceId, text);
    }
    // GoogleTest builds a new fixture object for each test, so the routes and request counts start
    // fresh.
    testsupport::LoopbackHttpServer voiceSite;
};

// Pins the reuse limit for a text of 10 units: 80 bytes are synthesized anew, 81 are kept. The
// call count runs 1, 1, 2, then 3 for the failure and 4 for the retry.
TEST_F(AudioPathTest, CachedSynthesisReusesLargeFilesAndRunsOncePerFile)
{
    CountingEngine engine;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.mp3"));
    const QString text = QStringLiteral("0123456789");
    const TtsVoice voice = TtsVoices::ofApi(TtsApi::http);

    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(80, 'z'));
    // The engine judges the file by its size, so the bytes have to be flushed to disk before it
    // looks.
    f.close();
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_EQ(engine.calls, 1) << "80 bytes for 10 units is too small";
    EXPECT_EQ(QFileInfo(file).size(), 200);

    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(81, 'z'));
    f.close();
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_EQ(engine.calls, 1) << "81 bytes are reused";

    // With the file gone, neither of the two requests can be met by reuse.
    QFile::remove(file);
    // Everything is passed as a parameter and nothing captured, because a coroutine lambda's
    // captures live in the lambda object and not in the coroutine frame.
    auto both = [](CountingEngine *e, QString text, TtsVoice v, QString file) -> QCoro::Task<void> {
        // QCoro tasks start running when called, so `a` is already waiting in the engine's timer
        // when `b` starts. Awaiting `a` before creating `b` would turn this into two requests in
        // sequence.
        auto a = e->generateAudioFile(text, v, file);
        auto b = e->generateAudioFile(text, v, file);
        co_await std::move(a);
        co_await std::move(b);
    };
    await(both(&engine, text, voice, file));
    EXPECT_EQ(engine.calls, 2) << "two requests at once share one synthesis";

    testsupport::LogCapture log;
    engine.fail = true;
    QFile::remove(file);
    // The engine's exception does not reach the caller: the await returns normally and the failure
    // shows in the log.
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_TRUE(log.text().contains(QStringLiteral("generateAudioFile error: engine down")));
    engine.fail = false;
    await(engine.generateAudioFile(text, voice, file));
    // Had the failed run still held the file, the second request would not have reached the engine
    // and the count would have stayed at 3.
    EXPECT_EQ(engine.calls, 4) << "a failure frees the file for the next request";
}

TEST_F(AudioPathTest, EspeakWritesAPlayableWave)
{
    EspeakTtsImpl engine;
    const QList<TtsVoice> voices = await(engine.getVoices());
    ASSERT_FALSE(voices.isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("e.mp3"));
    await(engine.generateAudioFile(QStringLiteral("hello world"), ttstest::espeakVoice(), file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    EXPECT_TRUE(wav.startsWith("RIFF"));
    // A plain wave header takes 44 bytes, so this size shows that samples follow it.
    EXPECT_GT(wav.size(), 10000);
}

TEST_F(AudioPathTest, ServerAnswersRangesAndRefusesForeignPages)
{
    // the preferred port taken: the server falls back to a free one
    QTcpServer squatter;
    // Port 0 lets the system choose, and the listener stays alive through the test so that the
    // port remains taken.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    ProxyServer::preferredPort = squatter.serverPort();
    await(ProxyServer::current().start());
    EXPECT_NE(ProxyServer::current().port(), squatter.serverPort());
    EXPECT_TRUE(ProxyServer::current().authority().startsWith(QLatin1String("127.0.0.1:")));

    const QByteArray clip = ttstest::speechFixture(QStringLiteral("range test"));
    // Large enough that the 500-byte suffix and the range from byte 10 are true parts of the clip.
    ASSERT_GT(clip.size(), 1000);
    voiceSite.route(QByteArray("/speak"), answer(clip, "audio/wav"));
    TtsVoice voice
        = ttstest::httpVoice(QStringLiteral("web1"), voiceSite.url(QStringLiteral("/speak?t={{speakText}}")));
    await(Dbm::ttsVoice()->add(voice));

    // The same path answers HEAD and not GET, so routes match on the method as well as the path.
    EXPECT_EQ(request("HEAD", url(QStringLiteral("/ping"))).status, 200);
    const auto getPing = request("GET", url(QStringLiteral("/ping")));
    EXPECT_EQ(getPing.status, 404);
    EXPECT_EQ(getPing.body, QByteArray("Route not found"));

    const QString uri = audio(QStringLiteral("web1"), QStringLiteral("range test"));
    const qint64 size = clip.size();
    // `first` and `last` are inclusive, as in the Range header, and are not looked at for the 416
    // cases.
    const struct {
        const char *name;
        QByteArray range;
        int status;
        qint64 first, last;
    } cases[] = {
        { "no range: the whole file", {}, 200, 0, size - 1 },
        { "from 0", "bytes=0-", 206, 0, size - 1 },
        { "suffix", "bytes=-500", 206, size - 500, size - 1 },
        { "last beyond the end is cut", "bytes=10-99999999", 206, 10, size - 1 },
        { "first past the end", "bytes=99999998-99999999", 416, 0, 0 },
        { "empty suffix", "bytes=-0", 416, 0, 0 },
        // Not one well-formed byte range: ignored, the whole file is sent.
        { "last before first", "bytes=20-10", 200, 0, size - 1 },
        { "not a byte range", "items=0-1", 200, 0, size - 1 },
        { "several ranges", "bytes=0-1,5-9", 200, 0, size - 1 },
        { "no numbers", "bytes=-", 200, 0, size - 1 },
        { "not numbers", "bytes=a-b", 200, 0, size - 1 },
        { "beyond 64 bits", "bytes=99999999999999999999999-", 200, 0, size - 1 },
    };
    for (const auto &c : cases) {
        QList<QPair<QByteArray, QByteArray>> h;
        // The `{}` entry is a null QByteArray, which stands for sending no Range header at all.
        if (!c.range.isNull())
            h.append({ "Range", c.range });
        const auto a = request("GET", uri, h);
        EXPECT_EQ(a.status, c.status) << c.name;
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(a.body, clip.mid(c.first, c.last - c.first + 1)) << c.name;
        }
        if (c.status == 206) {
            // For a clip of 5000 bytes the suffix case would expect "bytes 4500-4999/5000".
            EXPECT_EQ(a.header("Content-Range"),
                QStringLiteral("bytes %1-%2/%3").arg(c.first).arg(c.last).arg(size).toLatin1())
                << c.name;
        }
    }
    EXPECT_EQ(voiceSite.count("/speak"), 1) << "the fragment is synthesized once, then served from the cache";

    const auto head = request("HEAD", uri, { { "Range", "bytes=0-" } });
    EXPECT_EQ(head.status, 206);
    EXPECT_TRUE(head.body.isEmpty());

    EXPECT_EQ(request("GET", audio(QStringLiteral("web1"), QString())).status, 404);
    // Answered at once; the synthesis runs behind the answer.
    EXPECT_EQ(
        request("GET", audio(QStringLiteral("web1"), QStringLiteral("ahead")) + QStringLiteral("&prepare=true")).status,
        200);
    // The range requests account for the first hit and "ahead" for the second. It is polled
    // because the answer may come before the voice site is asked.
    EXPECT_TRUE(testsupport::waitUntil([&] { return voiceSite.count("/speak") == 2; })) << "nothing synthesized ahead";

    const auto notJson = request("POST", url(QStringLiteral("/tts/audio/prepare")), {}, "{oops");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.body, QByteArray("json error"));
    // Valid JSON that is not a list is accepted, unlike text that does not parse.
    EXPECT_EQ(request("POST", url(QStringLiteral("/tts/audio/prepare")), {}, R"({"text":"x"})").status, 200);
    voiceSite.clearRequests();
    // The entry 7 is not an object; it is skipped without spoiling the two before it. The count is
    // read without waiting, so both fetches must have reached the site by the time the answer
    // arrives.
    const auto listed = request("POST", url(QStringLiteral("/tts/audio/prepare")), {},
        R"([{"voiceId":"web1","text":"one"},{"voiceId":"web1","text":"two"},7])");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(voiceSite.count("/speak"), 2);
}

// Web pages and other local programs reach the loopback port too: the server answers only
// requests that carry this run's key, name its own address and come from no page, looks at the
// head before any body, and cannot be held by clients that never finish a request.
TEST_F(AudioPathTest, HostileClientsAreRefusedEarlyAndCannotHoldTheServer)
{
    // The probes and loads below are sized against these numbers: a 20000-byte header exceeds
    // 16384, a 200 MB body exceeds 4 MB, and 500 connections exceed 64.
    ProxyServer::limits = HttpServerLib::Limits { 16 * 1024, 4 * 1024 * 1024, 64, std::chrono::milliseconds(1500) };
    await(ProxyServer::current().start());
    voiceSite.route(QByteArray("/speak"), answer("RIFF-audio", "audio/wav"));
    TtsVoice paid = ttstest::httpVoice(QStringLiteral("paid"), voiceSite.url(QStringLiteral("/speak?t={{speakText}}")));
    // The voice has to exist, or a wrongly accepted request would fail for lack of it and leave no
    // hit on /speak.
    await(Dbm::ttsVoice()->add(paid));
    const quint16 port = ProxyServer::current().port();
    const QByteArray key = ProxyServer::current().key().toLatin1();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const QByteArray audioPath = "/tts/audio/paid?text=spend&prepare=true";
    // A refused probe generally differs from a valid request in one respect, so its status points
    // at the rule it broke. The guessed key is a prefix of the real one, which must not be enough.
    // The unsent body of 1000000 bytes is within the size limit, so its 403 comes from the missing
    // key and has to arrive without waiting for the body.
    const struct {
        const char *name;
        QByteArray head;
        int status;
    } probes[] = {
        { "our own ping", "HEAD /ping?key=" + key + " HTTP/1.1\r\n" + host + "\r\n", 200 },
        { "our ping as an absolute target",
            "HEAD http://127.0.0.1:" + QByteArray::number(port) + "/ping?key=" + key + " HTTP/1.1\r\n" + host + "\r\n",
            200 },
        { "an <audio> tag: no key, no Origin", "GET " + audioPath + " HTTP/1.1\r\n" + host + "\r\n", 403 },
        { "a guessed key", "GET " + audioPath + "&key=" + key.left(10) + " HTTP/1.1\r\n" + host + "\r\n", 403 },
        { "a foreign Host", "GET " + audioPath + "&key=" + key + " HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403 },
        { "no Host", "GET " + audioPath + "&key=" + key + " HTTP/1.1\r\n\r\n", 403 },
        { "two Hosts", "GET " + audioPath + "&key=" + key + " HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n",
            400 },
        { "an empty Origin", "GET " + audioPath + "&key=" + key + " HTTP/1.1\r\n" + host + "Origin:\r\n\r\n", 403 },
        { "a null Origin", "GET " + audioPath + "&key=" + key + " HTTP/1.1\r\n" + host + "Origin: null\r\n\r\n", 403 },
        { "an absolute target naming another host",
            "GET http://evil.example" + audioPath + "&key=" + key + " HTTP/1.1\r\n" + host + "\r\n", 403 },
        { "an absolute target on another port",
            "GET http://127.0.0.1:1" + audioPath + "&key=" + key + " HTTP/1.1\r\n" + host + "\r\n", 403 },
        { "a body never sent to a refused head",
            "POST /tts/audio/prepare HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n", 403 },
        { "a chunked body",
            "POST /tts/audio/prepare?key=" + key + " HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 411 },
        { "a head past its limit",
            "GET /ping?key=" + key + " HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(20000, 'p') + "\r\n\r\n", 431 },
        { "not HTTP", "HELLO\r\n\r\n", 400 },
    };
    for (const auto &p : probes)
        EXPECT_EQ(rawExchange(port, p.head).status(), p.status) << p.name;
    EXPECT_EQ(voiceSite.count("/speak"), 0) << "a refused request synthesized through the paid voice";

    // A 200 MB body is refused from its head: the server reads none of it.
    const RawAnswer big = rawExchange(port,
        "POST /tts/audio/prepare?key=" + key + " HTTP/1.1\r\n" + host + "Content-Length: 209715200\r\n\r\n",
        qint64(200) << 20);
    EXPECT_EQ(big.status(), 413);
    // Socket buffers can take some pieces before the refusal arrives, so the check asks for less
    // than the whole body and not for zero.
    EXPECT_LT(big.sent, qint64(200) << 20);

    // 500 connections that never finish their request: the server keeps at most its limit of
    // them, answers the next client, and closes the rest when their time is up.
    std::vector<std::unique_ptr<QTcpSocket>> halfOpen;
    for (int i = 0; i < 500; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        // Qt buffers this until the connection is up. `host` ends in a single line break, so the
        // blank line that would end the head is missing and the request stays unfinished.
        socket->write("GET /tts/audio/paid?key=" + key + "&text=x HTTP/1.1\r\n" + host);
        halfOpen.push_back(std::move(socket));
    }
    auto open = [&] {
        return std::count_if(halfOpen.begin(), halfOpen.end(),
            [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return open() <= 64; })) << open() << " kept";
    EXPECT_EQ(request("HEAD", url(QStringLiteral("/ping"))).status, 200);
    // Socket states change as the event loop runs, so the count is polled until the 1500 ms limit
    // has taken effect on every connection.
    EXPECT_TRUE(testsupport::waitUntil([&] { return open() == 0; })) << open() << " never closed";
    EXPECT_EQ(request("HEAD", url(QStringLiteral("/ping"))).status, 200);
}

TEST_F(AudioPathTest, HostileVoicesEndByTheirDeadlineAndCap)
{
    HttpTtsImpl::deadline = std::chrono::milliseconds(300);
    HttpTtsImpl::maxAudioBytes = qint64(1) << 20;
    // With no retries the elapsed time measures a single attempt.
    HttpTtsImpl::retries = 0;
    // The 30 s delay is longer than the 10 s await below, so the 300 ms deadline has to end this
    // request.
    voiceSite.route(QByteArray("/silent"), answer("late", "audio/wav", 30000));
    // 50 MB against a cap of 1 MB.
    voiceSite.route(QByteArray("/huge"), answer(QByteArray(50 << 20, 'a'), "audio/wav"));
    voiceSite.route(QByteArray("/html"), answer("<html><body>login</body></html>", "text/html"));
    HttpTtsImpl engine;
    QTemporaryDir dir;
    for (const char *path : { "/silent", "/huge", "/html" }) {
        // Created anew for each path, so an error logged for one voice cannot satisfy the check
        // for the next.
        testsupport::LogCapture log;
        const QString file = dir.filePath(QString::fromLatin1(path).mid(1) + QStringLiteral(".mp3"));
        const TtsVoice v = ttstest::httpVoice(QStringLiteral("bad"), voiceSite.url(QString::fromLatin1(path)));
        QElapsedTimer t;
        t.start();
        // The wait allows more than the 5 s checked below, so a slow ending is reported with its
        // path instead of as a timed-out await.
        await(engine.generateAudioFile(QStringLiteral("text"), v, file), std::chrono::seconds(10));
        EXPECT_LT(t.elapsed(), 5000) << path;
        // A large enough file would be taken for finished audio on the next request, so a failed
        // download must leave none behind.
        EXPECT_FALSE(QFile::exists(file)) << path;
        EXPECT_TRUE(log.text().contains(QStringLiteral("generateAudioFile error:"))) << path;
    }
}

} // namespace
