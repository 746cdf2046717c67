// The home shelf over 20,000 books in a window: a scrolled frame next to an empty GridView of
// the same size, the latency of a filter (on 1,000 books and on 20,000), and the cold start of a
// process to a shown shelf of 1,000 books with its private memory.
#include "bench/support/BenchMain.h"
#include "bench/support/FindItem.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "bench/support/PrivateMemory.h"
#include "business/dbm/DbmRegistry.h"
#include "business/network/NM.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/home/HomeLogic.h"
#include "ui/images/NetImageProvider.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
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
#include <string>
#include <vector>

using testsupport::await;

namespace {

constexpr const char *kWindow = R"(
    import QtQuick
    import QtQuick.Controls
    ApplicationWindow { width: 1280; height: 800; visible: true }
)";

QQmlEngine *g_engine = nullptr;

// Shelf books named and numbered like a real shelf; `from` continues an earlier seed.
void seed(int from, int count)
{
    std::vector<Book> books;
    books.reserve(size_t(count));
    for (int i = from; i < from + count; ++i)
        books.push_back(shelfBook(i, QStringLiteral("Voyage %1").arg(i), 10 + i % 400));
    await(seedBooks(std::move(books)));
}

using benchsupport::findItem;

// The home page in a window, its shelf loaded; the window owns the page.
struct Home {
    // The logic outlives the window, so the page never sees its controller go.
    std::unique_ptr<HomeLogic> logic;
    std::unique_ptr<QObject> window;
    QQuickItem *shelfView = nullptr; // the shelf tab's view; its "count" is the books shown
    QQuickItem *view = nullptr; // the shelf's list of rows

    void show(QQmlEngine &engine)
    {
        QQmlComponent frame(&engine);
        frame.setData(kWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        window.reset(frame.create());
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        logic = std::make_unique<HomeLogic>();
        HomeShelfLogic *shelf = logic->shelfPage();
        await(shelf->reloadGroups());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Reader/Home/HomePage.qml")));
        auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue(logic.get()) } }));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        page->setParent(window.get());
        page->setParentItem(win->contentItem());
        page->setSize(win->contentItem()->size());
        shelfView = findItem(page, QStringLiteral("shelfView"));
        view = findItem(shelfView, QStringLiteral("bookView"));
    }
};

