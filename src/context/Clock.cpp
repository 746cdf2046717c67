/*
 * Gives the wall-clock time and a monotonic millisecond count, from the system in Clock and from
 * two atomic counters in ManualClock.
 */
#include "context/Clock.h"

#include <chrono>

Clock::~Clock() = default;

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(QDateTime start)
    : m_epochMs(start.toMSecsSinceEpoch())
{
}

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_epochMs.load());
}

qint64 ManualClock::monotonicMs() const
{
    return m_monotonicMs.load();
}

void ManualClock::advance(qint64 ms)
{
    m_epochMs += ms;
    m_monotonicMs += ms;
}

void ManualClock::set(const QDateTime &time)
{
    const qint64 target = time.toMSecsSinceEpoch();
    // Going back moves the wall clock alone: from 5000 to 3000 delta is -2000 and m_monotonicMs
    // stays, while 5000 to 6000 adds 1000 to it.
    const qint64 delta = target - m_epochMs.load();
    m_epochMs = target;
    if (delta > 0)
        m_monotonicMs += delta;
}
