// The results page while a search streams in 500 books from 50 sources of a loopback site (each
// answers 10 books, the sources 20 ms apart): the delay from the first answer to the first frame
// that shows its row, and the worst frame while the rest come in. Frames are drawn back to back
// (the events waiting, then one frame rendered by the basic render loop and waited for), as a
// display would ask for them. On a display the scene graph draws with GL (software GL without a
// GPU), which redraws the whole window each frame: the frames while streaming are set next to
// still frames of the same window once every result is shown, so what the page adds to a frame
// shows apart from what the rasteriser costs. The UI thread's CPU time of each frame is split
// into the events (answers, models, rows made) and the rendering (polish, sync, draw).
#include "ui/library/LibraryScreens.h"
#include "ui/library/ResultLogic.h"

#include "JsEngine.h"
#include "bench/support/BenchMain.h"
#include "bench/support/FindItem.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/Dbm.h"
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
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

using benchsupport::findItem;
using testsupport::await;

namespace {

constexpr int kSources = 50;
constexpr int kBooksPerSource = 10;
constexpr int kStepMs = 20;

QQuickWindow *g_window = nullptr;
double g_firstRowTotal = 0;
int g_firstRowRuns = 0;

// What one frame cost and did: the model's signals, the controller's updates and the rows made.
struct FrameWork {
    double ms = 0;
    double eventsCpuMs = 0; // the UI thread's CPU time in the events
    double renderCpuMs = 0; // and in the rendering
    int inserts = 0; // rowsInserted signals of the shown list's model
    int rows = 0; // rows they inserted
    int dataChanges = 0;
    int resets = 0;
    int updates = 0; // the controller's changed()
    int made = 0; // delegates made
    int shown = 0; // rows of the list after the frame
};
std::vector<FrameWork> g_streaming; // every frame while the results stream in
std::vector<FrameWork> g_still; // frames of the same window with every result shown
std::vector<FrameWork> g_firstRows; // the frames that showed the first row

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

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One frame as a display asks for it: the events waiting, then the window rendered now.
FrameWork frame()
{
    FrameWork work;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpuMs();
    QCoreApplication::processEvents();
    const double cpu1 = threadCpuMs();
    g_window->update();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(g_window, &request);
    work.ms = double(clock.nsecsElapsed()) / 1e6;
    work.eventsCpuMs = cpu1 - cpu0;
    work.renderCpuMs = threadCpuMs() - cpu1;
    return work;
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

// Counts what the shown list's model and the controller do, and the delegates made.
class WorkCounter
{
public:
    explicit WorkCounter(ResultLogic *logic)
    {
        ResultGroupModel *model = logic->all();
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::rowsInserted,
                [this](const QModelIndex &, int first, int last) {
                    ++m_work.inserts;
                    m_work.rows += last - first + 1;
                }),
            QObject::connect(model, &QAbstractItemModel::dataChanged, [this] { ++m_work.dataChanges; }),
            QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++m_work.resets; }),
            QObject::connect(logic, &ResultLogic::changed, [this] { ++m_work.updates; }),
        };
    }
    ~WorkCounter()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    // One frame with what was done during it.
    FrameWork frame()
    {
        m_work = FrameWork {};
        FrameWork work = ::frame();
        if (QQuickItem *list = findItem(g_window->contentItem(), QStringLiteral("allList"))) {
            auto *content = list->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *child : content ? content->childItems() : QList<QQuickItem *> {})
                if (!m_delegates.contains(child)) {
                    m_delegates.insert(child);
                    ++m_work.made;
                }
            m_work.shown = list->property("count").toInt();
        }
        m_work.ms = work.ms;
        m_work.eventsCpuMs = work.eventsCpuMs;
        m_work.renderCpuMs = work.renderCpuMs;
        return m_work;
    }

private:
    FrameWork m_work;
    QSet<QQuickItem *> m_delegates;
    QList<QMetaObject::Connection> m_connections;
};

