/*
 * Runs the app as a separate process on an X display and handles it from outside, with xdotool and
 * raw X messages for input and with window pictures and log lines for results. What the app prints
 * gathers in one buffer, which read() parses into the route log and the numbers of answered
 * questions; the waits poll that state. waitForWindow must succeed first, because input, pictures
 * and questions need the window id it finds. After an input the driver asks the app whether it has
 * seen it, so that the next step does not run ahead.
 */
#include "tests/support/AppDriver.h"

#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace testsupport {

namespace {

// One connection to the display the test runs on, closed when done.
struct Display {
    // Null arguments take the display from the DISPLAY variable. xcb_connect returns an object
    // even when it fails, so ok() has to ask for the error.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~Display() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    // Creates the atom if the server does not know it yet. Each call is a round trip, and a failed
    // one gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
};

// xcb hands out replies allocated with malloc, so the owner has to release them with free.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The biggest mapped top-level window that `pid` owns (Qt keeps small unmapped helpers).
xcb_window_t findWindow(qint64 pid)
{
    Display d;
    if (!d.ok())
        return 0;
    const xcb_atom_t pidAtom = d.atom("_NET_WM_PID");
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(d.c, xcb_query_tree(d.c, d.root()), nullptr), &std::free);
    if (!tree)
        return 0;
    xcb_window_t best = 0;
    // Starting at 1 leaves out windows of a single pixel, since a candidate must be strictly
    // larger.
    int bestArea = 1;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Goes over the direct children of the root and no deeper, so a window nested in another one
    // is not found.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        Reply<xcb_get_property_reply_t> prop(
            xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        // A window without the property gives a value of length 0; the length test must come
        // first, or the read behind it would go past the reply.
        if (!prop || xcb_get_property_value_length(prop.get()) != 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(prop.get())) != uint32_t(pid))
            continue;
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(d.c, xcb_get_window_attributes(d.c, w), nullptr), &std::free);
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, w), nullptr), &std::free);
        if (!attrs || !geo || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const int area = geo->width * geo->height;
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best;
}

QSize geometryOf(xcb_window_t w)
{
    Display d;
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, w), nullptr), &std::free);
    // A failed request gives an invalid size, which counts as empty for grab() and equals no size
    // that resize() waits for.
    return geo ? QSize(geo->width, geo->height) : QSize();
}

// The virtual display shows what a window has not drawn yet as pure black; pages never use
// it in their corners.
bool undrawn(const QImage &image)
{
    if (image.isNull())
        return true;
    // qRgb sets full alpha, and pixel() gives the same for the RGB32 pictures of grab(), so whole
    // values can be compared.
    const QRgb black = qRgb(0, 0, 0);
    return image.pixel(0, 0) == black || image.pixel(image.width() - 1, image.height() - 1) == black;
}

QString number(int v)
{
    return QString::number(v);
}

// gdb's stacks of every thread, threads with the same frames printed once (the GL driver's
// idle workers are many), so that a test's message holds them all.
QByteArray foldStacks(const QByteArray &gdbOutput)
{
    // Return addresses differ between threads that stand in the same function, so they are cut
    // out: "#1  0x7f12 in poll ()" becomes "#1 poll ()".
    static const QRegularExpression address(QStringLiteral("^#(\\d+)\\s+0x[0-9a-f]+ in "));
    struct Stack {
        QStringList threads;
        QString frames;
    };
    std::vector<Stack> stacks;
    // Points into the last element of stacks. A push may move the elements, so it is set anew
    // right after each one; while it is null, lines before the first header are skipped.
    QString *frames = nullptr;
    for (const QString &line : QString::fromUtf8(gdbOutput).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Thread "))) {
            stacks.push_back({ { line }, {} });
            frames = &stacks.back().frames;
        } else if (frames && line.startsWith(QLatin1Char('#'))) {
            QString frame = line;
            frames->append(frame.replace(address, QStringLiteral("#\\1 ")) + QLatin1Char('\n'));
        }
    }
    std::vector<Stack> folded;
    for (Stack &stack : stacks) {
        auto same = std::find_if(
            folded.begin(), folded.end(), [&](const Stack &other) { return other.frames == stack.frames; });
        if (same == folded.end())
            folded.push_back(std::move(stack));
        else
            same->threads << stack.threads;
    }
    // Without any thread header the raw text is returned, so gdb's own message is not lost.
    if (folded.empty())
        return gdbOutput;
    QString out;
    for (const Stack &stack : folded)
        out += stack.threads.join(QLatin1Char('\n')) + QLatin1Char('\n') + stack.frames + QLatin1Char('\n');
    return out.toUtf8();
}

} // namespace

