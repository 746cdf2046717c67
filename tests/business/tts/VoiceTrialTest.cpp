#include "business/tts/VoiceTrial.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/TtsEngines.h"
#include "services/audio/TtsPlayer.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// A stored HTTP voice served by a loopback site whose answer the test sets: a clip of speech
// after a delay, or a refusal.
class VoiceTrialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpReadAloud();
        HttpTtsImpl::retries = 0;
        clip = ttstest::speechFixture(QStringLiteral("a short sample"));
        site.route("GET", "/speak", [this](const testsupport::HttpRequest &) {
            testsupport::HttpResponse a;
            a.status = status;
            a.body = status == 200 ? clip : QByteArray("no");
            a.headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray(status == 200 ? "audio/wav" : "text/plain")));
            a.delayMs = delayMs;
            return a;
        });
        voice = ttstest::httpVoice(QStringLiteral("web"), site.url(QStringLiteral("/speak?t={{speakText}}")));
        await(Dbm::ttsVoice()->add(voice));
    }
    void TearDown() override
    {
        VoiceTrial(voice).stop(); // the shared player goes with the test
        testsupport::drainEvents();
    }

    qint64 storedOrder() const
    {
        const auto stored = await(Dbm::ttsVoice()->get(voice.id));
        return stored ? stored->customOrder : -1;
    }
    // Starts a trial without waiting for it; `done` turns true when it ends.
    QCoro::Task<void> start(VoiceTrial &trial, bool &done)
    {
        co_await trial.play();
        done = true;
    }

    testsupport::LoopbackHttpServer site;
    QByteArray clip;
    std::atomic<int> status = 200;
    std::atomic<int> delayMs = 0;
    TtsVoice voice;
};

} // namespace

// The first trial times the synthesis and stores it once the sample has played; a second trial
// of the same object replays the cached sample and keeps the time.
TEST_F(VoiceTrialTest, FirstTrialStoresTheSynthesisTimeAndASecondReplaysTheCache)
{
    delayMs = 300;
    // A sample cached before the page opened is made again: it is not what this trial timed.
    const QString cached = TtsVoicePrepare::fileOf(voice, VoiceTrial::sampleText);
    {
        QFile stale(cached);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(4000, 's'));
    }
    VoiceTrial trial(voice);
    QList<QPair<bool, bool>> states;
    QObject::connect(&trial, &VoiceTrial::stateChanged, [&] {
        const QPair<bool, bool> now { trial.preparing(), trial.playing() };
        if (states.isEmpty() || states.last() != now)
            states.append(now);
    });

    await(trial.play());
    EXPECT_EQ(site.count("/speak"), 1);
    EXPECT_TRUE(QFileInfo::exists(cached));
    const qint64 first = trial.voice().customOrder;
    EXPECT_GE(first, 300);
    EXPECT_LT(first, VoiceTrial::failureMark);
    EXPECT_EQ(storedOrder(), first);
    const QList<QPair<bool, bool>> expected { { true, false }, { false, false }, { false, true }, { false, false } };
    EXPECT_EQ(states, expected) << "preparing, then playing, then idle";
    ASSERT_TRUE(VoiceTrial::mediaPlayer());
    EXPECT_TRUE(VoiceTrial::mediaPlayer()->completed());

    delayMs = 0;
    await(trial.play());
    EXPECT_EQ(site.count("/speak"), 1) << "the cached sample is played again";
    EXPECT_EQ(trial.voice().customOrder, first) << "no new measurement";
    EXPECT_EQ(storedOrder(), first);

    // A new trial object (the page opened again) synthesizes and measures afresh.
    delayMs = 150;
    VoiceTrial again(trial.voice());
    await(again.play());
    EXPECT_EQ(site.count("/speak"), 2);
    EXPECT_GE(again.voice().customOrder, 150);
    EXPECT_NE(again.voice().customOrder, first);
    EXPECT_EQ(storedOrder(), again.voice().customOrder);
}

// A synthesis that yields no audio marks the voice as failed (stored); the next trial deletes the
// cached sample and synthesizes again.
TEST_F(VoiceTrialTest, AFailedSynthesisIsMarkedAndTheNextTrialSynthesizesAgain)
{
    status = 500;
    VoiceTrial trial(voice);
    await(trial.play());
    EXPECT_EQ(site.count("/speak"), 1);
    EXPECT_GE(trial.voice().customOrder, VoiceTrial::failureMark);
    EXPECT_EQ(storedOrder(), trial.voice().customOrder);
    EXPECT_FALSE(trial.preparing() || trial.playing());

    // Audio the player cannot play is a failure too, found while playing.
    status = 200;
    clip = QByteArray(4000, 'x');
    VoiceTrial garbled(voice);
    await(garbled.play());
    EXPECT_EQ(site.count("/speak"), 2);
    EXPECT_GE(garbled.voice().customOrder, VoiceTrial::failureMark);
    EXPECT_EQ(storedOrder(), garbled.voice().customOrder);

    // The garbled file is still cached: the marked voice's next trial does not trust it.
    clip = ttstest::speechFixture(QStringLiteral("fixed"));
    const qint64 marked = garbled.voice().customOrder;
    await(garbled.play());
    EXPECT_EQ(site.count("/speak"), 3) << "the cached sample of a failed trial was replayed";
    EXPECT_EQ(garbled.voice().customOrder, marked) << "a good replay adds no second mark";
}

// Stopping while the sample is prepared ends the trial: nothing plays when the synthesis ends.
// Stopping while it plays ends the trial at once and stores nothing.
TEST_F(VoiceTrialTest, StopEndsATrialWhilePreparingAndWhilePlaying)
{
    delayMs = 800;
    {
        VoiceTrial trial(voice);
        bool done = false;
        bool played = false;
        QObject::connect(&trial, &VoiceTrial::stateChanged, [&] { played = played || trial.playing(); });
        auto running = start(trial, done);
        ASSERT_TRUE(trial.preparing());
        trial.stop();
        EXPECT_FALSE(trial.preparing());
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(site.count("/speak"), 1);
        EXPECT_FALSE(played) << "the sample played after the stop";
        EXPECT_EQ(VoiceTrial::mediaPlayer(), nullptr);
        EXPECT_EQ(storedOrder(), 0);
    }

    // A long sample, so that it still plays when stopped.
    delayMs = 0;
    clip = ttstest::speechFixture(
        QStringLiteral("The river ran past the old mill and the miller counted his sacks again and again."));
    VoiceTrial trial(voice);
    bool done = false;
    auto running = start(trial, done);
    ASSERT_TRUE(waitUntil(
        [&] { return trial.playing() && VoiceTrial::mediaPlayer() && VoiceTrial::mediaPlayer()->positionMs() > 0; }));
    trial.stop();
    EXPECT_FALSE(trial.playing());
    EXPECT_TRUE(done) << "the trial waited on after the stop";
    EXPECT_EQ(VoiceTrial::mediaPlayer(), nullptr);
    testsupport::drainEvents();
    EXPECT_EQ(storedOrder(), 0) << "a stopped trial stores nothing";

    // A toggle stops a trial under way and starts one that is idle.
    bool toggled = false;
    auto again = [](VoiceTrial &t, bool &d) -> QCoro::Task<void> {
        co_await t.toggle();
        d = true;
    }(trial, toggled);
    ASSERT_TRUE(waitUntil([&] { return trial.playing(); }));
    await(trial.toggle());
    EXPECT_FALSE(trial.playing());
    EXPECT_TRUE(toggled);
}