int stillFrames()
{
    return benchsupport::smoke() ? 2 : 100;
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
        const Searcher &searcher = logic->searcher();
        QElapsedTimer clock;
        clock.start();
        // The first answer: the searcher holds its books (before the page hears of them).
        qint64 firstAnswerNs = -1;
        const auto answered = [&] {
            if (firstAnswerNs < 0 && !searcher.books().empty())
                firstAnswerNs = clock.nsecsElapsed();
        };
        const QList<QMetaObject::Connection> watches { QObject::connect(&searcher, &Searcher::updated, answered),
            QObject::connect(logic, &ResultLogic::changed, answered) };
        WorkCounter counter(logic);
        bool rowShown = false;
        while (!searcher.isCompleted() || int(searcher.books().size()) < kSources * kBooksPerSource
            || logic->all()->count() < kSources * kBooksPerSource) {
            const FrameWork work = counter.frame();
            if (firstAnswerNs >= 0 && !rowShown && shownRows() > 0) {
                rowShown = true;
                g_firstRowTotal += double(clock.nsecsElapsed() - firstAnswerNs) / 1e6;
                ++g_firstRowRuns;
                g_firstRows.push_back(work);
            } else if (rowShown) {
                g_streaming.push_back(work);
            }
        }
        for (const auto &c : watches)
            QObject::disconnect(c);
        // Every result shown, nothing arriving: the same window standing still.
        for (int i = 0; i < 5; ++i)
            frame();
        for (int i = 0; i < stillFrames(); ++i)
            g_still.push_back(counter.frame());
        state.counters["books"] = double(searcher.books().size());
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
    if (qEnvironmentVariableIsSet("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The app draws with GL on a display; without a GPU that is software GL.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    // Frames are rendered when asked, on this thread.
    qputenv("QSG_RENDER_LOOP", "basic");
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
        QObject::connect(
            g_window, &QQuickWindow::afterRendering, g_window,
            [] {
                // Software GL queues its drawing: the frame counts once it is done.
                if (QOpenGLContext *context = QOpenGLContext::currentContext())
                    context->functions()->glFinish();
            },
            Qt::DirectConnection);
        const QString renderer = benchsupport::rendererName(g_window, [] { frame(); });
        benchsupport::TimesReporter reporter;
        status = benchsupport::runAll(argc, argv, reporter);
        std::printf("\nresults page, %d books from %d sources streaming in; frames drawn with: %s\n",
            kSources * kBooksPerSource, kSources, qPrintable(renderer));
        benchsupport::printBound("first answer to its first row on screen",
            g_firstRowRuns ? g_firstRowTotal / g_firstRowRuns : 0, "ms", 16.7);
        const auto by = [](auto value) {
            return [value](const FrameWork &a, const FrameWork &b) { return value(a) < value(b); };
        };
        const auto wall = [](const FrameWork &w) { return w.ms; };
        const auto cpu = [](const FrameWork &w) { return w.eventsCpuMs + w.renderCpuMs; };
        const auto events = [](const FrameWork &w) { return w.eventsCpuMs; };
        // The value at quantile `q` of `frames` by `value`.
        const auto at = [](std::vector<FrameWork> frames, auto value, double q) {
            if (frames.empty())
                return 0.0;
            std::vector<double> values;
            for (const FrameWork &w : frames)
                values.push_back(value(w));
            std::sort(values.begin(), values.end());
            return values[size_t(q * double(values.size() - 1))];
        };
        benchsupport::printBound("worst frame while the results stream in", at(g_streaming, wall, 1), "ms", 16.0);
        // On a busy machine one slow frame says little: the middle and the 95th percentile too.
        std::printf(
            "frames while streaming: %zu, median %.2f ms, 95th percentile %.2f ms; still frame median %.2f ms\n",
            g_streaming.size(), at(g_streaming, wall, 0.5), at(g_streaming, wall, 0.95), at(g_still, wall, 0.5));
        std::printf("\nnext to a still frame of the same window (every result shown):\n");
        benchsupport::printRatio(
            "worst streaming frame / still frame", at(g_streaming, wall, 1), at(g_still, wall, 0.5), 1.5);
        benchsupport::printRatio(
            "95th percentile streaming / still frame", at(g_streaming, wall, 0.95), at(g_still, wall, 0.5), 1.5);
        std::printf("\nthe same by the UI thread's CPU time (events and rendering):\n");
        benchsupport::printRatio(
            "worst streaming frame / still frame", at(g_streaming, cpu, 1), at(g_still, cpu, 0.5), 1.5);
        benchsupport::printRatio(
            "95th percentile streaming / still frame", at(g_streaming, cpu, 0.95), at(g_still, cpu, 0.5), 1.5);
        std::printf("the events alone (answers, models, rows made): worst %.2f ms, 95th percentile %.2f ms\n",
            at(g_streaming, events, 1), at(g_streaming, events, 0.95));
        std::printf("the frames that showed the first row: wall, events, render ms, delegates made\n");
        for (const FrameWork &w : g_firstRows)
            std::printf("  %6.2f %6.2f %6.2f  %3d\n", w.ms, w.eventsCpuMs, w.renderCpuMs, w.made);
        std::printf("still frame median by CPU: events %.2f ms, rendering %.2f ms\n", at(g_still, events, 0.5),
            at(
                g_still, [](const FrameWork &w) { return w.renderCpuMs; }, 0.5));
        std::sort(g_streaming.begin(), g_streaming.end(), by(cpu));
        std::printf("\nslowest frames by CPU: wall ms, events ms, render ms, inserts (rows), data changes, resets, "
                    "updates, delegates made, rows\n");
        for (size_t i = 0; i < std::min<size_t>(8, g_streaming.size()); ++i) {
            const FrameWork &w = g_streaming[g_streaming.size() - 1 - i];
            std::printf("  %6.2f %6.2f %6.2f  %3d (%3d)  %3d  %d  %3d  %3d  %4d\n", w.ms, w.eventsCpuMs, w.renderCpuMs,
                w.inserts, w.rows, w.dataChanges, w.resets, w.updates, w.made, w.shown);
        }
        Router::instance().reset();
        g_window = nullptr;
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
