#pragma once

#include <QElapsedTimer>

#include <functional>
#include <memory>

class QTimer;

// A timer made by a FlipClock: calls its callback once after `ms`, or every `ms` when periodic.
class FlipTimer
{
public:
    virtual ~FlipTimer() = default;
    virtual void start(int ms, bool periodic) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The time source of the page-turn engine: a monotonic clock in milliseconds and timers on it.
// Animations sample `now()` on timer ticks, so a test clock that advances by hand drives every
// turn, settle and auto-reading step without real waiting.
class FlipClock
{
public:
    virtual ~FlipClock() = default;
    virtual double now() const = 0;
    virtual std::unique_ptr<FlipTimer> createTimer(std::function<void()> callback) = 0;
};

// The real clock: QElapsedTimer and precise QTimers on the current thread.
class QtFlipClock : public FlipClock
{
public:
    QtFlipClock();
    double now() const override;
    std::unique_ptr<FlipTimer> createTimer(std::function<void()> callback) override;

private:
    QElapsedTimer m_elapsed;
};
