/*
 * Hands out the clock set for the context, putting a real one into the setting on first use.
 */
#include "ui/read3rd/ReaderTimers.h"

namespace ReaderTimers {

std::shared_ptr<FlipClock> current()
{
    std::shared_ptr<FlipClock> &held = clock.get();
    if (!held)
        held = std::make_shared<QtFlipClock>();
    return held;
}

std::unique_ptr<FlipTimer> make(std::function<void()> callback)
{
    return current()->createTimer(std::move(callback));
}

} // namespace ReaderTimers
