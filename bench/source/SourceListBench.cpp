// The book-source list page over 5,000 sources in a window: frames while it scrolls, next to
// frames of the same window where nothing changes (what the renderer alone costs: the offscreen
// platform's software scene graph draws the whole window for each grab), and frames while a
// keyword filters it and the list comes back; the same filtering over 2,000 sources, with
// keywords typed one key per frame besides.
#include "bench/support/BenchMain.h"
#include "bench/support/FindItem.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/source/SourceService.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/sources/SourceLogic.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using benchsupport::findItem;
using benchsupport::threadCpuMs;
using testsupport::await;

namespace {

constexpr int kSources = 5000;
constexpr int kFewerSources = 2000;
QQmlEngine *g_engine = nullptr;
QString g_renderer;

// The share `q` (0 to 1) of the values is at most this.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Frame times in ms of one kind, over every run of its benchmark: by the wall clock, and by the
// UI thread's CPU time, which a busy machine's waits for a core leave out.
struct FrameTimes {
    std::vector<double> ms;
    std::vector<double> cpu;
    void add(double frame, double frameCpu)
    {
        ms.push_back(frame);
        cpu.push_back(frameCpu);
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double worstCpu() const { return cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end()); }
};
FrameTimes g_still;
FrameTimes g_scroll;
FrameTimes g_filter;
// The frames in which a filtered list reached the view.
FrameTimes g_filterApplied;
FrameTimes g_filterFewer;

QString urlOf(int i)
{
    return QStringLiteral("https://s%1.site.test").arg(i);
}

void seed()
{
    std::vector<BookSource> list;
    list.reserve(kSources);
    for (int i = 0; i < kSources; ++i) {
        BookSource s = BookSource::empty();
        s.bookSourceUrl = urlOf(i);
        s.bookSourceName = QStringLiteral("源 %1 Source").arg(i);
        s.bookSourceGroup = i % 3 ? QStringLiteral("group %1").arg(i % 20) : QString();
        s.weight = i % 9 - 6;
        s.respondTime = (i * 37) % 5000;
        s.enabled = i % 7 != 0;
        s.exploreUrl = i % 2 ? QStringLiteral("发现::/explore/%1").arg(i) : QString();
        list.push_back(std::move(s));
    }
    await(Dbm::source()->upsert(std::move(list)));
}

// Keeps the first `count` sources of the seed (and drops the rest for good).
void keepSources(int count)
{
    QStringList gone;
    for (int i = count; i < kSources; ++i)
        gone << urlOf(i);
    await(Dbm::source()->removeIds(gone));
}

// The list page in a window with its `count` sources loaded.
struct ListPage {
    std::unique_ptr<QObject> window;
    SourceLogic *logic = nullptr;
    QQuickWindow *win = nullptr;
    QQuickItem *grid = nullptr;

