/*
 * Plays a queue of chapters as speech and publishes one playback state for it. playByIndex picks
 * the chapter, and openPlayable prepares its text, cuts it into entries and opens them in a
 * player, which is either the desktop's speech service or mpv fed by the local ProxyServer.
 * Signals of the player flow back through connectPlayer into m_state and on to publish. Most
 * actions are coroutines during which the handler may be destroyed or another chapter opened, so
 * code after a co_await checks a QPointer, and openPlayable also its generation, before touching
 * members.
 */
#include "business/tts/TtsHandler.h"

#include "business/network/NM.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/SystemTtsPlayer.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "services/audio/MpvTtsPlayer.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcHandler, "com.brevan.reader.tts.handler")

} // namespace

TtsHandler::TtsHandler()
{
    m_voice = TtsVoices::empty();
}

TtsHandler::~TtsHandler() = default;

std::optional<MediaItem> TtsHandler::mediaItem() const
{
    return m_item;
}

std::optional<qint64> TtsHandler::durationMs() const
{
    return m_item ? m_item->durationMs : std::nullopt;
}

// The order of the tests decides: a player that buffers while playing reports buffering, and
// loading shows only when the player is neither buffering, playing nor completed. A paused player
// with nothing loading counts as idle.
ProcessingState TtsHandler::processingState() const
{
    if (m_player && m_player->buffering())
        return ProcessingState::buffering;
    if (m_player && m_player->playing())
        return ProcessingState::ready;
    if (m_player && m_player->completed())
        return ProcessingState::completed;
    if (m_loading)
        return ProcessingState::loading;
    return ProcessingState::idle;
}

// Works out the state, speed and queue index afresh. Position, buffered time and error message are
// not derived here, so callers set them before the call.
void TtsHandler::publish()
{
    m_state.processing = processingState();
    m_state.playing = m_player && m_player->playing();
    m_state.speed = m_player ? m_player->rate() : 1.0;
    m_state.queueIndex = m_current;
    Q_EMIT playbackStateChanged();
}

// Depends on the voice and the setting together: with speechService off, a system voice is played
// by mpv from rendered files like any other.
bool TtsHandler::spokenBySystem() const
{
    return m_voice.api == TtsApi::system && speechService.get();
}

// Replaces the player to suit m_voice, which must be set before. Entries, index, play state, rate
// and pitch are read first, because stop and reset would lose them, and are then given to the new
// player.
void TtsHandler::setupPlayer()
{
    QList<MediaEntry> entries;
    bool wasPlaying = false;
    double rate = 1, pitch = 1;
    int index = 0;
    if (m_player) {
        entries = m_player->entries();
        wasPlaying = m_player->playing();
        rate = m_player->rate();
        pitch = m_player->pitch();
        index = m_player->index();
        m_player->stop();
        m_player.reset();
    }
    if (spokenBySystem())
        m_player = std::make_unique<SystemTtsPlayer>();
    else
        m_player = std::make_unique<MpvTtsPlayer>();
    m_player->setVoice(TtsVoices::toJsonString(m_voice));
    // Connected before open, so that the signals open gives rise to already reach the handler.
    connectPlayer();
    m_player->setRate(rate);
    m_player->setPitch(pitch);
    if (!entries.isEmpty())
        m_player->open(entries, index, wasPlaying);
    publish();
}