AppDriver::AppDriver(const QString &binary)
{
    start(binary, Options());
}

AppDriver::AppDriver(const QString &binary, const Options &options)
{
    start(binary, options);
}

// The hard way out for an app that close() did not end or was not called for. Waiting after the
// kill lets QProcess collect the ended child.
AppDriver::~AppDriver()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

// Builds the environment in layers: the one of the test run, then the driver's own settings, then
// those of the options. The start itself is asynchronous; a binary that fails to start shows up
// later as a process that is not running.
void AppDriver::start(const QString &binary, const Options &options)
{
    m_size = options.size;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // A bare desktop: no platform theme (and so no native file dialogs or portal), whatever
    // session the tests run in.
    for (const char *name : { "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
             "GNOME_DESKTOP_SESSION_ID" })
        env.remove(QString::fromLatin1(name));
    const QString rules = env.value(QStringLiteral("QT_LOGGING_RULES"));
    // Appended behind the inherited rules, because in Qt the last matching rule wins: "a=false"
    // becomes "a=false;" followed by the route rule. read() depends on these log lines.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) + QStringLiteral("com.brevan.reader.route.info=true"));
    // The app answers the driver's questions on its readiness (waitForIdle, waitForSeen).
    env.insert(QStringLiteral("READER_IDLE_REPORT"), QStringLiteral("1"));
    // The maker's feeds (notices, remote dialogs) go to a refused loopback port unless a test
    // serves them.
    if (!env.contains(QStringLiteral("READER_SITE_HOST")))
        env.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:9"));
    // Comes last, so a test can override any value set above.
    env.insert(options.environment);
    m_process.setProcessEnvironment(env);
    // Puts standard error and standard output into one stream, so read() has a single buffer to
    // parse whichever of the two a line was written to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(homeDir());
    m_process.start(binary, options.arguments);
}

// Takes in new output and moves the driver's state on. Each complete line is parsed once; a line
// without its newline stays behind m_parsed until a later call finds the rest.
void AppDriver::read()
{
    m_output += m_process.readAll();
    static const QRegularExpression routeLine(QStringLiteral("route: (\\S*) depth (\\d+)"));
    static const QRegularExpression shownLine(QStringLiteral("view shown: (\\S*) depth (\\d+)"));
    static const QRegularExpression answerLine(QStringLiteral("--> (idle|seen) (\\d+)$"));
    int nl;
    while ((nl = m_output.indexOf('\n', m_parsed)) >= 0) {
        const QString line = QString::fromUtf8(m_output.mid(m_parsed, nl - m_parsed));
        m_parsed = nl + 1;
        const QRegularExpressionMatch answer = answerLine.match(line);
        if (answer.hasMatch()) {
            const quint32 number = answer.captured(2).toUInt();
            quint32 &last = answer.captured(1) == QLatin1String("idle") ? m_idle : m_seen;
            // The number only grows, so an answer to an older question that turns up late cannot
            // take back a newer one.
            last = std::max(last, number);
            continue;
        }
        const QRegularExpressionMatch shown = shownLine.match(line);
        if (shown.hasMatch()) {
            // A route counts as settled once the view shown is the one of the latest route line. A
            // view of an earlier route, reported after the app has moved on, leaves it unsettled.
            m_settled
                = !m_routes.isEmpty() && m_routes.constLast().section(QLatin1Char(' '), 0, 0) == shown.captured(1);
            continue;
        }
        const QRegularExpressionMatch m = routeLine.match(line);
        if (m.hasMatch()) {
            // Kept as "name depth" in one string; route() and the comparison above take the part
            // before the first space.
            m_routes << m.captured(1) + QLatin1Char(' ') + m.captured(2);
            m_settled = false;
        }
    }
}

