/*
 * Lists voices and renders text to audio files, through espeak-ng or through a user's HTTP voice.
 * Callers go through generateAudioFile, which joins requests for the same file, reuses a file that
 * is long enough and otherwise hands over to the engine's generateAudioFileImpl. Engines report
 * failure by throwing, and generateAudioFile turns that into a log line. The running syntheses and
 * the espeak worker thread belong to the AppContext, while the espeak lock is shared by the whole
 * process.
 */
#include "business/tts/TtsEngines.h"

#include "AnalyzeUrl.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/tts/EspeakLib.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "core/PluginLoad.h"
#include "models/RunTime.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcEngine, "com.brevan.reader.tts")

// Syntheses running per file base name, shared by every engine of the context.
struct PendingSyntheses {
    // An entry lives from the start of a synthesis until generateAudioFile erases it, whether the
    // synthesis worked or not.
    std::map<QString, std::shared_ptr<PendingLoad>> running;
};

// libespeak-ng keeps one process-wide state: every call goes through this lock, on the
// context's single espeak worker thread.
std::mutex &espeakLock()
{
    static std::mutex lock; // process-wide by nature, like the library it guards
    return lock;
}

// One thread makes the jobs of a context queue up in the pool instead of blocking several threads
// on espeakLock.
struct EspeakWorker {
    QThreadPool pool;
    EspeakWorker() { pool.setMaxThreadCount(1); }
};

