/*
 * Routes hot key registrations to a backend and key presses back to their handlers. The
 * constructor picks at most one system backend and also makes a window backend. registerHotKey()
 * awaits the backend that fits the key's scope and records key, handler and accepting backend only
 * on success. Both backends report presses through onKeyDown into dispatch(), which runs the
 * handler of the first entry with the same Qt key and modifiers.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

#include "context/AppContext.h"

#include <QDebug>
#include <QGuiApplication>

GlobalHotKeys &GlobalHotKeys::instance()
{
    return AppContext::current().get<GlobalHotKeys>();
}

GlobalHotKeys::~GlobalHotKeys() = default;

GlobalHotKeys::GlobalHotKeys(const QString &backend)
{
    const QString platform = QGuiApplication::platformName();
    const QString &want = backend;
    // An empty name lets the platform decide, while a given name skips that test. "window" matches
    // neither condition, so m_system stays null.
    if (want.isEmpty() ? platform == QLatin1String("xcb") : want == QLatin1String("x11"))
        m_system = makeX11HotKeyBackend();
    if (!m_system && (want.isEmpty() ? platform.startsWith(QLatin1String("wayland")) : want == QLatin1String("portal")))
        m_system = makePortalHotKeyBackend();
    // Made in every case, so backendFor() and the fallback in registerHotKey() have a backend to
    // use when m_system is null.
    m_window = makeWindowHotKeyBackend();
    m_window->onKeyDown = [this](const HotKey &k) { dispatch(k); };
    if (m_system)
        m_system->onKeyDown = [this](const HotKey &k) { dispatch(k); };
    qInfo().noquote() << "--> hot keys: " + backendName() + " (platform " + platform + ")";
}

QString GlobalHotKeys::backendName() const
{
    return m_system ? m_system->name() : m_window->name();
}

HotKeyBackend *GlobalHotKeys::backendFor(const HotKey &key)
{
    if (key.scope == HotKey::Scope::system && m_system)
        return m_system.get();
    return m_window.get();
}

QCoro::Task<bool> GlobalHotKeys::registerHotKey(HotKey key, std::function<void()> onKeyDown)
{
    HotKeyBackend *backend = backendFor(key);
    bool ok = co_await backend->registerKey(key);
    if (!ok && backend != m_window.get()) {
        qInfo().noquote() << "--> hot keys: the system refused the key, using the window instead";
        backend = m_window.get();
        ok = co_await backend->registerKey(key);
    }
    if (ok)
        m_keys.push_back(Registered { key, std::move(onKeyDown), backend });
    co_return ok;
}

QCoro::Task<void> GlobalHotKeys::unregisterAll()
{
    // Emptied before the awaits, so a press that arrives while the backends let go finds no
    // handler.
    m_keys.clear();
    if (m_system)
        co_await m_system->unregisterAll();
    co_await m_window->unregisterAll();
}

void GlobalHotKeys::dispatch(const HotKey &pressed)
{
    for (const Registered &r : m_keys) {
        if (r.key.qtKey() == pressed.qtKey() && r.key.qtModifiers() == pressed.qtModifiers()) {
            const auto handler = r.handler; // the handler may re-register keys
            handler();
            return;
        }
    }
}

bool GlobalHotKeys::simulateKeyDown(const HotKey &key)
{
    for (const Registered &r : m_keys) {
        if (r.key.qtKey() == key.qtKey() && r.key.qtModifiers() == key.qtModifiers()) {
            r.backend->onKeyDown(key);
            return true;
        }
    }
    return false;
}
