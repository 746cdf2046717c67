#include "FlipController.h"
#include "Flipper.h"
#include "tests/packages/flipper/ManualFlipClock.h"
#include "tests/support/TestUtil.h"

#include "tests/ui/components-shared/QmlTestUtil.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Shows `seen` every event the application delivers; it takes those for which it answers true.
class EventWatch : public QObject
{
public:
    explicit EventWatch(std::function<bool(QObject *, QEvent *)> seen)
        : m_seen(std::move(seen))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return m_seen(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_seen;
};

// The demo window with its five pages, driven by a controller on a hand-moved clock.
class FlipperViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = makeEngine();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/FlipperDemo/FlipDemo.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window);
        flipper = root->property("flipper").value<Flipper *>();
        ASSERT_TRUE(flipper);
        const QQmlListReference list(root.get(), "pages");
        for (qsizetype i = 0; i < list.count(); ++i)
            pages << qobject_cast<QQuickItem *>(list.at(i));
        ASSERT_EQ(pages.size(), 5);
        window->requestActivate();
        testsupport::drainEvents();
    }

    void TearDown() override
    {
        if (flipper)
            flipper->setController(nullptr);
        controller.reset();
        root.reset();
        engine.reset();
    }

    // The owner's side, as the reader does it: taps on the outer thirds and key releases turn.
    void useMode(FlipMode mode, bool vertical = false)
    {
        flipper->setController(nullptr);
        FlipController::Callbacks callbacks;
        callbacks.onPageChanged = [this] { ++pageChanges; };
        callbacks.onTapUp = [this](const FlipTap &tap) {
            if (tap.position.x() > window->width() * 2 / 3.0)
                controller->next();
            else if (tap.position.x() < window->width() / 3.0)
                controller->prev();
        };
        callbacks.onKeyEvent = [this](const FlipKey &key) {
            if (key.pressed)
                return;
            if (key.key == Qt::Key_Right || key.key == Qt::Key_Down)
                controller->next();
            else if (key.key == Qt::Key_Left || key.key == Qt::Key_Up)
                controller->prev();
        };
        controller = std::make_unique<FlipController>(mode, callbacks, false, vertical, clock);
        // Slot i always shows page (index + i) mod 5: the ring holds the five pages once for all.
        for (int slot = -2; slot <= 2; ++slot)
            controller->setTileAt(slot, pages[(slot + 5) % 5]);
        flipper->setController(controller.get());
        settle();
    }

    // Lets the clock run in frames, rendering as it goes, until nothing moves or turns.
    void settle(int ms = 5000)
    {
        for (int t = 0; t < ms; t += InfinityPageController::kFrameMs) {
            clock->advance(InfinityPageController::kFrameMs);
            QCoreApplication::processEvents();
            if (!controller->scrolling() && !controller->turning() && !controller->pageController().isAnimating())
                return;
        }
    }

    QPoint at(double fx, double fy) const { return QPoint(int(window->width() * fx), int(window->height() * fy)); }

    // A quick drag: six moves 10 ms apart on the controller's clock, which gives the drag its speed,
    // each delivered before the next.
    void drag(QPoint from, QPoint to, bool release = true)
    {
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step) {
            clock->advance(10);
            QTest::mouseMove(window, from + (to - from) * step / 6);
            QCoreApplication::processEvents();
        }
        if (release)
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }

    void wheel(int angle)
    {
        const QPointF pos(window->width() / 2.0, window->height() / 2.0);
        QWheelEvent event(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &event);
    }

    // Renders frames until the pages that may curl have their images.
    bool waitForPageImages()
    {
        for (int i = 0; i < 50; ++i) {
            window->grabWindow();
            QCoreApplication::processEvents();
            if (flipper->hasPageImage(qobject_cast<QQuickItem *>(controller->tileAt(0)))
                && flipper->hasPageImage(qobject_cast<QQuickItem *>(controller->tileAt(-1))))
                return true;
        }
        return false;
    }

    QImage grab(const char *name)
    {
        QCoreApplication::processEvents();
        QImage image = window->grabWindow();
        QString dir = qEnvironmentVariable("FLIPPER_GRAB_DIR");
        if (dir.isEmpty())
            dir = QDir::temp().filePath(QStringLiteral("flipper-grabs"));
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(QLatin1String(name) + QLatin1String(".png")));
        return image;
    }

    QColor pageColor(int number) const { return pages[number]->property("color").value<QColor>(); }

    std::shared_ptr<ManualFlipClock> clock = std::make_shared<ManualFlipClock>();
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    Flipper *flipper = nullptr;
    QList<QQuickItem *> pages;
    std::unique_ptr<FlipController> controller;
    int pageChanges = 0;
};

