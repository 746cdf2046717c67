#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/tts/MprisSession.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "event/AppEvents.h"
#include "services/audio/MpvTtsPlayer.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/business/tts/TtsTestSupport.h"

using namespace readertest;

namespace {

const QStringList kChapters = {
    QStringLiteral("The river ran past the old mill, and the miller counted his sacks of grain before the evening "
                   "rain came down over the hills and the yard."),
    QStringLiteral("In the second chapter the miller walked to town, sold the flour, and bought a lamp for the long "
                   "winter that was coming over the valley."),
    QStringLiteral("At last the snow arrived; the lamp burned all night while the miller read stories to his sleepy "
                   "children by the warm kitchen fire."),
};

// The reader open on a three-chapter book while the same book is read aloud.
class ReadAloudFollowTest : public ReaderFixture
{
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        ttstest::setUpReadAloud();
        // Half the usual speed: each page is heard for over a second, so the follow has reports
        // to turn on even while a busy machine runs the loop slowly.
        PrefsReadControl::speechSpeed(1.5);
        PrefsReadControl::speechSyncFlip(true);
        TtsService::timerMinute = std::chrono::milliseconds(400);
        events = Event::bus().on<TtsEvent>([this](const TtsEvent &e) { reports.append({ e.url, e.progress }); });
        book = ttstest::storedTxtBook(QStringLiteral("mill.txt"), kChapters);
    }
    void TearDown() override
    {
        await(TtsService::current().closeFloat());
        ReaderFixture::TearDown();
    }

    // Runs the loop with both clocks moving until `done` holds.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return ttstest::runUntil(
            done, [this] { advance(60); }, timeout);
    }
    // The chapter and page the reader shows, once no turn is running.
    std::pair<int, int> shown()
    {
        const auto p = logic->pageAt(0);
        return p ? std::pair { p->chIdx, p->pageIdx } : std::pair { -1, -1 };
    }

    Book book;
    QList<QPair<QString, double>> reports;
    Subscription events;
};

TEST_F(ReadAloudFollowTest, TheReaderFollowsAThreeChapterBookDrivenOverMpris)
{
    Reader3rdLogic &reader = open(book, {}, QSizeF(260, 300));
    ASSERT_EQ(reader.book()->chapters.size(), 3);
    ASSERT_GE(page().pageTotal, 2) << "a chapter must span pages for the follow to show";
    ttstest::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    TtsService &service = TtsService::current();
    await(service.startBook(book, 0, 0.0));
    MprisSession session(*service.handler(), QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-service")));
    ASSERT_TRUE(session.registered());
    ttstest::MprisClient mpris(
        QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-client")), session.serviceName());

    // The reader turns within the first chapter as the voice moves on.
    ASSERT_TRUE(runUntil([&] { return shown().first == 0 && shown().second >= 1; }))
        << "the reader did not turn with the voice";

    // Pausing from the desktop: the reader is told to stop following and stays where it is.
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Pause"));
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying() && !reports.isEmpty() && reports.last().second == -1; }));
    const auto pausedAt = shown();
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(shown(), pausedAt);

    // 10 s on: the estimate moves by that much (or to the chapter's end).
    TtsHandler &h = *service.handler();
    const qint64 before = h.state().positionMs;
    await(service.fastForward());
    EXPECT_EQ(h.state().positionMs, std::min(before + 10000, h.durationMs().value_or(0)));

    // Playing on from the desktop carries the reader into the second chapter by itself.
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Play"));
    ASSERT_TRUE(runUntil([&] { return shown().first == 1; }, std::chrono::seconds(60)))
        << "the reader did not follow into chapter 2";
    EXPECT_EQ(service.currentIdx(), 1);

    // Next from the desktop: the third chapter, and the reader goes along.
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Next"));
    ASSERT_TRUE(runUntil([&] { return shown().first == 2; })) << "the reader did not follow the skip";
    EXPECT_EQ(service.currentIdx(), 2);
    ASSERT_TRUE(runUntil([&] { return service.isPlaying(); }));

    // The sleep timer ends it; the reader keeps the last chapter and the record holds it.
    service.setTimer(1);
    ASSERT_TRUE(runUntil([&] { return !service.isPlaying(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(runUntil([&] { return reports.last().second == -1; }, std::chrono::seconds(5)));
    EXPECT_EQ(shown().first, 2);
    EXPECT_EQ(mpris.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    std::optional<SpeechRecord> record;
    EXPECT_TRUE(runUntil([&] {
        record = await(Dbm::speechRecord()->get(book.bookUrl));
        return record && record->chapterIdx == 2;
    })) << "the record holds chapter "
        << (record ? record->chapterIdx : -1);

    // Reports went forward within each chapter.
    double last = -1;
    QString lastUrl;
    for (const auto &[url, p] : reports) {
        if (p >= 0 && url == lastUrl) {
            EXPECT_GE(p, last) << "progress went back within " << url.toStdString();
        }
        last = p;
        lastUrl = url;
    }
}

} // namespace