// The connections end with the player p, so a player that setupPlayer replaces leaves none behind.
void TtsHandler::connectPlayer()
{
    TtsPlayer *p = m_player.get();
    connect(p, &TtsPlayer::playlistChanged, this, [p](int index, int count) {
        qCDebug(lcHandler).noquote() << QStringLiteral("playlist: %1/%2").arg(index).arg(count);
        // Prepares one fragment ahead: at index 2 of 5 this is entry 3, and at index 4 there is
        // none left.
        if (index + 1 < count)
            Async::detach(MediaExt::prepareForPlay(p->entries().at(index + 1)));
    });
    connect(p, &TtsPlayer::positionChanged, this, [this, p](qint64 ms) {
        // Reports of a player that is not playing are dropped, so they cannot overwrite a position
        // that seek or stop has just set.
        if (!p->playing())
            return;
        // The player counts within one fragment, while the published position counts within the
        // chapter.
        if (auto at = chapterPosition(ms)) {
            m_state.positionMs = *at;
            publish();
        }
    });
    connect(p, &TtsPlayer::bufferingChanged, this, [this] { publish(); });
    connect(p, &TtsPlayer::bufferChanged, this, [this](qint64 ms) {
        if (auto at = chapterPosition(ms)) {
            m_state.bufferedMs = *at;
            publish();
        }
    });
    connect(p, &TtsPlayer::playingChanged, this, [this](bool playing) {
        if (playing)
            m_loading = false;
        // Once sound is heard, a message such as the speech service's error text is blanked. The
        // audio error is kept, because playback goes on with other fragments after it; playByIndex
        // clears it when a chapter is opened.
        if (playing && m_state.errorMessage && *m_state.errorMessage != Tr::text(QStringLiteral("tts_audioError")))
            m_state.errorMessage = QString();
        publish();
    });
    connect(p, &TtsPlayer::completedChanged, this, [this, p](bool completed) {
        // Only the end of the last fragment ends a chapter: with 5 entries that is index 4. The
        // empty playlist that skipToQueueItem opens is ignored here, or it could trigger another
        // skip.
        if (!completed || p->entries().isEmpty() || p->index() < p->entries().size() - 1 || !m_current)
            return;
        if (*m_current >= m_queue.size() - 1) {
            p->stop();
            // With no chapter opened, the next play goes through playByIndex and reads this
            // chapter again from its start; m_current still points to it.
            m_openedId.reset();
            m_state.positionMs = 0;
            publish();
        } else {
            Async::detach(skipToNext());
        }
    });
    connect(p, &TtsPlayer::errorOccurred, this, [this](const QString &text) { Async::detach(onError(text)); });
}

QCoro::Task<void> TtsHandler::play()
{
    // Nothing is opened at first, after stop and after the end of the queue, so the current
    // chapter, or the first, is opened afresh. With an empty queue playByIndex does nothing.
    if (!m_openedId) {
        co_await playByIndex(m_current.value_or(0), std::nullopt);
        co_return;
    }
    QPointer<TtsHandler> self(this);
    co_await checkProxy();
    if (!self)
        co_return;
    // If a chapter is still being prepared, openPlayable reads this flag at its end and starts the
    // sound then.
    m_playWhenOpen = true;
    if (m_player)
        m_player->play();
    publish();
}

QCoro::Task<void> TtsHandler::pause()
{
    // Also holds for a chapter still being prepared: it will be opened, but silent.
    m_playWhenOpen = false;
    ProxyServer::current().preparing = false;
    if (m_player)
        m_player->pause();
    publish();
    co_return;
}

QCoro::Task<void> TtsHandler::stop()
{
    // Makes an openPlayable that is still waiting give up at its next check, so it cannot start
    // sound after the stop. The queue and m_current stay, and a later play opens the same chapter.
    ++m_openGeneration;
    m_playWhenOpen = false;
    if (m_player)
        m_player->stop();
    m_openedId.reset();
    ProxyServer::current().preparing = false;
    m_loading = false;
    m_state.positionMs = 0;
    publish();
    co_return;
}

// Takes a position in the chapter and turns it into an entry and a time within it. Without a
// player or a known duration nothing happens.
QCoro::Task<void> TtsHandler::seek(qint64 ms)
{
    if (!m_player)
        co_return;
    const auto at = calcSeekPosition(ms, m_player->entries());
    qCDebug(lcHandler).noquote() << "seek to" << m_state.positionMs / 1000.0 << "->" << ms / 1000.0;
    if (!at)
        co_return;
    // The jump comes first because the player's seek acts within the current entry; it is left out
    // when the entry stays the same.
    if (at->first != m_player->index())
        m_player->jump(at->first);
    m_player->seek(at->second);
    m_state.positionMs = ms;
    publish();
}

void TtsHandler::setSpeed(double speed)
{
    if (m_player)
        m_player->setRate(speed);
    // After setRate, since the duration is estimated at the player's rate: a faster voice makes
    // the chapter shorter.
    m_item = updateMediaItemDuration(m_item);
    publish();
}

// Replaces only the list; m_current, m_item and the open playlist stay as they are.
void TtsHandler::updateQueue(QList<MediaItem> items)
{
    m_queue = std::move(items);
    Q_EMIT queueChanged();
}

