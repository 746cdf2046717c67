/*
 * Mirrors the router's stack in a list of its own, fed by the push, pop, remove and replace calls.
 * hasRoute and removeRoute search that list for routes whose name without its query is kReader.
 */
#include "router/AppRoutesObserver.h"

#include "context/AppContext.h"

#include "router/RouteTable.h"

AppRoutesObserver &AppRoutesObserver::shared()
{
    return AppContext::current().get<AppRoutesObserver>(
        [] { return std::unique_ptr<AppRoutesObserver>(new AppRoutesObserver); });
}

void AppRoutesObserver::didPush(const RouteRef &route, const std::optional<RouteRef> &)
{
    m_routes.append(route);
}

void AppRoutesObserver::didPop(const RouteRef &route, const std::optional<RouteRef> &)
{
    m_routes.removeOne(route);
}

void AppRoutesObserver::didRemove(const RouteRef &route, const std::optional<RouteRef> &)
{
    m_routes.removeOne(route);
}

void AppRoutesObserver::didReplace(const std::optional<RouteRef> &newRoute, const std::optional<RouteRef> &oldRoute)
{
    if (!oldRoute || !newRoute)
        return;
    // The new route takes the old one's slot, so the list keeps stack order; an old route that
    // isn't listed changes nothing.
    const int i = m_routes.indexOf(*oldRoute);
    if (i >= 0)
        m_routes[i] = *newRoute;
}

bool AppRoutesObserver::hasRoute() const
{
    for (const RouteRef &r : m_routes)
        if (!r.name.isEmpty() && R::baseName(r.name) == kReader)
            return true;
    return false;
}

QCoro::Task<void> AppRoutesObserver::removeRoute()
{
    // Walk a copy: removals change the list.
    const QList<RouteRef> snapshot = m_routes;
    for (const RouteRef &r : snapshot) {
        if (R::baseName(r.name) != kReader)
            continue;
        // Taken out here first, as there may be no navigator to report the removal back.
        m_routes.removeOne(r);
        if (navigator)
            navigator->removeRoute(r.id);
    }
    co_return;
}
