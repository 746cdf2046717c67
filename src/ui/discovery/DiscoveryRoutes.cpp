/*
 * Binds the route to its QML page, with a callback that calls for the shared discovery controller.
 */
#include "ui/discovery/DiscoveryRoutes.h"

#include "ui/discovery/DiscoveryLogic.h"

#include "router/RouteTable.h"

void DiscoveryRoutes::install()
{
    R::setPage<DiscoveryLogic>(QStringLiteral("/discovery"),
        QStringLiteral("qrc:/qt/qml/Reader/Discovery/DiscoveryPage.qml"), [] { DiscoveryLogic::shared(); });
}
