/*
 * Runs tasks that nobody awaits by wrapping them in a coroutine that catches whatever they throw.
 */
#include "common/Async.h"

#include <cstdio>

namespace Async {

void printUncaught(const QString &error)
{
    std::fprintf(stderr, "-->PlatformDispatcher: %s\n", qPrintable(error));
}

namespace {
// Takes the task by value so that this coroutine's frame owns it until it ends.
QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        if (reportUncaught)
            reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        if (reportUncaught)
            reportUncaught(QStringLiteral("unknown error"));
    }
}
} // namespace

void detach(QCoro::Task<void> task)
{
    guarded(std::move(task));
}

} // namespace Async
