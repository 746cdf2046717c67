/*
 * Speaks with on-device models that run in a separate worker process, so a crash inside a model
 * ends the worker and not the reader. There is one engine per model and context, and it starts its
 * worker when voices must be counted or text spoken. The two sides exchange JSON lines: the worker
 * first reports "ready" or "failed", then answers requests by their id. init() must have succeeded
 * before a request is sent. A list in the preferences marks models under trial, and a model still
 * marked is not tried again for its voices until it is imported anew.
 */
#include "business/tts/OnnxTts.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/StringExt.h"
#include "fs/Folder.h"
#include "models/RunTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcOnnx, "com.brevan.reader.tts")

using OnnxError = TtsEngineError;

// One engine per model, so all users of a model in this context share its worker and voice list.
struct OnnxRegistry {
    std::map<QString, std::shared_ptr<OnnxTtsImpl>> engines;
};

// For messages: 15000 ms give "15" and 1500 ms give "1.5".
QString seconds(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0);
}

// The setting wins, then a worker beside the application, then the path fixed at build time. The
// last is not checked; if it is missing, the start fails and stop() reports it.
QString workerPath()
{
    if (const QString set = OnnxTtsImpl::workerProgram.get(); !set.isEmpty())
        return set;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/reader-onnx-worker");
    return QFileInfo::exists(beside) ? beside : QStringLiteral(READER_ONNX_WORKER_PATH);
}

// Removing first keeps a model from being listed twice. The change is not flushed here; callers
// that need it on disk at once do that themselves.
void setMark(const QString &model, bool on)
{
    QStringList marked = PrefsOther::mayCrashOnnx();
    marked.removeAll(model);
    if (on)
        marked << model;
    PrefsOther::mayCrashOnnx(marked);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The worker

struct OnnxWorker::Call {
    // Finished by the answer with this call's id, or with an error by stop().
    PendingLoad done;
    int result = 0;
    std::unique_ptr<ClockTimer> deadline;
};

OnnxWorker::OnnxWorker(QString model, QString folder)
    : m_model(std::move(model))
    , m_folder(std::move(folder))
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        for (const QByteArray &line : m_process.readAllStandardError().split('\n'))
            if (!line.trimmed().isEmpty())
                qCInfo(lcOnnx).noquote() << m_model + QStringLiteral(":") << QString::fromUtf8(line);
    });
    QObject::connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Only a death before "ready" with no earlier failure counts. A load that timed out or
        // reported "failed" has set m_failure before the kill, so its exit does not count as a
        // crash while loading.
        if (!m_loaded && m_failure.isEmpty())
            m_diedLoading = true;
        stop(status == QProcess::CrashExit
                ? QStringLiteral("The on-device voice worker of %1 crashed").arg(m_model)
                : QStringLiteral("The on-device voice worker of %1 stopped (exit code %2)").arg(m_model).arg(code));
    });
    QObject::connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Qt emits no finished() for a process that never started; other ends arrive through the
        // handler above.
        if (error == QProcess::FailedToStart)
            stop(QStringLiteral("The on-device voice worker cannot start: ") + m_process.errorString());
    });
}

