#include "AnalyzeUrl.h"
#include "business/dbm/Dbm.h"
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::await;
using ttstest::request;

namespace {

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
    int calls = 0;
    QByteArray bytes = QByteArray(200, 'a');
    bool fail = false;
    QCoro::Task<QList<TtsVoice>> getVoices() override { co_return {}; }
    QCoro::Task<void> generateAudioFileImpl(QString, TtsVoice, QString file) override
    {
        ++calls;
        QTimer t;
        t.setSingleShot(true);
        t.start(20);
        co_await qCoro(t).waitForTimeout();
        if (fail)
            throw std::runtime_error("engine down");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

class AudioPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        ProxyServer::preferredPort = 0;
        NM::receiveTimeout = std::chrono::seconds(20);
        AnalyzeUrl::retryDelays = std::vector<std::chrono::milliseconds> { std::chrono::milliseconds(1) };
    }
    QString base() { return QStringLiteral("http://") + ProxyServer::current().authority(); }
    QString audio(const QString &voiceId, const QString &text)
    {
        return MediaExt::audioUri(ProxyServer::current().authority(), voiceId, text);
    }
    testsupport::LoopbackHttpServer voiceSite;
};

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
    f.close();
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_EQ(engine.calls, 1) << "80 bytes for 10 units is too small";
    EXPECT_EQ(QFileInfo(file).size(), 200);

    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(81, 'z'));
    f.close();
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_EQ(engine.calls, 1) << "81 bytes are reused";

    QFile::remove(file);
    auto both = [](CountingEngine *e, QString text, TtsVoice v, QString file) -> QCoro::Task<void> {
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
    await(engine.generateAudioFile(text, voice, file));
    EXPECT_TRUE(log.text().contains(QStringLiteral("generateAudioFile error: engine down")));
    engine.fail = false;
    await(engine.generateAudioFile(text, voice, file));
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
    EXPECT_GT(wav.size(), 10000);
}

TEST_F(AudioPathTest, ServerAnswersRangesAndRefusesForeignPages)
{
    // the preferred port taken: the server falls back to a free one
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    ProxyServer::preferredPort = squatter.serverPort();
    await(ProxyServer::current().start());
    EXPECT_NE(ProxyServer::current().port(), squatter.serverPort());
    EXPECT_TRUE(ProxyServer::current().authority().startsWith(QLatin1String("127.0.0.1:")));

    const QByteArray clip = ttstest::speechFixture(QStringLiteral("range test"));
    ASSERT_GT(clip.size(), 1000);
    voiceSite.route(QByteArray("/speak"), answer(clip, "audio/wav"));
    TtsVoice voice
        = ttstest::httpVoice(QStringLiteral("web1"), voiceSite.url(QStringLiteral("/speak?t={{speakText}}")));
    await(Dbm::ttsVoice()->add(voice));

    EXPECT_EQ(request("HEAD", base() + QStringLiteral("/ping")).status, 200);
    const auto getPing = request("GET", base() + QStringLiteral("/ping"));
    EXPECT_EQ(getPing.status, 404);
    EXPECT_EQ(getPing.body, QByteArray("Route not found"));

    const QString uri = audio(QStringLiteral("web1"), QStringLiteral("range test"));
    const qint64 size = clip.size();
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
        { "last before first", "bytes=20-10", 404, 0, 0 },
        { "not a byte range", "items=0-1", 404, 0, 0 },
    };
    for (const auto &c : cases) {
        QList<QPair<QByteArray, QByteArray>> h;
        if (!c.range.isNull())
            h.append({ "Range", c.range });
        const auto a = request("GET", uri, h);
        EXPECT_EQ(a.status, c.status) << c.name;
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(a.body, clip.mid(c.first, c.last - c.first + 1)) << c.name;
        }
        if (c.status == 206) {
            EXPECT_EQ(a.header("Content-Range"),
                QStringLiteral("bytes %1-%2/%3").arg(c.first).arg(c.last).arg(size).toLatin1())
                << c.name;
        }
    }
    EXPECT_EQ(voiceSite.count("/speak"), 1) << "the fragment is synthesized once, then served from the cache";

    const auto head = request("HEAD", uri, { { "Range", "bytes=0-" } });
    EXPECT_EQ(head.status, 206);
    EXPECT_TRUE(head.body.isEmpty());

    const auto foreign = request("GET", uri, { { "Host", "evil.example:80" } });
    EXPECT_EQ(foreign.status, 403);
    const auto fromPage = request("GET", uri, { { "Origin", "http://evil.example" } });
    EXPECT_EQ(fromPage.status, 403);

    EXPECT_EQ(request("GET", audio(QStringLiteral("web1"), QString())).status, 404);
    // Answered at once; the synthesis runs behind the answer.
    EXPECT_EQ(
        request("GET", audio(QStringLiteral("web1"), QStringLiteral("ahead")) + QStringLiteral("&prepare=true")).status,
        200);
    EXPECT_TRUE(testsupport::waitUntil([&] { return voiceSite.count("/speak") == 2; })) << "nothing synthesized ahead";

    const auto notJson = request("POST", base() + QStringLiteral("/tts/audio/prepare"), {}, "{oops");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.body, QByteArray("json error"));
    EXPECT_EQ(request("POST", base() + QStringLiteral("/tts/audio/prepare"), {}, R"({"text":"x"})").status, 200);
    voiceSite.clearRequests();
    const auto listed = request("POST", base() + QStringLiteral("/tts/audio/prepare"), {},
        R"([{"voiceId":"web1","text":"one"},{"voiceId":"web1","text":"two"},7])");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(voiceSite.count("/speak"), 2);
}

TEST_F(AudioPathTest, HostileVoicesEndByTheirDeadlineAndCap)
{
    HttpTtsImpl::deadline = std::chrono::milliseconds(300);
    HttpTtsImpl::maxAudioBytes = qint64(1) << 20;
    HttpTtsImpl::retries = 0;
    voiceSite.route(QByteArray("/silent"), answer("late", "audio/wav", 30000));
    voiceSite.route(QByteArray("/huge"), answer(QByteArray(50 << 20, 'a'), "audio/wav"));
    voiceSite.route(QByteArray("/html"), answer("<html><body>login</body></html>", "text/html"));
    HttpTtsImpl engine;
    QTemporaryDir dir;
    for (const char *path : { "/silent", "/huge", "/html" }) {
        testsupport::LogCapture log;
        const QString file = dir.filePath(QString::fromLatin1(path).mid(1) + QStringLiteral(".mp3"));
        const TtsVoice v = ttstest::httpVoice(QStringLiteral("bad"), voiceSite.url(QString::fromLatin1(path)));
        QElapsedTimer t;
        t.start();
        await(engine.generateAudioFile(QStringLiteral("text"), v, file), std::chrono::seconds(10));
        EXPECT_LT(t.elapsed(), 5000) << path;
        EXPECT_FALSE(QFile::exists(file)) << path;
        EXPECT_TRUE(log.text().contains(QStringLiteral("generateAudioFile error:"))) << path;
    }
}

} // namespace
