#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace Async {

// Where errors of detached tasks go; start-up points it at the app's error hook.
extern std::function<void(const QString &error)> reportUncaught;

// Runs a task nobody awaits; its error is reported as uncaught and counts as handled.
void detach(QCoro::Task<void> task);

} // namespace Async
