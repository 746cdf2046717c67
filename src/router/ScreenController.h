#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

class ScreenController;

namespace screen_task_detail {

// Runs when the awaited work of a screen task is done: resumes the task while its controller is
// open, and destroys the task's frame otherwise, so its body never runs again.
struct Bounce {
    struct promise_type {
        Bounce get_return_object() { return Bounce { std::coroutine_handle<promise_type>::from_promise(*this) }; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};
Bounce bounce(QPointer<ScreenController> owner, std::coroutine_handle<> target);

// Anything awaitable in a QCoro task (a future, a reply, a signal, ...) as a task.
template <typename A>
auto asTask(A awaitable) -> QCoro::Task<
    decltype(std::declval<QCoro::Task<>::promise_type &>().await_transform(std::declval<A &>()).await_resume())>
{
    co_return co_await std::move(awaitable);
}

template <typename R> class TaskAwaiter
{
public:
    TaskAwaiter(QPointer<ScreenController> owner, QCoro::Task<R> &&task)
        : m_owner(std::move(owner))
        , m_task(std::move(task))
        , m_inner(std::as_const(m_task).operator co_await())
    {
    }
    bool await_ready() { return m_inner.await_ready(); }
    void await_suspend(std::coroutine_handle<> self) { m_inner.await_suspend(bounce(m_owner, self).handle); }
    decltype(auto) await_resume() { return m_inner.await_resume(); }

private:
    QPointer<ScreenController> m_owner;
    QCoro::Task<R> m_task;
    decltype(std::declval<const QCoro::Task<R> &>().operator co_await()) m_inner;
};

template <typename T> struct IsTask : std::false_type {
};
template <typename R> struct IsTask<QCoro::Task<R>> : std::true_type {
};

} // namespace screen_task_detail

// A coroutine of a screen controller, started at once and awaited by nobody. It is tied to its
// controller (the object of the member function, or a first parameter that is a controller):
// when a wait ends after the controller was closed or destroyed, the rest of the body is
// dropped (its frame is destroyed) instead of resuming into a gone object. An error that
// escapes the body goes to Async::reportUncaught.
class ScreenTask
{
public:
    struct promise_type {
        template <typename Self, typename... A>
        requires std::is_base_of_v<ScreenController, std::remove_cvref_t<Self>>
        explicit promise_type(Self &self, A &&...)
            : owner(&self)
        {
        }
        template <typename Self, typename... A>
        requires std::is_base_of_v<ScreenController, Self>
        explicit promise_type(Self *self, A &&...)
            : owner(self)
        {
        }
        // A lambda's object comes first: the controller is its first argument.
        template <typename Lambda, typename Self, typename... A>
        requires(!std::is_base_of_v<ScreenController, std::remove_cvref_t<Lambda>>)
            && std::is_base_of_v<ScreenController, Self> explicit promise_type(Lambda &, Self *self, A &&...)
            : owner(self)
        {
        }

        ScreenTask get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept;

        template <typename A> auto await_transform(A &&awaitable)
        {
            using Plain = std::remove_cvref_t<A>;
            if constexpr (screen_task_detail::IsTask<Plain>::value) {
                return screen_task_detail::TaskAwaiter(owner, Plain(std::forward<A>(awaitable)));
            } else {
                auto task = screen_task_detail::asTask(Plain(std::forward<A>(awaitable)));
                return screen_task_detail::TaskAwaiter(owner, std::move(task));
            }
        }

        QPointer<ScreenController> owner;
    };
};

// The base of a screen's controller. The registry that holds it calls close() when its route
// goes; the router calls ready() once after the route's page is shown.
class ScreenController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)

public:
    explicit ScreenController(QObject *parent = nullptr);
    ~ScreenController() override;

    bool loading() const { return m_loading; }
    void setLoading(bool loading);

    bool isReady() const { return m_ready; }
    bool isClosed() const { return m_closed; }

    // Calls onReady() the first time; later calls and calls after close() do nothing.
    Q_INVOKABLE void ready();
    // Calls onClose() once; the pending work of the controller's tasks is dropped from now on.
    void close();

Q_SIGNALS:
    void loadingChanged();

protected:
    virtual void onReady() { }
    virtual void onClose() { }

private:
    bool m_loading = false;
    bool m_ready = false;
    bool m_closed = false;
};
