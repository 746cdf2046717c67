/*
 * Ends or continues a controller's coroutines when their awaited work is done, and runs each
 * controller's ready and close hooks at most once.
 */
#include "router/ScreenController.h"

#include "common/Async.h"

namespace screen_task_detail {

Bounce bounce(QPointer<ScreenController> owner, std::coroutine_handle<> target)
{
    if (owner && !owner->isClosed())
        target.resume();
    else
        target.destroy();
    co_return;
}

} // namespace screen_task_detail

void ScreenTask::promise_type::unhandled_exception() noexcept
{
    QString text = QStringLiteral("unknown error");
    try {
        // Rethrowing the exception in flight recovers its type; one not derived from
        // std::exception keeps the text "unknown error".
        throw;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    Async::reportUncaught(text);
}

ScreenController::ScreenController(QObject *parent)
    : QObject(parent)
{
}

ScreenController::~ScreenController() = default;

void ScreenController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ScreenController::ready()
{
    if (m_ready || m_closed)
        return;
    m_ready = true;
    onReady();
}

void ScreenController::close()
{
    if (m_closed)
        return;
    // Set before onClose(), so a nested close() returns at once and bounce() already destroys
    // tasks whose wait ends during the hook.
    m_closed = true;
    onClose();
}
