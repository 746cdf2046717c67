/*
 * Drives the two cloud speech engines, EdgeTts and XfTts, against WebSocket and HTTP servers that
 * run in the test process on the loopback address. A fake service records what the client sent and
 * answers according to its mode; a test points the engine's static address at the fake, runs
 * requests, then compares the recorded frames and the files on disk. The served and the expected
 * audio come from the same memoised function, so equal bytes show that no chunk was lost, mixed or
 * reordered. The fixture puts a manual clock into the application context, which fixes the time
 * stamps and lets deadlines pass without real waiting. Because the engine addresses are static, a
 * test sets them before it makes a request.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/tts/CloudTts.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/StringExt.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// The same text gives the same bytes for the whole run. The fakes call this to answer and the
// tests call it again to check, so both sides agree without sharing a buffer.
QByteArray audioOf(const QString &text)
{
    static std::map<QString, QByteArray> made; // espeak-ng and sox take a moment per text
    auto &bytes = made[text];
    // operator[] has just inserted an empty entry for a new text, so empty means not made yet. A
    // fixture that came out empty is tried again on the next call.
    if (bytes.isEmpty())
        bytes = ttstest::speechFixture(text);
    return bytes;
}

// Drops the result of a task so that failureOf, which takes a task without one, can run it. An
// exception still passes through the co_await to the caller. The task is taken by value, so it
// lives in the coroutine frame until it ends.
QCoro::Task<void> discard(QCoro::Task<QList<QByteArray>> task)
{
    co_await std::move(task);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// with the expected audio.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The service's frame of audio for one request: two bytes of header length, the headers, the audio.
QByteArray audioFrame(const QString &id, const QByteArray &audio)
{
    // The headers end with their last line break and no blank line follows, since the length in
    // front tells where the audio begins.
    const QByteArray head
        = "X-RequestId:" + id.toUtf8() + "\r\nContent-Type:audio/mpeg\r\nX-StreamId:S1\r\nPath:audio\r\n";
    QByteArray frame;
    // The length goes out high byte first. With an id of 32 characters the head is 98 bytes, so
    // the frame starts with 0x00 0x62.
    frame.append(char(head.size() >> 8)).append(char(head.size() & 0xff)).append(head).append(audio);
    return frame;
}

// The cloud read-aloud service on 127.0.0.1: checks the handshake and the frames a client sends,
// answers each SSML request with the speech of its text split over two audio frames.
class FakeReadAloud : public QObject
{
public:
    // The two pair modes act on every second request, while the others act on each one. Only
    // answer and pairsInterleaved deliver complete audio; closeAfterFirstChunk delivers half of it
    // and never ends the turn.
    enum class Mode { answer, silent, closeAfterFirstChunk, pairsInterleaved, pairsClosed, noAudio };
    Mode mode = Mode::answer;

    struct Request {
        QString id, ssml;
        QStringList headerLines;
    };
    // Gets one entry per connection, so its size tells a test whether the engine reused its socket
    // or opened a new one.
    QList<QNetworkRequest> handshakes;
    QStringList configs; // bodies of the speech.config frames
    // In order of arrival, and kept when the mode changes. The pair modes use its size to tell odd
    // from even requests.
    QList<Request> requests;

    // No port is given, so the system picks a free one. The check is an EXPECT because the ASSERT
    // macros return from the function, which a constructor does not allow.
    FakeReadAloud()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            // Takes all connections that are waiting, so one signal that stands for several loses
            // none.
            while (QWebSocket *s = m_server.nextPendingConnection()) {
                handshakes << s->request();
                QObject::connect(
                    s, &QWebSocket::textMessageReceived, this, [this, s](const QString &m) { onText(s, m); });
                // deleteLater waits for the event loop, so the socket is not destroyed while its
                // own signal is still being delivered.
                QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Valid once the constructor has begun to listen. The scheme is http because the engine uses
    // this one address for the voice list, fetched over HTTP, as well as for the socket.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Splits a frame at its first blank line into headers and body, records it, then answers as
    // the mode says. A speech.config frame is recorded apart and gets no answer, so it does not
    // count as a request.
    void onText(QWebSocket *s, const QString &frame)
    {
        const qsizetype blank = frame.indexOf(QLatin1String("\r\n\r\n"));
        EXPECT_GE(blank, 0) << frame.toStdString();
        const QStringList lines = frame.left(blank).split(QLatin1String("\r\n"));
        // Skips the four characters of the two line breaks; the body itself may hold further blank
        // lines.
        const QString body = frame.mid(blank + 4);
        if (lines.contains(QLatin1String("Path:speech.config"))) {
            configs << body;
            return;
        }
        Request r;
        r.headerLines = lines;
        r.ssml = body;
        // The header name with its colon is 12 characters long, so "X-RequestId:ab" yields "ab".
        // Without such a line the id stays empty.
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("X-RequestId:")))
                r.id = l.mid(12);
        // Recorded before the mode is looked at, so requests that get no answer can be counted
        // too.
        requests << r;
        if (mode == Mode::silent)
            return;
        if (mode == Mode::pairsClosed) {
            // The count runs over the whole life of the fake, including requests received in other
            // modes. After one earlier request, the first request in this mode is number two and
            // closes the connection.
            if (requests.size() % 2 == 0)
                s->close();
            return;
        }
        if (mode == Mode::noAudio) {
            s->sendTextMessage(turn(r.id, "turn.start"));
            s->sendTextMessage(turn(r.id, "turn.end"));
            return;
        }
        if (mode == Mode::pairsInterleaved) {
            // The first request of a pair is held back without an answer until the second arrives,
            // so a client that waits for one turn before sending the next gets nothing.
            if (requests.size() % 2 == 1)
                return;
            // Copies, with a as the older request and b as the newer one.
            const Request a = requests[requests.size() - 2], b = requests.back();
            const QByteArray audioA = audioOf(spoken(a.ssml)), audioB = audioOf(spoken(b.ssml));
            s->sendTextMessage(turn(a.id, "turn.start"));
            s->sendTextMessage(turn(b.id, "turn.start"));
            // The chunks go out in the order b, a, a, b, cut after 100 bytes. Only the id in each
            // frame tells whose audio it is; joining the frames as they arrive would spoil both
            // files.
            s->sendBinaryMessage(audioFrame(b.id, audioB.left(100)));
            s->sendBinaryMessage(audioFrame(a.id, audioA.left(100)));
            s->sendBinaryMessage(audioFrame(a.id, audioA.mid(100)));
            s->sendBinaryMessage(audioFrame(b.id, audioB.mid(100)));
            s->sendTextMessage(turn(a.id, "turn.end"));
            s->sendTextMessage(turn(b.id, "turn.end"));
            return;
        }
        const QByteArray audio = audioOf(spoken(r.ssml));
        // Audio for a turn that has not started yet. The client has to drop it, or these bytes
        // would stand at the front of the file and the comparison with audioOf would fail.
        s->sendBinaryMessage(audioFrame(r.id, "before its turn started"));
        s->sendTextMessage(turn(r.id, "turn.start"));
        // A text frame that neither starts nor ends a turn; the client must go on collecting audio
        // after it.
        s->sendTextMessage(QStringLiteral("X-RequestId:%1\r\nPath:audio.metadata\r\n\r\n{\"Metadata\":[]}").arg(r.id));
        // The halves meet without a gap for odd sizes as well: 101 bytes are sent as 50 and then
        // 51.
        s->sendBinaryMessage(audioFrame(r.id, audio.left(audio.size() / 2)));
        // The close comes with half the audio sent and no turn.end, so the client must not take
        // what it has for a finished result.
        if (mode == Mode::closeAfterFirstChunk) {
            s->close();
            return;
        }
        s->sendBinaryMessage(audioFrame(r.id, audio.mid(audio.size() / 2)));
        s->sendTextMessage(turn(r.id, "turn.end"));
    }

public:
    // Returns the text as it stands in the SSML, still escaped and with its line breaks as CR LF:
    // "a & b" comes back as "a &amp; b". The fake makes its audio from this form, so a test whose
    // text holds markup must ask audioOf for the same form. Without a prosody element the result
    // is empty.
    static QString spoken(const QString &ssml)
    {
        // The dot has to match line breaks too, or a text of several lines would not be found.
        static const QRegularExpression prosody(
            QStringLiteral("<prosody[^>]*>(.*)</prosody>"), QRegularExpression::DotMatchesEverythingOption);
        return prosody.match(ssml).captured(1);
    }
    static QString turn(const QString &id, const char *path)
    {
        return QStringLiteral("X-RequestId:%1\r\nContent-Type:application/json; charset=utf-8\r\nPath:%2\r\n\r\n{}")
            .arg(id, QLatin1String(path));
    }

private:
    QWebSocketServer m_server { QStringLiteral("fake"), QWebSocketServer::NonSecureMode };
};

// iFlytek's synthesis socket on 127.0.0.1: checks the signed URL with the secret it knows and the
// request frame, answers the speech of the text in two frames of Base64 audio.
class FakeXfService : public QObject
{
public:
    // These modes count only once the signature has held; a connection with a signature fault gets
    // the error reply in any mode.
    enum class Mode { answer, silent, codeNotZero, notJson, closeAfterFirstFrame };
    Mode mode = Mode::answer;
    // What the fake expects of the client. The host is only a name that goes into the signature
    // and the query; the connection itself goes to the address from base().
    QString secret = QStringLiteral("s3cret"), apiKey = QStringLiteral("key-1"), host = QStringLiteral("xf.test");

    QList<QUrl> urls;
    QStringList signatureFaults; // one entry per connection: empty when the signature held
    // Holds the frames of refused connections too, as a frame is stored before the verdict on the
    // signature is looked at.
    QStringList frames;

    FakeXfService()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *s = m_server.nextPendingConnection()) {
                urls << s->requestUrl();
                // The verdict is reached when the client connects, but acted on only when its
                // first frame arrives, so the client sees a refusal as a reply to its request.
                signatureFaults << checkSignature(s->requestUrl());
                QObject::connect(
                    s, &QWebSocket::textMessageReceived, this, [this, s](const QString &m) { onText(s, m); });
                QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Returns an empty string when all holds, otherwise a word for the first part that did not,
    // which then appears in the test's failure message. The order is path, host, the authorization
    // parameters and last the signature.
    QString checkSignature(const QUrl &url) const
    {
        if (url.path() != QLatin1String("/v2/tts"))
            return QStringLiteral("path ") + url.path();
        const QUrlQuery q(url);
        // Full decoding turns %20 back into spaces; the signature covers the plain date, so an
        // encoded one would give another hash.
        const QString date = q.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
        if (q.queryItemValue(QStringLiteral("host")) != host)
            return QStringLiteral("host");
        // The parameter is Base64 around a list of name="value" pairs, so it is decoded twice:
        // from the URL and then from Base64.
        const QString auth = QString::fromUtf8(
            QByteArray::fromBase64(q.queryItemValue(QStringLiteral("authorization"), QUrl::FullyDecoded).toLatin1()));
        // Picks out the pairs whatever stands between them: api_key="key-1" becomes the entry
        // api_key with the value key-1.
        static const QRegularExpression param(QStringLiteral("(\\w+)=\"([^\"]*)\""));
        std::map<QString, QString> params;
        for (auto it = param.globalMatch(auth); it.hasNext();) {
            const auto m = it.next();
            params[m.captured(1)] = m.captured(2);
        }
        // A parameter that is absent reads as an empty string here, so it fails the comparison
        // like a wrong one.
        if (params[QStringLiteral("api_key")] != apiKey
            || params[QStringLiteral("algorithm")] != QLatin1String("hmac-sha256")
            || params[QStringLiteral("headers")] != QLatin1String("host date request-line"))
            return QStringLiteral("parameters ") + auth;
        // Signs the same three lines with the fake's own secret and the date the client sent. The
        // date is thus tied to the signature but not compared with a clock; the test of the signed
        // socket checks its value.
        const QByteArray expected = QMessageAuthenticationCode::hash(
            QStringLiteral("host: %1\ndate: %2\nGET /v2/tts HTTP/1.1").arg(host, date).toUtf8(), secret.toUtf8(),
            QCryptographicHash::Sha256)
                                        .toBase64();
        return params[QStringLiteral("signature")] == QString::fromLatin1(expected) ? QString()
                                                                                    : QStringLiteral("signature");
    }

    void onText(QWebSocket *s, const QString &frame)
    {
        frames << frame;
        // The last entry belongs to the newest connection, so this verdict fits a frame only while
        // the client has one connection open at a time.
        if (!signatureFaults.back().isEmpty()) {
            s->sendTextMessage(QStringLiteral(R"({"code":11200,"message":"auth no license","sid":"x"})"));
            s->close();
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(frame.toUtf8()).object();
        // The text travels as Base64 of its UTF-8 bytes. A frame that is not JSON, or has no such
        // field, gives an empty text.
        const QString text = QString::fromUtf8(
            QByteArray::fromBase64(o[QStringLiteral("data")][QStringLiteral("text")].toString().toLatin1()));
        const QByteArray audio = audioOf(text);
        // Builds a successful reply around one part of the audio. Status 1 announces more to come
        // and 2 marks the last part.
        auto reply = [&](const QByteArray &part, int status) {
            return QString::fromUtf8(QJsonDocument(
                QJsonObject { { QStringLiteral("code"), 0 }, { QStringLiteral("message"), QStringLiteral("success") },
                    { QStringLiteral("data"),
                        QJsonObject { { QStringLiteral("audio"), QString::fromLatin1(part.toBase64()) },
                            { QStringLiteral("ced"), QStringLiteral("5") }, { QStringLiteral("status"), status } } } })
                                         .toJson(QJsonDocument::Compact));
        };
        switch (mode) {
        case Mode::silent:
            return;
        case Mode::codeNotZero:
            s->sendTextMessage(QStringLiteral(R"({"code":10105,"message":"illegal access"})"));
            return;
        case Mode::notJson:
            s->sendTextMessage(QStringLiteral("<html>busy</html>"));
            return;
        // The only part sent has status 1, so the client can tell that the audio is incomplete
        // when the socket closes.
        case Mode::closeAfterFirstFrame:
            s->sendTextMessage(reply(audio.left(audio.size() / 2), 1));
            s->close();
            return;
        case Mode::answer:
            s->sendTextMessage(reply(audio.left(audio.size() / 2), 1));
            // A reply without an audio field between the two parts. The client has to pass over it
            // and keep waiting for status 2.
            s->sendTextMessage(QStringLiteral(R"({"code":0,"message":"success","data":{"ced":"6","status":1}})"));
            s->sendTextMessage(reply(audio.mid(audio.size() / 2), 2));
            return;
        }
    }

    QWebSocketServer m_server { QStringLiteral("xf"), QWebSocketServer::NonSecureMode };
};

// Gives a test its services, a clock that moves only when told and a temporary folder that is
// deleted with the fixture.
class CloudEnginesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        // The context takes ownership in the next line, and the fixture keeps a plain pointer to
        // move the clock; it must not delete it. The date is a Sunday, as the expected stamps
        // spell out.
        clock = new ManualTimerClock(QDateTime(QDate(2026, 12, 13), QTime(20, 40, 19), Qt::UTC));
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        ASSERT_TRUE(dir.isValid());
    }

    // Runs the task to its end, moving the clock by a second each round; its error, or empty.
    QString failureOf(QCoro::Task<void> &&task)
    {
        // The coroutine below writes to these locals through references, so it has to be finished
        // before this function returns.
        QString error;
        bool done = false;
        // The captures live in the closure and not in the coroutine frame, so the closure needs a
        // name that lasts until the task ends. Calling a temporary lambda would leave the
        // coroutine with dangling references after its first suspension.
        auto runner = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // Reached after success and after a caught exception alike, so a failing task ends the
            // loop below as well.
            done = true;
        };
        auto running = runner(std::move(task));
        // A deadline of 30 s passes after about thirty rounds, however little real time they take.
        EXPECT_TRUE(
            ttstest::runUntil([&] { return done; }, [this] { clock->advance(1000); }, std::chrono::seconds(60)));
        return error;
    }

    // A complete cloud voice. Its short name and locale appear in the SSML of both services, and
    // its gender in that of the REST service.
    TtsVoice cloudVoice() const
    {
        TtsVoice v = TtsVoices::ofApi(TtsApi::azure);
        v.name = QStringLiteral("Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)");
        v.shortName = QStringLiteral("en-US-AriaNeural");
        v.locale = QStringLiteral("en-US");
        v.gender = QStringLiteral("Female");
        // Comes last, when the fields an id can be made from are filled in.
        v.fillId();
        return v;
    }

    // Only builds a path and creates nothing, so a test can also use it to check that no file was
    // written.
    QString file(const QString &name) const { return dir.filePath(name + QStringLiteral(".mp3")); }

    ManualTimerClock *clock = nullptr;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CloudEnginesTest, TextsAreEscapedFramedAndStamped)
{
    // The closing angle bracket is escaped only where it would end a CDATA section. Of the
    // controls, U+0085 stays as it is while U+009F becomes a reference with upper-case digits. The
    // literals are split after \x01 and \x1f because a hex escape takes in all hex digits that
    // follow, and the letters b and c are such digits.
    const struct {
        const char *name;
        QString text, escaped;
    } cases[] = {
        { "markup characters", QStringLiteral("a & b < c > d"), QStringLiteral("a &amp; b &lt; c > d") },
        { "the end of a CDATA section", QStringLiteral("x]]>y"), QStringLiteral("x]]&gt;y") },
        { "controls become references",
            QStringLiteral("a\x01"
                           "b\x1f"
                           "c\u0085d\u009f"),
            QStringLiteral("a&#x1;b&#x1F;c\u0085d&#x9F;") },
        { "tab, line feed and return stay", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd") },
        { "Chinese stays", QStringLiteral("你好"), QStringLiteral("你好") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CloudTtsText::escapeXml(c.text), c.escaped) << c.name;

    // Line feeds become CR LF in the headers and in the body, and a blank line is put between the
    // two.
    EXPECT_EQ(CloudTtsText::message(QStringLiteral("A:1\nB:2"), QStringLiteral("x\ny")),
        QStringLiteral("A:1\r\nB:2\r\n\r\nx\r\ny"));
    const QDateTime at(QDate(2026, 12, 13), QTime(20, 40, 19), Qt::UTC);
    // The two services want the same moment in different forms: here the month comes before the
    // day and there is no comma.
    EXPECT_EQ(CloudTtsText::timestamp(at), QStringLiteral("Sun Dec 13 2026 20:40:19 GMT"));
    EXPECT_EQ(CloudTtsText::httpDate(at), QStringLiteral("Sun, 13 Dec 2026 20:40:19 GMT"));
    EXPECT_EQ(CloudTtsText::xfSignedText(QStringLiteral("h"), QStringLiteral("D")),
        QStringLiteral("host: h\ndate: D\nGET /v2/tts HTTP/1.1"));
    // In the query the spaces of the date are encoded as %20, while its comma and colons stay as
    // they are.
    const QUrl url = CloudTtsText::xfUrl(QStringLiteral("wss://s.test"), QStringLiteral("h.test"), QStringLiteral("k"),
        QStringLiteral("secret"), CloudTtsText::httpDate(at));
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded)
                    .contains(QLatin1String("&date=Sun,%2013%20Dec%202026%2020:40:19%20GMT&host=h.test")))
        << url.toString(QUrl::FullyEncoded).toStdString();
}

TEST_F(CloudEnginesTest, ReadAloudServiceSpeaksOverItsSocket)
{
    FakeReadAloud service;
    EdgeTts::serviceUrl = service.base();
    EdgeTts engine(QStringLiteral("key only"), QString()); // no region: the socket service
    // One text with an ampersand, both angle brackets and a line feed, so a single request shows
    // the whole path from escaping to framing.
    const QString text = QStringLiteral("Fish & chips <today>\nplease");
    await(engine.generateAudioFile(text, cloudVoice(), file(QStringLiteral("a"))));

    ASSERT_EQ(service.handshakes.size(), 1);
    const QNetworkRequest &hs = service.handshakes[0];
    EXPECT_EQ(hs.url().path(), QStringLiteral("/consumer/speech/synthesize/readaloud/edge/v1"));
    const QUrlQuery query(hs.url());
    EXPECT_EQ(
        query.queryItemValue(QStringLiteral("TrustedClientToken")), QStringLiteral("6A5AA1D4EAFF4E9FB37E23D68491D6F4"));
    // The id is different for each connection, so only its form can be checked: 32 lower-case hex
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(query.queryItemValue(QStringLiteral("ConnectionId")))
                    .hasMatch());
    EXPECT_EQ(hs.rawHeader("Origin"), QByteArray("chrome-extension://jdiccldimpdaibmpdkjnbmckianbfold"));
    EXPECT_EQ(hs.rawHeader("User-Agent"),
        QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/103.0.5060.66 Safari/537.36 Edg/103.0.1264.44"));

    // One speech.config frame for the one connection, compared as exact text, so the order of its
    // keys counts.
    ASSERT_EQ(service.configs.size(), 1);
    EXPECT_EQ(service.configs[0],
        QStringLiteral(R"({"context":{"synthesis":{"audio":{"metadataoptions":{"sentenceBoundaryEnabled":"false",)"
                       R"("wordBoundaryEnabled":"true"},"outputFormat":"audio-24khz-48kbitrate-mono-mp3"}}}})"));
    ASSERT_EQ(service.requests.size(), 1);
    const auto &r = service.requests[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(r.id).hasMatch()) << r.id.toStdString();
    // The order of the headers counts too. The stamp is a fixed value because the engine takes the
    // time from the manual clock.
    EXPECT_EQ(r.headerLines,
        (QStringList { "X-RequestId:" + r.id, "Content-Type:application/ssml+xml",
            "X-Timestamp:Sun Dec 13 2026 20:40:19 GMT", "Path:ssml" }));
    // The line feed of the text arrives as CR LF and its closing bracket unescaped, as the tests
    // of the helpers expect.
    EXPECT_EQ(r.ssml,
        QStringLiteral("<speak xmlns:mstts='https://www.w3.org/2001/mstts' version='1.0'\r\n"
                       "    xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-US'>\r\n"
                       "    <voice name='en-US-AriaNeural'>\r\n"
                       "        <prosody pitch='+0Hz' rate='+0%' volume='+0%'>Fish &amp; chips &lt;today>\r\nplease"
                       "</prosody>\r\n"
                       "    </voice>\r\n"
                       "</speak>"));
    // the audio frame sent before its turn started is not part of it
    EXPECT_EQ(readAll(file(QStringLiteral("a"))), audioOf(FakeReadAloud::spoken(r.ssml)));

    // the connection stays for the next request; an empty text sends nothing
    await(engine.generateAudioFile(QStringLiteral("Second one."), cloudVoice(), file(QStringLiteral("b"))));
    EXPECT_EQ(service.handshakes.size(), 1);
    EXPECT_EQ(readAll(file(QStringLiteral("b"))), audioOf(QStringLiteral("Second one.")));
    EXPECT_TRUE(await(engine.generateOne(QString(), QStringLiteral("en-US"), {}, QStringLiteral("v"))).isEmpty());
    // Two requests, the one for each file; the empty text added none.
    EXPECT_EQ(service.requests.size(), 2);

    // the audio preparation speaks a cloud voice through its provider's engine
    const auto prepared = await(TtsVoicePrepare::prepareAudioFile(cloudVoice(), QStringLiteral("Prepared.")));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(readAll(*prepared), audioOf(QStringLiteral("Prepared.")));
}

TEST_F(CloudEnginesTest, RequestsInFlightTogetherReceiveOnlyTheirOwnAudio)
{
    FakeReadAloud service;
    service.mode = FakeReadAloud::Mode::pairsInterleaved;
    EdgeTts::serviceUrl = service.base();
    EdgeTts engine { QString(), QString() };
    const QString one = QStringLiteral("First voice line."), two = QStringLiteral("Another, longer line of speech.");
    // QCoro tasks begin to run when they are called, so both requests are under way before the
    // first await. Awaiting a before calling b would leave the fake holding the first request, as
    // it answers only complete pairs.
    auto a = engine.generateAudioFile(one, cloudVoice(), file(QStringLiteral("one")));
    auto b = engine.generateAudioFile(two, cloudVoice(), file(QStringLiteral("two")));
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(readAll(file(QStringLiteral("one"))), audioOf(one));
    EXPECT_EQ(readAll(file(QStringLiteral("two"))), audioOf(two));
    // Both requests share one socket, although the second is made before the first has been
    // answered.
    EXPECT_EQ(service.handshakes.size(), 1);
}

TEST_F(CloudEnginesTest, ReadAloudFailuresEndByDeadlineAndCacheNothing)
{
    QTcpServer mute; // takes the connection and never completes the handshake
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    const struct {
        const char *name;
        std::optional<FakeReadAloud::Mode> mode; // none: the mute server
        const char *error;
    } cases[] = {
        { "no handshake", std::nullopt, "did not open the connection within 15 s" },
        { "no answer", FakeReadAloud::Mode::silent, "no answer from the service within 30 s" },
        { "closed after the first chunk", FakeReadAloud::Mode::closeAfterFirstChunk, "disconnect" },
    };
    for (const auto &c : cases) {
        FakeReadAloud service;
        if (c.mode)
            service.mode = *c.mode;
        EdgeTts::serviceUrl = c.mode ? service.base() : QStringLiteral("http://127.0.0.1:%1").arg(mute.serverPort());
        EdgeTts engine { QString(), QString() };
        // generateOne hands the failure to its caller as an exception, which is how the table can
        // check the error text.
        const QString error = failureOf(discard(engine.generateOne(
            QStringLiteral("Hello there."), QStringLiteral("en-US"), {}, QStringLiteral("en-US-AriaNeural"))));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
        // through the cache: the file is not left behind
        const QString target = file(QString::fromLatin1(c.name).replace(' ', '-'));
        // generateAudioFile ends without an exception on the same failure; the missing file is the
        // sign of it.
        EXPECT_TRUE(
            failureOf(engine.generateAudioFile(QStringLiteral("Hello there."), cloudVoice(), target)).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
        if (c.mode) {
            // the next request opens a new connection and succeeds
            service.mode = FakeReadAloud::Mode::answer;
            // The count differs from case to case, since the failed attempts have connected too,
            // so only the increase by one is compared.
            const int before = int(service.handshakes.size());
            await(engine.generateAudioFile(QStringLiteral("Hello there."), cloudVoice(), target));
            EXPECT_EQ(readAll(target), audioOf(QStringLiteral("Hello there."))) << c.name;
            EXPECT_EQ(service.handshakes.size(), before + 1) << c.name;
        }
    }
}

TEST_F(CloudEnginesTest, KeyAndRegionUseTheRestServiceForSpeechAndVoices)
{
    testsupport::LoopbackHttpServer rest;
    const QByteArray audio = audioOf(QStringLiteral("Over REST."));
    // The region fills the %1 of restUrl, so "westus" leads to this path on the loopback server.
    rest.route("POST", "/westus/cognitiveservices/v1",
        [&](const testsupport::HttpRequest &) { return testsupport::HttpResponse::text(audio, "audio/mpeg"); });
    rest.route("GET", "/westus/cognitiveservices/voices/list", [](const testsupport::HttpRequest &) {
        return testsupport::HttpResponse::text(
            R"([{"Name":"N1","ShortName":"en-US-A","Gender":"Female","Locale":"en-US","SuggestedCodec":"c","Status":"GA"}])",
            "application/json");
    });
    EdgeTts::restUrl = rest.url(QStringLiteral("/%1"));
    FakeReadAloud service; // must stay unused
    EdgeTts::serviceUrl = service.base();
    // the provider's settings reach the engine it makes
    ProviderState &provider = TtsProviders::current().byApi(TtsApi::azure);
    TtsProvider settings = provider.settings;
    settings.appSecret = QStringLiteral("sub-key");
    provider.updateWith(settings);
    // The key alone is not enough to choose the REST service; the region has to be set as well.
    EXPECT_FALSE(std::dynamic_pointer_cast<EdgeTts>(provider.impl())->useManual()); // no region yet
    settings.region = QStringLiteral("westus");
    provider.updateWith(settings);
    // The engine is fetched again after the second update, and the shared pointer keeps it alive
    // for the reference below.
    const auto made = std::dynamic_pointer_cast<EdgeTts>(provider.impl());
    ASSERT_TRUE(made && made->useManual());
    EdgeTts &engine = *made;

    // Set up before the requests, so that a key written to the log by either of them would be
    // caught at the end of the test.
    testsupport::LogCapture log;
    await(engine.generateAudioFile(QStringLiteral("Over REST."), cloudVoice(), file(QStringLiteral("rest"))));
    EXPECT_EQ(readAll(file(QStringLiteral("rest"))), audio);
    const QList<TtsVoice> listed = await(engine.getVoices());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].shortName, QStringLiteral("en-US-A"));
    // The id is the MD5 of the api name, a hyphen and the service's Name field, here "azure-N1".
    EXPECT_EQ(listed[0].id, StringExt::md5Code(QStringLiteral("azure-N1")));
    EXPECT_EQ(service.handshakes.size(), 0);

    const auto requests = rest.requests();
    ASSERT_EQ(requests.size(), 2);
    const auto &post = requests[0];
    EXPECT_EQ(post.header("Ocp-Apim-Subscription-Key"), "sub-key");
    EXPECT_EQ(post.header("Content-Type"), "application/ssml+xml");
    // The REST service is asked for another audio format than the socket service.
    EXPECT_EQ(post.header("X-Microsoft-OutputFormat"), "audio-16khz-128kbitrate-mono-mp3");
    // The body starts with two line breaks before the SSML, and the comparison includes them.
    EXPECT_TRUE(post.body.startsWith("\r\n\r\n<speak ")) << post.body.toStdString();
    EXPECT_TRUE(post.body.contains("<voice xml:lang='en-US' xml:gender='Female' name='en-US-AriaNeural'>"))
        << post.body.toStdString();
    EXPECT_EQ(requests[1].header("ocp-apim-subscription-key"), "sub-key");
    EXPECT_FALSE(log.text().contains(QLatin1String("sub-key")));

    // a failing service answers an error to the caller, and leaves no file
    rest.route("POST", "/westus/cognitiveservices/v1",
        [](const testsupport::HttpRequest &) { return testsupport::HttpResponse { .status = 401 }; });
    // The status 401 does not reach this await as an exception; only the missing file shows the
    // refusal.
    await(engine.generateAudioFile(QStringLiteral("Refused."), cloudVoice(), file(QStringLiteral("refused"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("refused"))));
}

TEST_F(CloudEnginesTest, VoiceListReplacesTheStoredCloudVoicesEvenWhenItFails)
{
    testsupport::LoopbackHttpServer site;
    site.route("GET", "/consumer/speech/synthesize/readaloud/voices/list", [](const testsupport::HttpRequest &r) {
        // The parameter name is all lower case here, unlike in the socket's address, and QUrlQuery
        // tells the two apart.
        EXPECT_EQ(QUrlQuery(QString::fromUtf8(r.target.mid(r.target.indexOf('?') + 1)))
                      .queryItemValue(QStringLiteral("trustedclienttoken")),
            QStringLiteral("6A5AA1D4EAFF4E9FB37E23D68491D6F4"));
        return testsupport::HttpResponse::text(R"([{"Name":"N1","ShortName":"zh-CN-X","Locale":"zh-CN"},)"
                                               R"({"Name":"N2","ShortName":"en-GB-Y","Locale":"en-GB"}])",
            "application/json");
    });
    EdgeTts::serviceUrl = site.url();
    EdgeTts engine { QString(), QString() };
    EXPECT_EQ(await(engine.getVoices()).size(), 2);
    // getVoices also writes its list to the database, where the voices are found by their api
    // name.
    EXPECT_EQ(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("azure"))).size(), 2u);
    // The header carries the host without its port.
    EXPECT_EQ(site.requests().at(0).header("Authority"), QByteArray("127.0.0.1"));

    EdgeTts::serviceUrl = QStringLiteral("http://127.0.0.1:1"); // nothing listens
    // A new engine, because the first one would give its cached list again and not ask the
    // service.
    EdgeTts offline { QString(), QString() };
    EXPECT_TRUE(await(offline.getVoices()).isEmpty());
    // The stored voices are gone although nothing came to replace them: a failed fetch counts as
    // an empty list.
    EXPECT_TRUE(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("azure"))).empty());
}

TEST_F(CloudEnginesTest, IflytekSpeaksOverItsSignedSocket)
{
    FakeXfService service;
    XfTts::socketUrl = service.base();
    // The signature names this host while the connection goes to socketUrl. If the two did not
    // match the fake's settings, its check would report the host.
    XfTts::signingHost = service.host;
    XfTts engine(service.apiKey, service.secret, QStringLiteral("app-7"));
    // Taken by position, so the next line makes sure that the list still has the expected voice
    // there.
    TtsVoice voice = XfTts::fixedVoices()[3];
    ASSERT_EQ(voice.name, QStringLiteral("aisjinger"));
    const QString text = QStringLiteral("你好，世界");
    await(engine.generateAudioFile(text, voice, file(QStringLiteral("xf"))));
    // A list with one empty string stands for exactly one connection whose signature held.
    ASSERT_EQ(service.signatureFaults, QStringList { QString() });
    EXPECT_EQ(readAll(file(QStringLiteral("xf"))), audioOf(text));
    ASSERT_EQ(service.frames.size(), 1);
    // Compared as exact text, so the order of the keys counts; the text goes in as Base64 of its
    // UTF-8 bytes.
    EXPECT_EQ(service.frames[0],
        QStringLiteral(R"({"common":{"app_id":"app-7"},"business":{"aue":"lame","sfl":1,"auf":"audio/L16;rate=16000",)"
                       R"("vcn":"aisjinger","speed":65,"volume":60,"tte":"utf8"},"data":{"status":2,"text":"%1"}})")
            .arg(QString::fromLatin1(text.toUtf8().toBase64())));
    const QUrlQuery q(service.urls[0]);
    EXPECT_EQ(
        q.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded), QStringLiteral("Sun, 13 Dec 2026 20:40:19 GMT"));
}

TEST_F(CloudEnginesTest, IflytekFailuresFailTheRequestAndCacheNothing)
{
    // For the two error codes the message quotes the start of the service's raw reply, and for the
    // reply that is not JSON its text. The last case waits for the engine's deadline, which
    // failureOf reaches by moving the clock.
    const struct {
        const char *name;
        FakeXfService::Mode mode;
        bool wrongSecret;
        const char *error;
    } cases[] = {
        { "wrong signature", FakeXfService::Mode::answer, true, "code not zero: {\"code\":11200" },
        { "error code", FakeXfService::Mode::codeNotZero, false, "code not zero: {\"code\":10105" },
        { "reply not JSON", FakeXfService::Mode::notJson, false, "the reply is not JSON: <html>" },
        { "closed after the first frame", FakeXfService::Mode::closeAfterFirstFrame, false,
            "the service closed before the last reply" },
        { "no reply", FakeXfService::Mode::silent, false, "no reply from the service within 30 s" },
    };
    for (const auto &c : cases) {
        FakeXfService service;
        service.mode = c.mode;
        XfTts::socketUrl = service.base();
        XfTts::signingHost = service.host;
        // With the other secret the engine's signature differs from the one the fake computes, so
        // the fake answers its authorization error and closes.
        XfTts engine(service.apiKey, c.wrongSecret ? QStringLiteral("guess") : service.secret, QStringLiteral("app"));
        const QString error
            = failureOf(discard(engine.generateOne(QStringLiteral("Hello."), QStringLiteral("xiaoyan"))));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
        const QString target = file(QString::fromLatin1(c.name).replace(' ', '-'));
        // As with the other engine, the call that writes a file ends without an exception and
        // leaves none behind.
        EXPECT_TRUE(
            failureOf(engine.generateAudioFile(QStringLiteral("Hello."), XfTts::fixedVoices()[0], target)).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
    }
    // nothing listening: the socket is refused
    XfTts::socketUrl = QStringLiteral("ws://127.0.0.1:1");
    XfTts engine(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("a"));
    // Only the start is compared, as what follows it is the detail of the refusal.
    EXPECT_TRUE(failureOf(discard(engine.generateOne(QStringLiteral("Hi."), QStringLiteral("xiaoyan"))))
                    .startsWith(QLatin1String("connection denied")));
}

TEST_F(CloudEnginesTest, IflytekVoicesAreTheFixedOnesStoredOnce)
{
    // The voice list needs no credentials and no service, for the voices are fixed in the engine.
    XfTts engine { QString(), QString(), QString() };
    const QList<TtsVoice> first = await(engine.getVoices());
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0].displayName, QStringLiteral("讯飞小燕"));
    EXPECT_EQ(first[0].id, StringExt::md5Code(QStringLiteral("xunfei-xiaoyan")));
    EXPECT_EQ(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("xunfei"))).size(), 5u);

    // Removes one of the five, so the next call has to add that one alone; adding all of them
    // again would give more than five rows.
    await(Dbm::ttsVoice()->remove(first[2].id));
    const QList<TtsVoice> again = await(engine.getVoices());
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(again[0].name, QStringLiteral("aisxping")); // the missing one first, then the four stored
    EXPECT_EQ(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("xunfei"))).size(), 5u);
}

TEST_F(CloudEnginesTest, CachedVoiceListsStayAfterTheyAreGiven)
{
    // The cloud engine gets its list from the site and the other one from the database. For both,
    // the source is changed between two calls, and the second call must not show the change.
    testsupport::LoopbackHttpServer site;
    site.route("GET", "/consumer/speech/synthesize/readaloud/voices/list", [](const testsupport::HttpRequest &) {
        return testsupport::HttpResponse::text(
            R"([{"Name":"N1","ShortName":"zh-CN-X","Locale":"zh-CN"}])", "application/json");
    });
    EdgeTts::serviceUrl = site.url();
    EdgeTts cloud { QString(), QString() };
    HttpTtsImpl http;
    TtsVoice stored = ttstest::httpVoice(QStringLiteral("h1"), QStringLiteral("http://127.0.0.1:1/"));
    await(Dbm::ttsVoice()->add(stored));
    const struct {
        const char *name;
        TtsImpl *engine;
        std::function<void()> change; // what a fresh query would see
    } cases[] = {
        { "cloud", &cloud,
            [&] {
                site.route("GET", "/consumer/speech/synthesize/readaloud/voices/list",
                    [](const testsupport::HttpRequest &) { return testsupport::HttpResponse { .status = 500 }; });
            } },
        { "http", &http,
            [] {
                TtsVoice v = ttstest::httpVoice(QStringLiteral("h2"), QStringLiteral("http://127.0.0.1:1/"));
                await(Dbm::ttsVoice()->add(v));
            } },
    };
    for (const auto &c : cases) {
        const qsizetype first = await(c.engine->getVoices()).size();
        EXPECT_EQ(first, 1) << c.name;
        // A fresh query would now give no voice for the cloud engine and two for the other, so a
        // count that is still 1 can only come from the cache.
        c.change();
        EXPECT_EQ(await(c.engine->getVoices()).size(), first) << c.name << ": the cached list is given again";
    }
}

TEST_F(CloudEnginesTest, ReadAloudTurnsWithoutAudioAndCloseOnTwoWaitingRequests)
{
    FakeReadAloud service;
    service.mode = FakeReadAloud::Mode::noAudio;
    EdgeTts::serviceUrl = service.base();
    EdgeTts engine { QString(), QString() };
    // A turn that ends without audio is no error: the result is an empty list.
    EXPECT_TRUE(await(engine.generateOne(QStringLiteral("Quiet."), QStringLiteral("en-US"), {}, QStringLiteral("v")))
                    .isEmpty());

    // the service closes while two requests wait: both fail, the next request opens a new connection
    service.mode = FakeReadAloud::Mode::pairsClosed;
    QStringList errors;
    // The text is taken by value because the coroutine may still run after the call's argument is
    // gone. The closure must stay in scope until both tasks have ended, since they reach errors
    // and engine through it.
    auto speak = [&](QString text) -> QCoro::Task<void> {
        try {
            co_await engine.generateOne(text, QStringLiteral("en-US"), {}, QStringLiteral("v"));
            // Success adds an empty entry, so the size of the list counts finished tasks of either
            // outcome and the wait below cannot hang on an unexpected success.
            errors << QString();
        } catch (const std::exception &e) {
            errors << QString::fromUtf8(e.what());
        }
    };
    auto one = speak(QStringLiteral("One."));
    auto two = speak(QStringLiteral("Two."));
    ASSERT_TRUE(testsupport::waitUntil([&] { return errors.size() == 2; }));
    // The text shows that the close itself ended both requests and not a deadline.
    EXPECT_EQ(errors, (QStringList { QStringLiteral("disconnect"), QStringLiteral("disconnect") }));
    service.mode = FakeReadAloud::Mode::answer;
    await(engine.generateAudioFile(QStringLiteral("Three."), cloudVoice(), file(QStringLiteral("three"))));
    EXPECT_EQ(readAll(file(QStringLiteral("three"))), audioOf(QStringLiteral("Three.")));
    // The first connection served the quiet turn and the two failed requests, and the second one
    // served the last text.
    EXPECT_EQ(service.handshakes.size(), 2);
}

TEST_F(CloudEnginesTest, ClientTokenOriginAndAgentAreSettings)
{
    // The origin setting holds only the id, and the engine puts the scheme in front of it; the
    // agent and the token are sent as they are set.
    const struct {
        const char *name;
        QString token, origin, agent; // as set; empty: the default
        QString sentToken;
        QByteArray sentOrigin, sentAgentStart;
    } cases[] = {
        { "defaults", {}, {}, {}, QStringLiteral("6A5AA1D4EAFF4E9FB37E23D68491D6F4"),
            "chrome-extension://jdiccldimpdaibmpdkjnbmckianbfold", "Mozilla/5.0 (Windows NT 10.0" },
        { "changed", QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
            QStringLiteral("abcdefghijklmnopabcdefghijklmnop"), QStringLiteral("Agent/2"),
            QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), "chrome-extension://abcdefghijklmnopabcdefghijklmnop",
            "Agent/2" },
    };
    for (const auto &c : cases) {
        // Set before the engine is made and its socket opened, as these values travel in the
        // handshake. The empty strings of the first case select the defaults.
        PrefsOther::speechCloudToken(c.token);
        PrefsOther::speechCloudOrigin(c.origin);
        PrefsOther::speechCloudAgent(c.agent);
        FakeReadAloud service;
        EdgeTts::serviceUrl = service.base();
        EdgeTts engine { QString(), QString() };
        await(engine.generateAudioFile(QStringLiteral("Set."), cloudVoice(), file(QLatin1String(c.name))));
        ASSERT_EQ(service.handshakes.size(), 1) << c.name;
        const QNetworkRequest &hs = service.handshakes[0];
        EXPECT_EQ(QUrlQuery(hs.url()).queryItemValue(QStringLiteral("TrustedClientToken")), c.sentToken) << c.name;
        EXPECT_EQ(hs.rawHeader("Origin"), c.sentOrigin) << c.name;
        // Only the start is compared, which is enough to tell the default agent from the changed
        // one.
        EXPECT_TRUE(hs.rawHeader("User-Agent").startsWith(c.sentAgentStart)) << c.name;
    }
}
