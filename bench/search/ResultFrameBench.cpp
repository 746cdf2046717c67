// The results page while a search streams in 500 books from 50 sources of a loopback site (each
// answers 10 books, the sources 20 ms apart): the delay from the first answer to the first frame
// that shows its row, and the worst frame while the rest come in, by the wall clock and by the UI
// thread's CPU time (which a busy machine's waits for a core leave out). Frames are drawn back to
// back (the events waiting, then a rendered window), as a display would ask for them.
#include "ui/library/LibraryScreens.h"
#include "ui/library/ResultLogic.h"

#include "JsEngine.h"
#include "bench/support/BenchMain.h"
#include "bench/support/FindItem.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/images/NetImageProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

using benchsupport::findItem;
using benchsupport::threadCpuMs;
using testsupport::await;

namespace {

constexpr int kSources = 50;
constexpr int kBooksPerSource = 10;
constexpr int kStepMs = 20;

QQuickWindow *g_window = nullptr;
double g_firstRowTotal = 0;
int g_firstRowRuns = 0;
double g_worstFrame = 0;
double g_worstFrameCpu = 0;
double g_worstFirstRowCpu = 0; // the frame that shows the first row: the list's first delegates
double g_worstLaterCpu = 0; // the frames after it
std::vector<double> g_frames; // every frame while the results stream in

// /stream/ID: 10 books of their own, answered after ID x 20 ms.
void addStreamRoute(testsupport::FakeBookSite &site)
{
    site.server().routePrefix("GET", "/stream/", [](const testsupport::HttpRequest &req) {
        const int id = req.path.mid(int(qstrlen("/stream/"))).toInt();
        QJsonArray list;
        for (int k = 0; k < kBooksPerSource; ++k) {
            const QString name = QStringLiteral("Voyage %1-%2").arg(id).arg(k);
            list.append(QJsonObject { { "name", name }, { "author", QStringLiteral("Author %1").arg(k) },
                { "kind", QStringLiteral("玄幻") }, { "intro", QStringLiteral("A long road.") },
                { "latest", QStringLiteral("Chapter 9") }, { "words", QStringLiteral("10万字") },
                { "url", QStringLiteral("/api/book/%1?s=%2-%3").arg(k % 3 + 1).arg(id).arg(k) } });
        }
        testsupport::HttpResponse r = testsupport::HttpResponse::text(
            QJsonDocument(QJsonObject { { "code", 0 }, { "data", QJsonObject { { "list", list } } } }).toJson(),
            "application/json; charset=utf-8");
        r.delayMs = id * kStepMs;
        return r;
    });
}

void seedSources(testsupport::FakeBookSite &site)
{
    std::vector<BookSource> sources;
    for (int i = 0; i < kSources; ++i) {
        auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        s->bookSourceUrl = site.url(QStringLiteral("/src/%1").arg(i));
        s->bookSourceName = QStringLiteral("source %1").arg(i);
        s->searchUrl = QStringLiteral("/stream/%1?q={{key}}").arg(i);
        s->weight = 1;
        s->enabled = true;
        sources.push_back(*s);
    }
    await(Dbm::source()->upsert(sources));
}

double frame()
{
    return benchsupport::timedFrame(g_window);
}

// Rows the results page shows now in its current tab.
int shownRows()
{
    for (const char *name : { "exactList", "authorList", "allList" }) {
        QQuickItem *list = findItem(g_window->contentItem(), QString::fromLatin1(name));
        if (list && list->isVisible() && list->property("count").toInt() > 0)
            return list->property("count").toInt();
    }
    return 0;
}

void BM_ResultsStreamIn(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        // A new keyword each time: nothing comes from the cache of an earlier run.
        const QString keyword = QStringLiteral("voyage%1").arg(run++);
        Router::instance().pushNamed(QStringLiteral("/result?keyword=") + keyword);
        ResultLogic *logic = nullptr;
        while (!(logic = ControllerRegistry::instance().find<ResultLogic>(keyword)))
            frame();
        QElapsedTimer clock;
        clock.start();
        qint64 firstAnswerNs = -1;
        const auto connection = QObject::connect(logic, &ResultLogic::emptyChanged, [&] {
            if (firstAnswerNs < 0 && !logic->empty())
                firstAnswerNs = clock.nsecsElapsed();
        });
        bool rowShown = false;
        while (!logic->searcher().isCompleted() || int(logic->searcher().books().size()) < kSources * kBooksPerSource) {
            const double cpu = threadCpuMs();
            const double ms = frame();
            const double frameCpu = threadCpuMs() - cpu;
            // The UI thread's share counts from the first answer on, the frame that shows it too.
            if (firstAnswerNs >= 0)
                g_worstFrameCpu = std::max(g_worstFrameCpu, frameCpu);
            if (firstAnswerNs >= 0 && !rowShown && shownRows() > 0) {
                rowShown = true;
                g_worstFirstRowCpu = std::max(g_worstFirstRowCpu, frameCpu);
                g_firstRowTotal += double(clock.nsecsElapsed() - firstAnswerNs) / 1e6;
                ++g_firstRowRuns;
            } else if (rowShown) {
                g_worstFrame = std::max(g_worstFrame, ms);
                g_worstLaterCpu = std::max(g_worstLaterCpu, frameCpu);
                g_frames.push_back(ms);
            }
        }
        QObject::disconnect(connection);
        state.counters["books"] = double(logic->searcher().books().size());
        Router::instance().pop();
        for (int i = 0; i < 5; ++i)
            frame();
    }
}

BENCHMARK(BM_ResultsStreamIn)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(5));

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
        JsEngine::loadPresetJsSync();
        // The whole stream comes in without the pauses a user resumes.
        PrefsNetwork::pauseCount(0);
        AppTranslation::install();
        AppTheme::install();
        LibraryScreens::install();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        testsupport::FakeBookSite site;
        addStreamRoute(site);
        seedSources(site);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
        engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Reader.Router
ApplicationWindow {
    width: 1280; height: 800; visible: true
    RouterStack { anchors.fill: parent }
    // The app's first screen has drawn Latin and Chinese text before any search: the fonts are
    // open when the results come.
    Label { objectName: "firstScreen"; text: "星河 Voyage 10万字"; font.pixelSize: 16 }
})");
        g_window
            = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!g_window)
            return 1;
        frame();
        if (QQuickItem *first = findItem(g_window->contentItem(), QStringLiteral("firstScreen")))
            first->setVisible(false);
        benchsupport::TimesReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        std::printf("\nresults page, %d books from %d sources streaming in\n", kSources * kBooksPerSource, kSources);
        benchsupport::printBound("first answer to its first row on screen",
            g_firstRowRuns ? g_firstRowTotal / g_firstRowRuns : 0, "ms", 16.7);
        benchsupport::printBound("worst frame while the results stream in", g_worstFrame, "ms", 16.0);
        benchsupport::printBound("worst frame from the first answer, UI thread CPU", g_worstFrameCpu, "ms", 16.7);
        std::printf("  of which: the frame showing the first row %.2f ms, the frames after it %.2f ms\n",
            g_worstFirstRowCpu, g_worstLaterCpu);
        // On a busy machine one slow frame says little: the middle and the 95th percentile too.
        std::sort(g_frames.begin(), g_frames.end());
        const auto at
            = [](double q) { return g_frames.empty() ? 0.0 : g_frames[size_t(q * double(g_frames.size() - 1))]; };
        std::printf("frames while streaming: %zu, median %.2f ms, 95th percentile %.2f ms\n", g_frames.size(), at(0.5),
            at(0.95));
        Router::instance().reset();
        g_window = nullptr;
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
