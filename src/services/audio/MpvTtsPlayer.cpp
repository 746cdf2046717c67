// How libmpv behaves behind a server that answers only byte-range requests (pinned by a spike
// against a Range-only loopback server, libmpv 0.35 with ao=null):
// - Each entry is fetched with "Range: bytes=0-", "Connection: close", "Host: 127.0.0.1:<port>",
//   "Icy-MetaData: 1" and "User-Agent: libmpv". It never sends an Origin header.
// - A 404 (or any refusal) gives the log line "stream: Failed to open <uri>." at level error,
//   then END_FILE with reason error ("loading failed"), and mpv moves on to the next entry.
// - A closed port gives "ffmpeg: tcp: Connection to tcp://<host>:<port> failed: Connection
//   refused" followed by the "Failed to open" line.
// - ytdl_hook tries youtube-dl on every failed http URI unless ytdl=no; it is switched off.
// - Position: "time-pos" (seconds, from 0 per entry); "duration" once the file is loaded.
//   Buffering: "paused-for-cache". Buffer: "demuxer-cache-time". Current entry: "playlist-pos"
//   (-1 after the last one). End: END_FILE reason eof per entry, then "idle-active" true when
//   the playlist ran out.
// - ao=null plays in real time; with ao-null-untimed it plays as fast as it decodes.
#include "services/audio/MpvTtsPlayer.h"

#include "services/audio/MediaPlayerLib.h"
#include "services/audio/MpvLib.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcMpv, "com.brevan.reader.tts.player")

const MpvApi &mpv()
{
    return MpvLib::get();
}

// Ids handed to observeProperty that come back in reply_userdata, by which drain() tells the
// properties apart. They start at 1 because 0 marks events that answer no request.
enum Observed : uint64_t { timePos = 1, duration, pausedForCache, cacheTime, playlistPos, pauseFlag, idleActive };
} // namespace

