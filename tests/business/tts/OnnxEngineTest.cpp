/*
 * Checks speech synthesis with on-device ONNX models, from picking the files of a model folder to
 * the sound a worker process delivers. A Python script builds small tone models whose pitch tells
 * the speaker and whose length tells the character count, so readWave can measure a clip and show
 * which voice spoke what. Engines are fetched by model name, after the model has been made on
 * disk. Later tests kill, damage or freeze the worker and check the error, the crash mark in the
 * preferences, and the worker that serves the next request.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/OnnxTts.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "business/tts/onnx/OnnxModelFiles.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "core/StringExt.h"
#include "fs/Folder.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using testsupport::await;
using testsupport::errorOf;

namespace {

// Samples and pitch of a 16-bit mono WAV file.
struct Wave {
    // Samples per second. It stays 0 when the file cannot be opened or is no WAV file, so a failed
    // read shows up as a wrong rate or length in the caller's checks.
    int rate = 0;
    qint64 samples = 0;
    double hertz = 0; // from the rising zero crossings
};

// Looks at the content and not at the file name. The pitch is the number of upward zero crossings
// divided by the length in seconds: 302 crossings in 8800 samples at 16000 a second give 302 *
// 16000 / 8800, about 549 Hz.
Wave readWave(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    Wave w;
    // The rate is stored low byte first from offset 24. The bytes 0x80, 0x3E, 0x00 give 128 + 62 *
    // 256 = 16000. The casts to quint8 keep a byte above 127 from being widened as a negative
    // number.
    w.rate = int(quint8(bytes[24]) | quint8(bytes[25]) << 8 | quint8(bytes[26]) << 16);
    const qsizetype data = bytes.indexOf("data");
    // Skips the four letters of the chunk name and the four bytes of its size. What follows, up to
    // the end of the file, is taken as samples.
    const QByteArray pcm = bytes.mid(data + 8);
    w.samples = pcm.size() / 2;
    int rising = 0;
    qint16 last = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const qint16 s = qint16(quint8(pcm[i]) | quint8(pcm[i + 1]) << 8);
        // A sample of exactly 0 counts as the upper side, so a wave that touches zero on its way
        // up is counted once. As last starts at 0, the first sample cannot count as a crossing.
        if (last < 0 && s >= 0)
            ++rising;
        last = s;
    }
    w.hertz = w.samples ? double(rising) * w.rate / double(w.samples) : 0;
    return w;
}

// Makes a file of the given size without writing its content, which keeps the 60 MiB case cheap. A
// failed assertion returns from this function alone; the calling test goes on.
void touch(const QString &path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size));
}

class OnnxEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { ttstest::setUpServices(); }

    // A tone model of `speakers` voices made now under the on-device model folder.
    QString makeModel(const QString &name, int speakers = 4)
    {
        // The model must lie under Folder::onnx(), because the tests later name it to the engine
        // by its folder name alone. The script runs to its end before this returns. EXPECT is used
        // since ASSERT cannot stand in a function that returns a value.
        const QString folder = Folder::onnx().filePath(name);
        const int code = QProcess::execute(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(READER_TONE_MODEL_SCRIPT), folder, QString::number(speakers) });
        EXPECT_EQ(code, 0);
        return folder;
    }
    // Builds a voice by hand in the shape the engine lists them: url holds the model name,
    // identifier the speaker, and name joins both, as in "tone-3". fillId comes last, when the
    // other fields are in place.
    TtsVoice voiceOf(const QString &model, const QString &identifier)
    {
        TtsVoice v = TtsVoices::ofApi(TtsApi::onnx);
        v.url = model;
        v.identifier = identifier;
        v.name = model + QLatin1Char('-') + identifier;
        v.fillId();
        return v;
    }
    // The name ends in .mp3, though the engine's clips are read back as WAV by readWave, which
    // goes by the bytes.
    QString out(const QString &name) { return tmp.filePath(name + QStringLiteral(".mp3")); }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(OnnxEngineTest, ModelFolderFilesAreChosenByTheirNames)
{
    QTemporaryDir dir;
    // Each row describes a folder and the files expected to be picked from it; an empty string
    // means that nothing should be found. In the first row 60 << 20 bytes beat 10 << 20, although
    // small.onnx sorts after big.onnx.
    const struct {
        const char *name;
        QList<QPair<QString, qint64>> files; // name, size; a trailing "/" makes a folder
        QString model, dataDir, dictDir;
        bool lexicon;
    } cases[] = {
        { "the largest model", { { "small.onnx", 10 << 20 }, { "big.onnx", 60 << 20 }, { "tokens.txt", 1 } },
            "big.onnx", {}, {}, false },
        { "of equal sizes the later", { { "a.onnx", 100 }, { "b.onnx", 100 } }, "b.onnx", {}, {}, false },
        { "data and dictionary folders",
            { { "m.onnx", 1 }, { "lexicon.txt", 1 }, { "espeak-ng-data/", 0 }, { "dict/", 0 } }, "m.onnx",
            "espeak-ng-data", "dict", true },
        { "a data-dict folder is the data folder", { { "m.onnx", 1 }, { "data-dict/", 0 } }, "m.onnx", "data-dict", {},
            false },
        { "no model", { { "tokens.txt", 1 } }, {}, {}, {}, false },
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each row gets a folder of its own, numbered from 0, so the files of one case cannot be
        // picked in the next.
        const QString folder = dir.filePath(QString::number(n++));
        QDir().mkpath(folder);
        for (const auto &[file, size] : c.files) {
            if (file.endsWith(QLatin1Char('/')))
                QDir().mkpath(folder + QLatin1Char('/') + file);
            else
                touch(folder + QLatin1Char('/') + file, size);
        }
        const OnnxModelFiles files = OnnxModelFiles::read(folder);
        // An empty name must stay empty. Passed through absoluteFilePath it would become the path
        // of the folder itself and no longer match a file that was not found.
        auto local
            = [&](const QString &name) { return name.isEmpty() ? QString() : QDir(folder).absoluteFilePath(name); };
        EXPECT_EQ(files.model, local(c.model)) << c.name;
        EXPECT_EQ(files.dataDir, local(c.dataDir)) << c.name;
        EXPECT_EQ(files.dictDir, local(c.dictDir)) << c.name;
        EXPECT_EQ(files.lexicon.isEmpty(), !c.lexicon) << c.name;
    }
}

TEST_F(OnnxEngineTest, ToneModelSpeaksThroughTheLibraryInItsWorker)
{
    makeModel(QStringLiteral("tone"));
    const auto engine = OnnxTtsImpl::create(QStringLiteral("tone"));
    // Asking twice for the same model must give the same engine, otherwise two callers could each
    // run a worker for it.
    EXPECT_EQ(engine.get(), OnnxTtsImpl::create(QStringLiteral("tone")).get());
    const QList<TtsVoice> voices = await(engine->getVoices());
    ASSERT_EQ(voices.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(voices[i].name, QStringLiteral("tone-%1").arg(i));
        EXPECT_EQ(voices[i].identifier, QString::number(i));
        EXPECT_EQ(voices[i].id, StringExt::md5Code(QStringLiteral("tone-%1").arg(i)));
        EXPECT_EQ(voices[i].locale, QStringLiteral("tone"));
    }
    EXPECT_TRUE(PrefsOther::mayCrashOnnx().isEmpty());
    EXPECT_EQ(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("onnx"), QStringLiteral("tone"))).size(), 4u);

    // the voice's identifier picks the speaker (the tone model pitches 220 Hz + 110 Hz per speaker)
    const struct {
        // Speaker 3 sounds at 220 + 3 * 110 = 550 Hz. The identifier "x" is no number and is
        // expected to fall back to speaker 0, at 220 Hz.
        const char *identifier;
        double hertz;
    } speakers[] = { { "3", 550 }, { "x", 220 }, { "1", 330 } };
    for (const auto &s : speakers) {
        const QString file = out(QStringLiteral("tone-") + QLatin1String(s.identifier));
        await(engine->generateAudioFile(
            QStringLiteral("hello world"), voiceOf(QStringLiteral("tone"), s.identifier), file));
        const Wave w = readWave(file);
        EXPECT_EQ(w.rate, 16000) << s.identifier;
        EXPECT_EQ(w.samples, 11 * 800) << s.identifier; // ten letters and the space, 800 samples each
        // One crossing more or less shifts the result by 16000 / 8800, about 1.8 Hz. A tolerance
        // of 10 absorbs that, while neighbouring speakers stay 110 Hz apart.
        EXPECT_NEAR(w.hertz, s.hertz, 10) << s.identifier;
    }

    // a second listing reads the stored voices and starts no worker
    OnnxTtsImpl::modelImported(QStringLiteral("tone"));
    const auto fresh = OnnxTtsImpl::create(QStringLiteral("tone"));
    EXPECT_EQ(await(fresh->getVoices()).size(), 4);
    EXPECT_EQ(fresh->worker(), nullptr);

    // the provider lists the model's voices under its name and hands out the model's engine
    ProviderState &provider = TtsProviders::current().byApi(TtsApi::onnx);
    await(provider.loadVoices());
    EXPECT_EQ(provider.locales, QStringList { QStringLiteral("tone") });
    EXPECT_EQ(provider.impl(QStringLiteral("tone")).get(), fresh.get());
    // and the audio preparation reaches the model's engine by the voice's url
    const auto prepared = await(TtsVoicePrepare::prepareAudioFile(voiceOf(QStringLiteral("tone"), "2"), "tone"));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(readWave(*prepared).samples, 4 * 800);
    // Speaker 2 gives 220 + 2 * 110 = 440 Hz, which shows that the identifier survived the way
    // through the preparation, not just the model name.
    EXPECT_NEAR(readWave(*prepared).hertz, 440, 10);
}

TEST_F(OnnxEngineTest, TwoSynthesesTogetherShareOneWorkerAndAKilledWorkerIsReplaced)
{
    makeModel(QStringLiteral("pair"), 2);
    const auto engine = OnnxTtsImpl::create(QStringLiteral("pair"));
    // Both tasks are started before either is awaited, so the two requests are under way together.
    // Awaiting the first before creating the second would test them one after the other.
    auto a = engine->generateAudioFile(QStringLiteral("one"), voiceOf(QStringLiteral("pair"), "0"), out("pair-a"));
    auto b = engine->generateAudioFile(QStringLiteral("two"), voiceOf(QStringLiteral("pair"), "1"), out("pair-b"));
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(readWave(out("pair-a")).samples, 3 * 800);
    EXPECT_EQ(readWave(out("pair-b")).samples, 3 * 800);
    const auto worker = engine->worker();
    ASSERT_TRUE(worker && worker->running());
    // The process id is kept as a number, so that it can be compared after this worker has gone
    // and another one has taken its place.
    const qint64 pid = worker->pid();

    // the worker dies while a request waits: the request fails, nothing is left, the app goes on
    auto waiting
        = engine->generateAudioFileImpl(QStringLiteral("three"), voiceOf(QStringLiteral("pair"), "0"), out("pair-c"));
    // SIGKILL cannot be caught, so the worker has no chance to report anything itself. The waiting
    // request must fail because the process ended.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    EXPECT_TRUE(errorOf(std::move(waiting)).contains(QLatin1String("crashed")));
    EXPECT_FALSE(QFile::exists(out("pair-c")));
    // the next request starts a new worker
    await(engine->generateAudioFile(QStringLiteral("three"), voiceOf(QStringLiteral("pair"), "0"), out("pair-c")));
    EXPECT_EQ(readWave(out("pair-c")).samples, 5 * 800);
    EXPECT_NE(engine->worker()->pid(), pid);
}

TEST_F(OnnxEngineTest, BrokenModelsFailAtOnceAndACrashKeepsTheirMarkUntilImported)
{
    // a damaged model file brings its worker down while loading
    const QString damaged = makeModel(QStringLiteral("damaged"));
    {
        // The inner block closes the file before an engine is created. Without that the bytes
        // could still sit in the buffer when the worker opens the model.
        QFile f(damaged + QStringLiteral("/model.onnx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(3000, '\x17'));
    }
    auto engine = OnnxTtsImpl::create(QStringLiteral("damaged"));
    EXPECT_TRUE(errorOf(engine->getVoices()).contains(QLatin1String("crashed")));
    EXPECT_EQ(PrefsOther::mayCrashOnnx(), QStringList { QStringLiteral("damaged") });
    // every request fails at once with the reason, and the marked model offers no voices
    const QString error = errorOf(engine->generateAudioFileImpl(
        QStringLiteral("hello"), voiceOf(QStringLiteral("damaged"), "0"), out("damaged")));
    EXPECT_TRUE(error.contains(QLatin1String("crashed"))) << error.toStdString();
    OnnxTtsImpl::modelImported(QStringLiteral("damaged"));
    EXPECT_TRUE(PrefsOther::mayCrashOnnx().isEmpty());
    // The mark is set by hand here, after modelImported has cleared it. An empty list instead of
    // the "crashed" error shows that the mark alone keeps the still damaged model from being
    // loaded.
    PrefsOther::mayCrashOnnx({ QStringLiteral("damaged") });
    EXPECT_TRUE(await(OnnxTtsImpl::create(QStringLiteral("damaged"))->getVoices()).isEmpty());

    // a folder without a model is refused cleanly: a clear reason, no mark
    QDir().mkpath(Folder::onnx().filePath(QStringLiteral("empty")));
    auto empty = OnnxTtsImpl::create(QStringLiteral("empty"));
    EXPECT_EQ(errorOf(empty->getVoices()), QStringLiteral("Invalid model, check the model file."));
    // Kept to compare with the worker after the next request: the same pointer means that the
    // refusal was remembered and no second process was tried.
    const auto refused = empty->worker();
    EXPECT_FALSE(PrefsOther::mayCrashOnnx().contains(QStringLiteral("empty")));
    EXPECT_EQ(
        errorOf(empty->generateAudioFileImpl(QStringLiteral("hi"), voiceOf(QStringLiteral("empty"), "0"), out("e"))),
        QStringLiteral("Invalid model, check the model file."));
    EXPECT_EQ(empty->worker(), refused); // not started again
}

TEST_F(OnnxEngineTest, AWorkerThatStopsAnsweringIsEndedByTheDeadline)
{
    makeModel(QStringLiteral("stuck"), 1);
    // AppContext takes ownership through the unique_ptr. The plain pointer remains so that the
    // test can move the time, and is good as long as this clock stays installed.
    auto *clock = new ManualTimerClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    const auto engine = OnnxTtsImpl::create(QStringLiteral("stuck"));
    // A first clip is made so that a worker is up and has its model loaded before it is frozen.
    await(engine->generateAudioFile(QStringLiteral("one"), voiceOf(QStringLiteral("stuck"), "0"), out("s1")));
    const qint64 pid = engine->worker()->pid();
    // SIGSTOP leaves the process alive but not running. No process end is seen, so nothing except
    // the deadline can finish the request.
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);

    QString error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> { // named: the coroutine reads its captures from it
        try {
            co_await engine->generateAudioFileImpl(
                QStringLiteral("two"), voiceOf(QStringLiteral("stuck"), "0"), out("s2"));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Set after the catch, so success and failure both end the wait below, and a request that
        // wrongly succeeds shows up as an empty error text.
        done = true;
    };
    auto waiting = body();
    // Each step moves the manual clock on by 10000 ms, so twelve steps reach the 120 s deadline.
    // The 30 seconds limit the wait for the test itself.
    ASSERT_TRUE(ttstest::runUntil([&] { return done; }, [&] { clock->advance(10000); }, std::chrono::seconds(30)));
    EXPECT_TRUE(error.contains(QLatin1String("gave no answer within 120 s"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(out("s2")));
    // the next request is served by a new worker
    await(engine->generateAudioFile(QStringLiteral("two"), voiceOf(QStringLiteral("stuck"), "0"), out("s2")));
    EXPECT_EQ(readWave(out("s2")).samples, 3 * 800);
    EXPECT_NE(engine->worker()->pid(), pid);
}
