#pragma once

#include "context/ContextSetting.h"
#include "services/audio/TtsPlayer.h"

#include <optional>

struct mpv_handle;

// The speech player of synthesized voices: libmpv plays each entry's audio from the loopback server.
class MpvTtsPlayer : public TtsPlayer
{
    Q_OBJECT
public:
    explicit MpvTtsPlayer(QObject *parent = nullptr);
    ~MpvTtsPlayer() override;

    void open(const QList<MediaEntry> &entries, int index, bool play = true) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(qint64 ms) override;
    void jump(int index) override;
    void setVolume(double volume) override;
    void setRate(double rate) override;
    void setPitch(double pitch) override;

    // The audio output ("null" in tests) and whether it plays as fast as it can.
    static inline ContextSetting<QString> audioOutput { QStringLiteral("auto") };
    static inline ContextSetting<bool> untimed { false };

private:
    void drain();
    void setPlaying(bool playing);
    void setCompleted(bool completed);
    void command(std::initializer_list<const char *> args);
    void setProperty(const char *name, const QString &value);

    mpv_handle *m_mpv = nullptr;
    bool m_paused = true, m_idle = true;
    bool m_started = false; // a file of the current playlist has started
    bool m_jumping = false; // a new entry is loading: a seek waits for it
    std::optional<qint64> m_pendingSeekMs;
};
