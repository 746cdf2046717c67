// One keyword searched over 500 book sources at the default concurrency, each source a real
// BookSource record whose search page the loopback site answers after 50 ms (a server timer).
// Next to it: the ideal time of that load, ceil(500 / concurrency) x 50 ms, and before each search
// the same 500 requests sent bare (no search machinery), `concurrency` at a time. The aim is on the
// median of five runs.
//
// Real sources live on many hosts; the HTTP client opens at most six connections per host, so the
// sources are spread over several loopback servers (one port each) to keep that limit out of it.
//
// The data folder lives in memory (/dev/shm when there is one; READER_BENCH_DIR overrides it):
// each source search writes its cached results, its health and its crash marker in separate
// transactions, and what a disk's sync costs per transaction is not what is measured here.
#include "business/search/Searcher.h"

#include "JsEngine.h"
#include "bench/support/BenchMain.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSources = 500;
constexpr int kLatencyMs = 50;
const QString kKeyword = QStringLiteral("星河"); // one book per source: the pause rule stays quiet

constexpr int kHosts = 4;

std::vector<std::unique_ptr<testsupport::FakeBookSite>> g_sites;
std::vector<std::shared_ptr<BookSource>> g_sources;

double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

testsupport::FakeBookSite &siteOf(int i)
{
    return *g_sites[std::size_t(i % kHosts)];
}

QString searchPath(int i)
{
    return QStringLiteral("/multi/s%1/search").arg(i);
}

void makeSources()
{
    std::vector<BookSource> rows;
    for (int i = 0; i < kSources; ++i) {
        auto s = BookSource::fromString(siteOf(i).sourceJson(QStringLiteral("jsonpath.json")));
        s->bookSourceUrl = siteOf(i).url(QStringLiteral("/src/%1").arg(i));
        s->bookSourceName = QStringLiteral("source %1").arg(i);
        s->searchUrl = searchPath(i) + QStringLiteral("?q={{key}}&delay=%1").arg(kLatencyMs);
        s->weight = 1; // known to work: no check of the first result after the search
        rows.push_back(*s);
        g_sources.push_back(std::move(s));
    }
    testsupport::await(Dbm::source()->upsert(std::move(rows)));
}

// The same 500 requests with a bare client, `concurrency` at a time; answers the time in ms.
double bareRequests(QNetworkAccessManager &nam, int concurrency)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    int next = 0;
    int done = 0;
    std::function<void()> send = [&] {
        const int i = next++;
        const QUrl url(siteOf(i).url(searchPath(i) + QStringLiteral("?q=%1&delay=%2").arg(kKeyword).arg(kLatencyMs)));
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            reply->readAll();
            reply->deleteLater();
            if (++done == kSources)
                loop.quit();
            else if (next < kSources)
                send();
        });
    };
    for (int i = 0; i < concurrency; ++i)
        send();
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e6;
}

std::vector<double> g_searchMs;
std::vector<double> g_bareMs;
double g_idealMs = 0;
double g_rssMb = 0;

// Each run sends the bare requests, then searches (the time counted): the pair sees the same
// machine, so the bare time shows what the network alone took in that run.
void BM_SearchOver500Sources(benchmark::State &state)
{
    const int concurrency = PrefsNetwork::concurrency();
    QNetworkAccessManager nam;
    std::size_t found = 0;
    for (auto _ : state) {
        testsupport::await(Dbm::searchBook()->deleteAll()); // every source goes to the network
        g_bareMs.push_back(bareRequests(nam, concurrency));
        QElapsedTimer clock;
        clock.start();
        Searcher searcher;
        QEventLoop loop;
        QObject::connect(&searcher, &Searcher::updated, &loop, [&] {
            if (searcher.isCompleted() && searcher.queueCompleted() == kSources)
                loop.quit();
        });
        testsupport::await(searcher.start(
            kKeyword, [] {}, g_sources));
        if (!searcher.isCompleted())
            loop.exec();
        found = searcher.books().size();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        g_searchMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    if (found != std::size_t(kSources))
        state.SkipWithError("not every source found its book");
    g_idealMs = std::ceil(double(kSources) / double(concurrency)) * kLatencyMs;
    g_rssMb = peakRssMb();
    state.counters["concurrency"] = concurrency;
    state.counters["ideal_ms"] = g_idealMs;
}
BENCHMARK(BM_SearchOver500Sources)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchsupport::iterations(5));

void printSummary()
{
    if (g_searchMs.empty() || g_idealMs <= 0)
        return;
    std::printf("\nsearch of %d sources, %zu runs: ideal %.0f ms; peak RSS %.0f MB\n", kSources, g_searchMs.size(),
        g_idealMs, g_rssMb);
    std::vector<double> paired;
    for (size_t i = 0; i < g_searchMs.size(); ++i) {
        std::printf("  run %zu: search %.0f ms (%.2f x ideal), bare requests %.0f ms (%.2f x ideal)\n", i + 1,
            g_searchMs[i], g_searchMs[i] / g_idealMs, g_bareMs[i], g_bareMs[i] / g_idealMs);
        paired.push_back(g_searchMs[i] / g_bareMs[i]);
    }
    const double search = benchsupport::median(g_searchMs);
    benchsupport::printRatio("search / ideal time, median", search, g_idealMs, 1.2);
    // For reading: what the network alone took, and the search against it run by run.
    std::printf(
        "%-48s ratio %6.2f\n", "bare requests / ideal time, median", benchsupport::median(g_bareMs) / g_idealMs);
    std::printf("%-48s ratio %6.2f\n", "search / bare requests of its run, median", benchsupport::median(paired));
}

// Points the user folders at `root`, so the app's data folder is made there.
void pointHomeAt(const QString &root)
{
    for (const char *sub : { "Documents", ".config", ".local/share", ".cache", "tmp" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (root + QStringLiteral("/Documents")).toLocal8Bit());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    QString base = qEnvironmentVariable("READER_BENCH_DIR");
    if (base.isEmpty())
        base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir home(base + QStringLiteral("/reader-search-bench-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a data folder under %s\n", qPrintable(base));
        return 1;
    }
    pointHomeAt(home.path());
    QCoreApplication app(argc, argv);
    // The per-request and per-task log lines are not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    int status = 0;
    {
        AppContext context;
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        for (int i = 0; i < kHosts; ++i)
            g_sites.push_back(std::make_unique<testsupport::FakeBookSite>());
        makeSources();
        benchsupport::TimesReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        printSummary();
        g_sources.clear();
        g_sites.clear();
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
