// Scrolling the chapter-list panel over 5,000 chapters, one rendered frame per step, next to an
// empty ListView of the same size in the same kind of window: 5,000 rows of the panel's height
// holding nothing but a plain rectangle, scrolled by the same steps, so both render the same
// number of changed frames.
#include "bench/support/BenchMain.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/TocLogic.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

QQmlEngine *g_engine = nullptr;

std::unique_ptr<QObject> makeWindow(const QByteArray &qml)
{
    QQmlComponent component(g_engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
    std::unique_ptr<QObject> window(component.create());
    if (!window)
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return window;
}

// One step: the list moves by a few rows and the window renders a frame.
void scrollFrames(benchmark::State &state, QObject *window)
{
    auto *win = qobject_cast<QQuickWindow *>(window);
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("tocList"));
    if (!list) {
        state.SkipWithError("no list");
        return;
    }
    benchsupport::ScrollSteps steps(list, 173);
    for (auto _ : state) {
        steps.next();
        QImage frame = win->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_TocPanelScroll(benchmark::State &state)
{
    auto *logic = new TocLogic;
    ControllerRegistry::instance().put(logic, QStringLiteral("bench_toc"));
    auto book = std::make_shared<Book>();
    for (int i = 0; i < 5000; ++i) {
        auto c = std::make_shared<Chapter>();
        c->title = QStringLiteral("第%1章 Chapter %1 of the long road").arg(i);
        c->url = QStringLiteral("c%1").arg(i);
        c->isGain = i % 2;
        book->chapters << c;
    }
    logic->setBook(book);
    auto window = makeWindow(R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 360; height: 800; visible: true
            TocWidget { anchors.fill: parent; tag: "bench_toc" }
        }
    )");
    scrollFrames(state, window.get());
    window.reset();
    ControllerRegistry::instance().remove<TocLogic>(QStringLiteral("bench_toc"));
}

void BM_EmptyListScroll(benchmark::State &state)
{
    auto window = makeWindow(R"(
        import QtQuick
        Window {
            width: 360; height: 800; visible: true
            ListView {
                objectName: "tocList"; anchors.fill: parent; model: 5000; clip: true
                delegate: Rectangle {
                    required property int index
                    width: 360; height: 48
                    color: index % 2 ? "#f4f4f4" : "#ffffff"
                }
            }
        }
    )");
    scrollFrames(state, window.get());
}

// The same 5,000 rows as plain text lines: what any list of that length costs.
void BM_PlainTextListScroll(benchmark::State &state)
{
    auto window = makeWindow(R"(
        import QtQuick
        Window {
            width: 360; height: 800; visible: true
            ListView {
                objectName: "tocList"; anchors.fill: parent; model: 5000
                delegate: Text { required property int index; width: 360; height: 48; text: "Chapter " + index }
            }
        }
    )");
    scrollFrames(state, window.get());
}

BENCHMARK(BM_TocPanelScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_EmptyListScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_PlainTextListScroll)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    AppTranslation::install();
    AppTheme::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    g_engine = &engine;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto toc = reporter.times.find("BM_TocPanelScroll/min_time:2.000");
    const auto bare = reporter.times.find("BM_EmptyListScroll/min_time:2.000");
    const auto plain = reporter.times.find("BM_PlainTextListScroll/min_time:2.000");
    if (toc != reporter.times.end() && bare != reporter.times.end() && bare->second > 0)
        std::printf("chapter panel over 5000 chapters / empty ListView, per scrolled frame: %.2f ms / %.2f ms, "
                    "ratio %.2f (aim <= 1.5)\n",
            toc->second, bare->second, toc->second / bare->second);
    if (toc != reporter.times.end() && plain != reporter.times.end() && plain->second > 0)
        std::printf("chapter panel / 5000 plain text rows, per scrolled frame: %.2f ms / %.2f ms, ratio %.2f\n",
            toc->second, plain->second, toc->second / plain->second);
    benchmark::Shutdown();
    return 0;
}
