// Frames of a page curl through a real window: the reader's page-turn view (Flipper over a
// FlipController in curl mode) at 1280 x 800 and 2560 x 1600. Next to it, in the same window, a
// frame of the same page standing still; each drag point is compared with still frames drawn
// right after its curl frames. A curl frame moves the drag by one pixel at one of several points
// of one drag, so each frame has new geometry; its UI-thread share is the time until the scene
// graph has taken the frame's state (the part a threaded render loop keeps on the UI thread).
// Frames are rendered one at a time by the basic render loop and waited for.
#include "CurlMesh.h"
#include "FlipController.h"
#include "Flipper.h"
#include "bench/support/BenchMain.h"
#include "bench/support/Frames.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

// A page of text lines on a paper colour, as the reader shows one.
constexpr const char *kPageQml = R"(
import QtQuick
Rectangle {
    color: "#F5EFDC"
    Column {
        x: parent.width / 24; y: parent.height / 12
        spacing: parent.height / 80
        Repeater {
            model: 24
            Text {
                text: "The quick brown fox jumps over the lazy dog, again and again, line " + index
                font.pixelSize: parent.parent.height / 36
                color: "#333333"
            }
        }
    }
}
)";

// One window with the view and five pages; frames are rendered on demand.
class Scene
{
public:
    Scene(QSize size, FlipMode mode)
    {
        m_window.resize(size);
        m_window.setColor(Qt::white);
        m_window.show();
        m_flipper = new Flipper(m_window.contentItem());
        m_flipper->setSize(QSizeF(size));
        QQmlComponent component(&m_engine);
        component.setData(kPageQml, QUrl());
        for (int i = 0; i < FlipController::count; ++i) {
            auto *page = qobject_cast<QQuickItem *>(component.create());
            m_pages.emplace_back(page);
        }
        m_controller = std::make_unique<FlipController>(mode, FlipController::Callbacks {});
        for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot)
            m_controller->setTileAt(slot, m_pages[size_t(slot - FlipController::firstSlot)].get());
        m_flipper->setController(m_controller.get());
        waitReady();
        QObject::connect(
            &m_window, &QQuickWindow::afterSynchronizing, &m_window, [this] { m_synced = Clock::now(); },
            Qt::DirectConnection);
        QObject::connect(
            &m_window, &QQuickWindow::afterRendering, &m_window,
            [] {
                // The software GL queues its drawing: the frame counts once it is done.
                if (QOpenGLContext *context = QOpenGLContext::currentContext())
                    context->functions()->glFinish();
            },
            Qt::DirectConnection);
    }

    // Frames until the pages that can curl have their images.
    bool waitReady()
    {
        for (int i = 0; i < 200 && !ready(); ++i) {
            frame();
            QCoreApplication::processEvents();
        }
        return ready();
    }

    ~Scene()
    {
        m_flipper->setController(nullptr);
        m_controller.reset();
    }

    bool ready() const
    {
        return m_flipper->hasPageImage(qobject_cast<QQuickItem *>(m_controller->tileAt(0)))
            && m_flipper->hasPageImage(qobject_cast<QQuickItem *>(m_controller->tileAt(-1)));
    }

    // Renders one frame now; returns when the scene graph had taken the frame's state.
    Clock::time_point frame()
    {
        m_synced = Clock::now();
        m_window.update();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&m_window, &request);
        return m_synced;
    }

    // Starts a drag at the lower right and moves it to `fraction` of the width from there.
    void dragTo(double fraction)
    {
        const QSizeF size = m_flipper->size();
        const QPointF start(size.width() * 0.95, size.height() * 0.85);
        m_controller->onDragStart({ start, start });
        m_at = start;
        moveBy(-fraction * size.width());
    }
    void moveBy(double dx)
    {
        const QPointF next(m_at.x() + dx, m_at.y() - dx * 0.1);
        m_controller->onDragUpdate({ next, next }, dx);
        m_at = next;
    }
    // Ends the drag and puts the page back at rest.
    void release()
    {
        m_controller->onDragCancel();
        m_controller->pageController().jumpToPage(m_controller->index());
        QCoreApplication::processEvents();
        frame();
    }

    Flipper &flipper() { return *m_flipper; }
    // With READER_GRAB_DIR set, the window as it stands goes to <dir>/<name>.png, to be looked at.
    void grab(const std::string &name)
    {
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (!dir.isEmpty())
            m_window.grabWindow().save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
    }
    QString describe() const
    {
        return QStringLiteral("index %1 offset %2 dragging %3 scrolling %4")
            .arg(m_controller->index())
            .arg(m_controller->majorOffset())
            .arg(m_controller->dragging())
            .arg(m_controller->scrolling());
    }
    bool openGl() const { return m_window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL; }
    // The scene graph's backend, with the GL driver's name under OpenGL.
    QString renderer()
    {
        const QString name = benchsupport::rendererName(&m_window, [this] { frame(); });
        return name.startsWith(QLatin1String("OpenGL")) ? name : QStringLiteral("no OpenGL: ") + name;
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    Flipper *m_flipper = nullptr;
    std::vector<std::unique_ptr<QQuickItem>> m_pages;
    std::unique_ptr<FlipController> m_controller;
    Clock::time_point m_synced;
    QPointF m_at;
};

