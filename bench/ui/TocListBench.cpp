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
#include <memory>

namespace {

// Times one rendered frame per scroll step for three windows built from inline QML: the real
// chapter panel, a list of bare rectangles and a list of text rows. Each benchmark builds its
// window through the shared engine and hands it to one scroll loop, which finds the list by object
// name. The engine pointer is set in main before the benchmarks run and points at a local of main.
// Afterwards main reads the times back by benchmark name.
QQmlEngine *g_engine = nullptr;

// The caller owns the window. When the QML does not compile or create, the component's errors go
// to stderr and the result is null.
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
    // The lookup goes by objectName through all descendants, so the inline lists carry the same
    // name as the panel's list.
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("tocList"));
    if (!list) {
        state.SkipWithError("no list");
        return;
    }
    // With rows 48 high, 173 is about 3.6 rows, so successive frames cut the rows at different
    // offsets.
    benchsupport::ScrollSteps steps(list, 173);
    for (auto _ : state) {
        steps.next();
        // grabWindow renders and reads the image back before it returns, so each iteration holds
        // one whole frame; the readback cost is in all three benchmarks alike.
        QImage frame = win->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_TocPanelScroll(benchmark::State &state)
{
    auto *logic = new TocLogic;
    // Registered before the window exists, under the same string as the TocWidget's tag below.
    ControllerRegistry::instance().put(logic, QStringLiteral("bench_toc"));
    auto book = std::make_shared<Book>();
    for (int i = 0; i < 5000; ++i) {
        auto c = std::make_shared<Chapter>();
        // arg replaces both %1 marks at once: i = 7 gives "第7章 Chapter 7 of the long road".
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
    // The window goes first, while its logic is still registered; left to the end of the scope, it
    // would outlive the removal.
    window.reset();
    ControllerRegistry::instance().remove<TocLogic>(QStringLiteral("bench_toc"));
}

void BM_EmptyListScroll(benchmark::State &state)
{
    // At 48 a row, about 17 of the 5,000 rows fill the 800 high window.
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

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so the folder is deleted last, after the engine, context and application.
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    AppTranslation::install();
    AppTheme::install();
    // Has to come before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    g_engine = &engine;

    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    // The string must match the registered function's name; nanoseconds over 1e6 give
    // milliseconds, so 2,500,000 becomes 2.5.
    const double toc = reporter.ns("BM_TocPanelScroll") / 1e6;
    const double bare = reporter.ns("BM_EmptyListScroll") / 1e6;
    const double plain = reporter.ns("BM_PlainTextListScroll") / 1e6;
    std::printf("\nper scrolled frame: chapter panel over 5000 chapters %.2f ms, empty ListView %.2f ms, "
                "5000 plain text rows %.2f ms\n",
        toc, bare, plain);
    benchsupport::printRatio("chapter panel / empty ListView, scrolled frame", toc, bare, 1.5);
    // The status was taken before the ratio was printed, so a ratio above 1.5 does not change it.
    return status;
}
