// Frames of the reading view with a real chapter on screen: the reader's QML page (Reader3rdPage
// over a Reader3rdLogic that opened a stored TXT book and laid its chapter out) in a window of
// 1280 x 800 and of 2560 x 1600. In curl mode a mouse drag holds the curl at several points of the
// page and moves it by a pixel each frame; in scroll mode the wheel moves the text by a few pixels
// each frame, across page and chapter seams. Each is set next to a frame of the same window with
// the page standing still. A frame is the input event, then one frame rendered by the basic render
// loop and waited for. Software GL draws on threads of its own, so next to the wall time each
// benchmark reports the process's CPU time (all threads): on a busy machine that ratio holds
// steadier than the wall time's.
#include "bench/support/BenchMain.h"
#include "bench/support/Frames.h"
#include "bench/support/PrivateHome.h"
#include "tests/packages/flipper/ManualFlipClock.h"
#include "tests/support/TestUtil.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"

#include "Flipper.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kChapters = 40;
constexpr int kStartChapter = 10;

Book g_book;
QQmlEngine *g_engine = nullptr;
std::shared_ptr<ManualFlipClock> g_clock;

// 40 chapters of about 6,000 characters each, stored as a book on the shelf.
void prepare()
{
    const QString han = QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨");
    QString text;
    quint32 seed = 7;
    for (int c = 1; c <= kChapters; ++c) {
        text += QString::fromUtf8("第%1章 长路\n").arg(c);
        for (int p = 0; p < 40; ++p) {
            QString paragraph;
            for (int i = 0; i < 150; ++i) {
                seed = seed * 1103515245u + 12345u;
                paragraph += han.at(qsizetype((seed >> 8) % quint32(han.size())));
            }
            text += paragraph + QString::fromUtf8("。\n");
        }
    }
    QFile f(QDir(Folder::book().directory()).filePath(QStringLiteral("frames.txt")));
    if (!f.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write the book file\n");
    f.write(text.toUtf8());
    f.close();
    Book book = bookFromTxt(QStringLiteral("frames.txt"));
    BookProps::setVisited(book);
    testsupport::await(Dbm::book()->add(book));
    book.durChapterIndex = kStartChapter;
    book.durChapterPos = 1;
    g_book = book;
}

// One reader in its window; frames are rendered when asked.
class Scene
{
public:
    Scene(QSize size, FlipMode mode)
        : m_size(size)
    {
        PrefsReadLayout::flip(mode);
        m_logic = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(g_book), QVariantMap {});
        QQmlComponent component(g_engine);
        component.setData("import QtQuick\nimport Reader.Read3rdView\nWindow { id: w; visible: true; width: "
                + QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height())
                + "\ncolor: \"white\"\nproperty Reader3rdLogic logic\nproperty alias page: p\n"
                  "Reader3rdPage { id: p; anchors.fill: parent; controller: w.logic } }",
            QUrl(QStringLiteral("qrc:/bench/ReaderWindow.qml")));
        m_root.reset(component.createWithInitialProperties(
            { { QStringLiteral("logic"), QVariant::fromValue(static_cast<QObject *>(m_logic.get())) } }));
        if (!m_root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        auto *page = m_root->property("page").value<QQuickItem *>();
        m_flipper = page ? page->property("flipper").value<Flipper *>() : nullptr;
        QObject::connect(
            m_window, &QQuickWindow::afterRendering, m_window,
            [] {
                // The software GL queues its drawing: the frame counts once it is done.
                if (QOpenGLContext *context = QOpenGLContext::currentContext())
                    context->functions()->glFinish();
            },
            Qt::DirectConnection);
        testsupport::waitUntil([&] { return m_window->isExposed() && m_logic->started(); });
        settle();
    }

    ~Scene()
    {
        m_root.reset();
        m_logic.reset();
        testsupport::drainEvents();
        // The closed reader's writes end before the next one opens.
        testsupport::await(Dbm::book()->get(g_book.bookUrl));
        testsupport::drainEvents();
    }

    bool valid() const { return m_window && m_flipper; }
    Flipper &flipper() { return *m_flipper; }
    Reader3rdLogic &logic() { return *m_logic; }

    // Renders one frame now and waits for it.
    void frame()
    {
        m_window->update();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
    }

    // Until the page on show is laid out, nothing is laid out and the clocks' work is done.
    void settle()
    {
        testsupport::waitUntil([&] {
            g_clock->advance(20);
            const auto page = m_logic->pageAt(0);
            return page && page->state == ReaderPageState::normal && !m_logic->layoutsRunning()
                && !m_logic->flip().turning() && !m_logic->flip().pageController().isAnimating();
        });
        testsupport::drainEvents();
        for (int i = 0; i < 3; ++i)
            frame();
    }

    void mouse(QEvent::Type type, QPointF at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, m_window->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &event);
    }

    // Presses near the lower right corner of the page and drags left by `fraction` of the width.
    void dragTo(double fraction)
    {
        const QPointF origin = m_flipper->mapToScene(QPointF(0, 0));
        const QSizeF size = m_flipper->size();
        m_at = origin + QPointF(size.width() * 0.95, size.height() * 0.85);
        mouse(QEvent::MouseButtonPress, m_at);
        const QPointF target = m_at + QPointF(-fraction * size.width(), -fraction * size.height() * 0.1);
        const QPointF from = m_at;
        for (int i = 1; i <= 10; ++i) {
            m_at = from + (target - from) * (double(i) / 10);
            mouse(QEvent::MouseMove, m_at);
        }
    }
    void moveBy(double dx)
    {
        m_at += QPointF(dx, -dx * 0.1);
        mouse(QEvent::MouseMove, m_at);
    }
    // Lets the drag go and waits until the page is at rest again.
    void release()
    {
        mouse(QEvent::MouseButtonRelease, m_at);
        settle();
    }

    // A wheel turn of `pixels` toward the end of the book, as a touchpad sends it.
    void wheel(int pixels)
    {
        const QPointF at = m_flipper->mapToScene(QPointF(m_flipper->width() / 2, m_flipper->height() / 2));
        QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(0, -pixels), QPoint(0, -pixels * 3), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &event);
    }

    // With READER_GRAB_DIR set, the window as it stands goes to <dir>/<name>.png, to be looked at.
    void grab(const std::string &name)
    {
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(
                dir + QStringLiteral("/frames-") + QString::fromStdString(name) + QStringLiteral(".png"));
    }

    // The scene graph's backend, with the GL driver's name under OpenGL.
    QString renderer()
    {
        return benchsupport::rendererName(m_window, [this] { frame(); });
    }

