// Building a colour scheme from a seed, as the app does for its theme at start and the reader for
// its panels on every theme change.
#include "bench/support/BenchMain.h"
#include "ui/components-shared/MaterialColors.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using MaterialColors::ColorScheme;
using MaterialColors::SchemeStyle;

// The default grey, the presets' blue and yellow (yellows are the hardest to fit in sRGB near
// white) and a muted green.
constexpr std::array<quint32, 4> kSeeds { 0xFF9E9E9E, 0xFF2196F3, 0xFFFFEB3B, 0xFF6D8F7A };

// One scheme per iteration, going round the seeds, both brightnesses and both styles.
void BM_SchemeFromSeed(benchmark::State &state)
{
    unsigned round = 0;
    for (auto _ : state) {
        const quint32 seed = kSeeds[round % kSeeds.size()];
        const bool dark = (round / kSeeds.size()) % 2 == 1;
        const SchemeStyle style = (round / kSeeds.size() / 2) % 2 == 1 ? SchemeStyle::material : SchemeStyle::chroma;
        benchmark::DoNotOptimize(ColorScheme::fromSeed(seed, dark, style));
        ++round;
    }
}
BENCHMARK(BM_SchemeFromSeed)->Unit(benchmark::kMicrosecond)->MinTime(benchsupport::minTime(0.2));

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    benchsupport::printBound("one colour scheme from a seed", reporter.ns("BM_SchemeFromSeed") / 1e6, "ms", 0.5);
    return status;
}
