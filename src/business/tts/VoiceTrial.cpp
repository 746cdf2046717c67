/*
 * Plays a sample of one voice and, for synthesized voices, keeps the preparation time in
 * customOrder as a measure of the voice. System voices speak at once through a shared speech
 * client; the others are first prepared as an audio file and then played by a shared mpv player.
 * Each run is a coroutine that holds a Wait, which the player's signals or stop() finish. The
 * players and the list of playing trials belong to the application context, so starting or
 * stopping one trial can end the sample of another.
 */
#include "business/tts/VoiceTrial.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/SystemTtsPlayer.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "services/audio/MpvTtsPlayer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <coroutine>
#include <utility>

// The end of a sample: heard, failed, or abandoned by a stop. Whoever ends it first resumes the
// trial at once.
struct VoiceTrial::Wait {
    // Empty until the trial suspends on this wait; finish() then only records the outcome.
    std::coroutine_handle<> waiter;
    bool done = false, abandoned = false;
    QList<QMetaObject::Connection> links;

    void finish(bool abandon)
    {
        if (done)
            return;
        // Set before resuming, because the trial runs on inside this call and may cause another
        // finish(), which must then do nothing.
        done = true;
        abandoned = abandon;
        for (const QMetaObject::Connection &link : std::as_const(links))
            QObject::disconnect(link);
        links.clear();
        // Resuming comes last: the resumed trial may release the last reference to this object, so
        // no member may be touched afterwards.
        if (std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

struct VoiceTrial::WaitFor {
    std::shared_ptr<Wait> wait;
    // A sample can end before it is awaited, for instance when opening reports an error at once.
    // Suspending then would hang, as finish() has already run without a waiter.
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { wait->waiter = h; }
    void await_resume() const noexcept { }
};

namespace {

// The players the trials share, and the trials whose sample one plays now; held by the
// application context, which deletes the players as it ends.
struct TrialPlayers {
    QPointer<SystemTtsPlayer> client;
    QPointer<MpvTtsPlayer> player;
    QList<VoiceTrial *> playing;
    ~TrialPlayers()
    {
        // The pointers are null if a player is already gone, and deleting null does nothing.
        delete client.data();
        delete player.data();
    }
};

TrialPlayers &trialPlayers()
{
    return AppContext::current().get<TrialPlayers>();
}

QPointer<SystemTtsPlayer> &speechClient()
{
    return trialPlayers().client;
}

QPointer<MpvTtsPlayer> &sharedPlayer()
{
    return trialPlayers().player;
}

QList<VoiceTrial *> &playingTrials()
{
    return trialPlayers().playing;
}

// Stops a shared player and lets it go once the current event is handled (it may be the one
// reporting).
template <typename P> void drop(QPointer<P> &player)
{
    if (P *p = player.data()) {
        // Cleared before stopping, so that the next trial creates a new player instead of taking
        // one that awaits deletion.
        player = nullptr;
        p->stop();
        p->deleteLater();
    }
}

} // namespace

VoiceTrial::VoiceTrial(TtsVoice voice, QObject *parent)
    : QObject(parent)
    , m_voice(std::move(voice))
{
}

VoiceTrial::~VoiceTrial()
{
    // A trial that outlives its context has nothing left to stop.
    AppContext *context = AppContext::currentOrNull();
    if (!context)
        return;
    // Only a trial under way may stop, since stop() drops both shared players and would cut off
    // the samples of others.
    if (m_preparing || m_playing)
        stop();
    // The list holds plain pointers, so this one must leave it before the object is gone.
    if (TrialPlayers *players = context->find<TrialPlayers>())
        players->playing.removeAll(this);
}

void VoiceTrial::takePlayer()
{
    // The player's sample is replaced: the trials that played it on the same player end.
    const bool system = m_voice.api == TtsApi::system;
    // A copy, because finish() resumes the other trials at once and they remove themselves from
    // the shared list. A system voice ends only other system trials; a synthesized sample plays
    // on, as it uses the other player.
    const QList<VoiceTrial *> others = playingTrials();
    for (VoiceTrial *other : others) {
        if (other != this && (other->m_voice.api == TtsApi::system) == system && other->m_wait)
            other->m_wait->finish(false);
    }
    playingTrials().append(this);
}

TtsPlayer *VoiceTrial::mediaPlayer()
{
    return sharedPlayer().data();
}

void VoiceTrial::setState(bool preparing, bool playing)
{
    // Stays silent when neither flag changes, so a change of customOrder alone needs its own
    // signal.
    if (m_preparing == preparing && m_playing == playing)
        return;
    m_preparing = preparing;
    m_playing = playing;
    Q_EMIT stateChanged();
}

QCoro::Task<void> VoiceTrial::toggle()
{
    if (m_playing || m_preparing) {
        stop();
        co_return;
    }
    co_await play();
}

QCoro::Task<void> VoiceTrial::play()
{
    if (m_voice.api == TtsApi::system)
        co_await playSystem();
    else
        co_await playSynthesized();
}

QCoro::Task<void> VoiceTrial::playSystem()
{
    setState(false, true);
    if (!speechClient())
        speechClient() = new SystemTtsPlayer;
    SystemTtsPlayer *client = speechClient().data();
    auto wait = std::make_shared<Wait>();
    m_wait = wait;
    // Connected before opening, so that an end reported during open() is not missed.
    wait->links << connect(client, &TtsPlayer::completedChanged, client, [wait](bool completed) {
        if (completed)
            wait->finish(false);
    });
    wait->links << connect(client, &TtsPlayer::errorOccurred, client, [wait](const QString &) { wait->finish(false); });
    takePlayer();
    client->setVoice(TtsVoices::toJsonString(m_voice));
    MediaEntry entry;
    entry.text = sampleText;
    entry.end = entry.total = sampleText.size();
    entry.voiceId = m_voice.id;
    // Opening speaks at once, cutting short whatever the client was saying.
    client->open({ entry }, 0, true);
    co_await WaitFor { wait };
    playingTrials().removeAll(this);
    // stop() has already reset the flags and taken m_wait, which may belong to a newer run by now.
    if (wait->abandoned)
        co_return;
    m_wait.reset();
    setState(false, false);
}

QCoro::Task<void> VoiceTrial::playSynthesized()
{
    // The trial may be deleted while a step is awaited, so this is checked before members are
    // touched again.
    QPointer<VoiceTrial> self(this);
    setState(true, false);
    QElapsedTimer timer;
    timer.start();
    auto stopped = std::make_shared<Wait>(); // a stop during the preparation finishes it
    m_wait = stopped;
    const std::optional<QString> file = co_await prepare();
    if (!self)
        co_return;
    const bool cancelled = stopped->done;
    // Only the first preparation is timed, as prepare() clears the old audio for it. A first try
    // of 850 ms stores 850, or 850 + failureMark if it fails, which makes the next prepare() clear
    // the audio again.
    if (!m_tried)
        m_voice.customOrder = timer.elapsed();
    if (!file) {
        m_voice.customOrder += failureMark;
        co_await storeCustomOrder();
        if (!self)
            co_return;
    }
    m_tried = true;
    if (cancelled) {
        Q_EMIT stateChanged(); // the stop reset the flags; customOrder may have changed
        co_return;
    }
    // During the store above, a stop may have taken this wait and a new run set its own, which
    // must stay.
    if (m_wait == stopped)
        m_wait.reset();
    setState(false, false);
    if (!file)
        co_return;

    setState(false, true);
    auto wait = std::make_shared<Wait>();
    m_wait = wait;
    MpvTtsPlayer *player = sharedPlayer().data();
    if (!player) {
        // If the constructor throws, the shared pointer stays null: this run counts as failed and
        // the next one tries again.
        try {
            player = new MpvTtsPlayer;
            sharedPlayer() = player;
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> voice trial:" << e.what();
            player = nullptr;
        }
    }
    if (player) {
        // libmpv may report a file it cannot read after its end: a sample that never started
        // playing failed too.
        auto heard = std::make_shared<bool>(false);
        wait->links << connect(player, &TtsPlayer::positionChanged, player, [heard, player](qint64 ms) {
            if (ms > 0 || player->durationMs() > 0)
                *heard = true;
        });
        wait->links << connect(player, &TtsPlayer::completedChanged, player, [this, wait, heard](bool completed) {
            if (!completed)
                return;
            // The mark must be added before finish(), which resumes the trial at once and lets it
            // store customOrder.
            if (!*heard)
                m_voice.customOrder += failureMark;
            wait->finish(false);
        });
        wait->links << connect(player, &TtsPlayer::errorOccurred, player, [this, wait](const QString &error) {
            qWarning().noquote() << "--> voice trial:" << error;
            m_voice.customOrder += failureMark;
            wait->finish(false);
        });
        MediaEntry entry;
        entry.uri = *file;
        entry.text = sampleText;
        entry.voiceId = m_voice.id;
        takePlayer();
        player->open({ entry }, 0, true);
        co_await WaitFor { wait };
        if (!self)
            co_return;
        playingTrials().removeAll(this);
        if (wait->abandoned)
            co_return;
    } else {
        m_voice.customOrder += failureMark;
    }
    m_wait.reset();
    // The playing flag is still set here, so this signal announces customOrder before the store is
    // awaited.
    Q_EMIT stateChanged();
    co_await storeCustomOrder();
    if (self)
        setState(false, false);
}

QCoro::Task<void> VoiceTrial::storeCustomOrder()
{
    // A failed store is only logged, so that the trial still reaches its final state.
    try {
        co_await Dbm::ttsVoice()->updateCustomOrder(m_voice);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> voice trial not stored:" << e.what();
    }
}

QCoro::Task<std::optional<QString>> VoiceTrial::prepare()
{
    // Clearing the audio makes the first timing cover a fresh preparation and keeps a failed
    // result from being used again.
    if (!m_tried || m_voice.customOrder >= failureMark)
        TtsVoicePrepare::cleanAudioFile(m_voice, sampleText);
    co_return co_await TtsVoicePrepare::prepareAudioFile(m_voice, sampleText);
}

void VoiceTrial::stop()
{
    // Both players go, whichever kind this trial uses, so trials of either kind lose their sample.
    drop(speechClient());
    drop(sharedPlayer());
    setState(false, false);
    playingTrials().removeAll(this);
    // Taken out of the member first, because finish() resumes the trial inside this call; the
    // local pointer keeps the wait alive meanwhile.
    if (std::shared_ptr<Wait> wait = std::exchange(m_wait, {}))
        wait->finish(true);
    // The others lost their player: their samples end here.
    const QList<VoiceTrial *> others = playingTrials();
    // Finished as not abandoned, so that these trials clear their own flags, which this stop() has
    // not touched.
    for (VoiceTrial *other : others) {
        if (other->m_wait)
            other->m_wait->finish(false);
    }
}
