/*
 * Registers the editor and debug pages with the route table, each with its QML file and a binding
 * that sets up its controller on demand.
 */
#include "ui/sourceedit/SourceEditScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/sourceedit/SourceDebugLogic.h"
#include "ui/sourceedit/SourceEditLogic.h"

namespace SourceEditScreens {

void install()
{
    R::setPage<SourceEditLogic>(
        QStringLiteral("/source/edit"), QStringLiteral("qrc:/qt/qml/Reader/SourceEdit/SourceEditPage.qml"), [] {
            ControllerRegistry &registry = ControllerRegistry::instance();
            // Read while the binding runs and captured by value, since the factory may be called
            // later, when currentOwner can name another route.
            const int route = registry.currentOwner;
            registry.lazyPut<SourceEditLogic>([route] { return new SourceEditLogic(route); });
        });
    R::setPage<SourceDebugLogic>(
        QStringLiteral("/source/debug"), QStringLiteral("qrc:/qt/qml/Reader/SourceEdit/SourceDebugPage.qml"), [] {
            ControllerRegistry &registry = ControllerRegistry::instance();
            // Captured early for the same reason as in the editor's binding.
            const int route = registry.currentOwner;
            registry.lazyPut<SourceDebugLogic>([route] { return new SourceDebugLogic(route); });
        });
}

} // namespace SourceEditScreens
