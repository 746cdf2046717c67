#pragma once

#include "context/ContextSetting.h"
#include "event/AppEvents.h"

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
    // The root of the current application context.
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

    // The route last reported (outlives a rebuild of the view).
    const std::optional<QString> &lastRouteName() const { return m_lastRouteName; }

    // Links to neighbours built elsewhere, per application context.
    static inline ContextSetting<std::function<QString()>> speechBookUrl { nullptr }; // the read-aloud book URL
    static inline ContextSetting<std::function<QString()>> currentRoute { nullptr }; // the current route's name
    static inline ContextSetting<std::function<void(const QString &)>> pushRoute { nullptr };

private:
    explicit ReaderApp(QObject *parent = nullptr);
    qint64 now() const;

    AppLifecycleState m_lifecycle = AppLifecycleState::resumed;
    std::optional<QString> m_lastRouteName;
    std::optional<qint64> m_brightnessGuardUntil;
};
