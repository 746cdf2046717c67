/*
 * Starts one-shot timers on the clock it is given. startClockTimer() picks the kind: a real
 * QTimer, or an entry in the m_pending list of a ManualTimerClock, which advance() takes out and
 * runs. Destroying the returned handle stops the QTimer or erases the entry by its id. m_mutex
 * guards the list and m_nextId, while the two time counters are atomics and are read without it.
 */
#include "context/ClockTimer.h"

#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

ClockTimer::~ClockTimer() = default;

namespace {

class QtClockTimer : public ClockTimer
{
public:
    QtClockTimer(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        // The context is both parent and receiver: when it is destroyed the QTimer goes too, and
        // m_timer turns null, which the destructor tests.
        QObject::connect(m_timer.data(), &QTimer::timeout, context, std::move(callback));
        m_timer->start(delay);
    }
    ~QtClockTimer() override
    {
        // Also dropped from inside its own callback: the timer goes once that has returned.
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::unique_ptr<ClockTimer> startClockTimer(
    Clock &clock, std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    // Any other clock, ManualClock included, gets a QTimer that runs in real time.
    if (auto *manual = dynamic_cast<ManualTimerClock *>(&clock))
        return manual->start(delay, context, std::move(callback));
    return std::make_unique<QtClockTimer>(delay, context, std::move(callback));
}

class ManualTimerClock::Timer : public ClockTimer
{
public:
    Timer(ManualTimerClock &clock, quint64 id)
        : m_clock(clock)
        , m_alive(clock.m_alive)
        , m_id(id)
    {
    }
    ~Timer() override
    {
        // The flag is tested before m_clock is touched, since that reference dangles once the
        // clock is gone. For a timer that has fired, stop() finds no entry and does nothing.
        if (*m_alive)
            m_clock.stop(m_id);
    }

private:
    ManualTimerClock &m_clock;
    std::shared_ptr<std::atomic<bool>> m_alive;
    quint64 m_id;
};

ManualTimerClock::ManualTimerClock(QDateTime start)
    : m_epochMs(start.toMSecsSinceEpoch())
{
}

ManualTimerClock::~ManualTimerClock()
{
    *m_alive = false;
}

QDateTime ManualTimerClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_epochMs.load());
}

qint64 ManualTimerClock::monotonicMs() const
{
    return m_monotonicMs.load();
}

std::unique_ptr<ClockTimer> ManualTimerClock::start(
    std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    QMutexLocker lock(&m_mutex);
    const quint64 id = m_nextId++;
    // A negative delay counts as 0. Such a timer still waits for the next advance(), and
    // advance(0) is enough to fire it.
    m_pending.push_back(
        { id, m_monotonicMs.load() + std::max<qint64>(0, delay.count()), context, std::move(callback) });
    return std::make_unique<Timer>(*this, id);
}

void ManualTimerClock::stop(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_pending, [id](const Pending &p) { return p.id == id; });
}

int ManualTimerClock::pendingTimers() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

// Moves from one due time to the next. Starting at 0 with timers due at 30 and 50, advance(100)
// steps 30, fires, steps 20, fires, then adds the remaining 50. The list is searched afresh each
// round, so a timer that a callback starts on the way can fire in the same call.
void ManualTimerClock::advance(qint64 ms)
{
    const qint64 target = m_monotonicMs.load() + ms;
    for (;;) {
        QMutexLocker lock(&m_mutex);
        const auto next = std::min_element(m_pending.begin(), m_pending.end(),
            [](const Pending &a, const Pending &b) { return a.due < b.due || (a.due == b.due && a.id < b.id); });
        if (next == m_pending.end() || next->due > target)
            break;
        Pending due = std::move(*next);
        m_pending.erase(next);
        const qint64 step = std::max<qint64>(0, due.due - m_monotonicMs.load());
        m_epochMs += step;
        m_monotonicMs += step;
        // Callbacks run unlocked, because start() and stop() take the same non-recursive mutex.
        lock.unlock();
        if (!due.context)
            continue;
        if (due.context->thread() == QThread::currentThread())
            due.callback();
        else
            QMetaObject::invokeMethod(due.context.data(), std::move(due.callback), Qt::QueuedConnection);
    }
    // A callback may itself have advanced the clock past target; then nothing is left to add.
    const qint64 rest = std::max<qint64>(0, target - m_monotonicMs.load());
    m_epochMs += rest;
    m_monotonicMs += rest;
}
