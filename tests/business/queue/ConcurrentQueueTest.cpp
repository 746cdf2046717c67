/*
 * Drives the task queue with bodies that the tests release by hand, so the order of starts and
 * ends is under their control. A recorder turns each queue event into text, and a tracked outcome
 * shows when the future of an add completes and with what. Most checks compare whole event lists,
 * which makes the order of events part of the contract. Completions may arrive through the event
 * loop, so tests wait on a condition before they compare. Timing runs on a manual clock, and the
 * last test also covers the ordered containers on their own.
 */
#include "business/queue/ConcurrentQueue.h"

#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <coroutine>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// A task body the test opens by hand: it waits until released, then answers or fails.
struct Gate {
    // Set before the task is added, it lets the body run straight through without suspending.
    bool open = false;
    bool fail = false;
    // Holds one handle only, so a gate that is still closed can serve a single body. An open gate
    // may be shared, as nothing is stored in it.
    std::coroutine_handle<> waiter;

    // The flags are set before the resume because the body reads them as it wakes. The handle is
    // cleared first too, so releasing again resumes nothing.
    void release(bool withError = false)
    {
        fail = withError;
        open = true;
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
    struct Awaiter {
        Gate *gate;
        bool await_ready() const { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiter = h; }
        void await_resume() const
        {
            // Thrown inside the task body, so the queue sees it as a failure of the task itself.
            if (gate->fail)
                throw std::runtime_error("boom");
        }
    };
    Awaiter wait() { return Awaiter { this }; }
};

// The coroutine itself lives outside the closure (see queue_detail::runInto).
QCoro::Task<int> body(std::shared_ptr<Gate> gate, int value)
{
    co_await gate->wait();
    co_return value;
}

std::function<QCoro::Task<int>()> gated(std::shared_ptr<Gate> gate, int value)
{
    // The lambda is not a coroutine: it only calls one. The gate and value are copied into the
    // frame of that coroutine, which therefore does not depend on the closure staying alive.
    return [gate, value]() -> QCoro::Task<int> { return body(gate, value); };
}

// Records every event as "action" or "action:key".
struct Recorder {
    QStringList events;
    QueueSubscription sub;
    explicit Recorder(ConcurrentQueue &q)
    {
        // The callback captures this, so a recorder must stay where it was built while it is
        // subscribed. The key of an event may be a task key, a result or an error text; without
        // one only the action name is recorded.
        sub = q.listen([this](const QueueEvent &e) {
            QString text = nameOf(e.action);
            if (e.key.isValid())
                text += QLatin1Char(':') + e.key.toString();
            events << text;
        });
    }
    // Empties the list as it returns it, so each check sees only the events since the previous
    // one.
    QStringList take() { return std::exchange(events, {}); }
};

// Keeps the futures of adds and tells whether and with what they completed.
struct Outcome {
    // Kept apart from the value because an add that failed or was refused completes with no value,
    // which would look the same as one still waiting.
    bool done = false;
    std::optional<int> value;
};

std::shared_ptr<Outcome> track(QCoro::Task<std::optional<int>> future)
{
    auto out = std::make_shared<Outcome>();
    // Everything is passed as a parameter and nothing captured: parameters live in the coroutine
    // frame, while captures would die with this lambda when the function returns.
    auto watch = [](QCoro::Task<std::optional<int>> f, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
        o->value = co_await std::move(f);
        o->done = true;
    };
    // The returned task is dropped on purpose. A QCoro task starts at once and carries on without
    // its task object.
    watch(std::move(future), out);
    return out;
}

} // namespace

