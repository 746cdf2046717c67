#include "global/IdleReport.h"

#include <QAbstractNativeEventFilter>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRunnable>
#include <QSet>
#include <QTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kTickMs = 16;
// After the frame that showed the question's state, this long without another frame: nothing
// the item tree does not show (a behaviour, an animator) keeps drawing.
constexpr qint64 kQuietMs = 50;
constexpr qint64 kTellBusyAfterMs = 4000;

QString describe(const QObject *o)
{
    const QString name = o->objectName();
    return QString::fromLatin1(o->metaObject()->className()) + (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// What `o` has under way, or empty; `hidden` when an item above it is not visible. A visible
// endless animation sets `endless`: the window then draws for good.
QString pendingOf(const QObject *o, bool hidden, bool &endless)
{
    // A popup's items live in the overlay, away from the item declaring it.
    if (o->inherits("QQuickPopup"))
        return o->property("visible").toBool() && !o->property("opened").toBool()
            ? QStringLiteral("popup transition ") + describe(o)
            : QString();
    if (hidden)
        return {};
    const auto when = [o](bool pending, const char *what) {
        return pending ? QLatin1String(what) + QLatin1Char(' ') + describe(o) : QString();
    };
    if (o->inherits("QQuickStackView"))
        return when(o->property("busy").toBool(), "page transition");
    if (o->inherits("QQuickTransition"))
        return when(o->property("running").toBool(), "transition");
    // A finite animation; endless ones are decoration or a spinner (seen as such below).
    if (o->inherits("QQuickAbstractAnimation")) {
        const bool running = o->property("running").toBool() && !o->property("paused").toBool();
        const bool finite = o->property("loops").toInt() >= 0;
        endless = endless || (running && !finite);
        return when(running && finite, "animation");
    }
    // The page view's turn gate outlasts a turn drawn at once: a key sent then would be dropped.
    if (o->inherits("Flipper"))
        return when(o->property("turning").toBool(), "page turn");
    if (o->inherits("QQuickFlickable"))
        return when(o->property("moving").toBool(), "flick");
    // Loader.Loading and Image.Loading are both 2.
    if (o->inherits("QQuickLoader") || o->inherits("QQuickImageBase"))
        return when(o->property("status").toInt() == 2, "loading");
    if (o->inherits("QQuickBusyIndicator"))
        return when(o->property("running").toBool(), "busy indicator");
    if (o->inherits("QQuickWebEngineView"))
        return when(o->property("loading").toBool(), "web page loading");
    return {};
}

// The first thing under way in the window's objects and items, or empty.
QString pendingIn(QQuickWindow *window, bool &endless)
{
    endless = false;
    std::vector<std::pair<QObject *, bool>> todo { { window, false } };
    if (QQuickItem *content = window->contentItem())
        todo.emplace_back(content->parentItem() ? content->parentItem() : content, false);
    QSet<QObject *> seen;
    while (!todo.empty()) {
        auto [o, hidden] = todo.back();
        todo.pop_back();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        auto *item = qobject_cast<QQuickItem *>(o);
        hidden = hidden || (item && !item->isVisible());
        if (QString pending = pendingOf(o, hidden, endless); !pending.isEmpty())
            return pending;
        for (QObject *child : o->children())
            todo.emplace_back(child, hidden);
        if (item)
            for (QQuickItem *child : item->childItems())
                todo.emplace_back(child, hidden);
    }
    return {};
}

class Reporter : public QObject, public QAbstractNativeEventFilter
{
public:
    Reporter(QQuickWindow *window, xcb_connection_t *connection)
        : QObject(window)
        , m_window(window)
        , m_connection(connection)
    {
        static const char name[] = "_READER_IDLE_QUERY";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr),
            &std::free);
        m_query = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        // Emitted on the render thread while the UI thread waits: every change made before is in it.
        connect(
            window, &QQuickWindow::afterSynchronizing, this, [syncs = m_syncs] { ++*syncs; }, Qt::DirectConnection);
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, &Reporter::tick);
        qApp->installNativeEventFilter(this);
    }
    ~Reporter() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_query == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *question = static_cast<const xcb_client_message_event_t *>(message);
        if (question->type != m_query || question->format != 32)
            return false;
        const quint32 number = question->data.data32[0];
        if (question->data.data32[1] == 1) {
            // The input before the question is queued as window-system events, sent on a later
            // turn of the event loop: two turns on, it has been handled.
            QTimer::singleShot(0, this, [this, number] {
                QTimer::singleShot(0, this, [number] { qInfo().noquote() << "--> seen" << number; });
            });
            return true;
        }
        m_questions.push_back(number);
        m_asked.start();
        m_told = false;
        m_stage = Stage::check;
        m_tick.start();
        return true;
    }

