#pragma once

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"

#include <QString>

// How a screen library points its routes at its pages: the route's binding registers the page's
// controller lazily, made when the page first asks for it.
namespace ScreenBindings {

// The page file `name` of the QML module whose resource folder is `module` ("Reader/Mine").
inline QString page(const char *module, const char *name)
{
    return QStringLiteral("qrc:/qt/qml/") + QString::fromLatin1(module) + u'/' + QString::fromLatin1(name)
        + QStringLiteral(".qml");
}

// A controller made with no arguments.
template <typename C> void bind(const char *route, const char *module, const char *name)
{
    R::setPage<C>(QString::fromLatin1(route), page(module, name),
        [] { ControllerRegistry::instance().lazyPut<C>([] { return new C(); }); });
}

// A controller handed its route's owner id (for the route's argument and result).
template <typename C> void bindWithRoute(const char *route, const char *module, const char *name)
{
    R::setPage<C>(QString::fromLatin1(route), page(module, name), [] {
        ControllerRegistry &registry = ControllerRegistry::instance();
        const int id = registry.currentOwner;
        registry.lazyPut<C>([id] { return new C(id); });
    });
}

} // namespace ScreenBindings