private:
    QSize m_size;
    std::unique_ptr<Reader3rdLogic> m_logic;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;
    Flipper *m_flipper = nullptr;
    QPointF m_at;
};

// One scene at a time: a reader per window, the previous one closed first.
std::unique_ptr<Scene> g_scene;
std::string g_sceneKey;
QString g_renderer;

Scene *sceneOf(benchmark::State &state, QSize size, FlipMode mode)
{
    const std::string key = std::to_string(size.width()) + "x" + std::to_string(size.height())
        + (mode == FlipMode::scroll ? "-scroll" : "-curl");
    if (key != g_sceneKey || !g_scene) {
        g_scene.reset();
        g_scene = std::make_unique<Scene>(size, mode);
        g_sceneKey = key;
        if (g_scene->valid() && g_renderer.isEmpty())
            g_renderer = g_scene->renderer();
    }
    if (!g_scene->valid()) {
        state.SkipWithError("the reader page did not load");
        return nullptr;
    }
    return g_scene.get();
}

int warmFrames()
{
    return benchsupport::smoke() ? 1 : 4;
}

void stillFrames(benchmark::State &state, QSize size, FlipMode mode)
{
    Scene *scene = sceneOf(state, size, mode);
    if (!scene)
        return;
    for (int i = 0; i < warmFrames(); ++i)
        scene->frame();
    for (auto _ : state)
        scene->frame();
}

void curlFrames(benchmark::State &state, QSize size, int percent)
{
    Scene *scene = sceneOf(state, size, FlipMode::simulation);
    if (!scene)
        return;
    scene->dragTo(percent / 100.0);
    // The page turns into a curl once its picture is ready.
    for (int i = 0; i < 200 && !scene->flipper().curling(); ++i) {
        scene->frame();
        QCoreApplication::processEvents();
    }
    if (!scene->flipper().curling()) {
        scene->release();
        state.SkipWithError("the view does not curl");
        return;
    }
    double step = 1;
    for (int i = 0; i < warmFrames(); ++i) {
        scene->moveBy(step);
        step = -step;
        scene->frame();
    }
    scene->grab("curl-" + g_sceneKey + "-" + std::to_string(percent));
    for (auto _ : state) {
        scene->moveBy(step);
        step = -step;
        scene->frame();
    }
    const bool curled = scene->flipper().curling();
    scene->release();
    if (!curled)
        state.SkipWithError("the curl ended during the frames");
}

