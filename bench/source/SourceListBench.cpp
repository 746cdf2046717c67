// The book-source list page over 5,000 sources in a window: frames while it scrolls, next to an
// empty GridView of the same size, and frames while a keyword filters it and the list comes back.
#include "bench/support/BenchMain.h"
#include "bench/support/FindItem.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/Dbm.h"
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
using testsupport::await;

namespace {

constexpr int kSources = 5000;
QQmlEngine *g_engine = nullptr;
double g_worstScroll = 0;
double g_worstFilter = 0;

void seed()
{
    std::vector<BookSource> list;
    list.reserve(kSources);
    for (int i = 0; i < kSources; ++i) {
        BookSource s = BookSource::empty();
        s.bookSourceUrl = QStringLiteral("https://s%1.site.test").arg(i);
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

// The list page in a window with its sources loaded.
struct ListPage {
    std::unique_ptr<QObject> window;
    SourceLogic *logic = nullptr;
    QQuickWindow *win = nullptr;
    QQuickItem *grid = nullptr;

    ListPage()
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
        while (logic->listLoading() || logic->sourceCount() < kSources)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        grid = findItem(win->contentItem(), QStringLiteral("sourceGrid"));
    }
    ~ListPage()
    {
        window.reset();
        ControllerRegistry::instance().clear();
    }
};

using benchsupport::timedFrame;

void scroll(benchmark::State &state, QQuickWindow *win, QQuickItem *view, double &worst)
{
    if (!win || !view) {
        state.SkipWithError("no view");
        return;
    }
    benchsupport::ScrollSteps steps(view, 617);
    for (auto _ : state) {
        steps.next();
        worst = std::max(worst, timedFrame(win));
    }
}

void BM_SourceListScroll(benchmark::State &state)
{
    ListPage page;
    scroll(state, page.win, page.grid, g_worstScroll);
    state.counters["rows"] = page.logic ? page.logic->sourceCount() : 0;
}

void BM_EmptyGridScroll(benchmark::State &state)
{
    QQmlComponent component(g_engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "ApplicationWindow { width: 1280; height: 800; visible: true\n"
                      " GridView { objectName: \"sourceGrid\"; anchors.fill: parent; model: 0 } }",
        QUrl(QStringLiteral("qrc:/bench/Empty.qml")));
    std::unique_ptr<QObject> window(component.create());
    double unused = 0;
    scroll(state, qobject_cast<QQuickWindow *>(window.get()),
        window ? window->findChild<QQuickItem *>(QStringLiteral("sourceGrid")) : nullptr, unused);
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
        do
            g_worstFilter = std::max(g_worstFilter, timedFrame(page.win));
        while (SourceService::instance().revision() == before || page.logic->listLoading());
        g_worstFilter = std::max(g_worstFilter, timedFrame(page.win));
    }
}

BENCHMARK(BM_SourceListScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_EmptyGridScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_SourceListFilter)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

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
        const double listFrame = reporter.ns("BM_SourceListScroll") / 1e6;
        const double emptyFrame = reporter.ns("BM_EmptyGridScroll") / 1e6;
        std::printf(
            "\nsource list of %d sources, scrolled frame: mean %.2f ms, worst %.2f ms (empty GridView %.2f ms)\n",
            kSources, listFrame, g_worstScroll, emptyFrame);
        benchsupport::printBound("source list scrolled frame, worst", g_worstScroll, "ms", 16.0);
        benchsupport::printBound("source list frame while filtering, worst", g_worstFilter, "ms", 16.0);
        g_engine = nullptr;
        testsupport::drainEvents();
        Dbm::closeAll();
    }
    return status;
}