TEST(ConcurrentQueueTest, ThreeAddsAtConcurrencyTwoGiveTheExactEventOrder)
{
    ConcurrentQueue q(0ms, true, 2);
    Recorder rec(q);
    auto g1 = std::make_shared<Gate>(), g2 = std::make_shared<Gate>(), g3 = std::make_shared<Gate>();
    auto f1 = track(q.add<int>(gated(g1, 1), QStringLiteral("a")));
    auto f2 = track(q.add<int>(gated(g2, 2), QStringLiteral("b")));
    auto f3 = track(q.add<int>(gated(g3, 3), QStringLiteral("c")));
    // Two slots take a and b as they are added; c is only added and waits.
    EXPECT_EQ(rec.take(), (QStringList { "add", "active", "add", "active", "add" }));
    EXPECT_EQ(q.pendingCount(), 2);
    EXPECT_EQ(q.indexOf("c"), 0);
    EXPECT_EQ(q.indexOf("a"), -1); // running, no longer mapped

    g1->release();
    ASSERT_TRUE(waitUntil([&] { return f1->done; }));
    // The freed slot is filled before next is announced, so c is already active when listeners
    // hear that a has ended.
    EXPECT_EQ(rec.take(), (QStringList { "completed:1", "active", "next:a" }));
    EXPECT_EQ(f1->value, 1);

    g2->release(true);
    g3->release();
    ASSERT_TRUE(waitUntil([&] { return f2->done && f3->done; }));
    // The failure of b gives no idle, because c is still running. Only the last end brings idle
    // and then finished, with three tasks ended out of three added.
    EXPECT_EQ(rec.take(), (QStringList { "error:boom", "next:b", "completed:3", "idle", "next:c", "finished" }));
    EXPECT_EQ(f2->value, std::nullopt); // an error completes the future with none
    EXPECT_EQ(f3->value, 3);
    EXPECT_TRUE(q.isPaused());
    // A failed task counts as completed too.
    EXPECT_EQ(q.completedCount(), 3);
    EXPECT_EQ(q.addedCount(), 3);

    // Paused after finished: a new task waits for start().
    auto g4 = std::make_shared<Gate>();
    g4->open = true;
    auto f4 = track(q.add<int>(gated(g4, 4)));
    EXPECT_EQ(rec.take(), (QStringList { "add" }));
    q.start();
    ASSERT_TRUE(waitUntil([&] { return f4->done; }));
    EXPECT_EQ(rec.take(), (QStringList { "active", "completed:4", "idle", "next", "finished" }));
}

TEST(ConcurrentQueueTest, RefusedAndRemovedKeysCompleteWithNoneAndKeepTheBatchOpen)
{
    // Without automatic start the tasks stay in the queue, which lets the duplicate key and the
    // removal be tested while everything waits.
    ConcurrentQueue q(0ms, false);
    Recorder rec(q);
    auto g = std::make_shared<Gate>();
    g->open = true;
    auto first = track(q.add<int>(gated(g, 1), QStringLiteral("k")));
    auto refused = track(q.add<int>(gated(g, 2), QStringLiteral("k")));
    auto removed = track(q.add<int>(gated(g, 3), QStringLiteral("r")));
    // The duplicate gives an error in place of an add event, yet it still raises the added count
    // to 3. Only k and r are waiting.
    EXPECT_EQ(rec.take(), (QStringList { "add", "error:keyed entry already exists", "add" }));
    EXPECT_EQ(q.addedCount(), 3);
    EXPECT_EQ(q.waitingCount(), 2u);

    EXPECT_TRUE(q.remove(QStringLiteral("r")));
    EXPECT_FALSE(q.remove(QStringLiteral("absent")));
    // The remove event is sent even for the key that was not found; only the return value tells
    // the two cases apart.
    EXPECT_EQ(rec.take(), (QStringList { "remove", "remove" }));
    ASSERT_TRUE(waitUntil([&] { return refused->done && removed->done; }));
    EXPECT_EQ(refused->value, std::nullopt);
    EXPECT_EQ(removed->value, std::nullopt);

    q.start();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    drainEvents();
    // Three adds counted, one task ended: the batch never reaches finished.
    EXPECT_EQ(rec.take(), (QStringList { "active", "completed:1", "idle", "next:k" }));
    EXPECT_FALSE(q.isPaused());
    EXPECT_EQ(first->value, 1);
}

