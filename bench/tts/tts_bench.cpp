// Read-aloud's audio path with espeak-ng: the delay from "play" to the first audio byte the
// loopback server answers a fragment's request with (the aim), and to the first audio the media
// player reports from it (a fragment not yet synthesized, next to the same
// fragment served from the cache), and how far synthesis runs ahead of playback over a chapter
// of 5,000 characters (the prepare list synthesizing in order while the fragments play back to
// back at their real lengths).
#include "bench/support/PrivateHome.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/MediaPrepare.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsEngines.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "services/audio/MpvTtsPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

TtsVoice englishVoice()
{
    TtsVoice v = TtsVoices::ofApi(TtsApi::system);
    v.name = QStringLiteral("English");
    v.identifier = QStringLiteral("en");
    v.fillId();
    return v;
}

QString chapterText(int chars)
{
    const QString sentence = QStringLiteral("The miller counted his sacks of grain before the evening rain came. ");
    QString out;
    while (out.size() < chars)
        out += sentence;
    return out.left(chars);
}

template <typename T> T runTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        out.emplace(co_await std::move(task));
        done = true;
    };
    auto r = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return *out;
}

// ms from open() to the player's first position report of the first fragment: the server has
// answered with audio and the player decoded it. With `synthesizeFirst` the fragment's synthesis
// starts just before the player opens, as the handler's prepare list does.
double firstAudioMs(const QString &text, bool synthesizeFirst = false)
{
    MpvTtsPlayer player;
    MediaEntry e;
    e.text = text;
    e.uri = MediaExt::audioUri(ProxyServer::current().authority(), englishVoice().id, text);
    bool heard = false;
    QElapsedTimer t;
    t.start();
    if (synthesizeFirst) {
        auto prepare = [](QString text) -> QCoro::Task<void> {
            co_await TtsVoicePrepare::prepareAudioFile(englishVoice(), text);
        };
        Async::detach(prepare(text));
    }
    player.open({ e }, 0, true);
    // after open(), whose own reset to 0 is no audio
    QObject::connect(&player, &MpvTtsPlayer::positionChanged, [&](qint64) { heard = true; });
    while (!heard && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    player.stop();
    return ms;
}

// ms from the request for a fragment not yet synthesized, as the media player sends it (a byte
// range from 0), to the first audio byte the loopback server answers with.
double firstByteMs(QNetworkAccessManager &net, const QString &text)
{
    QNetworkRequest request(QUrl(MediaExt::audioUri(ProxyServer::current().authority(), englishVoice().id, text)));
    request.setRawHeader("Range", "bytes=0-");
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = net.get(request);
    double ms = -1;
    while (ms < 0 && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (reply->bytesAvailable() > 0)
            ms = double(t.nsecsElapsed()) / 1e6;
        else if (reply->isFinished())
            break;
    }
    reply->abort();
    reply->deleteLater();
    return ms < 0 ? 1e9 : ms;
}

int g_round = 0;

// ms to synthesize a fragment into its cached file.
double synthesisMs(const QString &text)
{
    QElapsedTimer t;
    t.start();
    runTask([](QString text) -> QCoro::Task<int> {
        co_await TtsVoicePrepare::prepareAudioFile(englishVoice(), text);
        co_return 0;
    }(text));
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_PlayToFirstByte(benchmark::State &state)
{
    QNetworkAccessManager net;
    double worst = 0, sum = 0, first = -1;
    int n = 0;
    for (auto _ : state) {
        const double ms = firstByteMs(net, QStringLiteral("Byte %1, the first words of the chapter.").arg(++g_round));
        if (first < 0) {
            first = ms; // the process's first request: the voice is looked up and the engine starts
            continue;
        }
        worst = std::max(worst, ms);
        sum += ms;
        ++n;
    }
    state.counters["first_ms"] = first;
    state.counters["mean_ms"] = sum / n;
    state.counters["worst_ms"] = worst;
    std::printf("play -> first audio byte served with espeak-ng: mean %.1f ms, worst %.1f ms (the process's first "
                "request %.1f ms); aim < 300 ms\n",
        sum / n, worst, first);
}
BENCHMARK(BM_PlayToFirstByte)->Iterations(11)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayToFirstAudio(benchmark::State &state)
{
    double cold = 0, warm = 0, ahead = 0, synth = 0;
    int n = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("Chapter %1, the first words of the chapter.").arg(++g_round);
        cold += firstAudioMs(text); // synthesized on request
        warm += firstAudioMs(text); // the same fragment, now cached
        ahead += firstAudioMs(QStringLiteral("Ahead %1, the first words of the chapter.").arg(g_round), true);
        synth += synthesisMs(QStringLiteral("Alone %1, the first words of the chapter.").arg(g_round));
        ++n;
    }
    cold /= n;
    warm /= n;
    ahead /= n;
    synth /= n;
    state.counters["cold_ms"] = cold;
    state.counters["cached_ms"] = warm;
    state.counters["ahead_ms"] = ahead;
    state.counters["synthesis_ms"] = synth;
    std::printf("play -> first audio with espeak-ng: %.1f ms (synthesis %.1f ms, player on a cached file %.1f ms, "
                "synthesis started before the player opens %.1f ms, ratio %.2f); aim < 300 ms\n",
        cold, synth, warm, ahead, cold / std::max(warm, 0.001));
}
BENCHMARK(BM_PlayToFirstAudio)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SynthesisAheadOver5000Chars(benchmark::State &state)
{
    int minMargin = 1 << 30;
    for (auto _ : state) {
        MediaItem item;
        item.title = QStringLiteral("Chapter %1").arg(++g_round);
        item.content = chapterText(5000);
        const TtsVoice voice = englishVoice();
        const QList<MediaEntry> entries = MediaItemPrepare::prepareMedias(item, voice, QString(), {});
        EspeakTtsImpl engine;
        QList<double> readyAt, lengthMs;
        QElapsedTimer t;
        t.start();
        for (const MediaEntry &e : entries) { // the prepare list: one after another
            const QString file = TtsVoicePrepare::fileOf(voice, e.text);
            runTask([](EspeakTtsImpl *engine, QString text, TtsVoice v, QString file) -> QCoro::Task<int> {
                co_await engine->generateAudioFile(text, v, file);
                co_return 0;
            }(&engine, e.text, voice, file));
            readyAt << double(t.nsecsElapsed()) / 1e6;
            lengthMs << double(QFile(file).size() - 44) / 2.0 / 22.05; // 16-bit mono at 22.05 kHz
        }
        // playback starts when the first fragment is ready and plays the fragments back to back;
        // from the second fragment on, count the fragments ready beyond the one starting
        double start = readyAt[0] + lengthMs[0];
        for (int i = 1; i + 2 < entries.size(); ++i) {
            int ahead = 0;
            for (int j = i + 1; j < entries.size() && readyAt[j] <= start; ++j)
                ++ahead;
            minMargin = std::min(minMargin, ahead);
            start += lengthMs[i];
        }
        state.counters["fragments"] = double(entries.size());
    }
    state.counters["min_ahead"] = minMargin;
    std::printf("synthesis ahead of playback over 5000 chars: at least %d fragments; aim >= 2\n", minMargin);
}
BENCHMARK(BM_SynthesisAheadOver5000Chars)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.brevan.reader.*=false"));
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    AppContext context;
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(englishVoice()));
    MpvTtsPlayer::audioOutput = QStringLiteral("null");
    ProxyServer::preferredPort = 0;
    runTask([]() -> QCoro::Task<int> {
        co_await ProxyServer::current().start();
        co_return 0;
    }());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
