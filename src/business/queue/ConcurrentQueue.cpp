/*
 * Holds jobs in m_waiting and runs at most m_concurrency of them at a time from the event loop.
 * addJob enqueues, startAttempt moves the first waiting job into startJob when the queue is
 * unpaused and has a free place, and the job's end returns through a Finish callback. That
 * callback emits the outcome, settles the caller's future and calls next, which frees the place
 * and tries one more job. Listeners live in a shared list that subscriptions reference weakly, so
 * a subscription may outlive its queue.
 */
#include "business/queue/ConcurrentQueue.h"

#include "context/AppContext.h"
#include "context/ClockTimer.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcQueue, "com.brevan.reader.queue")

QString nameOf(QueueEventAction action)
{
    switch (action) {
    case QueueEventAction::add:
        return QStringLiteral("add");
    case QueueEventAction::active:
        return QStringLiteral("active");
    case QueueEventAction::completed:
        return QStringLiteral("completed");
    case QueueEventAction::error:
        return QStringLiteral("error");
    case QueueEventAction::next:
        return QStringLiteral("next");
    case QueueEventAction::finished:
        return QStringLiteral("finished");
    case QueueEventAction::idle:
        return QStringLiteral("idle");
    case QueueEventAction::remove:
        return QStringLiteral("remove");
    }
    return {};
}

// --- subscriptions

QueueSubscription::QueueSubscription(std::weak_ptr<void> owner, std::function<void()> cancel)
    : m_owner(std::move(owner))
    , m_cancel(std::move(cancel))
{
}

