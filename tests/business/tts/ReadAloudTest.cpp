#include "business/dbm/BookDbm.h"
#include "business/dbm/Dbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/MprisSession.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsEngines.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "services/audio/MpvTtsPlayer.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

const char *const kSentences[] = {
    "The river ran past the old mill, and the miller counted his sacks of grain before the evening rain came.",
    "In the second chapter the miller walked to town, sold the flour, and bought a lamp for the long winter.",
    "At last the snow arrived; the lamp burned all night while the miller read stories to his sleepy children.",
};

class ReadAloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        clock = new ManualClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        ProxyServer::preferredPort = 0;
        MpvTtsPlayer::audioOutput = QStringLiteral("null");
        PrefsReadControl::speechVoice(TtsVoices::toJsonString(ttstest::espeakVoice()));
        PrefsReadControl::speechSpeed(3.0);
        events = Event::bus().on<TtsEvent>([this](const TtsEvent &e) { seen.append({ e.url, e.progress }); });

        QString text;
        for (int i = 0; i < 3; ++i)
            text += QStringLiteral("第%1章 Part\n%2\n").arg(QString(QChar(u"一二三"[i]))).arg(kSentences[i]);
        localbooktest::writeBookFile(QStringLiteral("mill.txt"), text.toUtf8());
        book = bookFromTxt(QStringLiteral("mill.txt"));
        await(Dbm::book()->add(book));
    }

    // Runs the loop, moving the context clock along, until `done` holds.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        QDeadlineTimer deadline(timeout);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            clock->advance(60);
        }
        return true;
    }
    QStringList chapterUrls() const
    {
        QStringList out;
        for (const auto &c : TtsService::current().chapters())
            out << c->url;
        return out;
    }
    bool sawChapter(int i) const
    {
        const QStringList urls = chapterUrls();
        return std::any_of(
            seen.begin(), seen.end(), [&](const auto &e) { return urls.size() > i && e.first == urls[i]; });
    }

    ManualClock *clock = nullptr;
    Book book;
    QList<QPair<QString, double>> seen;
    Subscription events;
};

TEST_F(ReadAloudTest, ReadsABookAloudAcrossChaptersWithPauseSeekAndTheSleepTimer)
{
    TtsService &service = TtsService::current();
    TtsService::timerMinute = std::chrono::milliseconds(400);
    await(service.playBook(book, 0, 0.0));
    ASSERT_EQ(service.chapters().size(), 3);
    ASSERT_TRUE(runUntil([&] { return sawChapter(0); })) << "no report of the first chapter";

    // pause: the reader stops following
    await(service.pause());
    EXPECT_FALSE(service.isPlaying());
    ASSERT_TRUE(runUntil([&] { return !seen.isEmpty() && seen.last().second == -1; }));

    // 10 s forward within the chapter, by the duration estimate
    TtsHandler &h = *service.handler();
    const qint64 before = h.state().positionMs;
    const qint64 duration = h.durationMs().value_or(0);
    ASSERT_GT(duration, 20000);
    await(service.fastForward());
    EXPECT_EQ(h.state().positionMs, std::min(before + 10000, duration));
    EXPECT_GT(service.progress(), 0.3);

    // on to the next chapters; reports move forward within each chapter
    await(service.play());
    ASSERT_TRUE(runUntil([&] { return sawChapter(2); }, std::chrono::seconds(60))) << "never reached chapter 3";
    const QStringList urls = chapterUrls();
    double last = -1;
    QString lastUrl;
    for (const auto &[url, p] : seen) {
        if (p < 0 || url != lastUrl) {
            last = p;
            lastUrl = url;
            continue;
        }
        EXPECT_GE(p, last) << "progress went back within " << url.toStdString();
        last = p;
    }
    EXPECT_GT(urls.indexOf(seen.last().first), 0);

    // the sleep timer stops playback and the reader is told
    service.setTimer(1);
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(runUntil([&] { return seen.last().second == -1; }, std::chrono::seconds(5)));
    EXPECT_EQ(service.timerMinutes(), 1);
    const auto record = await(Dbm::speechRecord()->get(book.bookUrl));
    ASSERT_TRUE(record);
    EXPECT_GE(record->chapterIdx, 1);
}

TEST_F(ReadAloudTest, AStaleChapterIndexIsClampedAndASecondStartWins)
{
    TtsService &service = TtsService::current();
    auto twice = [](TtsService *s, Book b) -> QCoro::Task<void> {
        auto first = s->playBook(b, 0, 0.0);
        auto second = s->playBook(b, 99, 0.0); // a chapter list that has since become shorter
        co_await std::move(first);
        co_await std::move(second);
    };
    await(twice(&service, book));
    EXPECT_EQ(service.currentIdx(), 2);
    ASSERT_TRUE(runUntil([&] { return sawChapter(2); }));
    EXPECT_FALSE(sawChapter(0)) << "the cancelled start played";
    await(service.closeFloat());
}