OnnxWorker::~OnnxWorker()
{
    // Without this the kill would emit finished() and call stop() on a worker being destroyed.
    QObject::disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Final for this worker: the first reason is kept, and init() and call() throw it from then on.
// The exit caused by the kill comes back here with another message, which is dropped.
void OnnxWorker::stop(const QString &failure)
{
    if (m_failure.isEmpty())
        m_failure = failure;
    m_loadTimer.reset();
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    const auto error = std::make_exception_ptr(OnnxError(m_failure));
    if (m_ready)
        m_ready->finish(error);
    // Taken out of the member first, so a waiter resumed by finish() cannot change the map being
    // walked.
    auto calls = std::move(m_calls);
    m_calls.clear();
    for (auto &[id, c] : calls) {
        c->deadline.reset();
        c->done.finish(error);
    }
}

QCoro::Task<void> OnnxWorker::init()
{
    if (!m_failure.isEmpty())
        throw OnnxError(m_failure);
    // The first caller starts the process and later ones wait for the same result. m_ready exists
    // before the start, so even an immediate failure to start has something to finish.
    if (!m_ready) {
        m_ready = std::make_shared<PendingLoad>();
        const auto limit = OnnxTtsImpl::loadDeadline.get();
        m_loadTimer = startClockTimer(AppContext::current().clock(), limit, this, [this, limit] {
            stop(QStringLiteral("The model %1 did not load within %2 s").arg(m_model, seconds(limit)));
        });
        m_process.start(workerPath(), { m_folder });
    }
    // A copy of its own keeps the awaited object alive whatever happens to the member.
    const auto ready = m_ready;
    co_await *ready;
}

void OnnxWorker::onOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // A read may end in the middle of a line or bring several. Whole lines are handled in turn and
    // the rest waits in the buffer for its newline.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        qCDebug(lcOnnx).noquote() << "init data:" << QString::fromUtf8(line);
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString event = o.value(QLatin1String("event")).toString();
        if (event == QLatin1String("ready")) {
            m_loaded = true;
            m_loadTimer.reset();
            m_ready->finish();
        } else if (event == QLatin1String("failed")) {
            stop(o.value(QLatin1String("error")).toString());
        } else if (auto it = m_calls.find(o.value(QLatin1String("id")).toInteger(-1)); it != m_calls.end()) {
            // The call leaves the map and loses its deadline before its waiter resumes, so the
            // answered call can no longer time out. Answers with an unknown id are ignored.
            const auto c = it->second;
            m_calls.erase(it);
            c->deadline.reset();
            c->result = o.value(QLatin1String("result")).toInt();
            c->done.finish();
        }
    }
}

QCoro::Task<int> OnnxWorker::call(QJsonObject request)
{
    if (!m_failure.isEmpty())
        throw OnnxError(m_failure);
    const qint64 id = m_nextId++;
    request.insert(QStringLiteral("id"), id);
    auto c = std::make_shared<Call>();
    // Entered before the request is written, so the answer finds it.
    m_calls[id] = c;
    const auto limit = OnnxTtsImpl::replyDeadline.get();
    // A missing answer condemns the whole worker: every other waiting call fails with it.
    c->deadline = startClockTimer(AppContext::current().clock(), limit, this, [this, limit] {
        stop(
            QStringLiteral("The on-device voice worker of %1 gave no answer within %2 s").arg(m_model, seconds(limit)));
    });
    // The newline ends the request. Compact JSON escapes line breaks inside the text, so each
    // request stays on one line.
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    co_await c->done;
    co_return c->result;
}

// Returns the worker's own result number; generateAudioFileImpl takes only 1 as success.
QCoro::Task<int> OnnxWorker::generate(QString file, int sid, QString text)
{
    co_return co_await call(
        { { QStringLiteral("action"), QStringLiteral("generate") }, { QStringLiteral("text"), text },
            { QStringLiteral("sid"), sid }, { QStringLiteral("speed"), 1.0 }, { QStringLiteral("file"), file } });
}

QCoro::Task<int> OnnxWorker::getSpeakers()
{
    co_return co_await call({ { QStringLiteral("action"), QStringLiteral("getSpeakers") } });
}

// ---------------------------------------------------------------------------------------------
// The engine

OnnxTtsImpl::OnnxTtsImpl(QString model)
    : TtsImpl(TtsApi::onnx)
    , m_model(std::move(model))
{
}

OnnxTtsImpl::~OnnxTtsImpl() = default;

std::shared_ptr<OnnxTtsImpl> OnnxTtsImpl::create(const QString &model)
{
    auto &slot = AppContext::current().get<OnnxRegistry>().engines[model];
    if (!slot)
        slot = std::make_shared<OnnxTtsImpl>(model);
    return slot;
}

// Whoever still holds the old engine keeps it, but the next create() builds one without its failed
// worker.
void OnnxTtsImpl::modelImported(const QString &model)
{
    AppContext::current().get<OnnxRegistry>().engines.erase(model);
    setMark(model, false);
    Prefs::instance().box.flush();
}