// Keeps the text of the opened chapter alone, or of none when nothing is opened. openPlayable
// writes a chapter's text back into the queue when it is opened again.
void TtsHandler::dropTexts()
{
    for (MediaItem &q : m_queue)
        if (!m_openedId || q.id != *m_openedId)
            q.content.clear();
}

QCoro::Task<void> TtsHandler::skipToQueueItem(int index)
{
    // Asking for the current chapter does nothing, and skipToNext and skipToPrevious rely on this
    // at the ends of the queue.
    if (index < 0 || index >= m_queue.size() || (m_current && index == *m_current))
        co_return;
    QPointer<TtsHandler> self(this);
    co_await pause();
    if (!self)
        co_return;
    // Empties the playlist while the next chapter is prepared, so that play cannot resume
    // fragments of the old one.
    if (m_player)
        m_player->open({}, 0, false);
    co_await playByIndex(index, std::nullopt);
}

QCoro::Task<void> TtsHandler::skipToNext()
{
    const int i = m_current.value_or(0);
    // On the last chapter this passes the current index, which skipToQueueItem ignores: with 3
    // chapters, index 2 stays 2.
    co_await skipToQueueItem(i + 1 < m_queue.size() ? i + 1 : i);
}

QCoro::Task<void> TtsHandler::skipToPrevious()
{
    const int i = m_current.value_or(0);
    co_await skipToQueueItem(i - 1 >= 0 ? i - 1 : i);
}

QCoro::Task<void> TtsHandler::rewind()
{
    const qint64 to = std::max<qint64>(0, m_state.positionMs - qint64(skipInterval.get().count()));
    co_await seek(to);
}

QCoro::Task<void> TtsHandler::fastForward()
{
    // With no duration the target becomes 0, but seek then finds no position either and leaves
    // playback alone.
    const qint64 to = std::min(m_state.positionMs + qint64(skipInterval.get().count()), durationMs().value_or(0));
    co_await seek(to);
}

QCoro::Task<void> TtsHandler::click(MediaButton button)
{
    switch (button) {
    case MediaButton::media:
        // Follows the state last published, which is what the user sees, and does not ask the
        // player.
        if (m_state.playing)
            co_await pause();
        else
            co_await play();
        break;
    case MediaButton::next:
        co_await skipToNext();
        break;
    case MediaButton::previous:
        co_await skipToPrevious();
        break;
    }
}

