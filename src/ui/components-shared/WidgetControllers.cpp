/*
 * Looks up a tagged controller for QML and marks it C++-owned, so the engine's garbage collector
 * won't delete it.
 */
#include "ui/components-shared/WidgetControllers.h"

#include "router/ControllerRegistry.h"
#include "ui/components-shared/TocLogic.h"

TocLogic *WidgetControllers::toc(const QString &tag) const
{
    TocLogic *logic = ControllerRegistry::instance().find<TocLogic>(tag);
    if (logic)
        QQmlEngine::setObjectOwnership(logic, QQmlEngine::CppOwnership);
    return logic;
}
