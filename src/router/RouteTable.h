#pragma once

#include "router/ControllerRegistry.h"

#include <QList>
#include <QString>

#include <functional>

// One named route: the page it shows and the binding that registers its controller.
struct RoutePage {
    QString name;
    QString pageUrl; // the QML page
    bool found = false; // the page builder looks the controller up as the route opens
    std::function<void()> binding; // registers the controller lazily; empty until its screen exists
    std::function<QObject *()> controller; // finds the controller its binding registered
};

// The table of every named route, kept by the application context (built on first use there).
class R
{
public:
    static inline const QString kPlaceholderUrl = QStringLiteral("qrc:/qt/qml/Reader/Global/PlaceholderPage.qml");
    static inline const QString kErrorUrl = QStringLiteral("qrc:/qt/qml/Reader/Global/ErrorPage.qml");
    static inline const QString kNotFound = QStringLiteral("/not_found");

    static const QList<RoutePage> &pages();
    // The entry of a route name (cut at its first "?"); null when there is none.
    static const RoutePage *find(const QString &name);
    // A screen takes over its route: its page and binding.
    static void setPage(const QString &name, const QString &pageUrl, std::function<void()> binding = {},
        std::function<QObject *()> controller = {});
    // The same, for a binding that registers a controller of type C.
    template <typename C>
    static void setPage(const QString &name, const QString &pageUrl, std::function<void()> binding)
    {
        setPage(name, pageUrl, std::move(binding), [] { return ControllerRegistry::instance().findObject<C>(); });
    }
    // The controller of route `name` for a page that shows that route's page inside its own (a
    // home tab): its binding runs first. Null when no screen took the route or it has no controller.
    static QObject *controllerOf(const QString &name);
    // The route name without its query.
    static QString baseName(const QString &name);
    // The name as logged: each value of its query text masked ("/read?url=***").
    static QString maskedName(const QString &name);

private:
    static QList<RoutePage> &table();
};
