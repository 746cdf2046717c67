#pragma once

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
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

// Runs `work` on the thread pool and waits for its value. The work gets copies only.
template <typename Work> auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    auto future = QtConcurrent::run(std::move(work));
    auto value = co_await future;
    co_return value;
}

} // namespace ReaderWait