// Ends early when the app exits, so a crash at startup does not use up the whole timeout. On
// success the window has the wanted size and the focus, and its first picture has been waited for.
bool AppDriver::waitForWindow(std::chrono::milliseconds timeout)
{
    const bool found = waitUntil(
        [this] {
            read();
            if (m_process.state() == QProcess::NotRunning)
                return true;
            // Zero as long as no visible window of the process exists, which keeps the wait going.
            m_window = findWindow(m_process.processId());
            return m_window != 0;
        },
        timeout);
    if (!found || m_window == 0)
        return false;
    resize(m_size);
    // key() and type() name no window and so reach whatever has the focus. X ids leave the top
    // three bits clear, so the cast to int loses nothing.
    xdotool({ QStringLiteral("windowfocus"), number(int(m_window)) });
    grabSettled(timeout);
    return true;
}

// The wait also ends when the app exits, so the condition is tested once more afterwards to tell
// success from an exit or a timeout.
bool AppDriver::waitForRoute(const QString &name, std::chrono::milliseconds timeout)
{
    return waitUntil(
               [&] {
                   read();
                   return (route() == name && m_settled) || m_process.state() == QProcess::NotRunning;
               },
               timeout)
        && route() == name && m_settled;
}

QString AppDriver::route()
{
    read();
    if (m_routes.isEmpty())
        return {};
    QString top = m_routes.constLast().section(QLatin1Char(' '), 0, 0);
    // Drops the query part: the entry "book?id=3 2" gives "book?id=3" and then "book".
    return top.section(QLatin1Char('?'), 0, 0);
}

QStringList AppDriver::routeLog()
{
    read();
    return m_routes;
}

// Looks through the output since the start, so text that came before the call counts too.
bool AppDriver::waitForOutput(const QByteArray &text, std::chrono::milliseconds timeout)
{
    return waitUntil(
               [&] {
                   read();
                   return m_output.contains(text) || m_process.state() == QProcess::NotRunning;
               },
               timeout)
        && m_output.contains(text);
}

QByteArray AppDriver::output()
{
    read();
    return m_output;
}

QStringList AppDriver::qmlWarnings()
{
    // Matches a QML file name followed by a line number, as in "Page.qml:12".
    static const QRegularExpression qmlLine(QStringLiteral("\\.qml:\\d+"));
    QStringList out;
    for (const QString &line : QString::fromUtf8(output()).split(QLatin1Char('\n')))
        if (qmlLine.match(line).hasMatch())
            out << line;
    return out;
}

// Blocks until the tool has ended and the app has been asked about it, so inputs sent one after
// another stay in order. Errors of the tool show up in the test's own error stream.
void AppDriver::xdotool(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    pause();
}

// Lets the app take in what was sent before the next step looks at it.
void AppDriver::pause()
{
    waitForSeen();
}

// Sends a numbered question to the app's window and waits until read() finds an answer with that
// number or a higher one. Returns false at once when there is no window or no running app.
bool AppDriver::ask(quint32 kind, std::chrono::milliseconds timeout)
{
    if (!m_window || m_process.state() == QProcess::NotRunning)
        return false;
    // Both kinds of question share the counter, so a number is not used twice and an old answer
    // cannot pass for a new one.
    const quint32 number = ++m_asked;
    {
        // The connection is needed just for sending; it closes at the end of this block, before
        // the wait begins.
        Display d;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(m_window);
        event.type = d.atom("_READER_IDLE_QUERY");
        event.data.data32[0] = number;
        event.data.data32[1] = kind;
        // Checked: the server has queued it for the app (behind the input sent before) on return.
        std::free(xcb_request_check(d.c,
            xcb_send_event_checked(
                d.c, 0, xcb_window_t(m_window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event))));
    }
    // A reference, not a copy: read() changes the member while the wait below is polling.
    const quint32 &answered = kind == 0 ? m_idle : m_seen;
    const bool done = waitUntil(
                          [&] {
                              read();
                              return answered >= number || m_process.state() == QProcess::NotRunning;
                          },
                          timeout)
        && answered >= number;
    if (!done && m_process.state() != QProcess::NotRunning) {
        // What held the app, as it said, for the test's log.
        const qsizetype busy = m_output.lastIndexOf("--> busy");
        std::fprintf(stderr, "AppDriver: question %u unanswered: %s\n", number,
            busy < 0 ? "" : m_output.mid(busy, m_output.indexOf('\n', busy) - busy).constData());
    }
    return done;
}