// Dispatches by name; an unknown name has no effect. Several actions check the type of their value
// and do nothing when it is another one.
QCoro::Task<void> TtsHandler::customAction(QString name, QVariantMap extras)
{
    const QVariant value = extras.value(QStringLiteral("value"));
    if (name == QLatin1String("setVoice")) {
        m_voice = TtsVoices::fromJsonText(value.toString());
        const bool wasPlaying = m_player && m_player->playing();
        QPointer<TtsHandler> self(this);
        // The proxy has to run before setupPlayer, which may reopen the carried-over entries at
        // once.
        co_await ProxyServer::current().start();
        if (!self)
            co_return;
        setupPlayer();
        if (wasPlaying) {
            co_await pause();
            if (!self)
                co_return;
            // The entries were built for the old voice. Forgetting the opened chapter sends play
            // through playByIndex, which builds them anew and reads the chapter from its start.
            m_openedId.reset();
            co_await play();
        }
    } else if (name == QLatin1String("setPitch")) {
        if (value.typeId() == QMetaType::Double && m_player)
            m_player->setPitch(value.toDouble());
    } else if (name == QLatin1String("playByIndex")) {
        const QVariant progress = extras.value(QStringLiteral("progress"));
        std::optional<double> p;
        // A progress of any other type, an integer included, is left out, and the chapter starts
        // at its beginning.
        if (progress.typeId() == QMetaType::Double)
            p = progress.toDouble();
        co_await playByIndex(extras.value(QStringLiteral("index")).toInt(), p);
    } else if (name == QLatin1String("setVolume")) {
        if (m_player)
            m_player->setVolume(value.toDouble());
    } else if (name == QLatin1String("switchToHandler")) {
        co_await stop(); // only the audio handler exists
    } else if (name == QLatin1String("dispose")) {
        // The player is destroyed, yet the handler stays usable: openPlayable sets up a new one
        // when it finds none.
        if (m_player) {
            m_player->stop();
            m_player.reset();
        }
        co_await stop();
    } else if (name == QLatin1String("setSourceNPlay")) {
        const QVariant item = extras.value(QStringLiteral("mediaItem"));
        if (item.typeId() != qMetaTypeId<MediaItem>())
            co_return;
        m_queue = { item.value<MediaItem>() };
        Q_EMIT queueChanged();
        co_await playByIndex(0, std::nullopt);
    } else if (name == QLatin1String("addPlayNextItem")) {
        const QVariant item = extras.value(QStringLiteral("mediaItem"));
        if (item.typeId() != qMetaTypeId<MediaItem>())
            co_return;
        // The new item goes right behind the current one, so m_current stays valid: in a queue of
        // 5 at index 2 it lands at 3. The minimum covers a queue that updateQueue has made shorter
        // than m_current.
        const qsizetype at = m_current ? std::min<qsizetype>(*m_current + 1, m_queue.size()) : m_queue.size();
        m_queue.insert(at, item.value<MediaItem>());
        Q_EMIT queueChanged();
    } else if (name == QLatin1String("updateMediaItemInAudioService")) {
        bool ok = false;
        const int index = extras.value(QStringLiteral("index")).toInt(&ok);
        if (!ok || index < 0 || index >= m_queue.size())
            co_return;
        // Only moves the selection: the player and m_openedId are untouched, so nothing is opened
        // or stopped here.
        m_current = index;
        m_item = m_queue[index];
        Q_EMIT mediaItemChanged();
        publish();
    } else if (name == QLatin1String("clearQueue")) {
        QPointer<TtsHandler> self(this);
        co_await stop();
        if (!self)
            co_return;
        m_queue.clear();
        m_current.reset();
        m_item.reset();
        Q_EMIT queueChanged();
        Q_EMIT mediaItemChanged();
        publish();
    }
}

void TtsHandler::onInterruption(bool duck, bool begins)
{
    if (!m_player)
        return;
    if (duck) {
        // A value of 0 or more means the volume is already lowered. From 80, the first begin
        // stores 80 and sets 50, a second begin is ignored so that 50 is not stored as the
        // original, and the end restores 80.
        if (begins && m_duckRestore < 0) {
            m_duckRestore = m_player->volume();
            m_player->setVolume(50);
        } else if (!begins && m_duckRestore >= 0) {
            m_player->setVolume(m_duckRestore);
            m_duckRestore = -1;
        }
    } else if (begins && m_player->playing()) {
        // The end of such an interruption does not resume playback; only play does.
        Async::detach(pause());
    }
}

QCoro::Task<void> TtsHandler::playByIndex(int index, std::optional<double> progress)
{
    // Must come before the clamp, whose upper bound would be -1 for an empty queue.
    if (m_queue.isEmpty())
        co_return;
    index = std::clamp(index, 0, int(m_queue.size()) - 1);
    m_current = index;
    m_item = m_queue[index];
    // Set before the text is there, so a play during preparation does not open the chapter a
    // second time.
    m_openedId = m_item->id;
    m_loading = true;
    m_playWhenOpen = true;
    m_state.positionMs = 0;
    m_state.errorMessage.reset();
    publish();
    Q_EMIT mediaItemChanged();
    QPointer<TtsHandler> self(this);
    co_await openPlayable(*m_item, progress);
    if (!self)
        co_return;
    m_loading = false;
    publish();
}

