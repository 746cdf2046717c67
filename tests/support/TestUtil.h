#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// How many times longer than in a plain build the tests' waits for real work may take: the build
// sets it where the code runs several times slower (AddressSanitizer and UndefinedBehaviorSanitizer).
#ifndef READER_TEST_TIME_SCALE
#define READER_TEST_TIME_SCALE 1
#endif

namespace testsupport {

inline constexpr int kTimeScale = READER_TEST_TIME_SCALE;

// A time-out for real work (a process, a thread, a server), stretched in slow builds.
inline std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout)
{
    return timeout * kTimeScale;
}

// Runs the event loop until `done` holds or the time-out (scaled) passes; returns whether it held.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(scaledTimeout(timeout));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs `action` on the thread of `context` as soon as `condition` holds, checked at each turn
// of that thread's event loop: for "once the other side has started", never "after a while".
inline void doWhen(QObject *context, std::function<bool()> condition, std::function<void()> action)
{
    auto *poll = new QTimer(context);
    poll->setInterval(1);
    QObject::connect(
        poll, &QTimer::timeout, poll, [poll, condition = std::move(condition), action = std::move(action)] {
            if (!condition())
                return;
            poll->stop();
            poll->deleteLater();
            action();
        });
    poll->start();
}

// Collects the log lines Qt prints (any thread) while it lives: every line, or only the
// warnings and errors.
class LogCapture
{
public:
    explicit LogCapture(bool warningsOnly = false)
        : m_warningsOnly(warningsOnly)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        LogCapture *c = s_current;
        if (!c || (c->m_warningsOnly && type != QtWarningMsg && type != QtCriticalMsg))
            return;
        QMutexLocker lock(&c->m_mutex);
        c->m_lines << msg;
    }
    static inline LogCapture *s_current = nullptr;
    const bool m_warningsOnly;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Lets queued work (posted events, zero timers) run once.
inline void drainEvents(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// How long await() lets a task run before it gives up with an error.
inline constexpr std::chrono::milliseconds kAwaitDeadline = std::chrono::seconds(60);

// Runs the event loop until `done`; throws with a message when the deadline (scaled) passes first.
inline void runUntilDone(const bool &done, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(scaledTimeout(deadline));
    QTimer wake; // wakes the waiting loop now and then, so the deadline is seen (timers may fire early)
    wake.start(std::min(deadline, std::chrono::milliseconds(50)));
    while (!done) {
        if (timer.hasExpired())
            throw std::runtime_error("await: the task did not finish within " + std::to_string(deadline.count()) + " ms"
                + (kTimeScale > 1 ? " (times " + std::to_string(kTimeScale) + " in this build)" : std::string()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Runs a coroutine to its end on the current thread's event loop and returns its value (or
// rethrows its error); a task still running after `deadline` fails with a message. Unlike
// QCoro::waitFor (0.8), it also returns for a task that finishes without ever suspending;
// never call QCoro::waitFor in tests.
template <typename T> T await(QCoro::Task<T> &&task, std::chrono::milliseconds deadline = kAwaitDeadline)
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
    runUntilDone(done, deadline);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> &&task, std::chrono::milliseconds deadline = kAwaitDeadline)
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
    runUntilDone(done, deadline);
    if (error)
        std::rethrow_exception(error);
}

// The error text a task fails with; empty when it succeeds.
template <typename T> QString errorOf(QCoro::Task<T> &&task)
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
