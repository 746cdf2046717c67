#pragma once

#include "context/Clock.h"

#include <QMutex>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// A one-shot timer on a clock; dropping it stops it.
class ClockTimer
{
public:
    virtual ~ClockTimer();
};

// Calls `callback` once, `delay` from now on `clock`, on the thread of `context`, unless
// `context` or the returned timer is gone first. Call it on the thread of `context`. On the
// system clock this is a QTimer; on a ManualTimerClock it fires while the clock is advanced.
[[nodiscard]] std::unique_ptr<ClockTimer> startClockTimer(
    Clock &clock, std::chrono::milliseconds delay, QObject *context, std::function<void()> callback);

// A clock that moves only when told, with timers: `advance` fires each timer that falls due on
// the way at its own due time, in order of due time and then of start; a timer whose context
// lives on another thread is posted there.
class ManualTimerClock : public Clock
{
public:
    explicit ManualTimerClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC));
    ~ManualTimerClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override;

    std::unique_ptr<ClockTimer> start(
        std::chrono::milliseconds delay, QObject *context, std::function<void()> callback);
    void advance(qint64 ms);
    // Timers started and neither fired nor stopped.
    int pendingTimers() const;

private:
    struct Pending {
        quint64 id;
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    class Timer;

    void stop(quint64 id);

    std::atomic<qint64> m_epochMs;
    std::atomic<qint64> m_monotonicMs { 0 };
    mutable QMutex m_mutex;
    std::vector<Pending> m_pending;
    quint64 m_nextId = 1;
    // Cleared when the clock goes, so a timer that outlives it stops nothing.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