MpvTtsPlayer::MpvTtsPlayer(QObject *parent)
    : TtsPlayer(parent)
{
    // Throws before a handle exists, so a failure here leaves nothing to free.
    MediaPlayerLib::ensureInitialized();
    m_mpv = mpv().create();
    if (!m_mpv)
        throw std::runtime_error("the media player cannot start");
    const QByteArray ao = audioOutput.get().toUtf8();
    // Set before initialize, as some options are only read there. "idle" keeps mpv running with an
    // empty playlist, so open() can fill it again after a stop or the end; 33554432 bytes limit
    // the read-ahead to 32 MiB.
    const char *options[][2] = { { "vo", "null" }, { "video", "no" }, { "config", "no" }, { "terminal", "no" },
        { "ytdl", "no" }, { "idle", "yes" }, { "audio-pitch-correction", "yes" }, { "title", "Brevan Reader" },
        { "mute", "no" }, { "demuxer-max-bytes", "33554432" }, { "network-timeout", "30" } };
    for (const auto &o : options)
        mpv().setOptionString(m_mpv, o[0], o[1]);
    mpv().setOptionString(m_mpv, "ao", ao.constData());
    if (untimed.get())
        mpv().setOptionString(m_mpv, "ao-null-untimed", "yes");
    if (mpv().initialize(m_mpv) < 0) {
        // A constructor that throws never reaches the destructor, so the handle is freed here.
        mpv().terminateDestroy(m_mpv);
        throw std::runtime_error("the media player cannot start");
    }
    // drain() passes each non-empty log line on as errorOccurred, so this level decides what
    // listeners hear as an error.
    mpv().requestLogMessages(m_mpv, "error");
    mpv().observeProperty(m_mpv, timePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observeProperty(m_mpv, duration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observeProperty(m_mpv, pausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv().observeProperty(m_mpv, cacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv().observeProperty(m_mpv, playlistPos, "playlist-pos", MPV_FORMAT_INT64);
    mpv().observeProperty(m_mpv, pauseFlag, "pause", MPV_FORMAT_FLAG);
    mpv().observeProperty(m_mpv, idleActive, "idle-active", MPV_FORMAT_FLAG);
    QPointer<MpvTtsPlayer> self(this);
    // mpv may call this from any thread and forbids its own API inside, so it only queues drain()
    // on the player's thread. Qt discards the queued call if the player is destroyed first.
    mpv().setWakeupCallback(
        m_mpv,
        [](void *data) {
            auto *player = static_cast<MpvTtsPlayer *>(data);
            QMetaObject::invokeMethod(
                player, [player] { player->drain(); }, Qt::QueuedConnection);
        },
        this);
}

MpvTtsPlayer::~MpvTtsPlayer()
{
    // Taken off first, so that no wakeup reaches this object while the handle is being torn down.
    mpv().setWakeupCallback(m_mpv, nullptr, nullptr);
    mpv().terminateDestroy(m_mpv);
}

void MpvTtsPlayer::command(std::initializer_list<const char *> args)
{
    std::vector<const char *> list(args);
    // mpv reads the arguments up to a null pointer.
    list.push_back(nullptr);
    // A refusal is logged and not returned, so callers carry on regardless; playback state is
    // learned from the events in drain().
    const int rc = mpv().command(m_mpv, list.data());
    if (rc < 0)
        qCDebug(lcMpv).noquote() << "command" << list[0] << "failed:" << mpv().errorString(rc);
}

void MpvTtsPlayer::setProperty(const char *name, const QString &value)
{
    const QByteArray v = value.toUtf8();
    mpv().setPropertyString(m_mpv, name, v.constData());
}

void MpvTtsPlayer::open(const QList<MediaEntry> &entries, int index, bool play)
{
    setProperty("network-timeout", QStringLiteral("30"));
    // drain() takes idle for the end of the playlist only while this is set, so it is cleared for
    // the idle spell that the stop brings.
    m_started = false;
    // Also empties mpv's playlist, so the entries appended below get the same positions as in
    // m_entries.
    command({ "stop" });
    m_entries = entries;
    m_jumping = !entries.isEmpty();
    m_pendingSeekMs.reset();
    // With 3 entries, an index of 7 becomes 2 and -1 becomes 0.
    m_index = entries.isEmpty() ? 0 : std::clamp(index, 0, int(entries.size()) - 1);
    m_positionMs = 0;
    m_durationMs = 0;
    setCompleted(false);
    Q_EMIT positionChanged(0);
    Q_EMIT playlistChanged(m_index, int(m_entries.size()));
    if (entries.isEmpty()) {
        setPlaying(false);
        return;
    }
    for (const MediaEntry &e : entries) {
        const QByteArray uri = e.uri.toUtf8();
        // "append" adds the entry without starting it; playback begins when playlist-pos is set
        // below.
        command({ "loadfile", uri.constData(), "append" });
    }
    // Comes before the position, so an open with `play` false loads its entry without sounding it.
    setProperty("pause", play ? QStringLiteral("no") : QStringLiteral("yes"));
    setProperty("playlist-pos", QString::number(m_index));
    setPlaying(play);
}

void MpvTtsPlayer::play()
{
    // Completion lasts until open() clears it, so after the end play() does nothing until a
    // playlist is opened again.
    if (m_completed || m_entries.isEmpty())
        return;
    setProperty("pause", QStringLiteral("no"));
    setPlaying(true);
}

void MpvTtsPlayer::pause()
{
    setProperty("pause", QStringLiteral("yes"));
    setPlaying(false);
}

void MpvTtsPlayer::stop()
{
    command({ "stop" });
    // The empty list also keeps drain() from reporting completion when mpv goes idle after this
    // stop.
    m_entries.clear();
    m_index = 0;
    m_started = false;
    setPlaying(false);
}

void MpvTtsPlayer::seek(qint64 ms)
{
    // Until the chosen entry is loaded there is nothing to seek in, so the target is kept and
    // drain() applies it on FILE_LOADED. A second call meanwhile replaces the first.
    if (m_jumping) {
        m_pendingSeekMs = ms;
        return;
    }
    // mpv takes seconds: 1500 ms is sent as "1.500".
    const QByteArray secs = QByteArray::number(double(ms) / 1000.0, 'f', 3);
    command({ "seek", secs.constData(), "absolute" });
}

void MpvTtsPlayer::jump(int index)
{
    // An index outside the playlist counts as its end: with 3 entries, jump(3) completes.
    if (index < 0 || index >= m_entries.size()) {
        setPlaying(false);
        setCompleted(true);
        return;
    }
    // Holds back seeks until the new entry is loaded. m_index stays as it is here and follows when
    // mpv reports the new playlist-pos.
    m_jumping = true;
    setProperty("playlist-pos", QString::number(index));
}

void MpvTtsPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 100.0);
    setProperty("volume", QString::number(m_volume, 'f', 2));
}

void MpvTtsPlayer::setRate(double rate)
{
    m_rate = rate;
    setProperty("speed", QString::number(rate, 'f', 3));
}

void MpvTtsPlayer::setPitch(double pitch)
{
    m_pitch = pitch;
    setProperty("pitch", QString::number(pitch, 'f', 3));
}

void MpvTtsPlayer::setPlaying(bool playing)
{
    // Signals real changes only, so callers may set the same state repeatedly.
    if (m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

void MpvTtsPlayer::setCompleted(bool completed)
{
    if (m_completed == completed)
        return;
    m_completed = completed;
    Q_EMIT completedChanged(completed);
}

void MpvTtsPlayer::drain()
{
    // One wakeup can stand for several events, so the queue is read until it is empty; the timeout
    // of 0 keeps the wait from blocking the thread. An event and its data are valid only until the
    // next waitEvent.
    while (m_mpv) {
        mpv_event *e = mpv().waitEvent(m_mpv, 0);
        if (e->event_id == MPV_EVENT_NONE)
            return;
        switch (e->event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *m = static_cast<mpv_event_log_message *>(e->data);
            const QString text = QString::fromUtf8(m->text).trimmed();
            qCDebug(lcMpv).noquote() << m->prefix << text;
            if (!text.isEmpty())
                Q_EMIT errorOccurred(text);
            break;
        }
        case MPV_EVENT_START_FILE:
            m_started = true;
            break;
        case MPV_EVENT_FILE_LOADED:
            // Cleared before the held seek is applied, or seek() would merely store it again.
            m_jumping = false;
            if (m_pendingSeekMs) {
                const qint64 ms = *m_pendingSeekMs;
                m_pendingSeekMs.reset();
                seek(ms);
            }
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *p = static_cast<mpv_event_property *>(e->data);
            // A property that is unavailable, such as the position with no file loaded, arrives
            // with format NONE and no value to read.
            const bool has = p->format != MPV_FORMAT_NONE && p->data;
            switch (e->reply_userdata) {
            case timePos:
                if (has) {
                    // Seconds to whole milliseconds, rounded: 1.2346 becomes 1235.
                    m_positionMs = qint64(std::llround(*static_cast<double *>(p->data) * 1000));
                    Q_EMIT positionChanged(m_positionMs);
                }
                break;
            case duration:
                // Falls to 0 when unavailable, so the length of the previous entry does not
                // linger.
                m_durationMs = has ? qint64(std::llround(*static_cast<double *>(p->data) * 1000)) : 0;
                break;
            case pausedForCache:
                m_buffering = has && *static_cast<int *>(p->data);
                Q_EMIT bufferingChanged(m_buffering);
                break;
            case cacheTime:
                if (has) {
                    m_bufferMs = qint64(std::llround(*static_cast<double *>(p->data) * 1000));
                    Q_EMIT bufferChanged(m_bufferMs);
                }
                break;
            case playlistPos:
                if (has) {
                    const auto pos = *static_cast<int64_t *>(p->data);
                    // The -1 sent after the last entry is ignored, as the idle case handles the
                    // end; a position equal to m_index was already announced, for instance by
                    // open().
                    if (pos >= 0 && pos != m_index) {
                        m_index = int(pos);
                        m_positionMs = 0;
                        Q_EMIT playlistChanged(m_index, int(m_entries.size()));
                    }
                }
                break;
            case pauseFlag:
                m_paused = has && *static_cast<int *>(p->data);
                break;
            case idleActive:
                m_idle = has && *static_cast<int *>(p->data);
                // mpv is also idle before the first file and after a stop; only idleness after a
                // started file, with entries still held, means the end.
                if (m_idle && m_started && !m_entries.isEmpty()) {
                    // the playlist ran out
                    m_started = false;
                    // One past the last entry: 3 when there are 3 entries.
                    m_index = int(m_entries.size());
                    setPlaying(false);
                    setCompleted(true);
                }
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}
