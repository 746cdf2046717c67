/*
 * Keeps the stack of named routes and announces changes to the view by signals, while the
 * observer, the controller registry and coroutines waiting on a push are kept in step. makeEntry
 * looks a route up and runs its binding under the new route's id; append then puts the entry on
 * the stack. On pop and removeRoute the observer and the view hear first, then the route's
 * controllers go, and last the waiting push gets its result. compileStartPage, makeStartPage and
 * start, called in that order, prepare the home page ahead of the view.
 */
#include "router/Router.h"

#include "context/AppContext.h"

#include "router/AppRoutesObserver.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/ScreenController.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

Router &AppContext::router()
{
    // The registry is made first, so the routes' controllers outlive the router.
    controllers();
    return get<Router>([] { return std::unique_ptr<Router>(new Router); });
}

Router &Router::instance()
{
    return AppContext::current().router();
}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    Router *r = &instance();
    // The application context owns the router, so the engine must not delete it as it would
    // another object from a singleton's create().
    QQmlEngine::setObjectOwnership(r, QQmlEngine::CppOwnership);
    return r;
}

namespace {
// Off unless enabled ("com.brevan.reader.route.info=true"): drivers of the app binary follow its screens by it.
Q_LOGGING_CATEGORY(lcRoute, "com.brevan.reader.route", QtWarningMsg)
} // namespace

Router::Router(QObject *parent)
    : QObject(parent)
{
    AppRoutesObserver::shared().navigator = this;
    connect(this, &Router::currentRouteChanged, this, [this] {
        // Forgotten on each change, so a screen that is returned to is logged again once it
        // settles.
        m_lastSettled.clear();
        qCInfo(lcRoute).noquote() << "route:" << R::maskedName(currentRoute()) << "depth" << depth();
    });
}

void Router::reset()
{
    dropMadeStart();
    delete m_startPage;
    QList<Entry> gone = m_stack;
    m_stack.clear();
    // Waiting pushes end with an empty result instead of staying suspended; they resume from the
    // event loop, after the reset is done.
    for (Entry &e : gone)
        complete(e, QVariant());
    ControllerRegistry::instance().clear();
    AppRoutesObserver::shared().clear();
    Q_EMIT currentRouteChanged();
}

void Router::viewSettled()
{
    const QString shown = R::maskedName(currentRoute()) + QStringLiteral(" depth ") + QString::number(depth());
    // The view may settle more than once on one screen. Name and depth together tell a repeat from
    // the same route opened again higher up.
    if (shown == m_lastSettled)
        return;
    m_lastSettled = shown;
    qCInfo(lcRoute).noquote() << "view shown:" << shown;
}

QString Router::currentRoute() const
{
    return m_stack.isEmpty() ? QString() : m_stack.constLast().ref.name;
}

QList<RouteRef> Router::stack() const
{
    QList<RouteRef> out;
    for (const Entry &e : m_stack)
        out.append(e.ref);
    return out;
}

std::optional<RouteRef> Router::top() const
{
    if (m_stack.isEmpty())
        return std::nullopt;
    return m_stack.constLast().ref;
}

int Router::indexOf(int id) const
{
    for (int i = 0; i < m_stack.size(); ++i)
        if (m_stack.at(i).ref.id == id)
            return i;
    return -1;
}

QVariant Router::arguments(int id) const
{
    // A binding may ask for its route's arguments while the entry is still being made and isn't on
    // the stack yet, so that entry is checked first.
    if (m_building && m_building->ref.id == id)
        return m_building->arguments;
    const int i = indexOf(id);
    return i < 0 ? QVariant() : m_stack.at(i).arguments;
}

QVariantMap Router::parameters(int id) const
{
    if (m_building && m_building->ref.id == id)
        return m_building->parameters;
    const int i = indexOf(id);
    return i < 0 ? QVariantMap() : m_stack.at(i).parameters;
}

// A screen controller is ready once its page has been shown: after the current event.
static void readyLater(QObject *controller)
{
    // The controller is the timer's context, so one deleted before the event loop turns gets no
    // ready() call.
    if (auto *screen = qobject_cast<ScreenController *>(controller))
        QTimer::singleShot(0, screen, &ScreenController::ready);
}