std::map<std::tuple<int, int, FlipMode>, std::unique_ptr<Scene>> g_scenes;

// Frames drawn before measuring, one in a smoke run.
int warmFrames()
{
    return benchsupport::smoke() ? 1 : 4;
}
std::map<std::string, double> g_uiNs;
// Per curl benchmark: the mean wall time of the still frames drawn right after its curl frames.
std::map<std::string, double> g_stillAfterNs;

double nsSince(Clock::time_point start, Clock::time_point end)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
}

std::string runName(const char *benchmark, const benchmark::State &state, int args)
{
    std::string name = benchmark;
    for (int i = 0; i < args; ++i)
        name += "/" + std::to_string(state.range(i));
    return name;
}

Scene &sceneOf(const benchmark::State &state, FlipMode mode = FlipMode::simulation)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    auto &scene = g_scenes[{ size.width(), size.height(), mode }];
    if (!scene)
        scene = std::make_unique<Scene>(size, mode);
    return *scene;
}

void BM_StillFrame(benchmark::State &state)
{
    Scene &scene = sceneOf(state);
    // The first frames make the glyphs' textures.
    for (int i = 0; i < warmFrames(); ++i)
        scene.frame();
    double ui = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ui += nsSince(start, scene.frame());
    }
    g_uiNs[runName("BM_StillFrame", state, 2)] = ui / double(state.iterations());
}

// range(2): how far the drag has gone, in percent of the width (the curl point moves twice that).
void BM_CurlFrame(benchmark::State &state)
{
    Scene &scene = sceneOf(state);
    if (!scene.waitReady()) {
        state.SkipWithError("the page images never came");
        return;
    }
    scene.dragTo(double(state.range(2)) / 100);
    double step = 1;
    // The first frames make the page's texture.
    for (int i = 0; i < warmFrames(); ++i) {
        scene.moveBy(step);
        step = -step;
        scene.frame();
    }
    scene.grab("curl-" + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + "-"
        + std::to_string(state.range(2)));
    double ui = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scene.moveBy(step);
        step = -step;
        ui += nsSince(start, scene.frame());
    }
    if (!scene.flipper().curling()) {
        std::fprintf(stderr, "%s\n", qPrintable(scene.describe()));
        state.SkipWithError("the view does not curl");
    }
    scene.release();
    g_uiNs[runName("BM_CurlFrame", state, 3)] = ui / double(state.iterations());
    // As many still frames right after, outside the timing: the curl's ratio is taken against
    // them, so a change of the machine's load between benchmarks does not reach it.
    const Clock::time_point stillStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        scene.frame();
    g_stillAfterNs[runName("BM_CurlFrame", state, 3)] = nsSince(stillStart, Clock::now()) / double(state.iterations());
}

// A frame of a drag in scroll mode: the pages move by one pixel a frame, in the curl's window.
void BM_ScrollFrame(benchmark::State &state)
{
    Scene &scene = sceneOf(state, FlipMode::scroll);
    scene.dragTo(0.3);
    double step = 1;
    for (int i = 0; i < warmFrames(); ++i) {
        scene.moveBy(step);
        step = -step;
        scene.frame();
    }
    double ui = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scene.moveBy(step);
        step = -step;
        ui += nsSince(start, scene.frame());
    }
    scene.release();
    g_uiNs[runName("BM_ScrollFrame", state, 2)] = ui / double(state.iterations());
}