// One step: the list moves by most of a screen and the window renders a frame.
void scrollFrames(benchmark::State &state, QQuickWindow *win, QQuickItem *view)
{
    if (!win || !view) {
        state.SkipWithError("no view");
        return;
    }
    benchsupport::ScrollSteps steps(view, 617);
    for (auto _ : state) {
        steps.next();
        QImage frame = win->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_ShelfGridScroll(benchmark::State &state)
{
    PrefsOther::shelfGrid(true);
    Home home;
    home.show(*g_engine);
    scrollFrames(state, qobject_cast<QQuickWindow *>(home.window.get()), home.view);
    state.counters["books"] = home.shelfView ? home.shelfView->property("count").toDouble() : 0;
}

// The same shelf drawn again without moving: what a frame of the shelf costs to draw alone.
void BM_ShelfGridStill(benchmark::State &state)
{
    PrefsOther::shelfGrid(true);
    Home home;
    home.show(*g_engine);
    auto *win = qobject_cast<QQuickWindow *>(home.window.get());
    for (auto _ : state) {
        QCoreApplication::processEvents();
        QImage frame = win->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_EmptyGridScroll(benchmark::State &state)
{
    QQmlComponent component(g_engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 1280; height: 800; visible: true
            GridView { objectName: "bookView"; anchors.fill: parent; model: 0 }
        }
    )",
        QUrl(QStringLiteral("qrc:/bench/Empty.qml")));
    std::unique_ptr<QObject> window(component.create());
    scrollFrames(
        state, qobject_cast<QQuickWindow *>(window.get()), window->findChild<QQuickItem *>(QStringLiteral("bookView")));
}

// A filter chosen in the filter table and taken back by its reset, in turns: from the choice to
// the frame that shows the shelf's books again (ms).
double filterOnce(Home &home, bool filtered)
{
    auto *win = qobject_cast<QQuickWindow *>(home.window.get());
    HomeShelfLogic *shelf = home.logic->shelfPage();
    bool done = false;
    const auto connection = QObject::connect(shelf->shelf(), &BookTabLogic::reloaded, [&] { done = true; });
    QElapsedTimer clock;
    clock.start();
    if (filtered) {
        shelf->filterModel()->choose(2, QStringLiteral("shelf_filter_chapterL50"));
        shelf->filterModel()->confirm();
    } else {
        shelf->filterModel()->reset();
    }
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    QImage frame = win->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    return double(clock.nsecsElapsed()) / 1e6;
}

// Twenty filters on the shelf as it is, each timed alone; the first (the filter's first use) is
// left out.
std::vector<double> filterRounds(QQmlEngine &engine, int rounds)
{
    PrefsOther::shelfGrid(true);
    Home home;
    home.show(engine);
    std::vector<double> times;
    if (!home.view)
        return times;
    filterOnce(home, true);
    filterOnce(home, false);
    for (int i = 0; i < rounds; ++i)
        times.push_back(filterOnce(home, i % 2 == 0));
    return times;
}

std::vector<double> g_filterTimes;

void BM_ShelfFilter(benchmark::State &state)
{
    for (auto _ : state) {
        g_filterTimes = filterRounds(*g_engine, benchsupport::smoke() ? 2 : 20);
        if (g_filterTimes.empty()) {
            state.SkipWithError("no view");
            return;
        }
    }
}

// The median and the worst of filter times, against their aims.
void printFilter(const char *what, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("%s: not run\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%s, %zu filters: min %.1f ms, median %.1f ms, worst %.1f ms\n", what, times.size(), times.front(),
        times[times.size() / 2], times.back());
    const std::string median = std::string(what) + ", median";
    const std::string worst = std::string(what) + ", worst";
    benchsupport::printBound(median.c_str(), times[times.size() / 2], "ms", 100);
    benchsupport::printBound(worst.c_str(), times.back(), "ms", 150);
}

BENCHMARK(BM_ShelfGridScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_ShelfGridStill)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_EmptyGridScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_ShelfFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the app sets up before its first page, in the current context; the maker's site is
// pointed at a closed loopback port.
void setUpApp(QQmlEngine &engine)
{
    NetLink::host = QStringLiteral("127.0.0.1:9");
    FsEntities::initDirsSync();
    Prefs::setupSync();
    AppTranslation::install();
    AppTheme::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
}

// The child of the cold start: the app's start to the shelf shown, then its private memory.
int coldStart(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    AppContext context;
    QQmlEngine engine;
    setUpApp(engine);
    Home home;
    home.show(engine);
    auto *win = qobject_cast<QQuickWindow *>(home.window.get());
    if (!win || !home.view)
        return 1;
    QImage frame = win->grabWindow();
    std::printf("shown %d %.0f\n", home.shelfView->property("count").toInt(), benchsupport::privateBytes());
    std::fflush(stdout);
    return frame.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--cold-start")
        return coldStart(1, argv);
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    const int seeded = benchsupport::smoke() ? 200 : 1000;
    {
        // The cold start: a process on a data folder of 1,000 books, from its start to the shelf shown.
        QCoreApplication core(argc, argv);
        AppContext context;
        FsEntities::initDirsSync();
        Prefs::setupSync();
        seed(0, seeded);
        Dbm::closeAll();
    }
    QProcess child;
    child.setProgram(QString::fromLocal8Bit(argv[0]));
    child.setArguments({ QStringLiteral("--cold-start") });
    QElapsedTimer clock;
    clock.start();
    child.start();
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    child.waitForFinished(60000);
    const QList<QByteArray> shown = out.trimmed().split(' ');
    const bool started = shown.value(0) == "shown" && shown.value(1).toInt() == seeded;

    QGuiApplication app(argc, argv);
    AppContext context;
    QQmlEngine engine;
    setUpApp(engine);
    const std::vector<double> thousandFilters = filterRounds(engine, benchsupport::smoke() ? 2 : 20);
    seed(seeded, (benchsupport::smoke() ? 500 : 20000) - seeded);
    g_engine = &engine;

    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double shelfFrame = reporter.ns("BM_ShelfGridScroll") / 1e6;
    const double emptyFrame = reporter.ns("BM_EmptyGridScroll") / 1e6;
    std::printf("shelf grid of 20000 books, scrolled frame: %.2f ms (the same shelf still %.2f ms, empty GridView "
                "%.2f ms)\n",
        shelfFrame, reporter.ns("BM_ShelfGridStill") / 1e6, emptyFrame);
    benchsupport::printBound("shelf grid scrolled frame (one 60 Hz frame)", shelfFrame, "ms", 16.7);
    printFilter("shelf filter on 1000 books, choice to shown", thousandFilters);
    printFilter("shelf filter on 20000 books, choice to shown", g_filterTimes);
    benchsupport::printBound("cold start to a shown shelf of 1000 books", started ? seconds : 0, "s", 0.5);
    benchsupport::printBound(
        "private memory at the shown shelf", started ? shown.value(2).toDouble() / 1048576.0 : 0, "MB", 100);
    benchmark::Shutdown();
    // Windows and items left parented to the application go while it still runs: deleted with
    // its children after its own teardown, their text would look up fonts in a font database
    // that is gone.
    QList<QPointer<QObject>> quick;
    for (QObject *child : app.children())
        if (qobject_cast<QQuickWindow *>(child) || qobject_cast<QQuickItem *>(child))
            quick.append(child);
    for (const QPointer<QObject> &child : std::as_const(quick))
        delete child.data(); // null once a window before it took it along
    return reporter.failed() || !started || thousandFilters.empty() ? 1 : 0;
}
