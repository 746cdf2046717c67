#include "ui/web/WebRoutes.h"

#include "ui/web/WebviewLogic.h"

#include "business/webbook/WebEngine.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"

void WebRoutes::install()
{
    R::setPage<WebviewLogic>(QStringLiteral("/web"), QStringLiteral("qrc:/qt/qml/Reader/Web/WebviewPage.qml"), [] {
        // The page's view loads the engine when the page is made.
        WebEngine::prepareGraphics();
        ControllerRegistry::instance().lazyPut<WebviewLogic>([] { return new WebviewLogic; });
    });
}
