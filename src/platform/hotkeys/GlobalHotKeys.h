#pragma once

#include "platform/hotkeys/HotKey.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One way of delivering hot keys: the X11 key grab, the desktop portal, or the window.
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;
    virtual QString name() const = 0;
    // Registers a key; false when the system refused it.
    virtual QCoro::Task<bool> registerKey(const HotKey &key) = 0;
    virtual QCoro::Task<void> unregisterAll() = 0;
    // Where a backend reports a key press.
    std::function<void(const HotKey &)> onKeyDown;
};

// The app's hot keys. Qt has none that work system-wide, so a backend is chosen at start:
// "x11" (key grab on the root window) on X11, "portal" (the desktop's GlobalShortcuts
// portal) on Wayland when the portal runs, otherwise "window" (only while the app has the focus).
class GlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    // Chooses a backend by the platform, or the one named ("x11", "portal", "window").
    explicit GlobalHotKeys(const QString &backend = {});
    ~GlobalHotKeys() override;

    // The hot keys of the current application context.
    static GlobalHotKeys &instance();

    QString backendName() const;
    // Registers a key with its key-down handler; app-scope keys always use the window.
    QCoro::Task<bool> registerHotKey(HotKey key, std::function<void()> onKeyDown);
    QCoro::Task<void> unregisterAll();
    int registeredCount() const { return int(m_keys.size()); }

    // Test seam: acts as if the backend that holds `key` reported it pressed. Returns
    // whether a registered key matched.
    bool simulateKeyDown(const HotKey &key);

private:
    void dispatch(const HotKey &key);
    HotKeyBackend *backendFor(const HotKey &key);

    struct Registered {
        HotKey key;
        std::function<void()> handler;
        HotKeyBackend *backend;
    };
    std::unique_ptr<HotKeyBackend> m_system;
    std::unique_ptr<HotKeyBackend> m_window;
    std::vector<Registered> m_keys;
};

// Backend factories (one file each).
std::unique_ptr<HotKeyBackend> makeX11HotKeyBackend(); // null when not on X11
std::unique_ptr<HotKeyBackend> makePortalHotKeyBackend(); // null when no portal runs
std::unique_ptr<HotKeyBackend> makeWindowHotKeyBackend();
