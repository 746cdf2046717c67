#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace benchsupport {

// Runs the event loop until `done`, sleeping while no event is due, as the app's UI thread does
// while a chapter is laid out. A spinning wait takes a core from the layout worker it waits for
// and, on a loaded machine, makes that layout up to twice as slow. Throws when `timeout` passes.
inline void waitIdle(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(timeout);
    QTimer wake; // the deadline is seen even when nothing else happens
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the reader did not open in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace benchsupport
