#pragma once

#include "FlipClock.h"

#include "context/ContextSetting.h"

#include <functional>
#include <memory>

// The time source of the reader's timers (debounces, the tap gate, the status tick, theme
// saves) and of its page-turn controller. Tests install a clock that advances by hand.
namespace ReaderTimers {

inline ContextSetting<std::shared_ptr<FlipClock>> clock { nullptr };

// The installed clock, or a real one made once per context.
std::shared_ptr<FlipClock> current();

// A one-shot or periodic timer on the current clock.
std::unique_ptr<FlipTimer> make(std::function<void()> callback);

} // namespace ReaderTimers
