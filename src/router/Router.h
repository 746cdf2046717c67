#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlComponent;

// A route on the stack.
struct RouteRef {
    int id = 0;
    QString name; // as pushed, with a query when one was given
    bool operator==(const RouteRef &o) const { return id == o.id; }
};

// The stack of routes and the pages that show them. A view makes the page of each pushed route
// and hands it back (`showsPage`); a removal or a replacement then names the pages the view must
// drop, show and put back on top, so the view keeps no copy of the stack.
// Pushing completes with the result the route is popped with (null for a removal).
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)
public:
    static Router &instance();
    static Router *create(QQmlEngine *, QJSEngine *);
    // Tests: empties the stack (pending pushes complete with null) and the registry.
    void reset();

    QString currentRoute() const;
    int depth() const { return int(m_stack.size()); }
    QList<RouteRef> stack() const;
    std::optional<RouteRef> top() const;

    // Pushes a route (a missing name pushes "/not_found"); completes when it goes.
    QCoro::Task<QVariant> push(QString name, QVariant arguments = {}, QVariantMap parameters = {});
    // The same without waiting; returns the route's id.
    Q_INVOKABLE int pushNamed(const QString &name, const QVariantMap &parameters = {});
    // Pops the top route (never the last one) with a result.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    void popUntil(const std::function<bool(const RouteRef &)> &stop);
    // Takes a route out wherever it is: no result, no animation.
    bool removeRoute(int id);
    // Puts a new route in the place of an old one.
    int replace(int oldId, const QString &name, const QVariant &arguments = {}, const QVariantMap &parameters = {});

    // The first route, shown when the view starts.
    Q_INVOKABLE void start();
    // Has the engine's loader thread compile the first route's page from now on, so that the
    // view's start finds it compiled; kept until that route is pushed.
    void compileStartPage(QQmlEngine &engine);
    // Makes the first route (its id, controller and page) from that compiled page before any
    // view exists, waiting for the compile; `start` then pushes it and the view takes the page
    // (`takeMadePage`). Makes nothing when no page compiles or it fails (the view reports that).
    void makeStartPage();
    // The page made ahead for the route pushed as `id`, now a child of `owner`; null otherwise.
    Q_INVOKABLE QObject *takeMadePage(int id, QObject *owner);
    // The page the view made for route `id` (null when none could be made).
    Q_INVOKABLE void showsPage(int id, QObject *page);
    // The view has finished showing the route on top (no transition under way); logged once per
    // route and depth for drivers of the app binary.
    Q_INVOKABLE void viewSettled();

    // The route's argument and parameters, also while its binding runs (before the route is pushed).
    QVariant arguments(int id) const;
    QVariantMap parameters(int id) const;
    Q_INVOKABLE QVariantMap parametersOf(int id) const { return parameters(id); }

Q_SIGNALS:
    void pushed(int id, const QString &pageUrl, const QVariantMap &properties);
    // A route went: its page goes, the nearest page below it (null: none) is shown again, and the
    // pages above it (bottom first) go back on top. `animate` for a pop of the top route.
    void removed(int id, QObject *page, QObject *below, const QList<QObject *> &above, bool animate);
    // The route `oldId` was put in the place of `newId`; `oldPage`, `below` and `above` as for removed.
    void replaced(int oldId, int newId, const QString &pageUrl, const QVariantMap &properties, QObject *oldPage,
        QObject *below, const QList<QObject *> &above);
    void currentRouteChanged();

private:
    friend class AppContext;
    explicit Router(QObject *parent = nullptr);
    struct Completion {
        bool done = false;
        QVariant result;
        std::coroutine_handle<> waiter;
    };
    struct Entry {
        RouteRef ref;
        QVariant arguments;
        QVariantMap parameters;
        std::shared_ptr<Completion> completion;
        QPointer<QObject> controller; // the one its binding registered, when found
        QPointer<QObject> page; // the view's, once it made one
    };
    Entry makeEntry(const QString &name, const QVariant &arguments, QVariantMap parameters, QString *pageUrl,
        QVariantMap *properties);
    std::shared_ptr<Completion> append(const Entry &entry, const QString &pageUrl, const QVariantMap &properties);
    void complete(Entry &entry, const QVariant &result);
    void dropMadeStart();
    int indexOf(int id) const;
    // The nearest page below position `i` of the stack, and the pages from `i` up.
    QObject *pageBelow(int i) const;
    QList<QObject *> pagesFrom(int i) const;

    QList<Entry> m_stack;
    // The entry whose route's binding runs now: its controller is made from its arguments.
    const Entry *m_building = nullptr;
    int m_nextId = 1;
    QPointer<QQmlComponent> m_startPage; // a child of its engine
    // The first route made ahead, until `start` pushes it.
    struct MadeStart {
        Entry entry;
        QString pageUrl;
        QVariantMap properties;
        QPointer<QObject> page; // no parent; deleted with its engine until taken
        QMetaObject::Connection engineGone;
    };
    std::optional<MadeStart> m_madeStart;
    QString m_lastSettled;
};
