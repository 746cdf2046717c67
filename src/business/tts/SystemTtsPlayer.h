#pragma once

#include "business/model/SpeechRecords.h"
#include "business/tts/SpeechdLib.h"
#include "services/audio/TtsPlayer.h"

#include <QString>

#include <memory>
#include <optional>

class ClockTimer;

// The speech player of system voices: the desktop's speech service (speech-dispatcher, reached
// at its default address through the SpeechdLib plugin) speaks each entry's text. It has no real
// durations: the duration of an entry is the estimate of its text, and the position advances on
// a 200 ms timer scaled by the rate. Service events arrive on the service's thread and are
// handled on this object's.
class SystemTtsPlayer : public TtsPlayer
{
    Q_OBJECT
public:
    explicit SystemTtsPlayer(QObject *parent = nullptr);
    ~SystemTtsPlayer() override;

    void open(const QList<MediaEntry> &entries, int index, bool play = true) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(qint64 ms) override;
    void jump(int index) override;
    void setVolume(double volume) override;
    void setRate(double rate) override;
    void setPitch(double pitch) override;
    void setVoice(const QString &voiceJson) override;

    // The service's voices, listed in the background; empty until then or when it cannot.
    const QList<TtsVoice> &voices() const;
    // The name of the voice last set on the service ("" before any).
    const QString &serviceVoice() const { return m_serviceVoice; }
    // The text of the utterance last sent to the service.
    const QString &lastSpoken() const { return m_lastSpoken; }

    using Event = SpeechdLib::Event;
    // An event of the service about message `messageId`; those of earlier messages are past.
    void onEvent(Event event, qint64 messageId);

private:
    void onError(const QString &text);
    void complete();
    void setPlaying(bool playing);
    void setCompletedTo(bool completed);
    void setPosition(qint64 ms);
    void haltService();
    void startTimer();
    void tick();

    SpeechdLib *m_lib = nullptr;
    void *m_spd = nullptr; // the plugin's connection
    int m_clientId = -1;
    std::optional<TtsVoice> m_defaultVoice;
    QString m_spokenVoiceId, m_serviceVoice, m_lastSpoken;
    qint64 m_textOffset = 0;
    // The message last queued; events of earlier ones (a restart's cancel arriving after the new
    // utterance's begin) change nothing.
    qint64 m_messageId = -1;
    bool m_stopping = false;
    std::unique_ptr<ClockTimer> m_timer;
};
