// Preferences writes and chapter clean-up, each next to a bare baseline doing the least
// that the same job needs, so the ratio shows what our layer costs.
#include "bench/support/BenchMain.h"
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/Prefs.h"
#include "common/StringExt.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>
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

// Baseline: the same 1,000 values put into a JSON object, then two files replaced whole
// through QSaveFile, as the container does.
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
            QSaveFile f(p);
            if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size())
                || !f.commit())
                state.SkipWithError("cannot replace the file");
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BareJsonWrite1000Keys)->Unit(benchmark::kMillisecond);

QString sampleChapter()
{
    QString text;
    const QString para
        = QStringLiteral("　　他抬起头，看着远处的山峦，心中涌起一阵说不出的感慨。“这条路，终究还是要自己走完。”");
    for (int i = 0; i < 300; ++i)
        text += para + (i % 7 == 0 ? QStringLiteral("\r\n\r\n") : QStringLiteral("\n"));
    return text;
}

// A chapter body of about 14,000 characters turned into one paragraph a line.
void BM_PureContent(benchmark::State &state)
{
    const QString text = sampleChapter();
    for (auto _ : state)
        benchmark::DoNotOptimize(StringExt::pureContent(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_PureContent)->Unit(benchmark::kMicrosecond);

// Baseline: split at line breaks, trim, drop empty lines, join.
void BM_BareSplitTrimJoin(benchmark::State &state)
{
    const QString text = sampleChapter();
    for (auto _ : state) {
        QStringList lines;
        for (const QString &l : text.split(QLatin1Char('\n'))) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                lines.append(t);
        }
        benchmark::DoNotOptimize(lines.join(QLatin1Char('\n')));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_BareSplitTrimJoin)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    benchsupport::printRatio("1,000 preference writes / bare JSON files", reporter.ns("BM_PrefsWrite1000Keys"),
        reporter.ns("BM_BareJsonWrite1000Keys"), 1.3);
    benchsupport::printRatio("chapter clean-up / split, trim, join", reporter.ns("BM_PureContent"),
        reporter.ns("BM_BareSplitTrimJoin"), 1.3);
    return status;
}
