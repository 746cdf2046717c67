/*
 * Registers the page with a set-up step that readies the graphics first and then hands over a
 * factory for the controller; an empty `connect` is skipped.
 */
#include "ui/web/WebRoutes.h"

#include "ui/web/WebviewLogic.h"

#include "business/webbook/WebEngine.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"

void WebRoutes::install(std::function<void(WebviewLogic &)> connect)
{
    R::setPage<WebviewLogic>(QStringLiteral("/web"), QStringLiteral("qrc:/qt/qml/Reader/Web/WebviewPage.qml"),
        [connect = std::move(connect)] {
            // The page's view loads the engine when the page is made.
            WebEngine::prepareGraphics();
            // The factory takes a copy of `connect`, so the route keeps its own for later visits.
            ControllerRegistry::instance().lazyPut<WebviewLogic>([connect] {
                auto *logic = new WebviewLogic;
                if (connect)
                    connect(*logic);
                return logic;
            });
        });
}
