/*
 * Speaks a playlist of texts through the desktop's speech service and presents it as a media
 * player. play hands the rest of the current entry to the service, whose events come in on foreign
 * threads; post finds the player by client id and queues them to onEvent, which updates the state
 * and moves on to the next entry. The service reports no position, so a timer estimates one from
 * the text's length and the rate. m_messageId ties events to the latest text, and m_stopping tells
 * the player's own cancels from others.
 */
#include "business/tts/SystemTtsPlayer.h"

#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/PluginLoad.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lcSystem, "com.brevan.reader.tts.system")

constexpr auto tickInterval = std::chrono::milliseconds(200);

// Players by the service's client id: its callbacks carry no user data and come on the service
// library's own threads, outside any context, so the registry is process-wide.
QMutex &registryLock()
{
    static QMutex lock;
    return lock;
}

QHash<size_t, SystemTtsPlayer *> &registry()
{
    static QHash<size_t, SystemTtsPlayer *> players;
    return players;
}

void post(size_t clientId, size_t messageId, SpeechdLib::Event event)
{
    // Held until the call is queued: the destructor removes the player under the same lock, so the
    // pointer cannot go stale in between. Qt drops calls still queued when their receiver is
    // destroyed.
    QMutexLocker guard(&registryLock());
    if (SystemTtsPlayer *p = registry().value(clientId))
        QMetaObject::invokeMethod(
            p, [p, event, messageId] { p->onEvent(event, qint64(messageId)); }, Qt::QueuedConnection);
}

struct SpeechdError : std::runtime_error {
    explicit SpeechdError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// A value whose normal is `normal` on the service's scale of -100..100.
int serviceScale(double value, double normal, double span)
{
    // Volume 80 arrives as 0.8 with normal and span 0.5, giving 60. Values beyond the scale are
    // clamped: speed 3 arrives as 1.5, gives 200 and becomes 100.
    return std::clamp(int(std::lround((value - normal) / span * 100.0)), -100, 100);
}

// The service's voices at `address`, through a connection of its own; variants of a voice share
// its language and id.
QList<TtsVoice> listVoices(SpeechdLib &lib, void *address)
{
    QList<TtsVoice> out;
    for (const SpeechdLib::Voice &v : lib.voices(address)) {
        if (!v.variant.isNull() && v.variant != "none")
            continue;
        TtsVoice voice;
        voice.api = TtsApi::system;
        voice.name = QString::fromUtf8(v.name);
        voice.identifier = QString::fromUtf8(v.language).toLower();
        voice.locale = voice.identifier;
        voice.concurrentRate = QStringLiteral("0");
        // The service gives only name and language; the language in lower case serves as both
        // identifier and locale. fillId comes last, when the other fields are set.
        voice.fillId();
        out << voice;
    }
    return out;
}

// The service's voices, shared by the players; touched on the UI thread only.
QList<TtsVoice> listedVoices;
// True while a listing runs and after one that found voices.
bool listingAsked = false;

} // namespace

SpeechdLib &SpeechdLib::get()
{
    static SpeechdLib *lib = &appPlugin<SpeechdLib, SpeechdError>(QStringLiteral(READER_SPEECHD_PLUGIN_NAME),
        QStringLiteral(READER_SPEECHD_PLUGIN_DIR), QStringLiteral("the speech service's library is"));
    return *lib;
}

