#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

// A flag that screens watch: listeners run after each change of the value.
class ObservableFlag
{
public:
    using Listener = std::function<void(bool value)>;

    ObservableFlag() = default;
    // A copied record starts with its own flag, false and unwatched.
    ObservableFlag(const ObservableFlag &) noexcept { }
    ObservableFlag &operator=(const ObservableFlag &) noexcept { return *this; }

    bool value() const { return m_value; }
    operator bool() const { return m_value; }
    void set(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        const auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners)
            listener(value);
    }
    ObservableFlag &operator=(bool value)
    {
        set(value);
        return *this;
    }
    // Answers an id for unlisten.
    int listen(Listener listener)
    {
        m_listeners.emplace_back(++m_lastId, std::move(listener));
        return m_lastId;
    }
    void unlisten(int id)
    {
        std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
    }

private:
    bool m_value = false;
    int m_lastId = 0;
    std::vector<std::pair<int, Listener>> m_listeners;
};

// A load under way that several callers await (co_await *load); finish wakes them all, and a
// failed load rethrows its error in each of them.
class PendingLoad
{
public:
    PendingLoad() = default;
    PendingLoad(const PendingLoad &) = delete;
    PendingLoad &operator=(const PendingLoad &) = delete;

    bool isDone() const { return m_done; }
    void finish(std::exception_ptr error = nullptr)
    {
        if (m_done)
            return;
        m_done = true;
        m_error = error;
        auto waiters = std::move(m_waiters);
        for (std::coroutine_handle<> h : waiters)
            h.resume();
    }

    struct Awaiter {
        PendingLoad *load;
        bool await_ready() const noexcept { return load->m_done; }
        void await_suspend(std::coroutine_handle<> h) { load->m_waiters.push_back(h); }
        void await_resume() const
        {
            if (load->m_error)
                std::rethrow_exception(load->m_error);
        }
    };
    Awaiter operator co_await() { return Awaiter { this }; }

private:
    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};
