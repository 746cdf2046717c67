/*
 * Provides the reader's pool of two worker threads and a coroutine sleep that a timer ends through
 * a queued signal.
 */
#include "ui/read3rd/ReaderWait.h"

#include "ui/read3rd/ReaderTimers.h"

#include "context/AppContext.h"

#include <QMetaObject>

#include <memory>

namespace ReaderWait {

namespace {

struct Workers {
    Workers()
    {
        // The current chapter and a neighbour may be laid out at once.
        pool.setMaxThreadCount(2);
        // A negative expiry keeps idle threads alive.
        pool.setExpiryTimeout(-1);
        pool.setObjectName(QStringLiteral("reader-workers"));
    }
    QThreadPool pool;
};

} // namespace

QThreadPool &workers()
{
    return AppContext::current().get<Workers>().pool;
}

QCoro::Task<void> sleep(int ms)
{
    auto waker = std::make_shared<Waker>();
    std::weak_ptr<Waker> weak = waker;
    // Holds the waker weakly: the sleeping coroutine owns it, so a callback after the coroutine is
    // gone does nothing.
    std::unique_ptr<FlipTimer> timer = ReaderTimers::make([weak] {
        if (const auto w = weak.lock())
            QMetaObject::invokeMethod(w.get(), &Waker::fired, Qt::QueuedConnection);
    });
    timer->start(ms, false);
    co_await qCoro(waker.get(), &Waker::fired);
}

} // namespace ReaderWait