// Makes an entry and fills pageUrl and properties without touching the stack, so that
// makeStartPage can use it ahead of time. Each call uses up one id.
Router::Entry Router::makeEntry(const QString &requested, const QVariant &arguments, QVariantMap parameters,
    QString *pageUrl, QVariantMap *properties)
{
    const RoutePage *page = R::find(requested);
    QString name = requested;
    if (!page) {
        qInfo().noquote() << "--> route not found: " + R::baseName(requested);
        // The requested name goes together with its query, so the text after its "?" adds no
        // parameters to the not-found route.
        name = R::kNotFound;
        page = R::find(name);
    }
    // Text parameters from a query in the name.
    const int q = name.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        const QUrlQuery query(name.mid(q + 1));
        // Parameters passed by the caller win over the query, and the first of a repeated key
        // wins: "?a=1&a=2" gives a = 1.
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            if (!parameters.contains(item.first))
                parameters.insert(item.first, item.second);
    }

    Entry e;
    e.ref = RouteRef { m_nextId++, name };
    e.arguments = arguments;
    e.parameters = parameters;
    e.completion = std::make_shared<Completion>();

    *pageUrl = page->pageUrl;
    properties->clear();
    QObject *controller = nullptr;
    if (page->binding) {
        auto &registry = ControllerRegistry::instance();
        // The owner and the entry being built are saved and put back, since a binding may itself
        // open a route. Resetting them to none would leave the outer binding's later registrations
        // without an owner.
        const int owner = registry.currentOwner;
        registry.currentOwner = e.ref.id;
        const Entry *building = std::exchange(m_building, &e);
        page->binding();
        // Looked up while currentOwner still holds this id, so further controllers that a lazy
        // factory registers belong to this route too.
        if (page->found && page->controller)
            controller = page->controller();
        m_building = building;
        registry.currentOwner = owner;
        e.controller = controller;
    }
    // The error page gets no properties and the placeholder only routeName; other pages also get
    // routeId and, when one was found, the controller.
    if (page->pageUrl == R::kErrorUrl)
        return e;
    properties->insert(QStringLiteral("routeName"), page->name);
    if (page->pageUrl == R::kPlaceholderUrl)
        return e;
    properties->insert(QStringLiteral("routeId"), e.ref.id);
    if (controller)
        properties->insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    return e;
}

