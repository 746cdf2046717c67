/*
 * Implements the real clock on Qt: QtFlipClock reads one QElapsedTimer started in its constructor,
 * and hands out QtFlipTimer objects that wrap a QTimer each.
 */
#include "FlipClock.h"

#include <QTimer>

namespace {

class QtFlipTimer : public FlipTimer
{
public:
    explicit QtFlipTimer(std::function<void()> callback)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // The connection ends with m_timer, a member, so the callback cannot fire after this
        // object is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [cb = std::move(callback)] { cb(); });
    }
    void start(int ms, bool periodic) override
    {
        m_timer.setSingleShot(!periodic);
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QtFlipClock::QtFlipClock()
{
    m_elapsed.start();
}

double QtFlipClock::now() const
{
    return double(m_elapsed.nsecsElapsed()) / 1e6;
}

std::unique_ptr<FlipTimer> QtFlipClock::createTimer(std::function<void()> callback)
{
    return std::make_unique<QtFlipTimer>(std::move(callback));
}
