#pragma once

#include "context/ContextSetting.h"
#include "services/audio/MediaEntry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct mpv_handle;

// A speech player: plays a chapter as a playlist of fragment entries and reports its state.
class MpvTtsPlayer : public QObject
{
    Q_OBJECT
public:
    explicit MpvTtsPlayer(QObject *parent = nullptr);
    ~MpvTtsPlayer() override;

    // Replaces the playlist and starts at `index` when `play` is set.
    void open(const QList<MediaEntry> &entries, int index, bool play = true);
    void play();
    void pause();
    void stop();
    // A position inside the current entry.
    void seek(qint64 ms);
    void jump(int index);
    void setVolume(double volume); // 0..100
    void setRate(double rate);
    void setPitch(double pitch);

    const QList<MediaEntry> &entries() const { return m_entries; }
    int index() const { return m_index; }
    bool playing() const { return m_playing; }
    bool completed() const { return m_completed; }
    bool buffering() const { return m_buffering; }
    qint64 positionMs() const { return m_positionMs; }
    qint64 durationMs() const { return m_durationMs; }
    qint64 bufferMs() const { return m_bufferMs; }
    double rate() const { return m_rate; }
    double pitch() const { return m_pitch; }
    double volume() const { return m_volume; }

    // The audio output ("null" in tests) and whether it plays as fast as it can.
    static inline ContextSetting<QString> audioOutput { QStringLiteral("auto") };
    static inline ContextSetting<bool> untimed { false };

Q_SIGNALS:
    void playlistChanged(int index, int count);
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void positionChanged(qint64 ms);
    void bufferingChanged(bool buffering);
    void bufferChanged(qint64 ms);
    void errorOccurred(const QString &text);

private:
    void drain();
    void setPlaying(bool playing);
    void setCompleted(bool completed);
    void command(std::initializer_list<const char *> args);
    void setProperty(const char *name, const QString &value);

    mpv_handle *m_mpv = nullptr;
    QList<MediaEntry> m_entries;
    int m_index = 0;
    bool m_playing = false, m_completed = false, m_buffering = false, m_paused = true, m_idle = true;
    bool m_started = false; // a file of the current playlist has started
    bool m_jumping = false; // a new entry is loading: a seek waits for it
    std::optional<qint64> m_pendingSeekMs;
    qint64 m_positionMs = 0, m_durationMs = 0, m_bufferMs = 0;
    double m_rate = 1, m_pitch = 1, m_volume = 100;
};