bool AppDriver::waitForIdle(std::chrono::milliseconds timeout)
{
    return ask(0, timeout);
}

bool AppDriver::waitForSeen(std::chrono::milliseconds timeout)
{
    return ask(1, timeout);
}

void AppDriver::key(const QString &keys)
{
    xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys });
}

// Pure ASCII goes out in a single xdotool run. One other character is enough to send the whole
// text character by character: "aé" takes two runs, each waiting for the app.
void AppDriver::type(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
        return;
    }
    // Other characters go through a remapped key code; the app must have handled each key before
    // the next remapping, or the character is lost: each input ends once the app has seen it.
    for (const QChar c : text)
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), QString(c) });
}

// Positions are relative to the window's top left corner, here and in the other pointer methods.
void AppDriver::move(QPoint pos)
{
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(int(m_window)), number(pos.x()),
        number(pos.y()) });
}

void AppDriver::click(QPoint pos, int button)
{
    // Moving and clicking share one xdotool run, so no question to the app comes between them.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(int(m_window)), number(pos.x()),
        number(pos.y()), QStringLiteral("click"), number(button) });
}

void AppDriver::doubleClick(QPoint pos)
{
    // Both clicks must come from one run: two calls of click() would wait for the app in between
    // and could be too far apart to count as a double click.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(int(m_window)), number(pos.x()),
        number(pos.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
}

void AppDriver::wheel(QPoint pos, int notches)
{
    // Returns before the pointer is moved, so zero notches have no effect at all.
    if (notches == 0)
        return;
    // X reports the wheel as buttons, 4 for up and 5 for down. Positive notches scroll down, so -3
    // gives three clicks of button 4.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(int(m_window)), number(pos.x()),
        number(pos.y()), QStringLiteral("click"), QStringLiteral("--repeat"), number(std::abs(notches)),
        QStringLiteral("--delay"), QStringLiteral("40"), notches > 0 ? QStringLiteral("5") : QStringLiteral("4") });
}