// Takes effect once per route: a second call finds done set and returns. The waiter is resumed
// through the event loop, so its code doesn't run in the middle of the stack change that completed
// it.
void Router::complete(Entry &entry, const QVariant &result)
{
    auto c = entry.completion;
    if (!c || c->done)
        return;
    c->done = true;
    c->result = result;
    if (c->waiter) {
        const std::coroutine_handle<> h = c->waiter;
        c->waiter = nullptr;
        QMetaObject::invokeMethod(
            this, [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

namespace {
// Parks a coroutine in a Completion's waiter slot until complete() resumes it. done and slot point
// into the Completion, and keep holds it alive for as long as the awaiter exists, even after the
// entry has left the stack.
struct CompletionAwaiter {
    std::shared_ptr<void> keep;
    bool *done;
    std::coroutine_handle<> *slot;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(std::coroutine_handle<> h) { *slot = h; }
    void await_resume() const noexcept { }
};
} // namespace

std::shared_ptr<Router::Completion> Router::append(
    const Entry &e, const QString &pageUrl, const QVariantMap &properties)
{
    // Read before the append, or the route would be reported as its own predecessor.
    const std::optional<RouteRef> previous = top();
    m_stack.append(e);
    AppRoutesObserver::shared().didPush(e.ref, previous);
    Q_EMIT pushed(e.ref.id, pageUrl, properties);
    readyLater(e.controller);
    Q_EMIT currentRouteChanged();
    return e.completion;
}

QCoro::Task<QVariant> Router::push(QString name, QVariant arguments, QVariantMap parameters)
{
    QString pageUrl;
    QVariantMap properties;
    const Entry e = makeEntry(name, arguments, parameters, &pageUrl, &properties);
    const std::shared_ptr<Completion> completion = append(e, pageUrl, properties);
    // A handler of the signals sent by append may already have closed the route; its result is
    // then there and nothing would resume a wait.
    if (!completion->done) {
        // A named awaiter: g++ 12 may destroy a temporary one twice.
        CompletionAwaiter awaiter { completion, &completion->done, &completion->waiter };
        co_await awaiter;
    }
    co_return completion->result;
}

int Router::pushNamed(const QString &name, const QVariantMap &parameters)
{
    // push runs at once up to its first wait, and makeEntry takes m_nextId before it runs a
    // binding, so the value read here is the new route's id. Dropping the returned task doesn't
    // stop the coroutine.
    const int id = m_nextId;
    push(name, QVariant(), parameters);
    return id;
}

void Router::start()
{
    // With routes already on the stack, start() only throws away what was prepared.
    if (m_stack.isEmpty() && m_madeStart) {
        // The view takes the page made ahead as the route is pushed (`takeMadePage`).
        append(m_madeStart->entry, m_madeStart->pageUrl, m_madeStart->properties);
        if (m_madeStart) {
            // No view took it: the route stays, its page goes.
            QObject::disconnect(m_madeStart->engineGone);
            delete m_madeStart->page;
            m_madeStart.reset();
        }
    } else if (m_stack.isEmpty()) {
        pushNamed(QStringLiteral("/"));
    }
    dropMadeStart();
    // The page is made; its compiled type stays with the engine.
    delete m_startPage;
}

// Begins loading the home page's QML in the background. Does nothing once a route is on the stack;
// a repeated call discards the earlier component and any page made ahead.
void Router::compileStartPage(QQmlEngine &engine)
{
    const RoutePage *page = R::find(QStringLiteral("/"));
    if (!page || !m_stack.isEmpty())
        return;
    dropMadeStart();
    delete m_startPage;
    // Qt.createComponent of the same address then takes the compiled type, or waits for it.
    m_startPage = new QQmlComponent(&engine, QUrl(page->pageUrl), QQmlComponent::Asynchronous, &engine);
}

// Builds the home route's entry and page early and holds them in m_madeStart; the stack stays
// empty until start(). Without an earlier compileStartPage there is no engine to use, and it
// returns.
void Router::makeStartPage()
{
    QQmlEngine *engine = m_startPage ? m_startPage->engine() : nullptr;
    if (!engine || !m_stack.isEmpty() || m_madeStart)
        return;
    // Waits for the loader thread (serving its calls into this thread meanwhile), as the view's
    // Qt.createComponent would.
    QQmlComponent component(engine, m_startPage->url());
    // Checked before makeEntry, so a page that fails to load uses no id and registers no
    // controllers.
    if (!component.isReady())
        return;
    MadeStart made;
    made.entry = makeEntry(QStringLiteral("/"), QVariant(), QVariantMap(), &made.pageUrl, &made.properties);
    // The view makes pages the same way: no parent, the route's properties set at creation.
    made.page = component.createWithInitialProperties(made.properties, engine->rootContext());
    if (!made.page) {
        // The view's start makes the route again and reports the page's errors.
        ControllerRegistry::instance().removeOwnedBy(made.entry.ref.id);
        return;
    }
    // The page has no parent yet, so it is deleted when the engine goes. As it is also the
    // connection's context, the connection ends if the page goes first.
    made.engineGone = connect(engine, &QObject::destroyed, made.page, [page = made.page] { delete page; });
    m_madeStart = made;
}

// Hands the prepared page over once, and only to a caller asking for its route's id; otherwise the
// result is null and the view has to make the page. From here on owner, not the engine hook,
// decides when the page goes.
QObject *Router::takeMadePage(int id, QObject *owner)
{
    if (!m_madeStart || m_madeStart->entry.ref.id != id)
        return nullptr;
    QObject::disconnect(m_madeStart->engineGone);
    QObject *page = m_madeStart->page;
    m_madeStart.reset();
    if (page) {
        // Goes with its view, as the view's own pages do (see RouterStack.makePage).
        page->setParent(owner);
        QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
    }
    return page;
}

void Router::dropMadeStart()
{
    if (!m_madeStart)
        return;
    // Copied and cleared before anything is deleted, so code run by the page's destruction finds
    // no prepared start.
    const MadeStart made = *m_madeStart;
    m_madeStart.reset();
    QObject::disconnect(made.engineGone);
    // The page first, so no binding of it reads a deleted controller.
    delete made.page;
    ControllerRegistry::instance().removeOwnedBy(made.entry.ref.id);
}

bool Router::pop(const QVariant &result)
{
    // The bottom route stays; false tells the caller that nothing was popped.
    if (m_stack.size() <= 1)
        return false;
    Entry e = m_stack.takeLast();
    AppRoutesObserver::shared().didPop(e.ref, top());
    // The view drops the page first: its deferred deletion then runs before the controller's,
    // so no binding of the page reads a deleted controller.
    Q_EMIT removed(e.ref.id, e.page, pageBelow(int(m_stack.size())), {}, true);
    ControllerRegistry::instance().removeOwnedBy(e.ref.id);
    Q_EMIT currentRouteChanged();
    complete(e, result);
    return true;
}

// The loop ends at one route without testing it, so the bottom route remains even when stop
// accepts none.
void Router::popUntil(const std::function<bool(const RouteRef &)> &stop)
{
    while (m_stack.size() > 1 && !stop(m_stack.constLast().ref))
        pop();
}

bool Router::removeRoute(int id)
{
    const int i = indexOf(id);
    if (i < 0)
        return false;
    Entry e = m_stack.takeAt(i);
    // After takeAt, index i holds the route that was above. Removing B from [A, B, C] (i = 1)
    // leaves [A, C], so pageBelow(1) looks at A and pagesFrom(1) starts at C.
    const std::optional<RouteRef> below = i > 0 ? std::optional<RouteRef>(m_stack.at(i - 1).ref) : std::nullopt;
    AppRoutesObserver::shared().didRemove(e.ref, below);
    Q_EMIT removed(e.ref.id, e.page, pageBelow(i), pagesFrom(i), false);
    ControllerRegistry::instance().removeOwnedBy(e.ref.id);
    // True only when the top route went: removing C from [A, B, C] has i = 2 and leaves a size of
    // 2. A removal further down doesn't change the current route.
    if (i == m_stack.size())
        Q_EMIT currentRouteChanged();
    complete(e, QVariant());
    return true;
}

// Swaps the entry in its slot, so the depth stays the same. The new route gets its own id, which
// is returned; 0 means that oldId isn't on the stack.
int Router::replace(int oldId, const QString &name, const QVariant &arguments, const QVariantMap &parameters)
{
    const int i = indexOf(oldId);
    if (i < 0)
        return 0;
    QString pageUrl;
    QVariantMap properties;
    Entry e = makeEntry(name, arguments, parameters, &pageUrl, &properties);
    Entry old = m_stack.at(i);
    m_stack[i] = e;
    AppRoutesObserver::shared().didReplace(e.ref, old.ref);
    ControllerRegistry::instance().removeOwnedBy(old.ref.id);
    // Slot i now holds the new entry, so the pages above start at i + 1, unlike in removeRoute,
    // where the stack has closed the gap.
    Q_EMIT replaced(old.ref.id, e.ref.id, pageUrl, properties, old.page, pageBelow(i), pagesFrom(i + 1));
    readyLater(e.controller);
    if (i == m_stack.size() - 1)
        Q_EMIT currentRouteChanged();
    complete(old, QVariant());
    return e.ref.id;
}

// Records the page shown for a route, which later signals pass back to the view. An id that has
// already left the stack is ignored.
void Router::showsPage(int id, QObject *page)
{
    const int i = indexOf(id);
    if (i >= 0)
        m_stack[i].page = page;
}

// Gives the nearest page under position i, passing over entries whose page isn't known. i may
// equal the stack size, as in pop: with two routes left, i = 2 starts the search at index 1.
QObject *Router::pageBelow(int i) const
{
    for (int j = std::min(i, int(m_stack.size())) - 1; j >= 0; --j)
        if (m_stack.at(j).page)
            return m_stack.at(j).page;
    return nullptr;
}

// Lists pages from the lowest entry up. Entries without a page are left out, so a position in the
// result may differ from the one on the stack.
QList<QObject *> Router::pagesFrom(int i) const
{
    QList<QObject *> out;
    for (int j = std::max(i, 0); j < m_stack.size(); ++j)
        if (m_stack.at(j).page)
            out.append(m_stack.at(j).page);
    return out;
}