// Whether two colours are close, allowing for shadows and antialiasing.
bool near(QRgb actual, QColor expected, int tolerance = 24)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

::testing::AssertionResult showsPage(const QImage &image, QPoint point, QColor color)
{
    const QRgb px = image.pixel(point * image.devicePixelRatio());
    if (near(px, color))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel at " << point.x() << "," << point.y() << " is "
                                         << QColor(px).name().toStdString() << ", not " << color.name().toStdString();
}

// Whether the images agree on every pixel of `rect` (to one step of rounding in a glyph's edge,
// where a page's image and the page drawn in the window may differ); else how many differ, and the first.
::testing::AssertionResult samePixels(const QImage &a, const QImage &b, const QRect &rect)
{
    const auto same = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 1 && std::abs(qGreen(p) - qGreen(q)) <= 1
            && std::abs(qBlue(p) - qBlue(q)) <= 1;
    };
    int count = 0;
    QPoint first;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!same(a.pixel(x, y), b.pixel(x, y)) && count++ == 0)
                first = QPoint(x, y);
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels differ, the first at " << first.x() << "," << first.y()
                                         << ": " << QColor::fromRgba(a.pixel(first)).name(QColor::HexArgb).toStdString()
                                         << " against "
                                         << QColor::fromRgba(b.pixel(first)).name(QColor::HexArgb).toStdString();
}

} // namespace

