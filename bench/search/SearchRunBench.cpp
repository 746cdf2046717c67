// One keyword searched over 500 book sources at the default concurrency, each source a real
// BookSource record whose search page the loopback site answers after 50 ms (a server timer).
// Next to it in the same run: the ideal time of that load, ceil(500 / concurrency) x 50 ms, and
// the same 500 requests sent bare (no search machinery), `concurrency` at a time.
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
#include "business/dbm/Dbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

void BM_SearchOver500Sources(benchmark::State &state)
{
    const int concurrency = PrefsNetwork::concurrency();
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::await(Dbm::searchBook()->deleteAll()); // every source goes to the network
        state.ResumeTiming();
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
    }
    if (found != std::size_t(kSources))
        state.SkipWithError("not every source found its book");
    const double ideal = std::ceil(double(kSources) / double(concurrency)) * kLatencyMs;
    state.counters["concurrency"] = concurrency;
    state.counters["ideal_ms"] = ideal;
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_SearchOver500Sources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same requests with a bare client, `concurrency` at a time.
void BM_Bare500Requests(benchmark::State &state)
{
    const int concurrency = PrefsNetwork::concurrency();
    QNetworkAccessManager nam;
    for (auto _ : state) {
        QEventLoop loop;
        int next = 0;
        int done = 0;
        std::function<void()> send = [&] {
            const int i = next++;
            const QUrl url(
                siteOf(i).url(searchPath(i) + QStringLiteral("?q=%1&delay=%2").arg(kKeyword).arg(kLatencyMs)));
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
    }
}
BENCHMARK(BM_Bare500Requests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

class RatioReporter : public benchsupport::TimesReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const double ms = r.GetAdjustedRealTime();
            if (r.benchmark_name().rfind("BM_SearchOver500Sources", 0) == 0) {
                m_search = ms;
                m_ideal = r.counters.at("ideal_ms");
                m_rss = r.counters.at("peak_rss_MB");
            } else if (r.benchmark_name().rfind("BM_Bare500Requests", 0) == 0) {
                m_bare = ms;
            }
        }
        TimesReporter::ReportRuns(runs);
    }
    void print() const
    {
        if (m_search > 0 && m_ideal > 0)
            std::printf("\nsearch of %d sources: %.0f ms, ideal %.0f ms, bare requests %.0f ms; peak RSS %.0f MB\n",
                kSources, m_search, m_ideal, m_bare, m_rss);
        benchsupport::printRatio("search / ideal time", m_search, m_ideal, 1.2);
    }

private:
    double m_search = 0, m_ideal = 0, m_bare = 0, m_rss = 0;
};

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
        RatioReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        reporter.print();
        g_sources.clear();
        g_sites.clear();
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