// The whole drag is one xdotool command, so the button stays down from the first point to the last
// and the app is asked just once, at the end.
void AppDriver::drag(QPoint from, QPoint to, int steps)
{
    const QString window = number(int(m_window));
    QStringList args { QStringLiteral("mousemove"), QStringLiteral("--window"), window, number(from.x()),
        number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1") };
    // At least one step is needed, or the pointer would be released at the start without having
    // reached the end point.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Multiplies before dividing, so the last step lands exactly on the end point. From
        // (10,10) to (110,60) in 5 steps the points are (30,20), (50,30) and so on up to (110,60).
        const QPoint p = from + (to - from) * i / steps;
        args << QStringLiteral("sleep") << QStringLiteral("0.02") << QStringLiteral("mousemove")
             << QStringLiteral("--window") << window << number(p.x()) << number(p.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.02") << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(args);
}

namespace {

// The source side of an XDND drag: a hidden window of this process that owns the drag
// selection, offers "text/uri-list" and answers the target's request for it.
class XdndSource
{
public:
    XdndSource(const QByteArray &uriList)
        : m_data(uriList)
    {
        m_window = xcb_generate_id(m_d.c);
        // The window is never mapped. It exists because a selection needs an owner window, and
        // because the target sends its answers there.
        xcb_create_window(m_d.c, XCB_COPY_FROM_PARENT, m_window, m_d.root(), -10, -10, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_selection = m_d.atom("XdndSelection");
        m_uriList = m_d.atom("text/uri-list");
        // Has to happen before XdndEnter, since the target fetches the data by asking the owner of
        // this selection.
        xcb_set_selection_owner(m_d.c, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_flush(m_d.c);
    }
    ~XdndSource() { xcb_destroy_window(m_d.c, m_window); }

    bool ok() const { return m_d.ok(); }

    // Enter, position and (once the target accepts) drop; waits for each answer.
    bool drop(xcb_window_t target, QPoint rootPos, const std::function<void()> &idle)
    {
        // The protocol version stands in the top byte of the second word. Its lowest bit is clear,
        // which says that the types offered are listed in the message itself.
        send(target, "XdndEnter", { m_window, 5u << 24, m_uriList, 0, 0 });
        // The root position is packed with x in the upper 16 bits and y in the lower: (300,200)
        // gives 300 * 65536 + 200 = 19661000.
        send(target, "XdndPosition",
            { m_window, 0, (uint32_t(rootPos.x()) << 16) | uint32_t(rootPos.y()), XCB_CURRENT_TIME,
                m_d.atom("XdndActionCopy") });
        // The lowest bit of the second word says whether the target would take the drop. A refusal
        // and a missing answer both end with XdndLeave, so the target can forget the drag.
        if (!waitFor("XdndStatus", idle) || !(m_answer[1] & 1u)) {
            send(target, "XdndLeave", { m_window, 0, 0, 0, 0 });
            return false;
        }
        send(target, "XdndDrop", { m_window, 0, XCB_CURRENT_TIME, 0, 0 });
        return waitFor("XdndFinished", idle);
    }

private:
    void send(xcb_window_t target, const char *type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target;
        event.type = m_d.atom(type);
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(m_d.c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        // xcb collects requests in a buffer; without the flush the message could stay there while
        // waitFor() waits for its answer.
        xcb_flush(m_d.c);
    }

    // Serves data requests until the client message `type` comes (its data in m_answer).
    bool waitFor(const char *type, const std::function<void()> &idle)
    {
        const xcb_atom_t wanted = m_d.atom(type);
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!deadline.hasExpired()) {
            // Empties the queue before sleeping: events that xcb has already read from the socket
            // would not wake the poll below.
            while (xcb_generic_event_t *raw = xcb_poll_for_event(m_d.c)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
                // The top bit marks events that another client sent, as the target's messages are,
                // so it is masked off before comparing.
                const uint8_t kind = event->response_type & 0x7f;
                if (kind == XCB_SELECTION_REQUEST) {
                    // Must be served during the wait, because the target usually fetches the data
                    // before it sends XdndFinished.
                    answer(*reinterpret_cast<xcb_selection_request_event_t *>(raw));
                } else if (kind == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(raw);
                    if (message->type == wanted) {
                        std::copy(message->data.data32, message->data.data32 + 5, m_answer.begin());
                        return true;
                    }
                }
            }
            idle();
            // Until the target answers, a few milliseconds at most (the driver reads the app's
            // output in between).
            pollfd connection { xcb_get_file_descriptor(m_d.c), POLLIN, 0 };
            ::poll(&connection, 1, 5);
        }
        return false;
    }

    // Hands the URI list to a requestor asking for it; any other request is refused.
    void answer(const xcb_selection_request_event_t &request)
    {
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // No property means refusal. The requestor gets a reply in either case, so it does not
        // wait in vain.
        notify.property = XCB_ATOM_NONE;
        if (request.selection == m_selection && request.target == m_uriList) {
            // Older requestors may leave the property empty; the target's name then serves as the
            // property.
            notify.property = request.property == XCB_ATOM_NONE ? request.target : request.property;
            xcb_change_property(m_d.c, XCB_PROP_MODE_REPLACE, request.requestor, notify.property, m_uriList, 8,
                uint32_t(m_data.size()), m_data.constData());
        }
        // Sent after the property was written. The server handles the requests of one connection
        // in order, so the data is there when the requestor hears of it.
        xcb_send_event(m_d.c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
        xcb_flush(m_d.c);
    }

    // Declared first because the constructor needs it for everything else. It also goes after the
    // destructor's body has run, which still uses the connection.
    Display m_d;
    QByteArray m_data;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = 0;
    xcb_atom_t m_uriList = 0;
    // The five data words of the last message waitFor() was waiting for; drop() reads the target's
    // decision from them.
    std::array<uint32_t, 5> m_answer {};
};

} // namespace

// Plays the drag source within this process. Returns false without a window, when the position
// cannot be translated, or when the target refuses or does not finish in time.
bool AppDriver::dropFiles(QPoint pos, const QStringList &paths)
{
    QByteArray uris;
    for (const QString &path : paths)
        uris += QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "\r\n";
    XdndSource source(uris);
    if (!m_window || !source.ok())
        return false;
    // The pointer goes there too, as it would during a real drag.
    move(pos);
    Display d;
    // XDND positions count from the root window, not from the target. With the window at (100,50),
    // the point (20,30) becomes (120,80).
    Reply<xcb_translate_coordinates_reply_t> onRoot(
        xcb_translate_coordinates_reply(d.c,
            xcb_translate_coordinates(d.c, xcb_window_t(m_window), d.root(), int16_t(pos.x()), int16_t(pos.y())),
            nullptr),
        &std::free);
    if (!onRoot)
        return false;
    // Called between polls, so this process keeps handling its events and taking in the app's
    // output during the drag.
    const bool dropped = source.drop(xcb_window_t(m_window), QPoint(onRoot->dst_x, onRoot->dst_y), [this] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        read();
    });
    pause();
    return dropped;
}

// The server may apply the size some time after the tool has ended, so it is polled for up to five
// seconds. A size that is not reached is not reported; callers can check windowSize().
void AppDriver::resize(QSize size)
{
    m_size = size;
    xdotool({ QStringLiteral("windowsize"), number(int(m_window)), number(size.width()), number(size.height()) });
    waitUntil([&] { return windowSize() == size; }, std::chrono::seconds(5));
    grabSettled();
}

QSize AppDriver::windowSize()
{
    return m_window ? geometryOf(xcb_window_t(m_window)) : QSize();
}

QString AppDriver::windowTitle()
{
    if (!m_window)
        return {};
    read();
    QProcess p;
    // Started directly rather than through xdotool(), because the output is needed here.
    p.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), QString::number(m_window) });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QImage AppDriver::windowIcon()
{
    if (!m_window)
        return {};
    Display d;
    if (!d.ok())
        return {};
    static const char name[] = "_NET_WM_ICON";
    // The 1 asks for the atom only if it already exists, so looking for an icon does not create
    // the name on the server.
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(d.c, xcb_intern_atom(d.c, 1, sizeof(name) - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            d.c, xcb_get_property(d.c, 0, xcb_window_t(m_window), atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 20), nullptr),
        &std::free);
    // A window without the property answers with format 0 and ends here too.
    if (!property || property->format != 32)
        return {};
    // Pictures one after another: width, height, then the ARGB pixels row by row.
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    const qint64 count = xcb_get_property_value_length(property.get()) / 4;
    QImage best;
    // Walks from header to header, where at counts 32-bit words. After a 16x16 picture at 0 the
    // next header is at 2 + 256 = 258.
    for (qint64 at = 0; at + 2 <= count;) {
        const qint64 w = data[at], h = data[at + 1];
        // Stops at a size that is empty or reaches beyond the data and keeps the best picture
        // found so far.
        if (w <= 0 || h <= 0 || at + 2 + w * h > count)
            break;
        // The null image has size 0x0, so the first valid picture is taken; of two equally large
        // ones the earlier stays.
        if (w * h > qint64(best.width()) * best.height()) {
            best = QImage(int(w), int(h), QImage::Format_ARGB32);
            for (int y = 0; y < int(h); ++y)
                for (int x = 0; x < int(w); ++x)
                    best.setPixel(x, y, data[at + 2 + y * w + x]);
        }
        at += 2 + w * h;
    }
    return best;
}

// Reads the window's pixels as they are now, without waiting for a frame. Any failure gives a null
// image, which undrawn() treats as not drawn yet.
QImage AppDriver::grab()
{
    if (!m_window)
        return {};
    const QSize size = windowSize();
    Display d;
    if (!d.ok() || size.isEmpty())
        return {};
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(d.c,
                                           xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(m_window), 0, 0,
                                               uint16_t(size.width()), uint16_t(size.height()), ~0u),
                                           nullptr),
        &std::free);
    // The virtual display runs at depth 24: 32-bit pixels, BGRX in memory.
    if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < size.width() * size.height() * 4)
        return {};
    // The image built here only borrows the reply's memory, which is freed on return, so a deep
    // copy has to leave the method.
    return QImage(xcb_get_image_data(image.get()), size.width(), size.height(), size.width() * 4, QImage::Format_RGB32)
        .copy();
}