    explicit ListPage(int count = kSources)
    {
        logic = new SourceLogic;
        ControllerRegistry::instance().put(logic);
        QQmlEngine::setObjectOwnership(logic, QQmlEngine::CppOwnership);
        QQmlComponent component(g_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Reader.Sources\n"
                          "ApplicationWindow { id: host; width: 1280; height: 800; visible: true\n"
                          " required property QtObject controller\n"
                          " SourcePage { anchors.fill: parent; controller: host.controller } }",
            QUrl(QStringLiteral("qrc:/bench/Host.qml")));
        window.reset(component.createWithInitialProperties({ { "controller", QVariant::fromValue(logic) } }));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        win = qobject_cast<QQuickWindow *>(window.get());
        logic->ready();
        // The service outlives the page: a keyword of an earlier run is taken back.
        logic->setKeyword(QString());
        while (logic->listLoading() || logic->sourceCount() != count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        grid = findItem(win->contentItem(), QStringLiteral("sourceGrid"));
        if (g_renderer.isEmpty())
            g_renderer = benchsupport::rendererName(win, [this] { benchsupport::timedFrame(win); });
        // A window's first grab sets up what grabs draw into (tens of ms): no page frame.
        benchsupport::timedFrame(win);
    }
    ~ListPage()
    {
        window.reset();
        ControllerRegistry::instance().clear();
    }
};

using benchsupport::timedFrame;

// One frame of `win`, added to `times`; its wall time in ms.
double frame(QQuickWindow *win, FrameTimes &times)
{
    const double cpu = threadCpuMs();
    const double wall = timedFrame(win);
    times.add(wall, threadCpuMs() - cpu);
    return wall;
}

// The page standing still: each frame draws the same window again.
void BM_SourceListStill(benchmark::State &state)
{
    ListPage page;
    if (!page.win || !page.grid) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state)
        frame(page.win, g_still);
}

void BM_SourceListScroll(benchmark::State &state)
{
    ListPage page;
    if (!page.win || !page.grid) {
        state.SkipWithError("no view");
        return;
    }
    benchsupport::ScrollSteps steps(page.grid, 617);
    for (auto _ : state) {
        steps.next();
        frame(page.win, g_scroll);
    }
    state.counters["rows"] = page.logic->sourceCount();
}

// A keyword typed and taken back: frames are drawn while the list reloads, until it is shown.
void BM_SourceListFilter(benchmark::State &state)
{
    ListPage page;
    if (!page.win) {
        state.SkipWithError("no page");
        return;
    }
    const QStringList keywords { QStringLiteral("源 12"), QString(), QStringLiteral("group 7"), QString() };
    int step = 0;
    for (auto _ : state) {
        const QString keyword = keywords.at(step++ % keywords.size());
        const quint64 before = SourceService::instance().revision();
        page.logic->setKeyword(keyword);
        bool shown = false;
        do {
            const double cpu = threadCpuMs();
            const double wall = timedFrame(page.win);
            const double frameCpu = threadCpuMs() - cpu;
            g_filter.add(wall, frameCpu);
            if (!shown && SourceService::instance().revision() != before) {
                shown = true;
                g_filterApplied.add(wall, frameCpu);
            }
        } while (SourceService::instance().revision() == before || page.logic->listLoading());
        frame(page.win, g_filter);
    }
}

// Over 2,000 sources: keywords typed a key per frame, then taken back at once, each until the
// list it asks for is shown; the newest keyword's list is the one that stays.
void BM_SourceListFilterFewer(benchmark::State &state)
{
    keepSources(kFewerSources);
    ListPage page(kFewerSources);
    if (!page.win) {
        state.SkipWithError("no page");
        return;
    }
    const QList<QStringList> typed { { QStringLiteral("源"), QStringLiteral("源 "), QStringLiteral("源 1"),
                                         QStringLiteral("源 12") },
        { QString() }, { QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("group 7") }, { QString() } };
    int step = 0;
    for (auto _ : state) {
        const QStringList &keys = typed.at(step++ % typed.size());
        const quint64 before = SourceService::instance().revision();
        for (const QString &keyword : keys) {
            page.logic->setKeyword(keyword);
            frame(page.win, g_filterFewer);
        }
        while (SourceService::instance().revision() == before || page.logic->listLoading())
            frame(page.win, g_filterFewer);
        frame(page.win, g_filterFewer);
    }
    state.counters["rows"] = page.logic->sourceCount();
}

BENCHMARK(BM_SourceListStill)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_SourceListScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_SourceListFilter)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
// Last: it drops the sources past the first 2,000.
BENCHMARK(BM_SourceListFilterFewer)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    int status = 0;
    {
        AppContext context;
        FsEntities::initDirsSync();
        Prefs::setupSync();
        AppTranslation::install();
        AppTheme::install();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        SourceService::firstLoadDelay = std::chrono::milliseconds(0);
        seed();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        g_engine = &engine;
        benchsupport::TimesReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        std::printf(
            "\nsource list of %d sources in 1280 x 800, frames drawn with: %s\n", kSources, qPrintable(g_renderer));
        const auto times = [](const char *what, const FrameTimes &t) {
            std::printf("  %-30s median %6.2f ms, 90%% %6.2f ms, worst %7.2f ms; UI thread CPU median %6.2f ms, "
                        "worst %6.2f ms (%zu frames)\n",
                what, quantile(t.ms, 0.5), quantile(t.ms, 0.9), t.worst(), quantile(t.cpu, 0.5), t.worstCpu(),
                t.ms.size());
        };
        times("still frame (same window)", g_still);
        times("scrolled frame", g_scroll);
        times("frame while filtering", g_filter);
        times("frame showing a filtered list", g_filterApplied);
        times("2,000 sources, frame while typing", g_filterFewer);
        benchsupport::printBound("source list scrolled frame, worst", g_scroll.worst(), "ms", 16.0);
        benchsupport::printBound("source list frame while filtering, worst", g_filter.worst(), "ms", 16.0);
        benchsupport::printBound("source list scrolled frame, UI thread CPU, worst", g_scroll.worstCpu(), "ms", 16.0);
        benchsupport::printBound(
            "source list frame while filtering, UI thread CPU, worst", g_filter.worstCpu(), "ms", 16.0);
        benchsupport::printBound(
            "2,000 sources, frame while filtering, UI thread CPU, worst", g_filterFewer.worstCpu(), "ms", 16.7);
        // What a still frame costs is nearly nothing drawn: these ratios are for information only.
        const auto ratio = [](const char *what, double measured, double still) {
            if (measured > 0 && still > 0)
                std::printf("%-48s ratio %6.2f  (information)\n", what, measured / still);
        };
        ratio("scrolled frame / still frame, median", quantile(g_scroll.ms, 0.5), quantile(g_still.ms, 0.5));
        ratio(
            "filtered-list frame / still frame, median", quantile(g_filterApplied.ms, 0.5), quantile(g_still.ms, 0.5));
        g_engine = nullptr;
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
