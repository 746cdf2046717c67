#pragma once

#include "services/audio/MediaEntry.h"

#include <QList>
#include <QObject>
#include <QString>

// A speech player: plays a chapter as a playlist of fragment entries and reports its state.
class TtsPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the playlist and starts at `index` when `play` is set.
    virtual void open(const QList<MediaEntry> &entries, int index, bool play = true) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // A position inside the current entry.
    virtual void seek(qint64 ms) = 0;
    virtual void jump(int index) = 0;
    virtual void setVolume(double volume) = 0; // 0..100
    virtual void setRate(double rate) = 0;
    virtual void setPitch(double pitch) = 0;
    // The voice of entries whose own voice the player does not know; the JSON form of a voice.
    virtual void setVoice(const QString &voiceJson) { Q_UNUSED(voiceJson) }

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

Q_SIGNALS:
    void playlistChanged(int index, int count);
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void positionChanged(qint64 ms);
    void bufferingChanged(bool buffering);
    void bufferChanged(qint64 ms);
    void errorOccurred(const QString &text);

protected:
    QList<MediaEntry> m_entries;
    int m_index = 0;
    bool m_playing = false, m_completed = false, m_buffering = false;
    qint64 m_positionMs = 0, m_durationMs = 0, m_bufferMs = 0;
    double m_rate = 1, m_pitch = 1, m_volume = 100;
};
