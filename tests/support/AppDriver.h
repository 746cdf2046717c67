#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>

namespace testsupport {

// The real app binary in a process of its own on the virtual X display, driven as a user
// would: keys, text, clicks, wheel turns and drags go through the X server (xdotool), the
// window is grabbed from the server, and closing asks the window as a window manager would.
// The app's output is collected; its route changes come from the "com.brevan.reader.route"
// logging category, which the driver turns on, and its idle reports (READER_IDLE_REPORT, set
// here) answer the driver's questions.
class AppDriver
{
public:
    struct Options {
        QStringList arguments;
        // Added to (and overriding) the test's own environment; HOME and the XDG folders are
        // the test's private ones already, and no platform theme is named (Qt's own dialogs).
        QProcessEnvironment environment;
        QSize size { 1280, 800 };
    };

    explicit AppDriver(const QString &binary);
    AppDriver(const QString &binary, const Options &options);
    ~AppDriver();
    AppDriver(const AppDriver &) = delete;
    AppDriver &operator=(const AppDriver &) = delete;

    // Whether the app's top-level window is shown (then it has the requested size and focus).
    bool waitForWindow(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Whether the route on top becomes `name` (without its query) and the window has shown it:
    // the page is made and no transition is under way.
    bool waitForRoute(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The route on top as last logged, without its query; empty before the first.
    QString route();
    // Every route the app has shown, in order, with the depth of the stack ("/read3rd 2").
    QStringList routeLog();
    bool waitForOutput(const QByteArray &text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    QByteArray output();
    // Lines of the output that are QML warnings or errors (they name a .qml file).
    QStringList qmlWarnings();

    // X key names as xdotool takes them: "Page_Down", "ctrl+f", "Escape", "Return".
    void key(const QString &keys);
    void type(const QString &text);
    // Positions are in window coordinates.
    void click(QPoint pos, int button = 1);
    void doubleClick(QPoint pos);
    void rightClick(QPoint pos) { click(pos, 3); }
    // Clicks once the app is idle until the window changes, three tries; whether it changed.
    bool clickChanging(QPoint pos, int button = 1);
    void move(QPoint pos);
    // Positive notches turn the wheel down (towards the end), negative up.
    void wheel(QPoint pos, int notches);
    void drag(QPoint from, QPoint to, int steps = 12);
    // Drops files on the window at `pos` as a file manager would (an XDND drag of their file
    // URLs, offering a copy); whether the window took the drop and finished it.
    bool dropFiles(QPoint pos, const QStringList &paths);
    void resize(QSize size);
    QSize windowSize();
    // The window's title as the window manager reads it.
    QString windowTitle();
    // The largest picture of the window's icon as the window manager reads it (_NET_WM_ICON).
    QImage windowIcon();
    // The window's pixels as the X server has them now.
    QImage grab();
    // Whether the app reports, within the time-out, that it has handled everything sent to it
    // before this call and has nothing under way: no page or popup transition, loader, image load,
    // animation or page turn, and a frame made after the question is on screen. The question travels as an
    // X client message, so the X server queues it behind the input sent before.
    bool waitForIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the app reports having handled the events the X server delivered before this call.
    bool waitForSeen(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The window once the app reports idle (or the time-out passes): what a user sees after the
    // app has drawn what it was told. Resizing waits for it too.
    QImage grabSettled(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The same, for a change that takes several frames (a page pushed with its transition): the
    // report covers transitions, so only the longer default time-out differs.
    QImage grabStill(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Saves the settled window as a PNG (folders made as needed).
    bool grabTo(const QString &pngPath);
    // The first idle window that differs from `before` in more than `share` of its sampled
    // pixels: a screen drawn after work the window waits on (a reply, a file), not a spinner, a
    // turn or a transition under way. The last grab when the time-out passes.
    QImage changedFrom(
        const QImage &before, double share = 0.005, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The share of sampled pixels (a 4-pixel grid) that differ between two grabs; 1 for grabs of
    // different sizes.
    static double difference(const QImage &a, const QImage &b);

    // Asks the window to close (WM_DELETE_WINDOW); whether the process then ends by itself.
    bool close(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    QProcess &process() { return m_process; }
    unsigned long windowId() const { return m_window; }

private:
    void start(const QString &binary, const Options &options);
    void read();
    void xdotool(const QStringList &arguments);
    void pause();
    bool ask(quint32 kind, std::chrono::milliseconds timeout);

    QProcess m_process;
    QByteArray m_output;
    int m_parsed = 0;
    QStringList m_routes;
    bool m_settled = false; // the view has shown the last logged route
    quint32 m_asked = 0; // the number of the last question to the app
    quint32 m_idle = 0; // the number of the last question answered "idle"
    quint32 m_seen = 0; // ... and "seen"
    unsigned long m_window = 0;
    QSize m_size;
};

} // namespace testsupport
