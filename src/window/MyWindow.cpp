/*
 * Sets up the main window, its icon, the tray and the boss key, and keeps what they share in one
 * WindowState per application context. setup() fixes the order: the window is shown first, the
 * tray and hot key follow after its first frame or a bounded wait. Size changes flow from
 * MyWindowListener through storeSize() into the preferences and come back through storedSize() at
 * the next setup. Clicks in the tray pass through the current TrayListener, and closing the window
 * or choosing the exit item ends in AppExit::exit().
 */
#include "window/MyWindow.h"

#include "context/AppContext.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "window/AppExit.h"
#include "window/DialogKeys.h"

#include <QAction>
#include <QCoroSignal>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {
// The window, tray and listener of one application context.
struct WindowState {
    QPointer<QQuickWindow> window;
    QPointer<MyWindowListener> listener;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> menu;
    QPixmap appIcon; // the chosen app icon; null while the default one shows
    QList<TrayMenuItem> items;
    int trayCounter = 0; // the tray's own item ids
    TrayListener trayListener;
    bool listenerSet = false;
    bool framed = false; // the window has shown its first frame
    // The tray icon holds a plain pointer to the menu as its context menu, so it goes first. The
    // listener is a child of the window; if the window has already deleted it, the QPointer is
    // null and the delete does nothing.
    ~WindowState()
    {
        tray.reset();
        menu.reset();
        delete listener.data();
    }
};
WindowState &state()
{
    return AppContext::current().get<WindowState>();
}

} // namespace

MyWindowListener::MyWindowListener(QQuickWindow *window)
    : QObject(window)
    , m_window(window)
{
    connect(window, &QWindow::widthChanged, this, &MyWindowListener::onWindowResized);
    connect(window, &QWindow::heightChanged, this, &MyWindowListener::onWindowResized);
    window->installEventFilter(this);
}

bool MyWindowListener::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so the close event is fully delivered before the closers run and the event loop
    // ends. The filter returns false in any case and lets the window close as usual.
    if (event->type() == QEvent::Close && watched == m_window)
        QMetaObject::invokeMethod(
            qApp, [] { AppExit::exit(0); }, Qt::QueuedConnection);
    return false;
}

void MyWindowListener::onWindowResized()
{
    if (m_window)
        MyWindow::storeSize(m_window->size());
}

QSize MyWindow::fitSize(double width, double height, QSize available)
{
    // Keeps a value between the two limits, with the minimum winning. For a minimum of 800 and
    // 1500 available, 2000 becomes 1500 and 500 becomes 800; with only 600 available, 900 becomes
    // 800, although that is wider than the screen. NaN and infinity also give the minimum, which
    // keeps them out of the conversion to int.
    auto fit = [](double value, int minimum, int maximum) {
        if (!std::isfinite(value) || value < minimum)
            return minimum;
        return int(std::min(value, double(std::max(minimum, maximum))));
    };
    // A default QSize is invalid, which is what storedSize() passes without a screen; kMaxSide is
    // the limit then.
    const bool bounded = available.isValid();
    return QSize(fit(width, kMinWidth, bounded ? available.width() : MyWindow::kMaxSide),
        fit(height, kMinHeight, bounded ? available.height() : MyWindow::kMaxSide));
}

QSize MyWindow::storedSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize();
    if (!Prefs::isSetUp())
        return fitSize(kMinWidth, kMinHeight, available);
    return fitSize(PrefsSystem::windowWidth(), PrefsSystem::windowHeight(), available);
}

void MyWindow::storeSize(QSize size)
{
    if (!Prefs::isSetUp())
        return;
    PrefsSystem::windowSize(QSizeF(size));
}

HotKey MyWindow::bossKey()
{
    return Prefs::isSetUp() ? PrefsSystem::bossKey() : HotKeyJson::defaultBossKey();
}

QQuickWindow *MyWindow::window()
{
    return state().window;
}

void MyWindow::showWindow()
{
    if (!state().window)
        return;
    state().window->show();
    state().window->raise();
    state().window->requestActivate();
}

void MyWindow::toggleWindow()
{
    if (!state().window)
        return;
    if (state().window->isVisible())
        state().window->hide();
    else
        showWindow();
}

// An exception in one step ends the setup there and reaches the awaiting caller: when the tray
// icon cannot be read, the hot key is not registered either.
QCoro::Task<void> MyWindow::setup(QQuickWindow *window)
{
    AppExit::installQuitHook();
    co_await setupWindow(window);
    co_await firstFrame(window, firstFrameWait);
    co_await setupTray();
    co_await setupHotKeys();
}

