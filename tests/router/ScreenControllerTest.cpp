/*
 * Checks how coroutines that belong to a screen live and die with it: they resume while their
 * controller is open and are dropped once it is closed or destroyed. A Gate holds a coroutine at
 * its await until the test emits the value, and draining the event loop then lets the waiters run
 * on. Counters owned by the test, not by the screen, show what ran and which frames remain, so
 * they can still be read after the screen is gone.
 */
#include "router/ScreenController.h"

#include "common/Async.h"
#include "tests/support/TestUtil.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testsupport::waitUntil;

namespace {

// Work the test finishes by hand.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open(int value) { Q_EMIT opened(value); } // the waiters resume from the event loop
Q_SIGNALS:
    void opened(int value);
};

QCoro::Task<int> waitFor(Gate *gate)
{
    // Only an emission that comes after this await has started resumes it, so tests start the
    // coroutine first and open the gate afterwards.
    const int value = co_await qCoro(gate, &Gate::opened);
    co_return value;
}

// Counts the frames of the screen tasks still alive through their locals.
struct FrameProbe {
    // Lives as a local of the coroutine, so the count falls when the body ends and also when a
    // suspended frame is destroyed.
    explicit FrameProbe(int *alive)
        : alive(alive)
    {
        ++*alive;
    }
    ~FrameProbe() { --*alive; }
    FrameProbe(const FrameProbe &) = delete;
    int *alive;
};

class Screen : public ScreenController
{
public:
    int readyCalls = 0;
    int closeCalls = 0;
    int result = -1;

    ScreenTask load(Gate *gate, int *alive, int *afterWait)
    {
        FrameProbe probe(alive);
        const int value = co_await waitFor(gate);
        ++*afterWait; // written through a pointer the test owns, not through this
        result = value;
    }
    ScreenTask loadOffThread()
    {
        // Runs on a pool thread, so the await really suspends and the result arrives through the
        // event loop.
        const QFuture<int> future = QtConcurrent::run([] { return 6 * 7; });
        result = co_await future;
    }
    ScreenTask fail(Gate *gate)
    {
        co_await waitFor(gate);
        throw std::runtime_error("broken page");
    }

protected:
    void onReady() override { ++readyCalls; }
    void onClose() override { ++closeCalls; }
};

// A free coroutine tied to the controller given first.
ScreenTask fill(Screen *screen, Gate *gate)
{
    screen->result = co_await waitFor(gate);
}

} // namespace

TEST(ScreenControllerTest, ReadyAndCloseRunOnceAndLoadingNotifies)
{
    Screen screen;
    int loadingChanged = 0;
    QObject::connect(&screen, &ScreenController::loadingChanged, [&loadingChanged] { ++loadingChanged; });
    screen.setLoading(true);
    screen.setLoading(true);
    // Goes through the property system to cover the declared property as well as the setter. The
    // repeated true above emits nothing, so true, true, false gives two signals.
    screen.setProperty("loading", false);
    EXPECT_EQ(loadingChanged, 2);
    EXPECT_FALSE(screen.loading());

    screen.ready();
    screen.ready();
    screen.close();
    screen.close();
    screen.ready();
    EXPECT_EQ(screen.readyCalls, 1);
    EXPECT_EQ(screen.closeCalls, 1);

    // A screen closed before it was ready must not become ready later.
    Screen closedFirst;
    closedFirst.close();
    closedFirst.ready();
    EXPECT_EQ(closedFirst.readyCalls, 0);
}

TEST(ScreenControllerTest, TaskResumesWhileItsControllerIsOpen)
{
    Gate gate;
    int alive = 0;
    int afterWait = 0;
    Screen screen;
    screen.load(&gate, &alive, &afterWait);
    // The body runs up to its first await within the call itself, so the probe already exists
    // here.
    EXPECT_EQ(alive, 1);
    gate.open(5);
    testsupport::drainEvents();
    EXPECT_EQ(afterWait, 1);
    EXPECT_EQ(screen.result, 5);
    EXPECT_EQ(alive, 0);

    fill(&screen, &gate);
    gate.open(9);
    testsupport::drainEvents();
    EXPECT_EQ(screen.result, 9);

    screen.loadOffThread();
    ASSERT_TRUE(waitUntil([&] { return screen.result == 42; }));
}

TEST(ScreenControllerTest, PendingWorkOfAGoneControllerIsDropped)
{
    struct Case {
        const char *name;
        bool destroy; // destroyed, or only closed
    } cases[] = { { "destroyed while waiting", true }, { "closed while waiting", false } };
    for (const Case &c : cases) {
        Gate gate;
        int alive = 0;
        int afterWait = 0;
        auto screen = std::make_unique<Screen>();
        screen->load(&gate, &alive, &afterWait);
        // The free coroutine waits on the same gate and would write 3 into the screen if it
        // resumed.
        fill(screen.get(), &gate);
        ASSERT_EQ(alive, 1) << c.name;
        if (c.destroy)
            screen.reset();
        else
            screen->close();
        gate.open(3);
        testsupport::drainEvents();
        EXPECT_EQ(afterWait, 0) << c.name; // the rest of the body never ran
        EXPECT_EQ(alive, 0) << c.name; // and its frame is gone
        // Just the closed screen can still be looked at; -1 shows that neither coroutine wrote to
        // it.
        if (screen) {
            EXPECT_EQ(screen->result, -1) << c.name;
        }
    }
}

TEST(ScreenControllerTest, AnEscapingErrorIsReportedAsUncaught)
{
    QStringList reported;
    Async::reportUncaught = [&reported](const QString &e) { reported << e; };
    Gate gate;
    Screen screen;
    screen.fail(&gate);
    // The coroutine is still waiting at the gate, so nothing has been thrown yet.
    EXPECT_TRUE(reported.isEmpty());
    gate.open(1);
    testsupport::drainEvents();
    EXPECT_EQ(reported, QStringList { "broken page" });
}

#include "ScreenControllerTest.moc"
