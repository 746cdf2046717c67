#pragma once

#include "business/model/SpeechRecords.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

// The failure of one synthesis or voice listing, with its reason.
struct TtsEngineError : std::runtime_error {
    explicit TtsEngineError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// A speech engine: lists its voices and writes the speech of one text into one file.
class TtsImpl
{
public:
    explicit TtsImpl(TtsApi api)
        : m_api(api)
    {
    }
    virtual ~TtsImpl();
    TtsApi api() const { return m_api; }

    virtual QCoro::Task<QList<TtsVoice>> getVoices() = 0;
    // Writes the whole file or throws.
    virtual QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) = 0;
    // Reuses a file longer than 8 bytes per text unit; one synthesis per file at a time;
    // never throws (errors are logged and the next request tries again).
    QCoro::Task<void> generateAudioFile(QString text, TtsVoice voice, QString file);
    void clearVoices() { m_voices.clear(); }

protected:
    // Replaces `file` with `bytes` whole, or throws and leaves it as it was.
    static void writeWhole(const QString &file, const QByteArray &bytes);

    QList<TtsVoice> m_voices; // cached once non-empty

private:
    const TtsApi m_api;
};

// The system voices, rendered to WAV files by libespeak-ng on one worker thread.
class EspeakTtsImpl : public TtsImpl
{
public:
    EspeakTtsImpl()
        : TtsImpl(TtsApi::system)
    {
    }
    QCoro::Task<QList<TtsVoice>> getVoices() override;
    // The voice's identifier names the espeak-ng voice ("en", "cmn", ...); its rate and
    // pitch stay at the defaults (the player changes speed and pitch).
    QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) override;
};

// User-defined HTTP voices: the voice's url is a request rule with {{speakText}}.
class HttpTtsImpl : public TtsImpl
{
public:
    HttpTtsImpl()
        : TtsImpl(TtsApi::http)
    {
    }
    QCoro::Task<QList<TtsVoice>> getVoices() override;
    // Refuses a web page or an answer above the cap; each attempt ends by the deadline.
    QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) override;

    static inline ContextSetting<std::chrono::milliseconds> deadline { std::chrono::seconds(30) };
    static inline ContextSetting<qint64> maxAudioBytes { qint64(16) << 20 };
    static inline ContextSetting<int> retries { 3 };
};
