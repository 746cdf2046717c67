/*
 * Turns route changes, application states and brightness changes into events on the bus, leaving
 * out repeats, and opens the speech route on request. C++ and QML share the instance kept by the
 * current AppContext. The handlers depend on each other's state: the last lifecycle decides
 * whether a brightness change is passed on, and the last route stands in when no route hook is
 * set.
 */
#include "global/ReaderApp.h"

#include "context/AppContext.h"
#include "context/Clock.h"
#include "router/RouteTable.h"

#include "common/Tr.h"
#include "event/Event.h"
#include "ui/components-shared/AppTheme.h"

#include <QDebug>
#include <QGuiApplication>

namespace {
constexpr qint64 kBrightnessGuardMs = 500;

// Suspended becomes paused, the one state in which brightness changes are dropped.
AppLifecycleState fromQt(Qt::ApplicationState s)
{
    switch (s) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}
} // namespace

ReaderApp *ReaderApp::instance()
{
    return &AppContext::current().get<ReaderApp>([] { return std::unique_ptr<ReaderApp>(new ReaderApp); });
}

ReaderApp *ReaderApp::create(QQmlEngine *, QJSEngine *)
{
    ReaderApp *app = instance();
    // The QML engine would otherwise take ownership of what a singleton factory returns and delete
    // it while C++ still uses it.
    QQmlEngine::setObjectOwnership(app, QQmlEngine::CppOwnership);
    return app;
}

ReaderApp::ReaderApp(QObject *parent)
    : QObject(parent)
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { didChangeAppLifecycleState(fromQt(s)); });
    }
}

qint64 ReaderApp::now() const
{
    return AppContext::current().clock().monotonicMs();
}

void ReaderApp::routingCallback(const QString &routeName)
{
    // The last name is unset at first, so the first call fires even for an empty name. The calls
    // "/a", "/a", "/b" fire twice: "/a" after an empty name, then "/b" after "/a".
    if (m_lastRouteName && *m_lastRouteName == routeName)
        return;
    qInfo().noquote() << "--> routingCallback: " + R::maskedName(routeName);
    Event::bus().fire(RouteEvent(routeName, m_lastRouteName.value_or(QString())));
    m_lastRouteName = routeName;
}

void ReaderApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    m_lifecycle = state;
    Event::bus().fire(AppLifeEvent(state));
}

void ReaderApp::didChangePlatformBrightness()
{
    // The theme follows the preference (AppTheme::install keeps it in step).
    const bool followsSystem = AppTheme::instance()->themeMode() == ThemeMode::system;
    if (!followsSystem || m_lifecycle == AppLifecycleState::paused)
        return;
    const qint64 t = now();
    // The first change fires at once and shuts the gate for 500 ms: after one at 1000, a change at
    // 1499 is dropped and one at 1500 passes. A dropped change neither extends the wait nor is
    // sent later.
    if (m_brightnessGuardUntil && t < *m_brightnessGuardUntil)
        return;
    Event::bus().fire(ThemeEvent());
    m_brightnessGuardUntil = t + kBrightnessGuardMs;
}

void ReaderApp::toSpeech()
{
    // The hooks may be unset: no book hook counts as no book, and no push hook makes the call do
    // nothing.
    const QString book = speechBookUrl ? speechBookUrl() : QString();
    if (book.isEmpty())
        return;
    const QString route = currentRoute ? currentRoute() : m_lastRouteName.value_or(QString());
    // Matching the prefix also covers longer routes such as "/speech/x", so the speech route is
    // not pushed on top of itself.
    if (route.startsWith(QLatin1String("/speech")))
        return;
    if (pushRoute)
        pushRoute(QStringLiteral("/speech"));
}

QString ReaderApp::text(const QString &key) const
{
    return Tr::text(key);
}