private:
    enum class Stage { check, sync, present, quiet };

    void tick()
    {
        if (m_questions.empty() || !m_window) {
            m_tick.stop();
            return;
        }
        if (QString pending = pendingIn(m_window, m_endless); !pending.isEmpty()) {
            m_stage = Stage::check;
            tellBusy(pending);
            return;
        }
        switch (m_stage) {
        case Stage::check:
            // A frame synchronised from now on shows the state as it is.
            m_syncedAt = *m_syncs;
            m_stage = Stage::sync;
            m_window->update();
            return;
        case Stage::sync:
            if (*m_syncs == m_syncedAt) {
                tellBusy(QStringLiteral("waiting for a frame"));
                return;
            }
            // Runs on the render thread once the frame being synchronised is swapped.
            m_presented = std::make_shared<std::atomic<bool>>(false);
            m_window->scheduleRenderJob(
                QRunnable::create([presented = m_presented] { *presented = true; }), QQuickWindow::NoStage);
            m_stage = Stage::present;
            return;
        case Stage::present:
            if (!*m_presented) {
                tellBusy(QStringLiteral("waiting for the frame to be presented"));
                return;
            }
            // The server has taken the frame's pixels before the answer goes out.
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
            m_syncedAt = *m_syncs;
            m_quiet.start();
            m_stage = Stage::quiet;
            return;
        case Stage::quiet:
            // An endless animation keeps drawing: the frame shown is what there is to wait for.
            if (m_endless) {
                answer();
                return;
            }
            if (*m_syncs != m_syncedAt) {
                m_stage = Stage::check;
                tellBusy(QStringLiteral("frames keep coming"));
                return;
            }
            if (m_quiet.elapsed() < kQuietMs)
                return;
            answer();
            return;
        }
    }

    void answer()
    {
        for (const quint32 number : std::exchange(m_questions, {}))
            qInfo().noquote() << "--> idle" << number;
        m_tick.stop();
    }

    void tellBusy(const QString &why)
    {
        if (m_told || m_asked.elapsed() < kTellBusyAfterMs)
            return;
        m_told = true;
        qInfo().noquote() << "--> busy" << m_questions.back() << ":" << why;
    }

    QPointer<QQuickWindow> m_window;
    xcb_connection_t *m_connection;
    xcb_atom_t m_query = XCB_ATOM_NONE;
    std::vector<quint32> m_questions;
    QTimer m_tick;
    Stage m_stage = Stage::check;
    std::shared_ptr<std::atomic<int>> m_syncs = std::make_shared<std::atomic<int>>(0);
    int m_syncedAt = 0;
    std::shared_ptr<std::atomic<bool>> m_presented;
    QElapsedTimer m_asked;
    QElapsedTimer m_quiet;
    bool m_told = false;
    bool m_endless = false;
};

} // namespace

void IdleReport::installIfAsked(QQuickWindow *window)
{
    if (!window || qEnvironmentVariableIntValue("READER_IDLE_REPORT") != 1)
        return;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    new Reporter(window, x11->connection());
}