// Puts the 44-byte header before 16-bit mono samples, with numbers in little-endian order. The
// RIFF size leaves out its own first 8 bytes, hence 36: 1000 bytes of samples give 1036 there and
// a file of 1044. At 2 bytes a sample, a rate of 22050 gives 44100 bytes per second.
QByteArray wavOf(const QByteArray &pcm, int rate)
{
    QByteArray out;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    out.append("RIFF");
    u32(quint32(36 + pcm.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(rate));
    u32(quint32(rate * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(pcm.size()));
    out.append(pcm);
    return out;
}

struct EspeakError : std::runtime_error {
    explicit EspeakError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// The speech of `text` as a WAV file image; throws when the library refuses.
QByteArray espeakSynth(const QString &text, const QString &voiceName)
{
    // Held over both the rate query and the synthesis, so no other context's worker can get in
    // between.
    std::lock_guard guard(espeakLock());
    EspeakLib &espeak = EspeakLib::get();
    const int rate = espeak.sampleRate();
    if (rate <= 0)
        throw std::runtime_error("espeak-ng cannot start (no voice data)");
    const QByteArray name = (voiceName.isEmpty() ? QStringLiteral("en") : voiceName).toUtf8();
    return wavOf(espeak.synth(text.toUtf8(), name), rate);
}

QList<TtsVoice> espeakVoices()
{
    std::lock_guard guard(espeakLock());
    EspeakLib &espeak = EspeakLib::get();
    QList<TtsVoice> out;
    // An empty list is not cached by getVoices, so the next request asks the library again.
    if (espeak.sampleRate() <= 0)
        return out;
    for (const EspeakLib::Voice &e : espeak.voices()) {
        TtsVoice v;
        v.api = TtsApi::system;
        v.concurrentRate = QStringLiteral("0");
        v.name = QString::fromUtf8(e.name);
        v.identifier = QString::fromUtf8(e.language);
        // Only the locale is rewritten; the identifier stays "cmn", because that is the name
        // synthesis passes to the library.
        v.locale = v.identifier == QLatin1String("cmn") ? QStringLiteral("zh-CN") : v.identifier;
        v.gender = e.gender == 1 ? QStringLiteral("Male") : e.gender == 2 ? QStringLiteral("Female") : QString();
        v.fillId();
        out << v;
    }
    return out;
}

} // namespace

EspeakLib &EspeakLib::get()
{
    // Loaded on the first call and kept for the life of the process. If appPlugin throws, the
    // static stays uninitialized and the next call tries again.
    static EspeakLib *lib = &appPlugin<EspeakLib, EspeakError>(QStringLiteral(READER_ESPEAK_PLUGIN_NAME),
        QStringLiteral(READER_ESPEAK_PLUGIN_DIR), QStringLiteral("espeak-ng is"));
    return *lib;
}

TtsImpl::~TtsImpl() = default;

void TtsImpl::writeWhole(const QString &file, const QByteArray &bytes)
{
    if (const QString error = CheckedSaveFile::writeWhole(file, bytes); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

QCoro::Task<void> TtsImpl::generateAudioFile(QString text, TtsVoice voice, QString file)
{
    // The key leaves out the directory and the last suffix, so files that differ only in these
    // count as one synthesis.
    const QString key = QFileInfo(file).completeBaseName();
    auto &running = AppContext::current().get<PendingSyntheses>().running;
    if (auto it = running.find(key); it != running.end()) {
        // The shared pointer is copied because the running task erases the map entry before it
        // wakes the waiters.
        const std::shared_ptr<PendingLoad> pending = it->second;
        co_await *pending;
        // The waiter learns nothing of the outcome: after a failed synthesis it returns just the
        // same, without a file.
        co_return;
    }
    const auto pending = std::make_shared<PendingLoad>();
    // Entered before the first co_await, so a request arriving while this one is suspended finds
    // it.
    running[key] = pending;
    QFileInfo info(file);
    // For a text of 50 units the file must be longer than 400 bytes; a shorter one is removed and
    // made anew.
    const bool reuse = info.exists() && info.size() > 8 * text.size();
    if (!reuse) {
        if (info.exists())
            QFile::remove(file);
        try {
            co_await generateAudioFileImpl(text, voice, file);
        } catch (const std::exception &e) {
            qCWarning(lcEngine).noquote() << "generateAudioFile error:" << e.what();
        }
    }
    // Erased before finish, so a waiter that asks again on waking starts a new synthesis instead
    // of finding this ended one.
    AppContext::current().get<PendingSyntheses>().running.erase(key);
    pending->finish();
}

QCoro::Task<QList<TtsVoice>> EspeakTtsImpl::getVoices()
{
    if (m_voices.isEmpty()) {
        auto &pool = AppContext::current().get<EspeakWorker>().pool;
        m_voices = co_await QtConcurrent::run(&pool, &espeakVoices);
    }
    co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
}

QCoro::Task<void> EspeakTtsImpl::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    auto &pool = AppContext::current().get<EspeakWorker>().pool;
    const QString name = voice.identifier.isEmpty() ? voice.name : voice.identifier;
    // The job runs on the worker thread, so it holds copies and uses only the static writeWhole,
    // nothing of this object.
    auto job = [text, name, file] { writeWhole(file, espeakSynth(text, name)); };
    co_await QtConcurrent::run(&pool, job);
}

QCoro::Task<QList<TtsVoice>> HttpTtsImpl::getVoices()
{
    if (m_voices.isEmpty()) {
        // Read from the database only while the cache is empty; voices changed there show up after
        // clearVoices.
        const auto stored = co_await Dbm::ttsVoice()->getsByApi(nameOf(TtsApi::http));
        m_voices = QList<TtsVoice>(stored.begin(), stored.end());
    }
    co_return QList<TtsVoice>(m_voices); // a copy: QCoro moves from a returned lvalue
}

QCoro::Task<void> HttpTtsImpl::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    AnalyzeUrl request(voice.url, AnalyzeUrl::Args { .speakText = text });
    request.retry = retries;
    request.deadline = deadline.get();
    request.maxBytes = maxAudioBytes.get();
    const HttpResponse response = co_await request.getResponse();
    QByteArray type;
    for (const auto &[name, value] : response.headers)
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            type = value.toLower();
    // The body is checked as well as the header, since an error page may come under another type.
    // Both checks stand before writeWhole: once written, a long page would pass the size test for
    // reuse and be played as speech.
    if (type.contains("text/html") || response.data.trimmed().startsWith('<'))
        throw std::runtime_error("the voice answered a web page, not audio");
    if (response.data.isEmpty())
        throw std::runtime_error("the voice answered no audio");
    writeWhole(file, response.data);
}
