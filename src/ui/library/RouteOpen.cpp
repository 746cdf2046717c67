/*
 * Starts a router push as a detached coroutine, whose by-value parameters keep the name and
 * arguments alive until it ends.
 */
#include "ui/library/RouteOpen.h"

#include "common/Async.h"
#include "router/Router.h"

namespace {

QCoro::Task<void> pushAndForget(QString name, QVariant argument, QVariantMap parameters)
{
    co_await Router::instance().push(name, argument, parameters);
}

} // namespace

void openRoute(QString name, QVariant argument, QVariantMap parameters)
{
    Async::detach(pushAndForget(std::move(name), std::move(argument), std::move(parameters)));
}