SystemTtsPlayer::SystemTtsPlayer(QObject *parent)
    : TtsPlayer(parent)
{
    QString error;
    try {
        // A failed load leaves m_lib null. The player still exists then, and play reports the
        // error.
        m_lib = &SpeechdLib::get();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A service named by SPEECHD_ADDRESS is used as it is; only the desktop's own is started on demand.
    const bool autospawn = !qEnvironmentVariableIsSet("SPEECHD_ADDRESS");
    if (m_lib)
        m_spd = m_lib->open(m_lib->defaultAddress(), autospawn, &post, error);
    if (!m_spd) {
        qCWarning(lcSystem).noquote() << "speech service unavailable:" << error;
        return;
    }
    m_clientId = m_lib->clientId(m_spd);
    {
        QMutexLocker guard(&registryLock());
        // Events for an unregistered client are dropped, so this must come before the first text
        // is spoken.
        registry().insert(size_t(m_clientId), this);
    }
    // Listing takes seconds (the module names every variant): it runs once per process, on a
    // worker thread with a connection of its own; until it answers, entries speak with the
    // default voice. An empty answer is asked again by the next player.
    if (listingAsked)
        return;
    listingAsked = true;
    // The task takes copies and not `this`, since the player may be destroyed before the listing
    // ends. For the same reason the answer goes to qApp, which also brings it to the UI thread.
    SpeechdLib *lib = m_lib;
    void *listing = lib->defaultAddress();
    QThreadPool::globalInstance()->start([lib, listing] {
        const QList<TtsVoice> voices = listVoices(*lib, listing);
        QMetaObject::invokeMethod(
            qApp,
            [voices] {
                listedVoices = voices;
                listingAsked = !voices.isEmpty();
            },
            Qt::QueuedConnection);
    });
}

SystemTtsPlayer::~SystemTtsPlayer()
{
    m_stopping = true;
    m_timer.reset();
    if (!m_spd)
        return;
    {
        QMutexLocker guard(&registryLock());
        // Leaves the registry before the connection closes, because closing cancels the speech and
        // its events must no longer find this player.
        registry().remove(size_t(m_clientId));
    }
    m_lib->close(m_spd);
}

void SystemTtsPlayer::open(const QList<MediaEntry> &entries, int index, bool play)
{
    m_entries = entries;
    m_index = index;
    m_positionMs = 0;
    m_durationMs = 0;
    setCompletedTo(false);
    Q_EMIT playlistChanged(m_index, int(m_entries.size()));
    // Emitted directly: the position is already 0, so setPosition would stay silent.
    Q_EMIT positionChanged(0);
    startTimer();
    // If play follows, it replaces m_messageId before the queued cancel event is handled, so
    // onEvent drops that event as an earlier message's.
    if (m_playing)
        haltService();
    if (play)
        this->play();
}

// Speaks the current entry from m_positionMs on. It is also how speech resumes after a pause,
// since pause cancels the message at the service.
void SystemTtsPlayer::play()
{
    if (m_index < 0 || m_index >= m_entries.size()) {
        complete();
        return;
    }
    const MediaEntry &e = m_entries[m_index];
    const qint64 d = textTtsMS(e.text.size());
    const qint64 p = m_positionMs;
    if (d > 0 && p >= d) {
        jump(m_index + 1);
        return;
    }
    // The position is mapped to the text in proportion: at 10000 of an estimated 40000 ms, a text
    // of 200 characters goes on from character 50.
    const qsizetype offset = d > 0 ? qsizetype(double(p) / double(d) * double(e.text.size())) : 0;
    const QString rest = e.text.mid(offset);
    if (rest.isEmpty()) {
        jump(m_index + 1);
        return;
    }
    m_durationMs = d;
    setPosition(p);
    if (!m_spd) {
        onError(QStringLiteral("the speech service is not available"));
        return;
    }
    // A fallback stores the default voice's id, not the entry's, so the next entry with the
    // unknown id searches again and finds its voice once the listing has come in. With neither
    // voice the service keeps its current one.
    if (e.voiceId != m_spokenVoiceId) {
        const auto known = std::find_if(
            listedVoices.cbegin(), listedVoices.cend(), [&](const TtsVoice &v) { return v.id == e.voiceId; });
        const std::optional<TtsVoice> voice = known != listedVoices.cend() ? std::optional(*known) : m_defaultVoice;
        if (voice) {
            m_lib->setVoice(m_spd, voice->name.toUtf8());
            m_serviceVoice = voice->name;
            m_spokenVoiceId = voice->id;
        }
    }
    m_textOffset = offset;
    qCDebug(lcSystem).noquote() << QStringLiteral("speak[%1] start: %2 %3").arg(m_index).arg(m_spokenVoiceId, rest);
    m_lastSpoken = rest;
    // Events are queued to this thread, so even an immediate begin is handled after m_messageId is
    // set below.
    const int message = m_lib->say(m_spd, rest.toUtf8());
    if (message < 0)
        onError(QStringLiteral("the speech service refused the text"));
    else
        m_messageId = message;
}

void SystemTtsPlayer::pause()
{
    // The cancel event sets m_playing to false. Dropping the timer freezes the position, from
    // which play goes on.
    haltService();
    m_timer.reset();
}

void SystemTtsPlayer::stop()
{
    haltService();
    // The service's cancel event reports the state; an idle service sends none.
    setPlaying(false);
    m_timer.reset();
}

void SystemTtsPlayer::seek(qint64 ms)
{
    // Set first, because play derives the text offset from it.
    setPosition(ms);
    if (m_playing) {
        haltService();
        play();
    }
}

void SystemTtsPlayer::jump(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        complete();
        return;
    }
    const int old = m_index;
    m_index = index;
    m_durationMs = textTtsMS(m_entries[index].text.size());
    setPosition(0);
    Q_EMIT playlistChanged(m_index, int(m_entries.size()));
    // While nothing plays, only the index, position and duration move; a later play starts from
    // there.
    if (!m_playing)
        return;
    if (index != old + 1)
        haltService();
    play();
}

void SystemTtsPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 100.0);
    if (m_spd)
        m_lib->setVolume(m_spd, serviceScale(m_volume / 100.0, 0.5, 0.5));
}

