#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

#include "context/ContextSetting.h"

namespace Async {

// Prints an uncaught error to the standard error stream.
void printUncaught(const QString &error);

// Where errors of detached tasks go in the current context; start-up points it at the app's
// error hook.
inline ContextSetting<std::function<void(const QString &error)>> reportUncaught { printUncaught };

// Runs a task nobody awaits; its error is reported as uncaught and counts as handled.
void detach(QCoro::Task<void> task);

} // namespace Async