// Takes the item by value, because m_item may change while this waits. Every open gets a new
// generation, and an older one that wakes to find a higher number returns without touching the
// player.
QCoro::Task<void> TtsHandler::openPlayable(MediaItem item, std::optional<double> progress)
{
    QPointer<TtsHandler> self(this);
    const quint64 generation = ++m_openGeneration;
    co_await checkProxy();
    item = co_await MediaItemPrepare::prepareTtsContent(item);
    // Until this check only the item copy is used after the waits, since the handler may be gone
    // by now.
    if (!self || generation != m_openGeneration)
        co_return;
    if (item.content.isEmpty()) {
        m_loading = false;
        co_await stop();
        co_return;
    }
    // The queue keeps the prepared text, so the chapter has it when it is selected again.
    for (MediaItem &q : m_queue)
        if (q.id == item.id)
            q.content = item.content;
    m_item = updateMediaItemDuration(item);
    Q_EMIT mediaItemChanged();
    QString authority = ProxyServer::current().authority();
    if (authority.isEmpty())
        authority = QStringLiteral("127.0.0.1:10102");
    if (spokenBySystem())
        authority.clear(); // the speech service speaks the texts; nothing to fetch or prepare
    const QList<RoleRule> rules = co_await MediaItemPrepare::rulesFor(*m_item, m_voice);
    if (!self || generation != m_openGeneration)
        co_return;
    const QList<MediaEntry> entries = MediaItemPrepare::prepareMedias(*m_item, m_voice, authority, rules);
    int start = 0;
    // A progress of 0.5 in a chapter of 60000 ms looks up the entry at 30000 ms. Only the entry is
    // used, so reading starts at the beginning of that fragment.
    if (progress && m_item->durationMs) {
        const qint64 target = qint64(double(*m_item->durationMs) * *progress);
        if (auto at = calcSeekPosition(target, entries))
            start = at->first;
    }
    std::optional<MediaItem> next;
    if (m_current && *m_current + 1 < m_queue.size())
        next = m_queue[*m_current + 1];
    // The lambda captures nothing and takes its data by value: the coroutine runs on after this
    // function has returned, when captures in the lambda object would be gone. The current chapter
    // is prepared before the next one.
    auto ahead
        = [](MediaItem item, std::optional<MediaItem> next, TtsVoice voice, QString authority) -> QCoro::Task<void> {
        co_await MediaItemPrepare::prepareForPlay(item, voice, authority);
        if (next)
            co_await MediaItemPrepare::prepareForPlay(*next, voice, authority);
    };
    Async::detach(ahead(*m_item, next, m_voice, authority));
    QTimer::singleShot(slowAudioAfter.get(), this, [this, generation] {
        if (m_loading && generation == m_openGeneration) {
            m_state.errorMessage = Tr::text(QStringLiteral("tts_audioSlow"));
            publish();
        }
    });
    if (!m_player)
        setupPlayer();
    // The flag is read only now, so a pause or play given during the preparation decides whether
    // sound starts.
    m_player->open(entries, start, m_playWhenOpen);
    publish();
}

// Starts the proxy if it is not running, and restarts it if it does not answer a ping with a 2xx
// status; an exception from the ping counts as no answer. With updatePlaylist, a start or restart
// also reopens the playlist with corrected addresses.
QCoro::Task<void> TtsHandler::checkProxy(bool updatePlaylist)
{
    QPointer<TtsHandler> self(this);
    bool restarted = false;
    if (!ProxyServer::current().running()) {
        co_await ProxyServer::current().start();
        restarted = true;
    } else {
        bool ok = false;
        try {
            NM nm;
            const NMResponse r = co_await nm.fetch(QStringLiteral("HEAD"),
                QUrl(ProxyServer::current().url(ProxyServer::current().authority(), QStringLiteral("/ping"))), {},
                NMOptions { {}, NMResponseType::plain, nullptr });
            ok = r.statusCode >= 200 && r.statusCode < 300;
        } catch (const std::exception &) {
        }
        if (!self)
            co_return; // the context went while the ping ran
        if (!ok) {
            co_await ProxyServer::current().restart();
            restarted = true;
        }
    }
    if (!self || !restarted || !updatePlaylist || !m_player)
        co_return;
    // The entry addresses contain the port, which may differ after a restart. The playlist is
    // reopened at the same entry and in the same play state.
    QList<MediaEntry> moved;
    for (const MediaEntry &e : m_player->entries())
        moved << MediaExt::updateAuthority(e, QStringLiteral("127.0.0.1"), ProxyServer::current().port());
    m_player->open(moved, m_player->index(), m_player->playing());
}