QCoro::Task<void> MyWindow::setupWindow(QQuickWindow *window)
{
    if (!window)
        throw std::runtime_error("no window to set up");
    state().window = window;
    window->setMinimumSize(QSize(kMinWidth, kMinHeight));
    // The icon chosen last; the default one when that has no picture.
    for (const QString &name : { PrefsSystem::iconName(), kDefaultIconName }) {
        try {
            setAppIcon(name);
            break;
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> window:" << e.what();
        }
    }
    window->resize(storedSize());
    // Setting up the same window again keeps its listener and key handler; second ones would store
    // each resize twice and handle keys twice.
    if (!state().listener || state().listener->parent() != window) {
        state().listener = new MyWindowListener(window);
        new DialogKeys(window);
    }
    // Cleared before show(), so that afterFirstFrame() waits for a frame of this setup and not of
    // an earlier one.
    state().framed = false;
    // Reported on the render thread, taken up on this one.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, state().listener, [] { state().framed = true; },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Closing the window ends the app (through the exit hooks); hiding it does not, and
    // neither does closing a tray menu while the window is hidden.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    window->show();
    co_return;
}

namespace {

// A PNG asset, null when it cannot be read. Read by Qt Gui's own PNG reader: a reader left to
// detect the format (a QPixmap's, or the ICO plugin's for the PNG inside an icon) loads every
// image plugin, Qt SVG's among them.
QPixmap readPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

// An empty name counts as the default icon, whose picture is the tray icon asset.
QString MyWindow::appIconPath(const QString &name)
{
    if (name.isEmpty() || name == kDefaultIconName)
        return kTrayIcon;
    return QStringLiteral(":/assets/icons/") + name + QStringLiteral(".png");
}

void MyWindow::setAppIcon(const QString &name)
{
    // A name that would leave the folder is no icon.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw std::runtime_error("no app icon is named " + name.toStdString());
    // Loaded and checked before anything is changed, so a name without a picture throws and leaves
    // the present icon in place.
    const QPixmap pixmap = readPng(appIconPath(name));
    if (pixmap.isNull())
        throw std::runtime_error("no app icon is named " + name.toStdString());
    const QIcon icon(pixmap);
    QGuiApplication::setWindowIcon(icon);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        window->setIcon(icon);
    // Kept for setupTray(), which runs later and would otherwise show the default picture.
    state().appIcon = pixmap;
    if (state().tray)
        state().tray->setIcon(QIcon(pixmap.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

namespace {

// Completes at the window's next frame or after `wait`. The frame is reported on the render
// thread: it ends the wait through a timer of this thread, whose own time-out is the longest wait.
QCoro::Task<void> nextFrame(QQuickWindow *window, std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    // The timer lives on this thread, so the frame signal from the render thread arrives queued.
    // start(0) replaces the remaining time: with a wait of 500 ms and a frame after 40 ms, the
    // time-out comes right after the frame instead of at 500. The connection ends with the timer
    // when the coroutine finishes.
    QObject::connect(window, &QQuickWindow::frameSwapped, &timer, [&timer] { timer.start(0); });
    timer.start(wait);
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace

QCoro::Task<void> MyWindow::firstFrame(QQuickWindow *window, std::chrono::milliseconds wait)
{
    // An exposed window has rendered its first frame or is drawing it now.
    if (!window || window->isExposed())
        co_return;
    co_await nextFrame(window, wait);
}

QCoro::Task<void> MyWindow::afterFirstFrame()
{
    QQuickWindow *window = state().window;
    // Relies on the recorded frame and not on isExposed(), which can be true before a frame was
    // swapped.
    if (!window || state().framed)
        co_return;
    co_await nextFrame(window, firstFrameWait.get());
}

TrayListener MyWindow::defaultTrayListener()
{
    TrayListener l;
    l.onTrayIconMouseDown = [] { showWindow(); };
    l.onTrayIconRightMouseDown = [] {
        // A tray icon with a context menu opens it by itself; popping it up here as well would
        // show it twice.
        if (state().tray && state().menu && !state().tray->contextMenu())
            state().menu->popup(QCursor::pos());
    };
    l.onTrayMenuItemClick = [](const TrayMenuItem &item) {
        if (item.key == QLatin1String("show_window"))
            showWindow();
        else if (item.key == QLatin1String("exit_app"))
            AppExit::exit(0);
    };
    return l;
}

void MyWindow::setTrayListener(TrayListener listener)
{
    state().trayListener = std::move(listener);
    // The flag, not the callbacks, marks a listener as set, so one with empty callbacks silences
    // the tray and is not replaced by the default.
    state().listenerSet = true;
}

// Fills in the default listener on first use, unless setTrayListener() came before.
static const TrayListener &listener()
{
    if (!state().listenerSet) {
        state().trayListener = MyWindow::defaultTrayListener();
        state().listenerSet = true;
    }
    return state().trayListener;
}

// Finds the item by its id and hands it to the listener. An unknown id, a separator's id or a
// listener without this callback has no effect.
void MyWindow::trayMenuItemClicked(int id)
{
    for (const TrayMenuItem &item : std::as_const(state().items)) {
        if (item.id == id && !item.separator) {
            if (listener().onTrayMenuItemClick)
                listener().onTrayMenuItemClick(item);
            return;
        }
    }
}

void MyWindow::trayIconPressed(bool rightButton)
{
    const auto &l = listener();
    if (rightButton && l.onTrayIconRightMouseDown)
        l.onTrayIconRightMouseDown();
    else if (!rightButton && l.onTrayIconMouseDown)
        l.onTrayIconMouseDown();
}

const QList<TrayMenuItem> &MyWindow::trayMenu()
{
    return state().items;
}

QSystemTrayIcon *MyWindow::trayIcon()
{
    return state().tray.get();
}

bool MyWindow::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QCoro::Task<void> MyWindow::setupTray()
{
    const QPixmap pixmap = state().appIcon.isNull() ? readPng(kTrayIcon) : state().appIcon;
    if (pixmap.isNull())
        throw std::runtime_error("the tray icon asset cannot be read");

    // The ids go on counting over repeated setups: the first makes 1, 2 and 3, the second 4, 5 and
    // 6. An id of an earlier menu therefore matches nothing in the new list.
    state().items.clear();
    state().items.append(TrayMenuItem {
        ++state().trayCounter, QStringLiteral("show_window"), Tr::text(QStringLiteral("desktop_show")), false, true });
    state().items.append(TrayMenuItem { ++state().trayCounter, QString(), QString(), true, false });
    state().items.append(TrayMenuItem {
        ++state().trayCounter, QStringLiteral("exit_app"), Tr::text(QStringLiteral("desktop_exit")), false, true });

    state().menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : std::as_const(state().items)) {
        if (item.separator) {
            state().menu->addSeparator();
            continue;
        }
        QAction *action = state().menu->addAction(item.label);
        action->setObjectName(item.key);
        action->setEnabled(item.enabled);
        // The action keeps the id and not a reference to the item, as the list is cleared and
        // refilled by the next setup.
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, action, [id] { trayMenuItemClicked(id); });
    }

    // Items and menu exist by now, so trayMenu() and trayMenuItemClicked() work without a tray
    // host too; only trayIcon() stays null on a first setup.
    if (!trayAvailable()) {
        qInfo().noquote() << "--> tray: no tray host is running; the app goes on without a tray icon";
        co_return;
    }
    state().tray = std::make_unique<QSystemTrayIcon>();
    state().tray->setIcon(QIcon(pixmap.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    state().tray->setToolTip(Tr::text(QStringLiteral("common_appName")));
    state().tray->setContextMenu(state().menu.get());
    // Only a plain click and a request for the context menu are passed on; other reasons, such as
    // a double or middle click, are ignored.
    QObject::connect(state().tray.get(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            trayIconPressed(false);
        else if (reason == QSystemTrayIcon::Context)
            trayIconPressed(true);
    });
    state().tray->show();
    qInfo().noquote() << "--> tray: icon shown";
}

QCoro::Task<void> MyWindow::setupHotKeys()
{
    auto &keys = GlobalHotKeys::instance();
    // Earlier registrations go first, so a repeated setup after a change of the boss key does not
    // leave the former key active.
    co_await keys.unregisterAll();
    const HotKey key = bossKey();
    const bool ok = co_await keys.registerHotKey(key, [] { toggleWindow(); });
    // Thrown inside a coroutine, so it surfaces where the task is awaited. The window and tray are
    // already in place and stay usable.
    if (!ok)
        throw std::runtime_error("the boss key could not be registered");
}