TEST(ConcurrentQueueTest, TimedOutTaskReportsErrorAndItsLateResultIsDropped)
{
    // The context takes ownership of the clock. The raw pointer is kept to move time forward and
    // is valid only while that clock stays installed.
    auto *clock = new ManualTimerClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    ConcurrentQueue q(20s);
    Recorder rec(q);
    auto slow = std::make_shared<Gate>();
    auto f = track(q.add<int>(gated(slow, 7), QStringLiteral("slow")));
    // The limit is 20,000 ms: at 19,999 the task is still running, and one more millisecond ends
    // it.
    clock->advance(19'999);
    drainEvents();
    EXPECT_FALSE(f->done);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return f->done; }));
    EXPECT_EQ(f->value, std::nullopt);
    EXPECT_EQ(rec.take(), (QStringList { "add", "active", "error:task timed out", "idle", "next:slow", "finished" }));
    slow->release(); // the work still ends; nothing more is reported
    drainEvents();
    EXPECT_TRUE(rec.take().isEmpty());
    // The timed-out task was counted once; its late end does not count again.
    EXPECT_EQ(q.completedCount(), 1);

    // A task that ends in time stops its timer.
    auto quick = std::make_shared<Gate>();
    auto f1 = track(q.add<int>(gated(quick, 9)));
    // The queue paused itself after the first batch finished, so the second task needs an explicit
    // start.
    q.start();
    EXPECT_EQ(clock->pendingTimers(), 1);
    quick->release();
    ASSERT_TRUE(waitUntil([&] { return f1->done; }));
    EXPECT_EQ(f1->value, 9);
    EXPECT_EQ(clock->pendingTimers(), 0);

    // A zero time-out means none: a task an hour long still completes.
    ConcurrentQueue none(0ms);
    auto g = std::make_shared<Gate>();
    auto f2 = track(none.add<int>(gated(g, 8)));
    clock->advance(3'600'000);
    drainEvents();
    EXPECT_FALSE(f2->done);
    g->release();
    ASSERT_TRUE(waitUntil([&] { return f2->done; }));
    EXPECT_EQ(f2->value, 8);
}