// The text moves 7 pixels a frame (420 pixels a second at 60 frames), over page and chapter seams.
void scrollFrames(benchmark::State &state, QSize size)
{
    Scene *scene = sceneOf(state, size, FlipMode::scroll);
    if (!scene)
        return;
    int step = 7;
    for (int i = 0; i < warmFrames(); ++i) {
        scene->wheel(step);
        scene->frame();
    }
    int pages = 0;
    for (auto _ : state) {
        // Back up before the end of the book.
        const auto page = scene->logic().pageAt(0);
        if (page && page->chIdx >= kChapters - 2)
            step = -7;
        else if (page && page->chIdx <= 1)
            step = 7;
        scene->wheel(step);
        scene->frame();
        const auto now = scene->logic().pageAt(0);
        if (page && now && (now->chIdx != page->chIdx || now->pageIdx != page->pageIdx))
            ++pages;
    }
    scene->grab("scroll-" + g_sceneKey);
    // Seams the frames crossed: each brings a page view in.
    state.counters["pages"] = double(pages);
}

const QSize kSizes[] = { QSize(1280, 800), QSize(2560, 1600) };
constexpr int kCurlPoints[] = { 10, 30, 50, 70 };

std::string sizeName(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Each window's benchmarks run together: its still frames, then its moving ones.
void registerAll()
{
    for (const QSize size : kSizes) {
        const std::string s = sizeName(size);
        benchmark::RegisterBenchmark(("still/curl/" + s).c_str(),
            [size](benchmark::State &state) { stillFrames(state, size, FlipMode::simulation); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(benchsupport::minTime(1.5))
            ->MeasureProcessCPUTime()
            ->UseRealTime();
        for (int percent : kCurlPoints)
            benchmark::RegisterBenchmark(("curl/" + s + "/" + std::to_string(percent)).c_str(),
                [size, percent](benchmark::State &state) { curlFrames(state, size, percent); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(benchsupport::minTime(1.5))
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        benchmark::RegisterBenchmark(("still/scroll/" + s).c_str(),
            [size](benchmark::State &state) { stillFrames(state, size, FlipMode::scroll); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(benchsupport::minTime(1.5))
            ->MeasureProcessCPUTime()
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("scroll/" + s).c_str(), [size](benchmark::State &state) { scrollFrames(state, size); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(benchsupport::minTime(1.5))
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    if (qEnvironmentVariableIsSet("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The curl draws with the scene graph's own geometry: measure it on GL (software GL without a GPU).
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    // Frames are rendered when asked, on this thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    AppTranslation::install();
    AppTheme::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    g_engine = &engine;
    g_clock = std::make_shared<ManualFlipClock>();
    ReaderTimers::clock = g_clock;
    PrefsReadControl::setAreaShown();
    prepare();

    registerAll();
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    g_scene.reset();
    const std::string renderer = g_renderer.isEmpty() ? std::string("no window") : g_renderer.toStdString();
    std::printf("\nframes drawn with: %s\n", renderer.c_str());
    for (const QSize size : kSizes) {
        const std::string s = sizeName(size);
        const double stillCurl = reporter.ns("still/curl/" + s);
        for (int percent : kCurlPoints) {
            const std::string label = "curl drag frame / still page, " + s + ", drag " + std::to_string(percent) + "%";
            benchsupport::printRatio(
                label.c_str(), reporter.ns("curl/" + s + "/" + std::to_string(percent)), stillCurl, 1.5);
        }
        const std::string label = "scroll frame / still page, " + s;
        benchsupport::printRatio(label.c_str(), reporter.ns("scroll/" + s), reporter.ns("still/scroll/" + s), 1.5);
    }
    std::printf("\nthe same by process CPU time (all threads, software GL included):\n");
    for (const QSize size : kSizes) {
        const std::string s = sizeName(size);
        const double stillCurl = reporter.cpuNs("still/curl/" + s);
        for (int percent : kCurlPoints) {
            const std::string label = "curl drag frame / still page, " + s + ", drag " + std::to_string(percent) + "%";
            benchsupport::printRatio(
                label.c_str(), reporter.cpuNs("curl/" + s + "/" + std::to_string(percent)), stillCurl, 1.5);
        }
        const std::string label = "scroll frame / still page, " + s;
        benchsupport::printRatio(
            label.c_str(), reporter.cpuNs("scroll/" + s), reporter.cpuNs("still/scroll/" + s), 1.5);
    }
    return status;
}
