#pragma once

#include "context/ContextSetting.h"
#include "platform/hotkeys/HotKey.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>

class QQuickWindow;
class QMenu;
class QSystemTrayIcon;

// One item of the tray menu; its id comes from the tray's own counter.
struct TrayMenuItem {
    int id = 0;
    QString key; // empty for a separator
    QString label; // translated
    bool separator = false;
    bool enabled = true;
};

// What the tray reports to its listener (the home screen answers it).
struct TrayListener {
    std::function<void()> onTrayIconMouseDown; // left button
    std::function<void()> onTrayIconRightMouseDown; // right button
    std::function<void(const TrayMenuItem &)> onTrayMenuItemClick;
};

// Stores the window's size on every resize.
class MyWindowListener : public QObject
{
    Q_OBJECT
public:
    explicit MyWindowListener(QQuickWindow *window);
    void onWindowResized();

protected:
    // A closed window ends the app through the exit hooks.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
};

// The desktop window, its tray icon and the boss key.
class MyWindow
{
public:
    static constexpr int kMinWidth = 375;
    static constexpr int kMinHeight = 667;
    static constexpr int kMaxSide = (1 << 24) - 1; // the largest window side Qt accepts
    static inline const QString kTrayIcon = QStringLiteral(":/assets/image/tray_icon.png");
    // The name of the default app icon; the alternatives are named by AppIconNames.
    static inline const QString kDefaultIconName = QStringLiteral("AppIcon");

    // Window, then tray, then hot keys; a failing step ends it there (reported, app usable).
    // The tray and the hot keys wait for the window's first frame (at most `firstFrameWait`),
    // so that the window shows first.
    static QCoro::Task<void> setup(QQuickWindow *window);
    static inline ContextSetting<std::chrono::milliseconds> firstFrameWait { std::chrono::seconds(2) };
    // Completes when `window` has shown a frame, or after `wait`; at once when it is already exposed.
    static QCoro::Task<void> firstFrame(QQuickWindow *window, std::chrono::milliseconds wait);
    // Completes once the window set up here has shown its first frame (at most `firstFrameWait`
    // after the call); at once without a window. Work the first screen does not show waits on it.
    static QCoro::Task<void> afterFirstFrame();
    static QCoro::Task<void> setupWindow(QQuickWindow *window);
    static QCoro::Task<void> setupTray();
    static QCoro::Task<void> setupHotKeys();

    static QQuickWindow *window();
    static void showWindow();
    static void toggleWindow(); // the boss key

    // The picture of an app icon: the tray picture for the default name (or an empty one),
    // ":/assets/icons/<name>.png" for any other.
    static QString appIconPath(const QString &name);
    // Shows the named icon as the icon of the app, its windows and the tray; throws when the
    // name has no picture, leaving the icon as it was.
    static void setAppIcon(const QString &name);

    // The stored size, fitted to the available screen area (fitSize).
    static QSize storedSize();
    // A stored size made usable: at least the minimum, at most `available` (when valid);
    // a value that is not a finite number counts as the minimum.
    static QSize fitSize(double width, double height, QSize available);
    static void storeSize(QSize size);
    static HotKey bossKey();

    // The tray.
    static const QList<TrayMenuItem> &trayMenu();
    static QSystemTrayIcon *trayIcon();
    static bool trayAvailable();
    // A click on a menu item, by the id the tray reported.
    static void trayMenuItemClicked(int id);
    static void trayIconPressed(bool rightButton);
    // The listener; the default shows the window / pops the menu / exits.
    static void setTrayListener(TrayListener listener);
    static TrayListener defaultTrayListener();
};