TEST(ConcurrentQueueTest, ConcurrencyLoweredAndRaisedActsAtOnce)
{
    ConcurrentQueue q(0ms, true, 3);
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<std::shared_ptr<Outcome>> outs;
    for (int i = 0; i < 6; ++i) {
        gates.push_back(std::make_shared<Gate>());
        outs.push_back(track(q.add<int>(gated(gates.back(), i))));
    }
    EXPECT_EQ(q.pendingCount(), 3);
    // Lowering the limit does not stop the three tasks already running.
    q.setConcurrency(1);
    gates[0]->release();
    gates[1]->release();
    ASSERT_TRUE(waitUntil([&] { return outs[0]->done && outs[1]->done; }));
    drainEvents();
    EXPECT_EQ(q.pendingCount(), 1); // two ended, none started while above the new limit
    // Of six tasks two have ended and one runs, which leaves three.
    EXPECT_EQ(q.waitingCount(), 3u);
    // Raising the limit fills the free slots within the call: one running plus three started makes
    // 4, with no event loop in between.
    q.setConcurrency(4);
    EXPECT_EQ(q.pendingCount(), 4);
    EXPECT_EQ(q.waitingCount(), 0u);
    // The first two gates were released before and hold no waiter, so releasing them again does
    // nothing.
    for (auto &g : gates)
        g->release();
    ASSERT_TRUE(waitUntil([&] { return q.isPaused(); }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(outs[i]->value, i);
}

TEST(ConcurrentQueueTest, ClearWhileRunningCountsFromZeroAndNeverFinishes)
{
    ConcurrentQueue q(0ms, true, 1);
    Recorder rec(q);
    auto running = std::make_shared<Gate>();
    auto waiting = std::make_shared<Gate>();
    auto fr = track(q.add<int>(gated(running, 1), QStringLiteral("r")));
    auto fw = track(q.add<int>(gated(waiting, 2), QStringLiteral("w")));
    rec.take();
    // Clearing pauses the queue, resets the counts and drops the waiting task, but the running one
    // goes on and still delivers its result.
    q.clear();
    EXPECT_TRUE(q.isPaused());
    EXPECT_EQ(q.addedCount(), 0);
    EXPECT_EQ(q.indexOf("w"), -1);
    ASSERT_TRUE(waitUntil([&] { return fw->done; }));
    EXPECT_EQ(fw->value, std::nullopt); // dropped by clear: nobody waits for ever

    running->release();
    ASSERT_TRUE(waitUntil([&] { return fr->done; }));
    drainEvents();
    EXPECT_EQ(fr->value, 1);
    // There is no finished event: the added count was set to 0, while this late end raises the
    // completed count to 1.
    EXPECT_EQ(rec.take(), (QStringList { "completed:1", "idle", "next:r" }));
    EXPECT_EQ(q.completedCount(), 1);

    // start() on an empty paused queue with nothing running emits idle.
    q.start();
    EXPECT_EQ(rec.take(), (QStringList { "idle" }));
}

TEST(ConcurrentQueueTest, ListenersMayCallBackIntoTheQueueAndThrowSafely)
{
    ConcurrentQueue q(0ms, false, 1);
    Recorder rec(q);
    // The exception must neither stop the add nor keep the recorder from hearing it, so three add
    // events are expected below.
    auto thrower = q.on(QueueEventAction::add, [](const QVariant &) { throw std::runtime_error("listener"); });
    // Removing the next waiting task from inside next, as the download service does.
    auto remover = q.on(QueueEventAction::next, [&q](const QVariant &key) {
        if (key.toString() == QLatin1String("a"))
            q.remove(QStringLiteral("c"));
    });
    auto ga = std::make_shared<Gate>(), gb = std::make_shared<Gate>(), gc = std::make_shared<Gate>();
    // All gates are open, so only the queue decides when each body runs.
    ga->open = gb->open = gc->open = true;
    auto fa = track(q.add<int>(gated(ga, 1), QStringLiteral("a")));
    auto fb = track(q.add<int>(gated(gb, 2), QStringLiteral("b")));
    auto fc = track(q.add<int>(gated(gc, 3), QStringLiteral("c")));
    q.start();
    ASSERT_TRUE(waitUntil([&] { return fa->done && fb->done && fc->done; }));
    drainEvents();
    EXPECT_EQ(fc->value, std::nullopt);
    // When a ends, b starts first and next:a follows; its listener then removes c, which therefore
    // never becomes active. Two ends for three adds mean no finished event.
    EXPECT_EQ(rec.take(),
        (QStringList { "add", "add", "add", "active", "completed:1", "active", "next:a", "remove", "completed:2",
            "idle", "next:b" }));
}

TEST(ConcurrentQueueTest, AddAllGivesResultsInOrderAndPriorityQueueBisects)
{
    ConcurrentQueue q(0ms, true, 2);
    std::vector<std::function<QCoro::Task<int>()>> tasks;
    for (int i = 0; i < 5; ++i) {
        auto g = std::make_shared<Gate>();
        g->open = true;
        // The values 0 to 40 tell the tasks apart, so the check below proves that results follow
        // the order of the list.
        tasks.push_back(gated(g, i * 10));
    }
    auto all = testsupport::await(q.addAll<int>(std::move(tasks)));
    ASSERT_EQ(all.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all[i], i * 10);

    const std::vector<int> sorted { 1, 3, 3, 5, 8 };
    auto cmp = [](int a, int b) { return a - b; };
    EXPECT_EQ(lowerBound(sorted, 0, cmp), 0u);
    // The three elements 1, 3 and 3 come first, so the position is 3. Inserting there keeps equal
    // elements in order of arrival.
    EXPECT_EQ(lowerBound(sorted, 3, cmp), 3u); // after equal elements
    EXPECT_EQ(lowerBound(sorted, 9, cmp), 5u);
    EXPECT_EQ(lowerBound(std::vector<int> {}, 1, cmp), 0u);

    PriorityQueue<int> pq;
    pq.enqueue(1, QStringLiteral("x"));
    // Entries without a key are allowed; they can be reached only by their turn.
    pq.enqueue(2, std::nullopt);
    pq.enqueue(3, QStringLiteral("y"));
    // A key may be held by one waiting entry at a time. The refused value is not inserted, so the
    // size stays 3.
    EXPECT_THROW(pq.enqueue(4, QStringLiteral("x")), std::runtime_error);
    EXPECT_EQ(pq.size(), 3u);
    EXPECT_EQ(pq.indexOf("y"), 2);
    // Taking by key works from any position; asking again for the same key gives no value and
    // leaves the rest alone.
    EXPECT_EQ(pq.dequeue(QStringLiteral("y")), 3);
    EXPECT_EQ(pq.dequeue(QStringLiteral("y")), std::nullopt);
    // Without a key the front entry is taken, which also frees its key x for the next enqueue.
    EXPECT_EQ(pq.dequeue(), 1);
    pq.enqueue(5, QStringLiteral("x")); // a dequeued key may come back
    EXPECT_EQ(pq.dequeue(), 2);
    EXPECT_EQ(pq.dequeue(), 5);
    EXPECT_EQ(pq.dequeue(), std::nullopt);
}
