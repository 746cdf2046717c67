#pragma once

#include "business/model/SpeechRecords.h"
#include "business/tts/MediaPrepare.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class TtsPlayer;
class ProxyServer;

enum class ProcessingState { idle, loading, buffering, ready, completed, error };
enum class MediaButton { media, next, previous };

// What the handler publishes: the chapter position and the player's condition.
struct PlaybackState {
    ProcessingState processing = ProcessingState::idle;
    bool playing = false;
    qint64 positionMs = 0; // in the chapter, as estimated from the fragment ranges
    qint64 bufferedMs = 0;
    double speed = 1;
    std::optional<int> queueIndex;
    std::optional<QString> errorMessage;
    bool canPrevious = true, canNext = true;
};

// The playback engine behind the media session: one chapter at a time as a playlist of
// fragments, positions mapped back to the chapter by the duration estimate.
class TtsHandler : public QObject
{
    Q_OBJECT
public:
    TtsHandler();
    ~TtsHandler() override;

    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> stop();
    QCoro::Task<void> seek(qint64 ms);
    void setSpeed(double speed);
    void updateQueue(QList<MediaItem> items);
    // Forgets the loaded texts of the items not playing, so they are loaded (and cleaned) anew.
    void dropTexts();
    QCoro::Task<void> skipToQueueItem(int index);
    QCoro::Task<void> skipToNext();
    QCoro::Task<void> skipToPrevious();
    QCoro::Task<void> rewind();
    QCoro::Task<void> fastForward();
    QCoro::Task<void> click(MediaButton button);
    // "setVoice" {value: voice JSON}, "setPitch" {value: real}, "playByIndex" {index, progress},
    // "setVolume" {value}, "switchToHandler" {value}, "dispose", "setSourceNPlay" {mediaItem},
    // "addPlayNextItem" {mediaItem}, "updateMediaItemInAudioService" {index}, "clearQueue",
    // "toggleSkipSilence"; other names, and a mediaItem that is not a MediaItem, do nothing.
    QCoro::Task<void> customAction(QString name, QVariantMap extras);
    // An interruption of the audio focus: a duck lowers the volume while it lasts and restores
    // it at its end; any other kind pauses at its start and does nothing at its end.
    void onInterruption(bool duck, bool begins);

    const PlaybackState &state() const { return m_state; }
    const QList<MediaItem> &queue() const { return m_queue; }
    std::optional<MediaItem> mediaItem() const;
    const TtsVoice &voice() const { return m_voice; }
    // A chapter is open: play resumes it rather than opening it anew.
    bool hasOpenItem() const { return m_openedId.has_value(); }
    TtsPlayer *player() const { return m_player.get(); }
    // The chapter position that a fraction of the current item reaches.
    std::optional<qint64> durationMs() const;

    static inline ContextSetting<std::chrono::milliseconds> slowAudioAfter { std::chrono::seconds(20) };
    static inline ContextSetting<std::chrono::milliseconds> retryPause { std::chrono::seconds(1) };
    static inline ContextSetting<std::chrono::milliseconds> skipInterval { std::chrono::seconds(10) };
    // Attempts of a fragment whose audio cannot be opened before playback moves past it.
    static inline ContextSetting<int> fragmentRetries { 3 };
    // System voices are spoken by the desktop's speech service; off, espeak-ng synthesizes them
    // and the media player plays them from the loopback server like every other voice.
    static inline ContextSetting<bool> speechService { true };

Q_SIGNALS:
    void playbackStateChanged();
    void mediaItemChanged();
    void queueChanged();

private:
    QCoro::Task<void> playByIndex(int index, std::optional<double> progress);
    QCoro::Task<void> openPlayable(MediaItem item, std::optional<double> progress);
    QCoro::Task<void> checkProxy(bool updatePlaylist = false);
    QCoro::Task<void> onError(QString text);
    void setupPlayer();
    void connectPlayer();
    std::optional<MediaItem> updateMediaItemDuration(std::optional<MediaItem> item);
    // (fragment index, offset in it) for a chapter position.
    std::optional<std::pair<int, qint64>> calcSeekPosition(qint64 ms, const QList<MediaEntry> &entries) const;
    std::optional<qint64> chapterPosition(qint64 fragmentMs) const;
    void publish();
    bool spokenBySystem() const;
    ProcessingState processingState() const;

    std::unique_ptr<TtsPlayer> m_player;
    TtsVoice m_voice;
    QList<MediaItem> m_queue;
    std::optional<int> m_current;
    std::optional<QString> m_openedId;
    std::optional<MediaItem> m_item;
    bool m_loading = true;
    // Whether the chapter being opened starts playing: a pause while its text and audio are
    // prepared holds, and the chapter opens paused.
    bool m_playWhenOpen = false;
    double m_duckRestore = -1;
    quint64 m_openGeneration = 0;
    PlaybackState m_state;
};
