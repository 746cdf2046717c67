#pragma once

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Waits of the reader's coroutines.
namespace ReaderWait {

// Fires once; resumes its waiter through the event loop, never inside the timer's callback.
class Waker : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

// Waits `ms` on the reader's clock (ReaderTimers).
QCoro::Task<void> sleep(int ms);

// The reader's worker threads, one set per application context. They stay for the context's
// life, so the text engine's per-thread caches stay warm from one chapter and one book to the
// next, and no other work on the shared pool queues ahead of a layout.
QThreadPool &workers();

// Runs `work` on the reader's worker threads and waits for its value. The work gets copies only.
template <typename Work> auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    auto future = QtConcurrent::run(&workers(), std::move(work));
    auto value = co_await future;
    co_return value;
}

// Set once the owner of queued work has gone: work not started yet is not started, and a layout
// under way ends at its next line.
using StopFlag = std::shared_ptr<const std::atomic_bool>;

// Runs `work` on the reader's worker threads unless `stop` is set by the time it would start; none
// then. Work of a higher `priority` starts before queued work of a lower one.
template <typename Work>
auto onWorkerUnless(StopFlag stop, Work work, int priority = 0)
    -> QCoro::Task<std::optional<std::invoke_result_t<Work &>>>
{
    using Value = std::optional<std::invoke_result_t<Work &>>;
    auto run = [stop = std::move(stop), work = std::move(work)]() mutable -> Value {
        if (stop->load(std::memory_order_relaxed))
            return std::nullopt;
        return work();
    };
    auto future = QtConcurrent::task(std::move(run)).onThreadPool(workers()).withPriority(priority).spawn();
    Value value = co_await future;
    co_return value;
}

} // namespace ReaderWait