QImage AppDriver::grabSettled(std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(scaledTimeout(timeout));
    waitForIdle(timeout);
    // A window not yet drawn has no frame to wait for.
    QImage now = grab();
    // Grabs again after each answered question while the corners are still black. It also stops
    // when a question goes unanswered, so the picture returned may be null or undrawn.
    while (undrawn(now) && !deadline.hasExpired() && waitForIdle(timeout))
        now = grab();
    return now;
}

QImage AppDriver::grabStill(std::chrono::milliseconds timeout)
{
    return grabSettled(timeout);
}

// Waits until more than the given share of the sampled pixels differs from the earlier picture.
// After a timeout it returns the last picture anyway, so the caller has to compare it again to
// know.
QImage AppDriver::changedFrom(const QImage &before, double share, std::chrono::milliseconds timeout)
{
    // Each question is answered once a new frame is on screen: the loop goes at the pace of
    // the app's frames.
    QDeadlineTimer deadline(scaledTimeout(timeout));
    QImage now;
    do {
        // The remaining time can have reached 0, so the wait is kept at one millisecond or more.
        waitForIdle(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
        now = grab();
    } while (difference(now, before) <= share && !deadline.hasExpired());
    return now;
}

double AppDriver::difference(const QImage &a, const QImage &b)
{
    // Pictures of different sizes count as wholly different. Leaving on a null image also keeps
    // the division below from being 0 by 0.
    if (a.size() != b.size() || a.isNull())
        return 1;
    qint64 differing = 0;
    qint64 all = 0;
    // Samples every fourth pixel in both directions: 800x600 gives 200 * 150 = 30000 samples, so
    // 300 that differ give 0.01. A change that lies between the samples is not seen.
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4) {
            ++all;
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    return double(differing) / double(all);
}

// Clicks up to three times and gives each click three seconds to show an effect, so it suits
// targets that can take a repeated click.
bool AppDriver::clickChanging(QPoint pos, int button)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QImage before = grabSettled();
        click(pos, button);
        QDeadlineTimer until(scaledTimeout(std::chrono::seconds(3)));
        do {
            waitForIdle(std::chrono::milliseconds(std::max<qint64>(until.remainingTime(), 1)));
            // Compares whole pictures exactly, so even a single changed pixel counts, whether or
            // not the click caused it.
            if (grab() != before)
                return true;
        } while (!until.hasExpired());
    }
    return false;
}

