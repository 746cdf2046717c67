/*
 * Speaks real text through a speech service and checks what the player reports about it: index,
 * position, last spoken text, voice and signals. One service process is shared by the fixture's
 * tests, while SetUp gives each of them a new player and a clock moved by hand. Starts and ends of
 * speech arrive through the event loop, so the tests wait with runUntil() or speaking(), and the
 * position estimate takes its time from the clock. The last test does without the fixture and
 * points the player at an address that cannot be reached.
 */
#include "business/tts/SystemTtsPlayer.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "tests/business/tts/TtsTestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

MediaEntry entry(const QString &text, const QString &voiceId = QString())
{
    MediaEntry e;
    e.text = text;
    e.end = text.size();
    e.total = text.size();
    e.voiceId = voiceId;
    return e;
}

const QString kLong = QStringLiteral(
    "The river ran past the old mill, and the miller counted his sacks one by one until the evening came.");

// A real speech-dispatcher on a private socket speaks the entries (ALSA's null device, so fast).
class SystemPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { service = new ttstest::SpeechService; }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(service->running()) << service->log().toStdString();
        ttstest::setUpServices();
        // The context owns the clock. The raw pointer is kept just to advance it and dangles once
        // another clock is installed. It goes in before the player is built, so the player cannot
        // start out on a different one.
        clock = new ManualTimerClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        player = std::make_unique<SystemTtsPlayer>();
        player->setRate(1);
    }
    void TearDown() override { player.reset(); }

    // The empty step leaves the manual clock alone while events run, so waiting adds no time to
    // the position estimate.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return ttstest::runUntil(
            done, [] {}, limit);
    }
    // Waits for the service's start of an utterance.
    bool speaking()
    {
        // A restart keeps playing() true, so after a seek or jump during speech this returns at
        // once and proves nothing about the new utterance.
        return runUntil([&] { return player->playing(); });
    }

    static inline ttstest::SpeechService *service = nullptr;
    ManualTimerClock *clock = nullptr;
    std::unique_ptr<SystemTtsPlayer> player;
};

} // namespace

TEST_F(SystemPlayerTest, PlaysThePlaylistToItsEndSkippingEmptyEntries)
{
    // The spy has to exist before open(), or the report of index 0 could be missed. The empty
    // entry is not spoken, yet its index 1 is still reported.
    QSignalSpy playlist(player.get(), &TtsPlayer::playlistChanged);
    player->open({ entry(QStringLiteral("One.")), entry(QString()), entry(QStringLiteral("Three.")) }, 0);
    ASSERT_TRUE(runUntil([&] { return player->completed() && player->index() == 2 && !player->playing(); }))
        << service->log().toStdString();
    EXPECT_EQ(player->lastSpoken(), QStringLiteral("Three."));
    EXPECT_EQ(player->positionMs(), 0);
    QList<int> indexes;
    for (const auto &args : playlist)
        indexes << args.at(0).toInt();
    EXPECT_EQ(indexes, (QList<int> { 0, 1, 2 }));
}

TEST_F(SystemPlayerTest, PositionsMapToCharactersOfTheText)
{
    player->open({ entry(kLong), entry(QStringLiteral("Next.")) }, 0);
    ASSERT_TRUE(speaking());
    // The timer advances the estimate by 200 ms a tick at rate 1.
    clock->advance(1000);
    EXPECT_EQ(player->positionMs(), 1000);
    player->pause();
    player->play();
    const qint64 d = textTtsMS(kLong.size());
    // Playing after a pause speaks the rest of the text, not the whole. The share of the estimate
    // already used is applied to the length and rounded down: with a d of 10000, 1000 ms of 100
    // characters would give character 10.
    EXPECT_EQ(player->lastSpoken(), kLong.mid(qsizetype(1000.0 / double(d) * double(kLong.size()))));

    // A seek to half the estimate restarts at the middle character, in the same entry.
    ASSERT_TRUE(speaking());
    player->seek(d / 2);
    // kLong has 100 characters, so the new utterance starts at index 50, inside the word
    // "counted": a seek does not look for a word boundary.
    EXPECT_EQ(player->lastSpoken(), kLong.mid(kLong.size() / 2));
    EXPECT_EQ(player->index(), 0);
    ASSERT_TRUE(runUntil([&] { return player->completed() && player->index() == 1; })) << service->log().toStdString();
}