// A moved-from std::function has an unspecified state, so the exchange empties it and leaves
// `other` with nothing to cancel.
QueueSubscription::QueueSubscription(QueueSubscription &&other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_cancel(std::exchange(other.m_cancel, nullptr))
{
}

QueueSubscription &QueueSubscription::operator=(QueueSubscription &&other) noexcept
{
    if (this != &other) {
        // The subscription held so far ends first; overwriting it without this would leave its
        // listener registered with no handle to remove it.
        cancel();
        m_owner = std::move(other.m_owner);
        m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
}

QueueSubscription::~QueueSubscription()
{
    cancel();
}

void QueueSubscription::cancel()
{
    // The lock keeps the listener list alive during the call; once the queue is gone there is
    // nothing to remove. Clearing both fields makes a second cancel do nothing.
    auto owner = m_owner.lock();
    if (owner && m_cancel)
        m_cancel();
    m_cancel = nullptr;
    m_owner.reset();
}

struct ConcurrentQueue::Listeners {
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> entries;
    // Ids are not reused, so a late cancel cannot remove a newer listener.
    int nextId = 1;
};

// --- the queue

ConcurrentQueue::ConcurrentQueue(std::chrono::milliseconds timeout, bool autoStart, qint64 concurrency, QObject *parent)
    : QObject(parent)
    , m_timeout(timeout)
    , m_concurrency(concurrency)
    , m_paused(!autoStart)
    , m_listeners(std::make_shared<Listeners>())
{
}

// Jobs already running are not settled here: their Finish finds `self` null, settles the future
// and leaves events and counters alone.
ConcurrentQueue::~ConcurrentQueue()
{
    // Nobody may wait for ever on a task that will never start.
    for (auto &entry : m_waiting.takeAll())
        entry.task.settle(false);
}

void ConcurrentQueue::addJob(Job job, std::optional<QString> key)
{
    ++m_addedCount;
    // Copied before the job is moved away, since a refused key still has to settle the future.
    // Adding "a" while "a" waits makes enqueue throw: an error event goes out, the new caller gets
    // none and the waiting "a" stays.
    auto settle = job.settle;
    try {
        m_waiting.enqueue(std::move(job), key);
        emitEvent(QueueEventAction::add);
    } catch (const std::exception &e) {
        emitEvent(QueueEventAction::error, QString::fromUtf8(e.what()));
        settle(false);
    }
    startAttempt();
}

// Starts at most one job and answers whether it did. The empty list is tested before the pause, so
// a paused queue with nothing waiting or running also emits idle.
bool ConcurrentQueue::startAttempt()
{
    if (m_waiting.empty()) {
        if (m_pendingCount == 0)
            emitEvent(QueueEventAction::idle);
        return false;
    }
    if (m_paused || m_pendingCount >= m_concurrency)
        return false;
    auto entry = m_waiting.dequeueFirst();
    if (!entry)
        return false;
    emitEvent(QueueEventAction::active);
    startJob(std::move(entry->task), entry->key);
    return true;
}

// Fills every free place; needed where several may open at once, while addJob and next need only
// one attempt.
void ConcurrentQueue::startWaiting()
{
    while (startAttempt()) { }
}

namespace {

using Finish = std::function<void(bool ok, QVariant value)>;

// Runs one job and hands its outcome to `finish` from the event loop, so that a task that ends
// at once still ends after the step that started it.
QCoro::Task<void> runJob(std::function<QCoro::Task<QVariant>()> run, Finish finish)
{
    bool ok = false;
    QVariant value;
    try {
        value = co_await run();
        ok = true;
    } catch (const std::exception &e) {
        // The text becomes the value of the error event.
        value = QString::fromUtf8(e.what());
    } catch (...) {
        value = QStringLiteral("unknown error");
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [finish, ok, value] { finish(ok, value); });
}

} // namespace

void ConcurrentQueue::startJob(Job job, std::optional<QString> key)
{
    ++m_pendingCount;
    // Shared by the job's end and the time-out: whichever calls finish first sets the flag, and
    // the other call returns at once.
    auto ended = std::make_shared<bool>(false);
    auto timer = std::make_shared<std::unique_ptr<ClockTimer>>();
    QPointer<ConcurrentQueue> self(this);
    auto settle = job.settle;
    Finish finish = [self, ended, timer, settle, key](bool ok, QVariant value) {
        if (*ended)
            return; // a result after the time-out is dropped
        *ended = true;
        timer->reset();
        if (!self) {
            settle(ok);
            return;
        }
        self->emitEvent(ok ? QueueEventAction::completed : QueueEventAction::error, value);
        settle(ok);
        self->next(key);
    };
    if (m_timeout.count() > 0) {
        // On the context's clock, so a test advances it instead of waiting.
        *timer = startClockTimer(AppContext::current().clock(), m_timeout, this,
            [finish] { finish(false, QStringLiteral("task timed out")); });
    }
    runJob(job.run, finish); // runs on by itself; its frame ends with it
}

// Runs once per ended job, failed and timed-out ones included. The order shows in the events: the
// last job of a run gives completed, idle, next, finished, while a job with others waiting gives
// completed, active, next.
void ConcurrentQueue::next(const std::optional<QString> &key)
{
    --m_pendingCount;
    ++m_completedCount;
    qCInfo(lcQueue).noquote() << QStringLiteral("--> next: ") + QString::number(m_completedCount)
            + QStringLiteral(" / ") + QString::number(m_addedCount) + QStringLiteral(",  ")
            + QString::number(m_waiting.size()) + QStringLiteral(", ") + (key ? *key : QStringLiteral("null"));
    startAttempt();
    emitEvent(QueueEventAction::next, key ? QVariant(*key) : QVariant());
    // After clear() a job still running can end with an added count of 0, which must not report
    // finished. Reaching the end pauses the queue, so jobs added later wait for start().
    if (m_addedCount > 0 && m_completedCount >= m_addedCount) {
        m_paused = true;
        emitEvent(QueueEventAction::finished);
    }
}

void ConcurrentQueue::start()
{
    if (!m_paused)
        return;
    m_paused = false;
    startWaiting();
}

void ConcurrentQueue::pause()
{
    m_paused = true;
}

void ConcurrentQueue::clear()
{
    // m_pendingCount is left alone because running jobs go on and each still subtracts itself in
    // next.
    m_addedCount = 0;
    m_completedCount = 0;
    m_paused = true;
    for (auto &entry : m_waiting.takeAll())
        entry.task.settle(false);
}

bool ConcurrentQueue::remove(const QString &key)
{
    auto job = m_waiting.dequeue(key);
    if (job)
        job->settle(false);
    emitEvent(QueueEventAction::remove);
    return job.has_value();
}

int ConcurrentQueue::indexOf(const QString &key) const
{
    return m_waiting.indexOf(key);
}

void ConcurrentQueue::setConcurrency(qint64 value)
{
    m_concurrency = value;
    // With 2 running, a rise from 2 to 5 starts up to 3 more at once. A lower limit stops nothing;
    // next just starts no job until the running ones fall below it.
    startWaiting();
}

QueueSubscription ConcurrentQueue::listen(Listener listener)
{
    const int id = m_listeners->nextId++;
    m_listeners->entries.push_back({ id, std::move(listener) });
    std::weak_ptr<Listeners> weak = m_listeners;
    return QueueSubscription(m_listeners, [weak, id] {
        if (auto l = weak.lock()) {
            auto &v = l->entries;
            v.erase(
                std::remove_if(v.begin(), v.end(), [id](const Listeners::Entry &e) { return e.id == id; }), v.end());
        }
    });
}

QueueSubscription ConcurrentQueue::on(QueueEventAction action, std::function<void(const QVariant &key)> callback)
{
    return listen([action, callback = std::move(callback)](const QueueEvent &event) {
        if (event.action == action)
            callback(event.key);
    });
}

void ConcurrentQueue::emitEvent(QueueEventAction action, QVariant key)
{
    const QueueEvent event { action, std::move(key) };
    // Listeners may subscribe or cancel while we call them: walk a snapshot of the ids and
    // call only those still present.
    auto holder = m_listeners;
    // `holder` keeps the list alive even if a listener destroys the queue. A listener added during
    // the walk has no id here and hears from the next event on.
    std::vector<int> ids;
    ids.reserve(holder->entries.size());
    for (const auto &e : holder->entries)
        ids.push_back(e.id);
    for (int id : ids) {
        // Called through a copy, because the callback may erase its own entry or make the vector
        // reallocate while it runs.
        Listener listener;
        for (const auto &e : holder->entries) {
            if (e.id == id) {
                listener = e.listener;
                break;
            }
        }
        if (!listener)
            continue;
        try {
            listener(event);
        } catch (...) {
        }
    }
}
