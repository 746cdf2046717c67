#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace testsupport {

// Runs the event loop until `done` holds or the time-out passes; returns whether it held.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets queued work (posted events, zero timers) run once.
inline void drainEvents(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs a coroutine to its end on the current thread's event loop and returns its value (or
// rethrows its error). Unlike QCoro::waitFor (0.8), it also returns for a task that finishes
// without ever suspending; never call QCoro::waitFor in tests.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
}

// The error text a task fails with; empty when it succeeds.
template<typename T>
QString errorOf(QCoro::Task<T> &&task)
{
    auto catching = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    return await(catching(std::move(task)));
}

} // namespace testsupport
