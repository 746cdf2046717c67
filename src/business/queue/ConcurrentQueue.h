#pragma once

#include "business/queue/PriorityQueue.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class QueueEventAction { add, active, completed, error, next, finished, idle, remove };

QString nameOf(QueueEventAction action);

// One event of a queue. `key` carries the task's key for next, the result for completed and
// the error text for error; it is empty otherwise.
struct QueueEvent {
    QueueEventAction action;
    QVariant key;
};

// Ends its listener's subscription when destroyed (or on cancel()).
class QueueSubscription
{
public:
    QueueSubscription() = default;
    QueueSubscription(std::weak_ptr<void> owner, std::function<void()> cancel);
    QueueSubscription(QueueSubscription &&other) noexcept;
    QueueSubscription &operator=(QueueSubscription &&other) noexcept;
    QueueSubscription(const QueueSubscription &) = delete;
    QueueSubscription &operator=(const QueueSubscription &) = delete;
    ~QueueSubscription();
    void cancel();

private:
    std::weak_ptr<void> m_owner;
    std::function<void()> m_cancel;
};

namespace queue_detail {

// The future of one add: completed once, with a value or with none; the waiting coroutine is
// resumed from the event loop, after the step that completed it.
template <typename T> struct Completion : std::enable_shared_from_this<Completion<T>> {
    bool done = false;
    std::optional<T> value;
    std::optional<T> produced; // the task's result, kept until the queue settles it
    std::coroutine_handle<> waiter;

    void complete(std::optional<T> v)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        if (waiter) {
            auto self = this->shared_from_this();
            auto h = waiter;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, h] {
                    if (self->waiter == h) {
                        self->waiter = nullptr;
                        h.resume();
                    }
                },
                Qt::QueuedConnection);
        }
    }
};

template <typename T> struct CompletionAwaiter {
    std::shared_ptr<Completion<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    std::optional<T> await_resume() { return std::move(state->value); }
};

template <typename T> QVariant toVariant(const T &value)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else
        return QVariant::fromValue(value);
}

// Runs the task and keeps its result for the queue to settle; a coroutine of its own so that
// nothing it uses lives in a closure that may go before it ends.
template <typename T>
QCoro::Task<QVariant> runInto(std::function<QCoro::Task<T>()> task, std::shared_ptr<Completion<T>> state)
{
    T result = co_await task();
    QVariant forEvent = toVariant(result);
    state->produced = std::move(result);
    co_return forEvent;
}

} // namespace queue_detail

// Runs asynchronous tasks with a limit on how many run at once, an optional time-out per task,
// an optional key per waiting task, pause and start, and a synchronous stream of QueueEvents.
// Everything happens on the thread that owns it.
class ConcurrentQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kNoLimit = 4294967296LL;

    // A zero `timeout` means none.
    explicit ConcurrentQueue(std::chrono::milliseconds timeout = std::chrono::milliseconds(0), bool autoStart = true,
        qint64 concurrency = kNoLimit, QObject *parent = nullptr);
    ~ConcurrentQueue() override;

    // Puts `task` on the waiting list under `key` and gives its result, or none after a
    // refused key, an error, a time-out, or a removal or clear before it started.
    template <typename T>
    QCoro::Task<std::optional<T>> add(std::function<QCoro::Task<T>()> task, std::optional<QString> key = std::nullopt)
    {
        auto state = std::make_shared<queue_detail::Completion<T>>();
        Job job;
        job.run = [task, state]() { return queue_detail::runInto<T>(task, state); };
        job.settle = [state](bool ok) {
            if (ok)
                state->complete(std::move(state->produced));
            else
                state->complete(std::nullopt);
        };
        addJob(std::move(job), std::move(key));
        // A named awaiter: g++ 12 destroys a temporary one twice, which drops a reference of
        // `state` too many and frees it while the job still holds it.
        queue_detail::CompletionAwaiter<T> completion { state };
        std::optional<T> result = co_await completion;
        co_return result;
    }

    // Adds every task without a key; gives all results in order once all have completed.
    template <typename T>
    QCoro::Task<std::vector<std::optional<T>>> addAll(std::vector<std::function<QCoro::Task<T>()>> tasks)
    {
        std::vector<QCoro::Task<std::optional<T>>> futures;
        futures.reserve(tasks.size());
        for (auto &t : tasks)
            futures.push_back(add<T>(std::move(t)));
        std::vector<std::optional<T>> results;
        results.reserve(futures.size());
        for (auto &f : futures)
            results.push_back(co_await std::move(f));
        co_return results;
    }

    void start();
    void pause();
    // Counters to 0, paused, the waiting list emptied (their futures complete with none).
    void clear();
    // Takes the waiting task under `key` off the list (its future completes with none) and
    // emits remove in any case; answers whether one was waiting.
    bool remove(const QString &key);
    int indexOf(const QString &key) const;

    std::chrono::milliseconds timeout() const { return m_timeout; }
    qint64 concurrency() const { return m_concurrency; }
    void setConcurrency(qint64 value);
    bool isPaused() const { return m_paused; }
    qint64 addedCount() const { return m_addedCount; }
    qint64 completedCount() const { return m_completedCount; }
    qint64 pendingCount() const { return m_pendingCount; }
    std::size_t waitingCount() const { return m_waiting.size(); }

    using Listener = std::function<void(const QueueEvent &)>;
    // Every event, in the order of subscription.
    QueueSubscription listen(Listener listener);
    // The events of one action.
    QueueSubscription on(QueueEventAction action, std::function<void(const QVariant &key)> callback);
    // Publishes one event; a listener's exception is swallowed.
    void emitEvent(QueueEventAction action, QVariant key = {});

private:
    struct Job {
        std::function<QCoro::Task<QVariant>()> run;
        std::function<void(bool ok)> settle;
    };
    struct Listeners;

    void addJob(Job job, std::optional<QString> key);
    bool startAttempt();
    void startWaiting();
    void startJob(Job job, std::optional<QString> key);
    void next(const std::optional<QString> &key);

    std::chrono::milliseconds m_timeout;
    qint64 m_concurrency;
    bool m_paused;
    qint64 m_addedCount = 0;
    qint64 m_completedCount = 0;
    qint64 m_pendingCount = 0;
    PriorityQueue<Job> m_waiting;
    std::shared_ptr<Listeners> m_listeners;
};