void SystemTtsPlayer::setRate(double rate)
{
    // Kept unscaled as well, since tick advances the position by it.
    m_rate = rate;
    // The service's rate is half the speed, normal at 0.5.
    if (m_spd)
        m_lib->setRate(m_spd, serviceScale(rate / 2.0, 0.5, 0.5));
}

void SystemTtsPlayer::setPitch(double pitch)
{
    m_pitch = pitch;
    if (m_spd)
        m_lib->setPitch(m_spd, serviceScale(pitch, 1.0, 1.0));
}

void SystemTtsPlayer::setVoice(const QString &voiceJson)
{
    m_defaultVoice = TtsVoices::fromJsonText(voiceJson);
    if (m_spd && !m_defaultVoice->name.isEmpty()) {
        m_lib->setVoice(m_spd, m_defaultVoice->name.toUtf8());
        m_serviceVoice = m_defaultVoice->name;
        // An entry that names this voice is then spoken without setting it again.
        m_spokenVoiceId = m_defaultVoice->id;
    }
}

void SystemTtsPlayer::onEvent(Event event, qint64 messageId)
{
    // After a seek or a restart the old message's events still arrive; acting on them would stop
    // the new text or skip an entry.
    if (messageId != m_messageId) {
        qCDebug(lcSystem).noquote() << "tts event of an earlier message" << messageId << int(event);
        return;
    }
    const QString at = QStringLiteral("%1/%2").arg(m_index).arg(m_entries.size());
    switch (event) {
    case Event::begin:
        qCDebug(lcSystem).noquote() << "tts start" << at;
        m_stopping = false;
        startTimer();
        setPlaying(true);
        setCompletedTo(false);
        break;
    case Event::end: {
        qCDebug(lcSystem).noquote() << "tts completion" << at;
        // With three entries, index 2 is the last.
        const bool last = m_index >= m_entries.size() - 1;
        // A text can end just as it is being cancelled; the playlist must not move on then.
        const bool own = m_stopping;
        if (own || last)
            setPlaying(false);
        // Back to the start, so that play speaks the last entry again and does not find it
        // finished.
        if (last)
            setPosition(0);
        setCompletedTo(true);
        // m_playing is still true here, which jump needs to go on speaking. The begin event of the
        // next entry clears the completed flag.
        if (!own && !last)
            jump(m_index + 1);
        break;
    }
    case Event::cancel:
        qCDebug(lcSystem).noquote() << "tts cancel";
        // A cancel of the player's own making (a pause or a stop) is no end of the entry; a restart's
        // cancel is of an earlier message.
        if (!m_stopping)
            setCompletedTo(true);
        m_stopping = true;
        setPlaying(false);
        break;
    case Event::pause:
        qCDebug(lcSystem).noquote() << "tts pause";
        setPlaying(false);
        break;
    case Event::resume:
        qCDebug(lcSystem).noquote() << "tts continue";
        setPlaying(true);
        break;
    }
}

void SystemTtsPlayer::onError(const QString &text)
{
    qCDebug(lcSystem).noquote() << "tts error:" << text;
    setPlaying(false);
    setCompletedTo(true);
    Q_EMIT errorOccurred(text);
}

// jump calls this before it changes the index, so m_index stays on the last valid entry.
void SystemTtsPlayer::complete()
{
    // Past either end of the playlist: the chapter is done.
    setPlaying(false);
    setPosition(0);
    setCompletedTo(true);
}

void SystemTtsPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    // Stored before the signal, so that a slot reading the state sees the new value; the two
    // setters below do the same.
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

void SystemTtsPlayer::setCompletedTo(bool completed)
{
    if (m_completed == completed)
        return;
    m_completed = completed;
    Q_EMIT completedChanged(completed);
}

void SystemTtsPlayer::setPosition(qint64 ms)
{
    if (m_positionMs == ms)
        return;
    m_positionMs = ms;
    Q_EMIT positionChanged(ms);
}

void SystemTtsPlayer::haltService()
{
    // Marks the coming cancel or end event as the player's own; the next begin event clears the
    // mark.
    m_stopping = true;
    if (m_spd)
        m_lib->cancel(m_spd);
}

void SystemTtsPlayer::startTimer()
{
    // Does nothing while a timer is pending, so repeated calls do not speed up the clock.
    if (!m_timer)
        m_timer = startClockTimer(AppContext::current().clock(), tickInterval, this, [this] { tick(); });
}

void SystemTtsPlayer::tick()
{
    // Must come first: startTimer arms a new timer only when m_timer is null.
    m_timer.reset();
    if (m_playing)
        setPosition(std::min(m_positionMs + qint64(m_rate * double(tickInterval.count())), m_durationMs));
    startTimer();
}

// Empty until the listing has answered; the list is shared by all players.
const QList<TtsVoice> &SystemTtsPlayer::voices() const
{
    return listedVoices;
}
