#pragma once

#include "business/model/SpeechRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TtsPlayer;

// The trial of one voice on the voices page: a fixed sample spoken by the desktop's speech
// service (system voices) or synthesized into the audio cache and played by the media player.
// The first synthesis of each trial object is timed; the time, plus 100000 when the trial
// failed, is the voice's customOrder and is stored with the voice. All trials share one speech
// client and one media player, made on first use and dropped by any trial's stop.
class VoiceTrial : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool preparing READ preparing NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged FINAL)
public:
    static inline const QString sampleText = QStringLiteral("这是一段测试文本, 听起来怎么样呢？");
    // The mark added to customOrder by a failed trial.
    static constexpr qint64 failureMark = 100000;

    explicit VoiceTrial(TtsVoice voice, QObject *parent = nullptr);
    // A trial under way ends (as by stop).
    ~VoiceTrial() override;

    const TtsVoice &voice() const { return m_voice; }
    bool preparing() const { return m_preparing; }
    bool playing() const { return m_playing; }

    // Stops while preparing or playing, else plays.
    QCoro::Task<void> toggle();
    // One trial; done when the sample was heard, failed or was stopped. Its sample replaces
    // what the shared player played, whose trial ends then.
    QCoro::Task<void> play();
    // The sample's audio file for the voice (it may be missing when synthesis failed); none
    // when the voice's engine cannot be made. The first call of a trial object, and every call
    // after a failure, synthesizes afresh.
    QCoro::Task<std::optional<QString>> prepare();
    // Ends the trial: the shared client and player stop and go. A trial stopped while its
    // sample plays stores nothing; other trials that played end as if their sample had.
    void stop();

    // The shared media player while one exists (tests watch it).
    static TtsPlayer *mediaPlayer();

Q_SIGNALS:
    // preparing, playing or the voice's customOrder changed.
    void stateChanged();

private:
    struct Wait;
    struct WaitFor;
    QCoro::Task<void> playSystem();
    QCoro::Task<void> playSynthesized();
    QCoro::Task<void> storeCustomOrder();
    void setState(bool preparing, bool playing);
    void takePlayer();

    TtsVoice m_voice;
    bool m_tried = false;
    bool m_preparing = false, m_playing = false;
    std::shared_ptr<Wait> m_wait; // the wait for the sample to end, while one runs
};