TEST_F(ReadAloudTest, AVoiceAnsweringAWebPageIsSkippedWithAClearMessage)
{
    const QByteArray clip = ttstest::speechFixture(QStringLiteral("fine"));
    testsupport::LoopbackHttpServer site;
    site.routePrefix("GET", "/speak", [&](const testsupport::HttpRequest &r) {
        testsupport::HttpResponse a;
        if (r.target.contains("BAD")) {
            a.body = "<html><body>sign in</body></html>";
            a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        } else {
            a.body = clip;
            a.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/wav")));
        }
        return a;
    });
    TtsVoice voice = ttstest::httpVoice(QStringLiteral("web"), site.url(QStringLiteral("/speak?t={{speakText}}")));
    await(Dbm::ttsVoice()->add(voice));
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(voice));
    PrefsReadControl::speechSpeed(1.0);
    HttpTtsImpl::retries = 0;
    TtsHandler::fragmentRetries = 0;
    const QString text
        = QStringLiteral("第一章 Part\nBAD words that the voice refuses to speak, over sixty characters.\n")
        + QStringLiteral("Good words that the voice speaks well, again over sixty characters.\n");
    localbooktest::writeBookFile(QStringLiteral("hostile.txt"), text.toUtf8());
    Book hostile = bookFromTxt(QStringLiteral("hostile.txt"));
    await(Dbm::book()->add(hostile));

    TtsService &service = TtsService::current();
    QStringList messages;
    await(service.playBook(hostile, 0, 0.0));
    QObject::connect(service.handler(), &TtsHandler::playbackStateChanged, [&] {
        if (const auto &m = service.handler()->state().errorMessage; m && !m->isEmpty())
            messages << *m;
    });
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }, std::chrono::seconds(20))) << "no message shown";
    EXPECT_EQ(messages.first(), QStringLiteral("tts_audioError"));
    EXPECT_TRUE(runUntil([&] { return service.handler()->player()->index() >= 1; }, std::chrono::seconds(20)))
        << "playback did not move past the refused fragment";
    EXPECT_TRUE(runUntil([&] { return site.count("/speak") >= 2; }, std::chrono::seconds(20)));
    await(service.closeFloat());
}

// A private session bus for the media session.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:tmpdir=/tmp") });
        if (m_daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tts-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tts-client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString address;

private:
    QProcess m_daemon;
};

TEST_F(ReadAloudTest, MediaKeysAndWidgetsDriveItOverMpris)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    TtsService &service = TtsService::current();
    await(service.playBook(book, 0, 0.0));
    await(service.pause());
    MprisSession session(*service.handler(), QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-service")));
    ASSERT_TRUE(session.registered());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-client"));
    ASSERT_TRUE(client.isConnected());

    auto call = [&](const QString &iface, const QString &method, const QVariantList &args = {}) {
        QDBusMessage m
            = QDBusMessage::createMethodCall(session.serviceName(), MprisSession::kObjectPath, iface, method);
        m.setArguments(args);
        QDBusPendingCall pending = client.asyncCall(m);
        EXPECT_TRUE(testsupport::waitUntil([&] { return pending.isFinished(); }));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        return pending.reply();
    };
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    auto property = [&](const QString &name) {
        const QDBusMessage r
            = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { player, name });
        return r.arguments().value(0).value<QDBusVariant>().variant();
    };

    EXPECT_EQ(call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  { QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity") })
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant()
                  .toString(),
        QStringLiteral("Brevan Reader"));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    call(player, QStringLiteral("Play"));
    EXPECT_TRUE(runUntil([&] { return service.isPlaying(); }));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

    call(player, QStringLiteral("Pause"));
    EXPECT_TRUE(runUntil([&] { return !service.isPlaying(); }));

    call(player, QStringLiteral("Next"));
    EXPECT_TRUE(runUntil([&] { return service.currentIdx() == 1 && service.handler()->durationMs(); }));
    const QDBusArgument meta = property(QStringLiteral("Metadata")).value<QDBusArgument>();
    QVariantMap metadata;
    meta >> metadata;
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), service.chapters()[1]->showTitle());
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), book.name);
    EXPECT_GT(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 0);

    call(player, QStringLiteral("Previous"));
    EXPECT_TRUE(runUntil([&] { return service.currentIdx() == 0; }));

    call(player, QStringLiteral("Pause"));
    EXPECT_TRUE(runUntil([&] { return !service.isPlaying(); }));
    const qlonglong at = property(QStringLiteral("Position")).toLongLong();
    call(player, QStringLiteral("Seek"), { QVariant::fromValue(qlonglong(10'000'000)) });
    EXPECT_TRUE(runUntil([&] { return service.handler()->state().positionMs >= at / 1000 + 9000; }));
    await(service.closeFloat());
}

} // namespace
