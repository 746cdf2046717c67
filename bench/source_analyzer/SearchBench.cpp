// One whole search run over loopback (request, decode, parse, 100 results with nine fields each),
// next to the bare parse of the same page; prints the ratio of the two.
#include "AnalyzeByJSoup.h"
#include "JsEngine.h"
#include "SourceAnalyze.h"
#include "SourceJsEngine.h"
#include "bench/support/BenchMain.h"
#include "context/AppContext.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>

namespace {

// The program's main puts a fake book site on its stack, shares it through g_site and runs both
// benchmarks, which each build their own source from it. Both use the query "many": one repeats
// the full search, the other fetches the page once and repeats only the parse. The reporter keeps
// the mean times by name for the ratio printed at the end.
constexpr int kResults = 100;
testsupport::FakeBookSite *g_site = nullptr;

std::shared_ptr<BookSource> searchSource()
{
    auto source = BookSource::fromString(g_site->sourceJson(QStringLiteral("css.json")));
    source->weight = 1; // no speed test before the search
    source->jsEngine = std::make_shared<JsEngine>();
    source->jsEngine->setup();
    SourceJsEngine::setupChannels(*source);
    return source;
}

void BM_WholeSearch(benchmark::State &state)
{
    const auto source = searchSource();
    for (auto _ : state) {
        const auto books = testsupport::await(
            SourceAnalyze::ana_searchBooks(source, QStringLiteral("many"), 1, &source->analyzeRule()));
        // The size is tested first, so last() is not reached on an empty list. A failed run
        // records no time, and the ratio then prints as "not run".
        if (books.size() != kResults || books.last()->name.isEmpty())
            state.SkipWithError("wrong result count");
    }
}

void BM_SearchPageParse(benchmark::State &state)
{
    const auto source = searchSource();
    // Fetched before the loop, so request and decoding stay out of the timing.
    const QString page = testsupport::await(
        SourceAnalyze::_getUrlData(source, QStringLiteral("/search?q=many&page=1"), nullptr, source->bookSourceUrl));
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyzeByJSoup::parse(page));
    // QString holds 16-bit units: a page of 50,000 units counts as 100,000 bytes per pass.
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}

BENCHMARK(BM_SearchPageParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    JsEngine::loadPresetJsSync();
    testsupport::FakeBookSite site;
    g_site = &site;
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    // Both times arrive in ns despite their different display units: 2 ms over 400 us gives 5.
    benchsupport::printRatio(
        "whole search / parse of its page", reporter.ns("BM_WholeSearch"), reporter.ns("BM_SearchPageParse"), 10);
    // A missed aim is only printed; it does not change the exit status.
    return status;
}
