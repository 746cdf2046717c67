#pragma once

#include "business/tts/TtsEngines.h"
#include "context/ContextSetting.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>

#include <chrono>
#include <map>
#include <memory>

class ClockTimer;
class PendingLoad;

// One model's worker: a child process (reader-onnx-worker) that loads the model and writes WAV
// files on request, one at a time. A model that crashes it takes only the worker down.
class OnnxWorker : public QObject
{
public:
    OnnxWorker(QString model, QString folder);
    ~OnnxWorker() override;

    // Starts the process and waits until the model is loaded; throws when it cannot be.
    QCoro::Task<void> init();
    // 1 when the WAV file was written, else 0; throws when the worker fails or stops.
    QCoro::Task<int> generate(QString file, int sid, QString text);
    QCoro::Task<int> getSpeakers();

    // Set once the worker cannot serve: every request fails at once with it.
    QString failure() const { return m_failure; }
    // The process went down before it reported the model loaded or refused.
    bool diedLoading() const { return m_diedLoading; }
    bool loaded() const { return m_loaded; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }

private:
    struct Call;
    QCoro::Task<int> call(QJsonObject request);
    void onOutput();
    void stop(const QString &failure);

    QString m_model, m_folder;
    QProcess m_process;
    QByteArray m_buffer;
    std::shared_ptr<PendingLoad> m_ready;
    std::unique_ptr<ClockTimer> m_loadTimer;
    std::map<qint64, std::shared_ptr<Call>> m_calls;
    qint64 m_nextId = 1;
    bool m_loaded = false, m_diedLoading = false;
    QString m_failure;
};

// The engine of one on-device model (the voice's url names it), kept per model for the
// app's life. The model is marked in "mayCrashOnnx" while its first listing loads it, and a
// marked model offers no voices until it is imported again.
class OnnxTtsImpl : public TtsImpl
{
public:
    explicit OnnxTtsImpl(QString model);
    ~OnnxTtsImpl() override;

    // The model's engine from the registry.
    static std::shared_ptr<OnnxTtsImpl> create(const QString &model);
    // The model was imported again: its engine and worker go, and its crash mark.
    static void modelImported(const QString &model);

    QCoro::Task<QList<TtsVoice>> getVoices() override;
    QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) override;
    // The model's started worker; concurrent calls share one start.
    QCoro::Task<std::shared_ptr<OnnxWorker>> createOfflineTts();
    std::shared_ptr<OnnxWorker> worker() const { return m_worker; }
    QString model() const { return m_model; }

    static inline ContextSetting<QString> workerProgram { QString() }; // empty: beside the app, else the build's
    static inline ContextSetting<std::chrono::milliseconds> loadDeadline { std::chrono::seconds(60) };
    static inline ContextSetting<std::chrono::milliseconds> replyDeadline { std::chrono::seconds(120) };

private:
    QString m_model;
    std::shared_ptr<OnnxWorker> m_worker;
    std::shared_ptr<PendingLoad> m_starting;
};
