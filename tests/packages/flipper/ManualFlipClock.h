/*
 * Time here is a plain number, so timer-driven code runs step by step without waiting. Each timer
 * enters itself in the clock's list when built and leaves it when destroyed, so the clock must
 * outlive its timers. `start` records a due time, and `advance` keeps picking the earliest one
 * until none is left up to its target.
 */
#pragma once

#include "FlipClock.h"

#include <algorithm>
#include <vector>

// A clock that moves only when told: `advance` fires every timer that falls due on the way, in
// order of due time and then of arming, each at its own due time.
class ManualFlipClock : public FlipClock
{
public:
    double now() const override { return m_now; }

    std::unique_ptr<FlipTimer> createTimer(std::function<void()> callback) override
    {
        return std::make_unique<Timer>(*this, std::move(callback));
    }

    void advance(double ms)
    {
        const double target = m_now + ms;
        while (Timer *timer = nextDue(target)) {
            m_now = std::max(m_now, timer->due);
            if (timer->periodic) {
                // Counted from the last due time, so no drift builds up: started at 0 with period
                // 16, `advance(50)` fires at 16, 32 and 48.
                timer->due += timer->period;
                timer->armed = ++m_sequence;
            } else {
                timer->active = false;
            }
            // The state is settled before the call, so a start or stop made by the callback on its
            // own timer is kept.
            timer->callback();
        }
        m_now = target;
    }

private:
    struct Timer : FlipTimer {
        Timer(ManualFlipClock &clock, std::function<void()> cb)
            : clock(clock)
            , callback(std::move(cb))
        {
            clock.m_timers.push_back(this);
        }
        ~Timer() override { std::erase(clock.m_timers, this); }
        void start(int ms, bool isPeriodic) override
        {
            // A periodic timer with period 0 would stay due at the same moment and `advance` would
            // not end.
            period = std::max(ms, isPeriodic ? 1 : 0);
            periodic = isPeriodic;
            due = clock.m_now + period;
            active = true;
            armed = ++clock.m_sequence;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        ManualFlipClock &clock;
        std::function<void()> callback;
        double due = 0;
        int period = 0;
        bool periodic = false;
        bool active = false;
        quint64 armed = 0;
    };

    Timer *nextDue(double target) const
    {
        Timer *best = nullptr;
        for (Timer *timer : m_timers) {
            if (!timer->active || timer->due > target)
                continue;
            if (!best || timer->due < best->due || (timer->due == best->due && timer->armed < best->armed))
                best = timer;
        }
        return best;
    }

    double m_now = 0;
    quint64 m_sequence = 0;
    std::vector<Timer *> m_timers;
};