TEST_F(FlipperViewTest, EveryModeTurnsBothWaysByEveryInput)
{
    WarningCollector warnings;
    struct Row {
        FlipMode mode;
        bool vertical;
    };
    for (const Row &row :
        { Row { FlipMode::simulation, false }, Row { FlipMode::erase, false }, Row { FlipMode::erase, true },
            Row { FlipMode::cover, false }, Row { FlipMode::cover, true }, Row { FlipMode::pan, false },
            Row { FlipMode::scroll, false }, Row { FlipMode::fade, false }, Row { FlipMode::direct, false } }) {
        const std::string name = flipModeText(row.mode).toStdString() + (row.vertical ? " vertical" : "");
        useMode(row.mode, row.vertical);
        ASSERT_TRUE(flipper->hasActiveFocus()) << name;
        const bool vertical = controller->scrollDirection() == Qt::Vertical;
        const bool paging = row.mode != FlipMode::scroll;
        auto turned = [&](int expected, const char *input) {
            settle();
            EXPECT_EQ(controller->index(), expected) << name << " by " << input;
            EXPECT_FALSE(controller->scrolling()) << name << " by " << input;
        };

        QTest::keyClick(window, vertical ? Qt::Key_Down : Qt::Key_Right);
        turned(1, "key forward");
        QTest::keyClick(window, vertical ? Qt::Key_Up : Qt::Key_Left);
        turned(0, "key back");

        QTest::mouseClick(window, Qt::LeftButton, {}, at(0.9, 0.5));
        turned(1, "tap forward");
        QTest::mouseClick(window, Qt::LeftButton, {}, at(0.1, 0.5));
        turned(0, "tap back");

        if (paging) {
            wheel(-120);
            turned(1, "wheel forward");
            wheel(120);
            turned(0, "wheel back");
        } else {
            wheel(-120);
            settle();
            EXPECT_GT(controller->pageController().pixels(), 0) << name << " by wheel forward";
            wheel(120);
            settle();
            EXPECT_EQ(controller->pageController().pixels(), 0) << name << " by wheel back";
        }

        // A quick drag along the turn axis flings to the neighbour; across it, nothing moves.
        const double before = controller->majorOffset();
        drag(vertical ? at(0.2, 0.5) : at(0.5, 0.2), vertical ? at(0.9, 0.5) : at(0.5, 0.9));
        settle();
        EXPECT_EQ(controller->majorOffset(), before) << name << " by a drag across the axis";
        drag(vertical ? at(0.5, 0.8) : at(0.8, 0.6), vertical ? at(0.5, 0.3) : at(0.3, 0.65));
        settle();
        if (paging)
            EXPECT_EQ(controller->index(), 1) << name << " by drag forward";
        else
            EXPECT_GT(controller->majorOffset(), 1) << name << " by drag forward";
        const double forward = controller->majorOffset();
        drag(vertical ? at(0.5, 0.3) : at(0.3, 0.6), vertical ? at(0.5, 0.8) : at(0.8, 0.65));
        settle();
        if (paging)
            EXPECT_EQ(controller->index(), 0) << name << " by drag back";
        else
            EXPECT_LT(controller->majorOffset(), forward) << name << " by drag back";
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The view reads as turning (what the app's idle report asks it) until the turn's gate closes,
// also in the direct mode, whose page is shown at once: a turn asked for before is dropped.
TEST_F(FlipperViewTest, ATurnLastsUntilItsGateCloses)
{
    for (const FlipMode mode : { FlipMode::direct, FlipMode::cover }) {
        const std::string name = flipModeText(mode).toStdString();
        useMode(mode);
        const auto turning = [&] { return flipper->property("turning").toBool(); };
        EXPECT_FALSE(turning()) << name;
        QTest::keyClick(window, Qt::Key_Right);
        EXPECT_TRUE(turning()) << name;
        // Frames up to just before the gate closes.
        for (int t = 0; t + InfinityPageController::kFrameMs < FlipController::kTurnMs;
             t += InfinityPageController::kFrameMs) {
            clock->advance(InfinityPageController::kFrameMs);
            QCoreApplication::processEvents();
        }
        if (mode == FlipMode::direct)
            EXPECT_EQ(controller->index(), 1) << name << ": the page is shown at once";
        EXPECT_TRUE(turning()) << name;
        QTest::keyClick(window, Qt::Key_Right);
        settle();
        EXPECT_FALSE(turning()) << name;
        EXPECT_EQ(controller->index(), 1) << name << ": a turn under the gate is dropped";
        QTest::keyClick(window, Qt::Key_Right);
        settle();
        EXPECT_EQ(controller->index(), 2) << name << ": the next turn after the gate";
    }
}

TEST_F(FlipperViewTest, TouchDragsTurnAndTouchTapsPassThrough)
{
    WarningCollector warnings;
    useMode(FlipMode::pan);
    QPointingDevice *device = QTest::createTouchDevice();
    QPoint point = at(0.8, 0.5);
    // Each move is delivered at once, 10 ms apart on the controller's clock. Qt Quick otherwise
    // holds touch moves until the next frame and merges them, and a drag gets only the moves
    // after the one that started it.
    qputenv("QML_NO_TOUCH_COMPRESSION", "1");
    QTest::touchEvent(window, device).press(0, point);
    for (int step = 1; step <= 6; ++step) {
        clock->advance(10);
        QTest::touchEvent(window, device).move(0, point - QPoint(step * 50, 0));
    }
    QTest::touchEvent(window, device).release(0, point - QPoint(300, 0));
    settle();
    EXPECT_EQ(controller->index(), 1);
    QTest::touchEvent(window, device).press(0, at(0.1, 0.5));
    QTest::touchEvent(window, device).release(0, at(0.1, 0.5));
    settle();
    EXPECT_EQ(controller->index(), 0);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(FlipperViewTest, SlotsStackAndPlaceByMode)
{
    useMode(FlipMode::cover);
    // At rest slot 0 (page 0) is on top of the slots below it, slot +1 waits beyond the right edge.
    EXPECT_EQ(flipper->tileOfSlot(0)->page(), pages[0]);
    EXPECT_EQ(flipper->tileOfSlot(1)->page(), pages[1]);
    EXPECT_EQ(flipper->tileOfSlot(-1)->page(), pages[4]);
    EXPECT_GT(flipper->tileOfSlot(1)->z(), flipper->tileOfSlot(0)->z());
    EXPECT_EQ(flipper->tileOfSlot(1)->x(), flipper->width());
    EXPECT_TRUE(flipper->tileOfSlot(0)->isEnabled());
    EXPECT_FALSE(flipper->tileOfSlot(1)->isEnabled()); // only slot 0 takes part in selection
    controller->next();
    settle();
    // The ring turned: page 1 now stands in slot 0 without having been moved to another tile.
    EXPECT_EQ(flipper->tileOfSlot(0)->page(), pages[1]);
    EXPECT_EQ(flipper->tileOfSlot(0)->x(), 0);
    EXPECT_EQ(pageChanges, 1);

    useMode(FlipMode::simulation);
    EXPECT_LT(flipper->tileOfSlot(1)->z(), flipper->tileOfSlot(0)->z()); // order = minus the slot
    EXPECT_EQ(flipper->tileOfSlot(-1)->opacity(), 0); // above the turning slot: not shown

    useMode(FlipMode::scroll);
    EXPECT_TRUE(flipper->tileOfSlot(1)->isEnabled());
}

TEST_F(FlipperViewTest, RemovedPageViewsAreHandedBack)
{
    useMode(FlipMode::pan);
    controller->setTileAt(2, nullptr);
    EXPECT_EQ(pages[2]->parentItem(), nullptr);
    EXPECT_EQ(flipper->tileOfSlot(2)->page(), nullptr);
    flipper->setController(nullptr);
    for (QQuickItem *page : std::as_const(pages))
        EXPECT_EQ(page->parentItem(), nullptr);
}

TEST_F(FlipperViewTest, CurlFrame)
{
    useMode(FlipMode::simulation);
    ASSERT_TRUE(waitForPageImages());
    const QImage still = grab("curl-still");
    // A drag begun low on the page lifts the bottom-right corner.
    drag(at(0.95, 0.85), at(0.6, 0.8), false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(flipper->curling());
    const QImage image = grab("curl");
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.6, 0.8));
    EXPECT_TRUE(showsPage(image, at(0.1, 0.1), pageColor(0)));
    // Away from the fold the turning page is its image laid pixel for pixel: bars and edges as at rest.
    const QRect flat(QPoint(0, 0), at(0.45, 0.45) * image.devicePixelRatio());
    EXPECT_TRUE(samePixels(image, still, flat));
    EXPECT_TRUE(showsPage(image, at(0.99, 0.99), pageColor(1))); // the uncovered corner
    // The flap's back is grey without a page-back colour.
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            grey += near(image.pixel(x, y), QColor(0xBD, 0xBD, 0xBD), 2);
    EXPECT_GT(grey, 200);
    settle();

    // The drag turned to page 1. Going back, page 0 uncurls from the left over it, its back first.
    ASSERT_EQ(controller->index(), 1);
    drag(at(0.05, 0.85), at(0.45, 0.8), false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(flipper->curling());
    const QImage back = grab("curl-back");
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.45, 0.8));
    EXPECT_TRUE(showsPage(back, at(0.98, 0.1), pageColor(1)));
    EXPECT_TRUE(showsPage(back, at(0.02, 0.1), QColor(0xBD, 0xBD, 0xBD)));
    EXPECT_TRUE(showsPage(back, at(0.02, 0.97), pageColor(0)));
    settle();
}

TEST_F(FlipperViewTest, EraseAndCoverFrames)
{
    // Erase: nothing moves, the next page shows through a window opening at the right edge.
    // Cover: the next page slides in over the current one. Either way its left edge is at 1 - d.
    for (FlipMode mode : { FlipMode::erase, FlipMode::cover }) {
        useMode(mode);
        drag(at(0.9, 0.5), at(0.55, 0.5), false);
        QCoreApplication::processEvents();
        const QImage image = grab(mode == FlipMode::erase ? "erase" : "cover");
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.55, 0.5));
        const double d = controller->majorOffset() - controller->index();
        ASSERT_GT(d, 0.2);
        EXPECT_TRUE(showsPage(image, at(0.02, 0.02), pageColor(0)));
        EXPECT_TRUE(showsPage(image, at(1 - d + 0.03, 0.02), pageColor(1)));
        EXPECT_TRUE(showsPage(image, at(1 - d - 0.03, 0.02), pageColor(0)));
        settle();
    }
}