TEST_F(SystemPlayerTest, JumpsStopTheUtteranceOrReportTheEnd)
{
    player->open({ entry(kLong), entry(kLong), entry(QStringLiteral("Last words.")) }, 0);
    ASSERT_TRUE(speaking());
    player->jump(2); // not the next entry: the long one is cut short
    // Checked without running the event loop: the new text is already set when jump() returns.
    EXPECT_EQ(player->lastSpoken(), QStringLiteral("Last words."));
    ASSERT_TRUE(runUntil([&] { return player->completed() && !player->playing(); }));
    EXPECT_EQ(player->index(), 2);

    // Index 3 is one past the last of three entries. It counts as the end of the playlist and
    // resets the position.
    player->jump(3);
    EXPECT_TRUE(player->completed());
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->positionMs(), 0);
}

// A seek, a jump or a new playlist while playing cuts the utterance short and speaks on: the
// service's cancel of the old one is no pause, so nothing watching the player sees it stop.
TEST_F(SystemPlayerTest, RestartsWhilePlayingNeverReportAStop)
{
    player->open({ entry(kLong), entry(kLong), entry(kLong) }, 0);
    ASSERT_TRUE(speaking());
    // Created after speech has begun, so the first change to playing is not counted.
    QSignalSpy playing(player.get(), &TtsPlayer::playingChanged);
    // The condition never holds, so events run for the whole limit and a late cancel from the
    // service has time to show up as a signal.
    const auto settle = [&] { runUntil([] { return false; }, std::chrono::milliseconds(300)); };
    player->seek(textTtsMS(kLong.size()) / 3);
    settle();
    player->jump(2);
    settle();
    player->open({ entry(kLong), entry(QStringLiteral("Last words.")) }, 0, true);
    settle();
    EXPECT_TRUE(playing.isEmpty()) << service->log().toStdString();
    ASSERT_TRUE(runUntil([&] { return player->completed() && player->index() == 1 && !player->playing(); }))
        << service->log().toStdString();
    // One change for the whole run: moving from the first entry to the second reports none, and
    // only the end does.
    ASSERT_EQ(playing.size(), 1);
    EXPECT_FALSE(playing.front().front().toBool());

    // A pause is a stop of the player's own making.
    player->open({ entry(kLong) }, 0, true);
    ASSERT_TRUE(speaking());
    player->pause();
    EXPECT_TRUE(runUntil([&] { return !player->playing(); }));
}

TEST_F(SystemPlayerTest, EntriesSwitchVoicesAndUnknownOnesFallBackToTheDefault)
{
    // The list comes from the service asynchronously and has to be there before a voice can be
    // looked up by name.
    ASSERT_TRUE(runUntil([&] { return !player->voices().isEmpty(); })) << "the service lists its voices";
    const QList<TtsVoice> voices = player->voices();
    // A missing name gives a default voice, which the assertions on the ids below turn into a
    // failure.
    auto named = [&](const QString &name) {
        const auto it = std::find_if(voices.begin(), voices.end(), [&](const TtsVoice &v) { return v.name == name; });
        return it == voices.end() ? TtsVoice() : *it;
    };
    const TtsVoice german = named(QStringLiteral("German"));
    const TtsVoice english = named(QStringLiteral("English (Great Britain)"));
    ASSERT_FALSE(german.id.isEmpty());
    ASSERT_FALSE(english.id.isEmpty());
    player->setVoice(TtsVoices::toJsonString(english));
    player->open(
        { entry(QStringLiteral("Guten Tag."), german.id), entry(QStringLiteral("Hello."), QStringLiteral("gone")) }, 0);
    // The entry's own voice beats the one from setVoice(), which comes back for the second entry
    // because no voice has the id "gone".
    EXPECT_EQ(player->serviceVoice(), german.name);
    ASSERT_TRUE(runUntil([&] { return player->completed() && player->index() == 1; }));
    EXPECT_EQ(player->serviceVoice(), english.name);
}

TEST_F(SystemPlayerTest, VolumeIsLimited)
{
    for (const auto &[given, kept] : { std::pair { 150.0, 100.0 }, { -5.0, 0.0 }, { 40.0, 40.0 } }) {
        player->setVolume(given);
        EXPECT_EQ(player->volume(), kept) << given;
    }
}

// Without a reachable service, speaking ends at once with an error instead of waiting.
TEST(SystemPlayerWithoutService, ReportsAnError)
{
    ttstest::setUpServices();
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speech");
    SystemTtsPlayer player;
    QSignalSpy errors(&player, &TtsPlayer::errorOccurred);
    player.open({ entry(QStringLiteral("Hello.")) }, 0);
    // The address is needed just until open() returns. The checks below run no events, so the
    // error must be reported during that call.
    qunsetenv("SPEECHD_ADDRESS");
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(player.completed());
    EXPECT_FALSE(player.playing());
}
