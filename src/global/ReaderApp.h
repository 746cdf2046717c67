#pragma once

#include "AppEvents.h"

#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The root of the routed application: turns route, lifecycle and brightness notices into
// events on the bus, and opens read-aloud on a two-finger tap.
class ReaderApp : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppRoot) // the root view itself is ReaderApp.qml
    QML_SINGLETON
public:
    static ReaderApp *instance();
    static ReaderApp *create(QQmlEngine *, QJSEngine *);

    AppLifecycleState lifecycleState() const { return m_lifecycle; }

    // Called by the navigation layer on every route change.
    Q_INVOKABLE void routingCallback(const QString &routeName);
    void didChangeAppLifecycleState(AppLifecycleState state);
    void didChangePlatformBrightness();
    Q_INVOKABLE void toSpeech();

    // A translated text for QML pages that cannot reach the translation tables yet.
    Q_INVOKABLE QString text(const QString &key) const;

    // Process-wide state (outlives a rebuild of the view).
    static std::optional<QString> lastRouteName;
    static void resetStatics(); // tests

    // Hooks to neighbours built elsewhere.
    static inline std::function<QString()> speechBookUrl;       // the read-aloud service's book URL
    static inline std::function<QString()> currentRoute;        // the current route's name
    static inline std::function<void(const QString &)> pushRoute;
    static inline std::function<bool()> themeFollowsSystem;     // theme mode is "system"
    static inline std::function<qint64()> clock;                // milliseconds, monotonic

private:
    explicit ReaderApp(QObject *parent = nullptr);
    qint64 now() const;

    AppLifecycleState m_lifecycle = AppLifecycleState::resumed;
    static std::optional<qint64> s_brightnessGuardUntil;
};