// The render thread ends a grab (draws it, reads it back, posts its result) after the UI thread
// has gone on from the sync that set it up. A turner that goes in that time, as when its page is
// left, keeps the grab's result alive until it is done: a result deleted under the render thread
// left that thread locking freed memory, and the app hung at its next frame.
TEST_F(FlipperViewTest, AGrabUnderWayOutlivesItsTurner)
{
    useMode(FlipMode::simulation);
    ASSERT_TRUE(waitForPageImages());
    std::atomic<QThread *> renderThread = nullptr;
    const QMetaObject::Connection probe = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&renderThread] { renderThread = QThread::currentThread(); }, Qt::DirectConnection);
    window->update();
    ASSERT_TRUE(testsupport::waitUntil([&] { return renderThread != nullptr; }));
    QObject::disconnect(probe);
    if (renderThread == QThread::currentThread())
        GTEST_SKIP() << "this render loop draws on the UI thread";

    // The frame whose sync sets the new grabs up holds after drawing, before the grabs' own
    // handlers (connected after this one), until the turner is gone.
    std::atomic<bool> armed = false;
    std::atomic<bool> grabFrame = false;
    std::atomic<bool> held = false;
    QSemaphore resume;
    const QMetaObject::Connection hold = QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [&] {
            if (grabFrame.exchange(false)) {
                held = true;
                resume.tryAcquire(1, 10000);
            }
        },
        Qt::DirectConnection);
    controller->refresh(); // the pages' images go and are grabbed anew
    const QMetaObject::Connection mark = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            if (armed.exchange(false))
                grabFrame = true;
        },
        Qt::DirectConnection);

    QList<QPointer<QQuickItemGrabResult>> reported;
    EventWatch watch([&](QObject *receiver, QEvent *event) {
        // A grab reports to its result with an event of its own.
        if (event->type() == QEvent::User + 1) {
            if (auto *result = qobject_cast<QQuickItemGrabResult *>(receiver))
                reported << result;
            return false;
        }
        if (receiver != window || event->type() != QEvent::UpdateRequest || !flipper)
            return false;
        // The sync, then the turner goes at once, while the render thread draws.
        armed = true;
        static_cast<QObject *>(window)->event(event);
        delete flipper;
        flipper = nullptr;
        resume.release();
        return true;
    });
    QCoreApplication::instance()->installEventFilter(&watch);
    window->update();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !flipper && held; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !reported.isEmpty(); }))
        << "the grab was deleted before the render thread was done with it";
    // Once reported, the results are let go.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(reported.cbegin(), reported.cend(), [](const auto &result) { return result.isNull(); });
    }));
    QCoreApplication::instance()->removeEventFilter(&watch);
    QObject::disconnect(hold);
    QObject::disconnect(mark);
}
