#include "business/tts/TtsEngines.h"

#include "AnalyzeUrl.h"
#include "business/dbm/Dbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "models/RunTime.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <espeak-ng/speak_lib.h>

#include <map>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcEngine, "com.brevan.reader.tts")

// Syntheses running per file base name, shared by every engine of the context.
struct PendingSyntheses {
    std::map<QString, std::shared_ptr<PendingLoad>> running;
};

// libespeak-ng keeps one process-wide state: every call goes through this lock, on the
// context's single espeak worker thread.
std::mutex &espeakLock()
{
    static std::mutex lock; // process-wide by nature, like the library it guards
    return lock;
}

struct EspeakWorker {
    QThreadPool pool;
    EspeakWorker() { pool.setMaxThreadCount(1); }
};

int espeakSampleRate()
{
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    return rate;
}

int collectSamples(short *wav, int count, espeak_EVENT *events)
{
    if (wav && count > 0 && events && events->user_data) {
        auto *out = static_cast<QByteArray *>(events->user_data);
        out->append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    }
    return 0;
}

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

// The speech of `text` as a WAV file image; throws when the library refuses.
QByteArray espeakSynth(const QString &text, const QString &voiceName)
{
    std::lock_guard guard(espeakLock());
    const int rate = espeakSampleRate();
    if (rate <= 0)
        throw std::runtime_error("espeak-ng cannot start (no voice data)");
    espeak_SetSynthCallback(&collectSamples);
    const QByteArray name = (voiceName.isEmpty() ? QStringLiteral("en") : voiceName).toUtf8();
    if (espeak_SetVoiceByName(name.constData()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK)
        throw std::runtime_error("espeak-ng has no voice " + name.toStdString());
    QByteArray pcm;
    const QByteArray utf8 = text.toUtf8();
    const espeak_ERROR rc
        = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm);
    if (rc != EE_OK)
        throw std::runtime_error("espeak-ng failed to speak the text");
    return wavOf(pcm, rate);
}

QList<TtsVoice> espeakVoices()
{
    std::lock_guard guard(espeakLock());
    QList<TtsVoice> out;
    if (espeakSampleRate() <= 0)
        return out;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE *e = list[i];
        TtsVoice v;
        v.api = TtsApi::system;
        v.concurrentRate = QStringLiteral("0");
        v.name = QString::fromUtf8(e->name);
        // languages: a priority byte, then the language name, repeated; the first one is used
        v.identifier = e->languages && e->languages[0] ? QString::fromUtf8(e->languages + 1) : QString();
        v.locale = v.identifier == QLatin1String("cmn") ? QStringLiteral("zh-CN") : v.identifier;
        v.gender = e->gender == 1 ? QStringLiteral("Male") : e->gender == 2 ? QStringLiteral("Female") : QString();
        v.fillId();
        out << v;
    }
    return out;
}

// Replaces `file` with `bytes` whole, or leaves it as it was.
void writeWhole(const QString &file, const QByteArray &bytes)
{
    if (const QString error = CheckedSaveFile::writeWhole(file, bytes); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

TtsImpl::~TtsImpl() = default;

QCoro::Task<void> TtsImpl::generateAudioFile(QString text, TtsVoice voice, QString file)
{
    const QString key = QFileInfo(file).completeBaseName();
    auto &running = AppContext::current().get<PendingSyntheses>().running;
    if (auto it = running.find(key); it != running.end()) {
        const std::shared_ptr<PendingLoad> pending = it->second;
        co_await *pending;
        co_return;
    }
    const auto pending = std::make_shared<PendingLoad>();
    running[key] = pending;
    QFileInfo info(file);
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
    AppContext::current().get<PendingSyntheses>().running.erase(key);
    pending->finish();
}

QCoro::Task<QList<TtsVoice>> EspeakTtsImpl::getVoices()
{
    if (m_voices.isEmpty()) {
        auto &pool = AppContext::current().get<EspeakWorker>().pool;
        m_voices = co_await QtConcurrent::run(&pool, &espeakVoices);
    }
    co_return m_voices;
}

QCoro::Task<void> EspeakTtsImpl::generateAudioFileImpl(QString text, TtsVoice voice, QString file)
{
    auto &pool = AppContext::current().get<EspeakWorker>().pool;
    const QString name = voice.identifier.isEmpty() ? voice.name : voice.identifier;
    auto job = [text, name, file] { writeWhole(file, espeakSynth(text, name)); };
    co_await QtConcurrent::run(&pool, job);
}

QCoro::Task<QList<TtsVoice>> HttpTtsImpl::getVoices()
{
    if (m_voices.isEmpty()) {
        const auto stored = co_await Dbm::ttsVoice()->getsByApi(nameOf(TtsApi::http));
        m_voices = QList<TtsVoice>(stored.begin(), stored.end());
    }
    co_return m_voices;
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
    if (type.contains("text/html") || response.data.trimmed().startsWith('<'))
        throw std::runtime_error("the voice answered a web page, not audio");
    if (response.data.isEmpty())
        throw std::runtime_error("the voice answered no audio");
    writeWhole(file, response.data);
}
