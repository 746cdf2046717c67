// A detection of 200 book sources at concurrency 8: each source's full debug run (search, book
// page, chapter list, last chapter's text) against the loopback site, whose search answers after
// 50 ms (a server timer). Next to it in the same run: one source's detection alone, and the ideal
// time of the load, ceil(200 / 8) x that single run. The single run is the median of several taken
// between the full detections, so one run slowed by a busy machine does not move the ideal; the
// aim is on the median of five full runs.
//
// Real sources live on many hosts; the HTTP client opens at most six connections per host, so the
// sources are spread over several loopback servers to keep that limit out of it.
#include "business/source/SourceService.h"
#include "common/DialogRequest.h"

#include "JsEngine.h"
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kLatencyMs = 50;
constexpr int kHosts = 4;
constexpr int kConcurrency = 8;

int sourceCount()
{
    return benchsupport::smoke() ? 16 : 200;
}

std::vector<std::unique_ptr<testsupport::FakeBookSite>> g_sites;
std::vector<BookSource> g_sources;

BookSource makeSource(int i)
{
    testsupport::FakeBookSite &site = *g_sites[std::size_t(i % kHosts)];
    BookSource s
        = BookSource::fromJson(ordered_json::parse(site.sourceJson(QStringLiteral("jsonpath.json")).toStdString()));
    s.bookSourceUrl = site.url(QStringLiteral("/src/%1").arg(i));
    s.bookSourceName = QStringLiteral("source %1").arg(i);
    s.searchUrl = QStringLiteral("/slow/%1?q={{key}}").arg(i);
    s.weight = 1;
    s.respondTime = 100;
    return s;
}

// Runs one detection over `sources` and waits for its end.
void detect(const std::vector<BookSource> &sources)
{
    SourceService &service = SourceService::instance();
    QEventLoop loop;
    const QMetaObject::Connection done
        = QObject::connect(&service, &SourceService::detectFinished, &loop, [&loop](DetectResultNote *request) {
              request->acknowledge();
              loop.quit();
          });
    service.detect(sources);
    loop.exec();
    QObject::disconnect(done);
}

double detectMs(const std::vector<BookSource> &sources)
{
    QElapsedTimer clock;
    clock.start();
    detect(sources);
    return double(clock.nsecsElapsed()) / 1e6;
}

constexpr int kSinglesBetween = 3;
std::vector<double> g_singles;
std::vector<double> g_alls;

// Each iteration: single-source detections, then the full one (the time counted); the singles
// around every full run make up the ideal.
void BM_DetectAllSources(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < kSinglesBetween; ++i)
            g_singles.push_back(detectMs({ g_sources.front() }));
        const double all = detectMs(g_sources);
        g_alls.push_back(all);
        state.SetIterationTime(all / 1e3);
    }
    for (int i = 0; i < kSinglesBetween; ++i)
        g_singles.push_back(detectMs({ g_sources.front() }));
}
BENCHMARK(BM_DetectAllSources)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchsupport::iterations(5));

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/reader-detect-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/reader-detect-XXXXXX"));
    if (!home.isValid())
        return 1;
    benchsupport::usePrivateHome(home);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    int status = 0;
    {
        AppContext context;
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        PrefsNetwork::concurrency(kConcurrency);
        SourceService::firstLoadDelay = std::chrono::milliseconds(0);
        for (int i = 0; i < kHosts; ++i) {
            g_sites.push_back(std::make_unique<testsupport::FakeBookSite>());
            testsupport::FakeBookSite &site = *g_sites.back();
            // The site's search answer for one author, sent after the latency.
            QNetworkAccessManager nam;
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(site.url(QStringLiteral("/api/search?q=林远")))));
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            testsupport::HttpResponse slow
                = testsupport::HttpResponse::text(reply->readAll(), "application/json; charset=utf-8");
            reply->deleteLater();
            slow.delayMs = kLatencyMs;
            site.server().routePrefix("GET", "/slow/", [slow](const testsupport::HttpRequest &) { return slow; });
        }
        for (int i = 0; i < sourceCount(); ++i)
            g_sources.push_back(makeSource(i));
        testsupport::await(Dbm::source()->upsert(g_sources));
        // The list page is open: a detection ends by telling its result.
        SourceService::instance().onShow();
        benchsupport::TimesReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        const double one = benchsupport::median(g_singles);
        const double all = benchsupport::median(g_alls);
        const double ideal = std::ceil(double(sourceCount()) / kConcurrency) * one;
        std::printf("\ndetection of %d sources at concurrency %d: median of %zu runs %.0f ms; one source: median of "
                    "%zu runs %.0f ms; ideal %.0f ms\n",
            sourceCount(), kConcurrency, g_alls.size(), all, g_singles.size(), one, ideal);
        for (size_t i = 0; i < g_alls.size(); ++i)
            std::printf("  run %zu: %.0f ms, %.2f x ideal\n", i + 1, g_alls[i], ideal > 0 ? g_alls[i] / ideal : 0);
        benchsupport::printRatio("detection / ideal time, median", all, ideal, 1.2);
        g_sources.clear();
        g_sites.clear();
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