// The geometry of one curl frame alone: the curl's areas and their triangles.
void BM_CurlGeometry(benchmark::State &state)
{
    const QSizeF size(double(state.range(0)), double(state.range(1)));
    FlipData data;
    data.curlX = 1 - 2 * double(state.range(2)) / 100;
    data.curlY = 0.8;
    data.startY = 0.85;
    double nudge = 0;
    size_t vertices = 0;
    // The view keeps its mesh from frame to frame.
    CurlMesh mesh;
    for (auto _ : state) {
        nudge = nudge > 0 ? 0 : 0.5 / size.width();
        data.curlX += nudge;
        const SimulationCurl curl(data, size);
        mesh.update(curl, QColor(0xE8, 0xE0, 0xC8));
        vertices = mesh.page.size() + mesh.below.size() + mesh.above.size();
    }
    state.counters["vertices"] = double(vertices);
}

void sizes(benchmark::internal::Benchmark *b, bool points)
{
    for (const auto &[w, h] : { std::pair { 1280, 800 }, std::pair { 2560, 1600 } }) {
        if (!points) {
            b->Args({ w, h });
            continue;
        }
        for (int percent : { 10, 30, 50, 70 })
            b->Args({ w, h, percent });
    }
}

// A large frame takes tens of milliseconds in software GL: two seconds of frames each, so a busy
// moment of the machine weighs little in a point's mean.
BENCHMARK(BM_StillFrame)->Apply([](auto *b) {
                            sizes(b, false);
                        }) -> Unit(benchmark::kMillisecond) -> UseRealTime() -> MinTime(benchsupport::minTime(2));
BENCHMARK(BM_CurlFrame)->Apply([](auto *b) {
                           sizes(b, true);
                       }) -> Unit(benchmark::kMillisecond) -> UseRealTime() -> MinTime(benchsupport::minTime(2));
BENCHMARK(BM_ScrollFrame)->Apply([](auto *b) {
                             sizes(b, false);
                         }) -> Unit(benchmark::kMillisecond) -> UseRealTime() -> MinTime(benchsupport::minTime(2));
BENCHMARK(BM_CurlGeometry)->Apply([](auto *b) { sizes(b, true); }) -> Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // The curl draws with the scene graph's own geometry: measure it on GL (software GL without a GPU).
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    // Frames are rendered when asked, on this thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    const std::string renderer
        = g_scenes.empty() ? std::string("no window") : g_scenes.begin()->second->renderer().toStdString();
    if (!g_scenes.empty() && !g_scenes.begin()->second->openGl())
        std::printf("\nthe frames below were NOT drawn with OpenGL (%s)\n", renderer.c_str());
    for (const char *size : { "1280/800", "2560/1600" }) {
        const double still = reporter.ns(std::string("BM_StillFrame/") + size);
        const std::string scrollLabel = std::string("scroll frame / still frame, ") + size + " [" + renderer + "]";
        benchsupport::printRatio(scrollLabel.c_str(), reporter.ns(std::string("BM_ScrollFrame/") + size), still, 1.5);
        double worstUi = 0;
        double worstRatio = 0;
        int worstPercent = 0;
        for (int percent : { 10, 30, 50, 70 }) {
            const std::string name = std::string("BM_CurlFrame/") + size + "/" + std::to_string(percent);
            const std::string label = std::string("curl frame / still frame, ") + size + ", drag "
                + std::to_string(percent) + "% [" + renderer + "]";
            double paired = still;
            for (const auto &[run, ns] : g_stillAfterNs)
                if (run.rfind(name, 0) == 0)
                    paired = ns;
            const double ratio = paired > 0 ? reporter.ns(name) / paired : 0;
            benchsupport::printRatio(label.c_str(), ratio, 1, 1.5);
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worstPercent = percent;
            }
            for (const auto &[run, ns] : g_uiNs)
                if (run.rfind(name, 0) == 0)
                    worstUi = std::max(worstUi, ns);
        }
        // The aim holds at every drag point: the slowest one decides.
        const std::string worstLabel = std::string("curl frame / still frame, worst drag point (") + size + ", "
            + std::to_string(worstPercent) + "%)";
        benchsupport::printRatio(worstLabel.c_str(), worstRatio, 1, 1.5);
        const std::string label = std::string("UI thread per curl frame (worst), ") + size;
        benchsupport::printBound(label.c_str(), worstUi / 1e6, "ms", 1);
    }
    g_scenes.clear();
    return status;
}
