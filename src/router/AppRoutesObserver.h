#pragma once

#include "router/Router.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// Keeps its own list of the pushed routes, so the app can ask whether a reader is open and
// take open readers away.
class AppRoutesObserver
{
public:
    // The observer of the current application context.
    static AppRoutesObserver &shared();

    void didPush(const RouteRef &route, const std::optional<RouteRef> &previous);
    void didPop(const RouteRef &route, const std::optional<RouteRef> &previous);
    void didRemove(const RouteRef &route, const std::optional<RouteRef> &previous);
    void didReplace(const std::optional<RouteRef> &newRoute, const std::optional<RouteRef> &oldRoute);

    // A reader is open.
    bool hasRoute() const;
    // Takes every open reader out of the list and out of the navigator.
    QCoro::Task<void> removeRoute();

    const QList<RouteRef> &routes() const { return m_routes; }
    void clear() { m_routes.clear(); }

    // The navigator the observer belongs to; none in tests of the list alone.
    Router *navigator = nullptr;

    static inline const QString kReader = QStringLiteral("/read3rd");

private:
    AppRoutesObserver() = default;
    QList<RouteRef> m_routes;
};