QCoro::Task<std::shared_ptr<OnnxWorker>> OnnxTtsImpl::createOfflineTts()
{
    // Someone else is already starting the worker: wait for that attempt instead of launching a
    // second process.
    if (m_starting && !m_starting->isDone()) {
        const auto starting = m_starting;
        co_await *starting;
        co_return std::shared_ptr<OnnxWorker>(m_worker); // a copy: QCoro moves from a returned lvalue
    }
    // A worker that went down after it had loaded is started again; one that never loaded its
    // model keeps failing until the model is imported again.
    if (m_worker && m_worker->loaded() && !m_worker->failure().isEmpty())
        m_worker.reset();
    if (!m_worker) {
        const auto starting = std::make_shared<PendingLoad>();
        m_starting = starting;
        auto worker = std::make_shared<OnnxWorker>(m_model, Folder::onnx().filePath(m_model));
        // Set before init(), so getVoices can ask this worker how it ended even when the load
        // fails.
        m_worker = worker;
        std::exception_ptr error;
        try {
            co_await worker->init();
        } catch (...) {
            error = std::current_exception();
        }
        // Finished on failure too, or those waiting above would never resume; the error is
        // rethrown afterwards.
        starting->finish(error);
        if (error)
            std::rethrow_exception(error);
    }
    if (!m_worker->failure().isEmpty())
        throw OnnxError(m_worker->failure());
    co_return std::shared_ptr<OnnxWorker>(m_worker); // a copy: QCoro moves from a returned lvalue
}

// Tries the cheapest source first: the list in memory, then the stored voices, and only then a
// worker that counts the speakers. A missing folder or a marked model gives an empty list.
QCoro::Task<QList<TtsVoice>> OnnxTtsImpl::getVoices()
{
    if (!m_voices.isEmpty())
        co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
    const QString folder = Folder::onnx().filePath(m_model);
    if (!QFileInfo(folder).isDir() || PrefsOther::mayCrashOnnx().contains(m_model)) {
        m_voices.clear();
        co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
    }
    const auto stored = co_await Dbm::ttsVoice()->getsByApi(nameOf(TtsApi::onnx), m_model);
    m_voices = QList<TtsVoice>(stored.begin(), stored.end());
    if (!m_voices.isEmpty())
        co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
    // Marked and flushed before the worker starts, so the mark is there on the next run even if
    // this one ends abruptly.
    setMark(m_model, true);
    Prefs::instance().box.flush();
    int speakers = 0;
    try {
        const auto worker = co_await createOfflineTts();
        speakers = co_await worker->getSpeakers();
    } catch (...) {
        // a model that refused to load cleanly is no crash; one that took its worker down stays marked
        if (m_worker && !m_worker->diedLoading())
            setMark(m_model, false);
        throw;
    }
    qCInfo(lcOnnx).noquote() << m_model << "speakers:" << speakers;
    setMark(m_model, false);
    std::vector<TtsVoice> voices;
    // A model "m" with 2 speakers gives "m-0" and "m-1". The id is the hash of that name, so it is
    // the same on every run; `identifier` is read back as the speaker number, and `url` names the
    // model for choosing the engine.
    for (int i = 0; i < speakers; ++i) {
        TtsVoice v = TtsVoices::ofApi(TtsApi::onnx);
        v.id = StringExt::md5Code(m_model + QLatin1Char('-') + QString::number(i));
        v.identifier = QString::number(i);
        v.locale = m_model;
        v.url = m_model;
        v.name = m_model + QLatin1Char('-') + QString::number(i);
        voices.push_back(v);
    }
    // Stored so that a later run lists the voices without starting a worker.
    co_await Dbm::ttsVoice()->addAll(voices);
    m_voices = QList<TtsVoice>(voices.begin(), voices.end());
    co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
}

QCoro::Task<void> OnnxTtsImpl::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    const auto worker = co_await createOfflineTts();
    bool numeric = false;
    int sid = voice.identifier.toInt(&numeric);
    // An identifier that is no number falls back to the first speaker.
    if (!numeric)
        sid = 0;
    int written = 0;
    try {
        // Made absolute because another process opens it, and a relative path would depend on that
        // process's working directory.
        written = co_await worker->generate(QFileInfo(file).absoluteFilePath(), sid, text);
    } catch (...) {
        // A partly written file must not stay behind under the name of finished audio.
        QFile::remove(file);
        throw;
    }
    // Covers an answer without a result as well, which reads as 0.
    if (written != 1) {
        QFile::remove(file);
        throw OnnxError(QStringLiteral("Failed to generate audio file"));
    }
}
