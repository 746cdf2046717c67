#pragma once

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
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

} // namespace ReaderWait
