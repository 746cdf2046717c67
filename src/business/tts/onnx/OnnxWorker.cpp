// The on-device voice worker: a child process of the app that loads one voice model with
// sherpa-onnx's C library and writes WAV files on request, so that a model that brings its
// process down never takes the app with it.
//
// reader-onnx-worker <model folder>; the library is read from READER_SHERPA_DIR, else from the
// folder "sherpa-onnx" beside this program. Requests and answers are JSON lines on stdin and
// stdout; the first line out is {"event":"ready",...} or {"event":"failed","error":...}.

#include "business/tts/onnx/OnnxModelFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <dlfcn.h>

namespace {

// The synthesizer configuration of the pinned library (1.13.8): the model configuration (the
// VITS model, the engine's threads, debug flag and execution provider, then the other model
// families, left zero: unset) spans 416 bytes, and the synthesis options follow it.
struct VitsConfig {
    // Order, types and padding have to match the library's C struct, because the bytes are handed
    // over as they are. The strings are borrowed and must stay alive through the create call.
    const char *model;
    const char *lexicon;
    const char *tokens;
    const char *dataDir;
    float noiseScale;
    float noiseScaleW;
    float lengthScale;
    const char *dictDir;
};
// Only the leading part of the model configuration: on a 64-bit system 72 bytes, of which the VITS
// part with its padding takes 56. The rest up to kModelConfigSize stays zero.
struct ConfigHead {
    VitsConfig vits;
    int32_t numThreads;
    int32_t debug;
    const char *provider;
};
struct SynthesisOptions {
    const char *ruleFsts;
    int32_t maxNumSentences;
    const char *ruleFars;
    float silenceScale;
};
// Also the offset at which the synthesis options are written; a library with another configuration
// size would read them from the wrong place.
constexpr size_t kModelConfigSize = 416;

// Allocated by the library, so it is released through freeAudio and not by delete or free.
struct GeneratedAudio {
    const float *samples;
    int32_t n;
    int32_t sampleRate;
};

using CreateFn = const void *(*)(const void *);
using CountFn = int32_t (*)(const void *);
using GenerateFn = const GeneratedAudio *(*)(const void *, const char *, int32_t, float);
using FreeAudioFn = void (*)(const GeneratedAudio *);
using WriteWaveFn = int32_t (*)(const float *, int32_t, int32_t, const char *);

// Once load() has returned every pointer is set, since a missing symbol ends the process.
struct Library {
    CreateFn create = nullptr;
    CountFn sampleRate = nullptr;
    CountFn numSpeakers = nullptr;
    GenerateFn generate = nullptr;
    FreeAudioFn freeAudio = nullptr;
    WriteWaveFn writeWave = nullptr;
};

void answer(const QJsonObject &o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Output to a pipe is buffered in blocks; without the flush the parent could wait for a line
    // that is still held here.
    std::fflush(stdout);
}

// Used only before the ready event, so the parent's first line is either ready or the reason for
// the failure.
[[noreturn]] void fail(const QString &error)
{
    answer({ { QStringLiteral("event"), QStringLiteral("failed") }, { QStringLiteral("error"), error } });
    std::exit(2);
}

Library load(const QString &folder)
{
    const QByteArray path = (folder + QStringLiteral("/libsherpa-onnx-c-api.so")).toLocal8Bit();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a request. The
    // handle is never closed, as the function pointers stay in use until the process ends.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail(QStringLiteral("The speech library cannot load: ") + QString::fromLocal8Bit(dlerror()));
    Library lib;
    auto symbol = [handle](const char *name) {
        void *s = dlsym(handle, name);
        if (!s)
            fail(QStringLiteral("The speech library lacks ") + QLatin1String(name));
        return s;
    };
    // The casts are unchecked: each type declared above has to agree with the C function named
    // here.
    lib.create = reinterpret_cast<CreateFn>(symbol("SherpaOnnxCreateOfflineTts"));
    lib.sampleRate = reinterpret_cast<CountFn>(symbol("SherpaOnnxOfflineTtsSampleRate"));
    lib.numSpeakers = reinterpret_cast<CountFn>(symbol("SherpaOnnxOfflineTtsNumSpeakers"));
    lib.generate = reinterpret_cast<GenerateFn>(symbol("SherpaOnnxOfflineTtsGenerate"));
    lib.freeAudio = reinterpret_cast<FreeAudioFn>(symbol("SherpaOnnxDestroyOfflineTtsGeneratedAudio"));
    lib.writeWave = reinterpret_cast<WriteWaveFn>(symbol("SherpaOnnxWriteWave"));
    return lib;
}

QString significant(double v, int digits)
{
    // Format 'g' counts significant digits, not decimals: 12.3456 with 4 digits gives 12.35, and
    // 2.5 stays 2.5.
    return QString::number(v, 'g', digits);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QString();
    const QString libDir = qEnvironmentVariableIsSet("READER_SHERPA_DIR")
        ? qEnvironmentVariable("READER_SHERPA_DIR")
        : QCoreApplication::applicationDirPath() + QStringLiteral("/sherpa-onnx");
    // Loaded before the folder is looked at, so a missing library is reported ahead of a missing
    // model.
    const Library lib = load(libDir);
    // A path that ends in "/" has an empty file name and is refused here as well.
    if (QFileInfo(folder).fileName().isEmpty())
        fail(QStringLiteral("The model name is empty."));

    const OnnxModelFiles files = OnnxModelFiles::read(folder);
    if (files.model.isEmpty()) {
        std::fprintf(stderr, "createOfflineTts fail: Model file not found\n");
        fail(QStringLiteral("Invalid model, check the model file."));
    }
    // These arrays own the bytes that the configuration only points to, so they must not become
    // temporaries inside the initializers below.
    const QByteArray model = files.model.toUtf8(), lexicon = files.lexicon.toUtf8(), tokens = files.tokens.toUtf8(),
                     dataDir = files.dataDir.toUtf8(), dictDir = files.dictDir.toUtf8(),
                     ruleFsts = files.ruleFsts.toUtf8(), ruleFars = files.ruleFars.toUtf8();
    alignas(16) static unsigned char config[kModelConfigSize + sizeof(SynthesisOptions)]; // zero: unset
    ConfigHead head {};
    head.vits = { model.constData(), lexicon.constData(), tokens.constData(), dataDir.constData(), 0.667f, 0.8f, 1.0f,
        dictDir.constData() };
    head.numThreads = 2;
    head.debug = 0;
    head.provider = "cpu";
    std::memcpy(config, &head, sizeof head);
    const SynthesisOptions options { ruleFsts.constData(), 1, ruleFars.constData(), 0.2f };
    // Goes to offset 416, not directly behind head, leaving the zeroed space of the other model
    // families between them.
    std::memcpy(config + kModelConfigSize, &options, sizeof options);
    const void *tts = lib.create(config);
    if (!tts) {
        std::fprintf(stderr, "createOfflineTts fail: the library refused the model\n");
        fail(QStringLiteral("Invalid model, check the model file."));
    }
    const int rate = lib.sampleRate(tts);
    // Sent only after the model has loaded, so the parent can take it as leave to send requests.
    answer({ { QStringLiteral("event"), QStringLiteral("ready") }, { QStringLiteral("speakers"), lib.numSpeakers(tts) },
        { QStringLiteral("sampleRate"), rate } });

    std::string line;
    // The loop ends when stdin closes, so the worker also goes away when its parent does.
    while (std::getline(std::cin, line)) {
        // A line that is not a JSON object gives an empty request, whose action matches nothing;
        // it gets no answer and the loop goes on.
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // Returned untouched, so the parent can match answers to requests. Requests are handled
        // one at a time, in the order they arrive.
        const QJsonValue id = request.value(QLatin1String("id"));
        const QString action = request.value(QLatin1String("action")).toString();
        if (action == QLatin1String("getSpeakers")) {
            answer({ { QStringLiteral("id"), id }, { QStringLiteral("result"), lib.numSpeakers(tts) } });
        } else if (action == QLatin1String("generate")) {
            QElapsedTimer watch;
            watch.start();
            const QByteArray text = request.value(QLatin1String("text")).toString().toUtf8();
            const QByteArray file = request.value(QLatin1String("file")).toString().toUtf8();
            const int sid = request.value(QLatin1String("sid")).toInt();
            // A request without a speed is spoken at 1.0, one without a sid by speaker 0.
            const float speed = float(request.value(QLatin1String("speed")).toDouble(1.0));
            const GeneratedAudio *audio = lib.generate(tts, text.constData(), sid, speed);
            int written = 0;
            if (audio) {
                // Empty audio is not written, and the && reduces the library's return value to 1
                // for written or 0 for not.
                written = audio->n > 0 && lib.writeWave(audio->samples, audio->n, audio->sampleRate, file.constData());
                if (written) {
                    const double elapsed = double(watch.elapsed()) / 1000.0;
                    // Samples over rate gives seconds: 48000 samples at 24000 last 2 s, and if
                    // they took 0.5 s to make and write, the RTF is 0.25.
                    const double duration = double(audio->n) / double(audio->sampleRate);
                    // The arg() call with several strings replaces all markers in one pass, so a
                    // "%2" inside the file name is left alone.
                    const QString report
                        = QStringLiteral("Saved to\n%1\nElapsed: %2 s\nWave duration: %3 s\nRTF: %2/%3 = %4 ")
                              .arg(QString::fromUtf8(file), significant(elapsed, 4), significant(duration, 4),
                                  significant(elapsed / duration, 3));
                    // Goes to stderr because stdout carries nothing but JSON lines.
                    std::fprintf(stderr, "%s\n", report.toUtf8().constData());
                }
                lib.freeAudio(audio);
            }
            // Sent even when no audio came back, with result 0, so that the parent is not left
            // waiting.
            answer({ { QStringLiteral("id"), id }, { QStringLiteral("result"), written } });
        }
    }
    return 0;
}
