#pragma once

#include <functional>

#include "context/ContextSetting.h"

// The app's way out: every exit first flushes the preferences file and runs the registered
// closers (the databases), once per application context.
namespace AppExit {

// Runs before the process ends, in registration order.
void addBeforeQuit(std::function<void()> closer);
// Flushes the preferences and runs the closers; later calls do nothing.
void runBeforeQuit();
// Runs the above and ends the event loop with `code`.
void exit(int code);
// Hooks runBeforeQuit to the application's aboutToQuit (a closed window ends the app too).
void installQuitHook();

// Replaces how the event loop is ended (tests).
inline ContextSetting<std::function<void(int)>> quitter { nullptr };

} // namespace AppExit
