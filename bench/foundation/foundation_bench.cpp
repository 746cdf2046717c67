// Preferences writes, each next to a bare baseline doing the least that the same job needs,
// so the ratio shows what our layer costs.
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/Prefs.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace {

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// 1,000 key writes through the container, then the one coalesced file write (file + copy).
void BM_PrefsWrite1000Keys(benchmark::State &state)
{
    KeyValueBox &box = KeyValueBox::open(QStringLiteral("BenchStorage"), tempDir().path());
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            box.write("key" + std::to_string(i), i + round);
        box.flush();
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PrefsWrite1000Keys)->Unit(benchmark::kMillisecond);

// Baseline: the same 1,000 values put into a JSON object and written to two files.
void BM_BareJsonWrite1000Keys(benchmark::State &state)
{
    const QString path = tempDir().filePath(QStringLiteral("bare.json"));
    const QString copy = tempDir().filePath(QStringLiteral("bare.bak"));
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            map["key" + std::to_string(i)] = i + round;
        const std::string text = map.dump();
        for (const QString &p : { path, copy }) {
            QFile f(p);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(text.data(), qint64(text.size()));
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BareJsonWrite1000Keys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