QCoro::Task<void> TtsHandler::onError(QString text)
{
    QPointer<TtsHandler> self(this);
    qCDebug(lcHandler).noquote() << "error:" << text;
    m_loading = false;
    if (!m_player)
        co_return;
    if (spokenBySystem()) {
        m_state.errorMessage = text;
        publish();
        co_return;
    }
    static const QRegularExpression failedOpen(QStringLiteral("Failed to open (.*)\\."));
    static const QRegularExpression refused(QStringLiteral("tcp: Connection to tcp://(.*) failed: Connection refused"));
    const auto open = failedOpen.match(text);
    // Both messages lead to a check of the proxy, but only the first one names the address whose
    // fragment can be retried.
    const bool matched = open.hasMatch() || refused.match(text).hasMatch();
    if (text == QLatin1String("Failed to recognize file format."))
        co_return; // mpv moves on to the next fragment by itself
    if (!matched)
        co_return; // other lines of the error log are diagnostics only
    m_state.errorMessage = Tr::text(QStringLiteral("tts_audioError"));
    publish();
    co_await checkProxy(true);
    if (!self || !open.hasMatch() || !m_player)
        co_return;
    const QString url = open.captured(1);
    // Read after checkProxy, which may have reopened the playlist under another port. The failed
    // address is then no longer found, and no retry is needed.
    QList<MediaEntry> entries = m_player->entries();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const MediaEntry &e) { return e.uri == url; });
    if (it == entries.end())
        co_return;
    const int i = int(it - entries.begin());
    TtsVoice voice = m_voice;
    // The file belongs to the voice that speaks this entry, which under role rules may be another
    // than m_voice.
    voice.id = it->voiceId;
    TtsVoicePrepare::cleanAudioFile(voice, it->text);
    // The count travels with the entry through open. With a limit of 2, the first two failures
    // reopen the playlist at this fragment and the third gives up.
    if (it->retry >= fragmentRetries.get() || !m_player->playing())
        co_return; // given up: playback has moved on to the next fragment
    it->retry += 1;
    const int resumeAt = i;
    co_await QCoro::sleepFor(retryPause.get());
    // A playlist of another length was opened during the pause, so these entries are out of date.
    if (!self || !m_player || m_player->entries().size() != entries.size())
        co_return;
    m_player->open(entries, resumeAt, true);
}

// Estimates the duration from the length of title and text at the current rate, and copies it to
// the queue items with the same id. The result must be assigned to m_item by the caller; nullopt
// passes through unchanged.
std::optional<MediaItem> TtsHandler::updateMediaItemDuration(std::optional<MediaItem> item)
{
    if (!item)
        return item;
    const double rate = m_player ? m_player->rate() : 1.0;
    item->durationMs = textTtsMS(ChapterSpeech::totalLength(item->title, item->content), rate);
    for (MediaItem &q : m_queue)
        if (q.id == item->id)
            q.durationMs = item->durationMs;
    return item;
}

// Takes the share of the duration as the same share of the text. At 15000 of 60000 ms in 300
// units, c is 75; an entry from 50 to 90 holds it, and the time for 25 units is the place within
// it. On a shared border the earlier entry wins, and an offset that no entry holds gives the very
// start.
std::optional<std::pair<int, qint64>> TtsHandler::calcSeekPosition(qint64 ms, const QList<MediaEntry> &entries) const
{
    const qint64 d = durationMs().value_or(0);
    if (d < 1 || !m_item)
        return std::nullopt;
    const double rate = m_player ? m_player->rate() : 1.0;
    const qint64 c
        = qint64(double(ms) / double(d) * double(ChapterSpeech::totalLength(m_item->title, m_item->content)));
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].start <= c && c <= entries[i].end)
            return std::pair { i, textTtsMS(c - entries[i].start, rate) };
    return std::pair { 0, qint64(0) };
}

// The reverse of calcSeekPosition: 2000 of 8000 ms in an entry from 50 to 90 is a quarter, so unit
// 60, whose estimated time is the chapter position. There is none while the player knows no
// duration or has no entry at its index.
std::optional<qint64> TtsHandler::chapterPosition(qint64 fragmentMs) const
{
    if (!m_player)
        return std::nullopt;
    const auto &entries = m_player->entries();
    const int i = m_player->index();
    const qint64 d = m_player->durationMs();
    if (i >= entries.size() || d < 1)
        return std::nullopt;
    const MediaEntry &e = entries[i];
    // The player reports a time before 0 while a fragment starts (its decoder's delay): that is
    // still the fragment's start, not a place in the one before.
    const double x = std::clamp(double(fragmentMs) / double(d), 0.0, 1.0);
    return textTtsMS(e.start + qint64(x * double(e.end - e.start)), m_player->rate());
}
