#include "ui/web/WebRoutes.h"

#include "ui/web/WebviewLogic.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"

void WebRoutes::install()
{
    R::setPage<WebviewLogic>(QStringLiteral("/web"), QStringLiteral("qrc:/qt/qml/Reader/Web/WebviewPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<WebviewLogic>([] { return new WebviewLogic; }); });
}