bool AppDriver::grabTo(const QString &pngPath)
{
    const QImage image = grabSettled();
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    return !image.isNull() && image.save(pngPath, "PNG");
}

// Asks the app to quit as a window manager would, so it can run its own shutdown. Without a window
// it just waits for the process to end. A hanging app is not killed here; that is left to the
// destructor.
bool AppDriver::close(std::chrono::milliseconds timeout)
{
    if (m_window) {
        Display d;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(m_window);
        event.type = d.atom("WM_PROTOCOLS");
        event.data.data32[0] = d.atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Checked, so the server has taken it before this connection goes.
        std::free(xcb_request_check(d.c,
            xcb_send_event_checked(
                d.c, 0, xcb_window_t(m_window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event))));
    }
    const bool ended = waitUntil(
        [this] {
            read();
            return m_process.state() == QProcess::NotRunning;
        },
        timeout);
    // Picks up what the app wrote just before it ended.
    read();
    if (!ended && m_process.state() != QProcess::NotRunning) {
        // The app hangs on its way out: its threads as they stand go into the output.
        QProcess gdb;
        // Arguments and entry values are left out, so threads standing in the same code give the
        // same text and foldStacks() can merge them.
        gdb.start(QStringLiteral("gdb"),
            { QStringLiteral("-p"), QString::number(m_process.processId()), QStringLiteral("-batch"),
                QStringLiteral("-ex"), QStringLiteral("set print frame-arguments none"), QStringLiteral("-ex"),
                QStringLiteral("set print entry-values no"), QStringLiteral("-ex"),
                QStringLiteral("set filename-display basename"), QStringLiteral("-ex"),
                QStringLiteral("thread apply all bt 40") });
        // gdb has to load symbols first, hence the long limit; if it runs out, no stacks are
        // added.
        if (gdb.waitForFinished(120000))
            m_output += "\n--- threads of the app that did not end ---\n" + foldStacks(gdb.readAllStandardOutput());
    }
    return ended;
}

} // namespace testsupport
