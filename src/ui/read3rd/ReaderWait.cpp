#include "ui/read3rd/ReaderWait.h"

#include "ui/read3rd/ReaderTimers.h"

#include <QMetaObject>

#include <memory>

namespace ReaderWait {

QCoro::Task<void> sleep(int ms)
{
    auto waker = std::make_shared<Waker>();
    std::weak_ptr<Waker> weak = waker;
    std::unique_ptr<FlipTimer> timer = ReaderTimers::make([weak] {
        if (const auto w = weak.lock())
            QMetaObject::invokeMethod(w.get(), &Waker::fired, Qt::QueuedConnection);
    });
    timer->start(ms, false);
    co_await qCoro(waker.get(), &Waker::fired);
}

} // namespace ReaderWait
