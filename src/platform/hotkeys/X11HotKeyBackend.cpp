/*
 * Delivers system-wide hot keys on X11 by grabbing them on the root window. registerKey() turns
 * the Qt key into a keysym and then a keycode, grabs it with each lock-key combination and stores
 * code, mask and key as a Grab. The X server then sends the presses to this connection, where
 * nativeEventFilter() compares them with the stored grabs and calls onKeyDown. m_grabs thus has to
 * mirror what the server holds, since ungrabAll() releases only what is listed there.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// X keysyms of the keys a hot key can name.
xcb_keysym_t keysymOf(Qt::Key key)
{
    // Letters use the lower-case keysym: Key_Q is 16 past Key_A and gives 'a' + 16, 'q'. Shift
    // travels in the modifier mask instead.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    // Function key keysyms are consecutive from F1 at 0xffbe, so F5 is 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    if (key == Qt::Key_Space)
        return 0x20;
    if (key == Qt::Key_Escape)
        return 0xff1b;
    return 0;
}

uint16_t maskOf(Qt::KeyboardModifiers m)
{
    uint16_t mask = 0;
    if (m & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    // X has no fixed Alt or Meta bit. Mod1 for Alt and Mod4 for the logo key are the usual layout.
    if (m & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Caps Lock and Num Lock must not stop a hot key.
constexpr uint16_t kIgnored[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };

// Grabs each key on the root window, so it arrives whatever window has the focus.
class X11HotKeyBackend : public HotKeyBackend, public QAbstractNativeEventFilter
{
public:
    X11HotKeyBackend(xcb_connection_t *c, xcb_window_t root)
        : m_conn(c)
        , m_root(root)
        , m_symbols(xcb_key_symbols_alloc(c))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeyBackend() override
    {
        // Needs m_grabs and the connection, so the keys are released before anything else is torn
        // down.
        ungrabAll();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_key_symbols_free(m_symbols);
    }
    QString name() const override { return QStringLiteral("x11"); }

    QCoro::Task<bool> registerKey(const HotKey &key) override
    {
        const xcb_keysym_t sym = keysymOf(key.qtKey());
        if (!sym)
            co_return false;
        // The list is allocated for the caller, who must free it, and ends with XCB_NO_SYMBOL.
        // Only its first keycode is grabbed.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        if (!codes)
            co_return false;
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        if (code == XCB_NO_SYMBOL)
            co_return false;
        const uint16_t mask = maskOf(key.qtModifiers());
        bool ok = true;
        // A grab matches the modifier state exactly, so each lock state needs its own. Control has
        // mask 4, which gives grabs for 4, 6 (Caps Lock), 20 (Num Lock) and 22 (both).
        for (uint16_t extra : kIgnored) {
            xcb_void_cookie_t cookie
                = xcb_grab_key_checked(m_conn, 1, m_root, mask | extra, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's verdict on this grab. It refuses with an error when another
            // client already holds the same combination.
            if (xcb_generic_error_t *error = xcb_request_check(m_conn, cookie)) {
                qInfo().noquote() << "--> hot keys: X11 grab failed, error" << error->error_code;
                std::free(error);
                ok = false;
            }
        }
        if (!ok) {
            // Some of the four grabs may have succeeded. All are released, so a refused key is not
            // left half grabbed.
            for (uint16_t extra : kIgnored)
                xcb_ungrab_key(m_conn, code, m_root, mask | extra);
            xcb_flush(m_conn);
            co_return false;
        }
        xcb_flush(m_conn);
        m_grabs.append(Grab { code, mask, key });
        co_return true;
    }

    QCoro::Task<void> unregisterAll() override
    {
        ungrabAll();
        co_return;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        // The top bit only marks events made with SendEvent and is not part of the event type.
        if ((ev->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        auto *kp = reinterpret_cast<xcb_key_press_event_t *>(ev);
        // Removes the lock bits that the extra grabs let through: control with Num Lock arrives as
        // 0x14 and becomes 0x04, the stored mask.
        const uint16_t state = kp->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
        for (const Grab &g : std::as_const(m_grabs)) {
            // The low byte holds the eight modifier bits; the bits above it include the pointer
            // buttons, which must not affect the match.
            if (g.code == kp->detail && g.mask == (state & 0xff)) {
                if (onKeyDown)
                    onKeyDown(g.key);
                // Returns straight after the callback, so the loop does not go on over a list that
                // a handler may have changed by re-registering keys.
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        xcb_keycode_t code;
        uint16_t mask;
        HotKey key;
    };
    void ungrabAll()
    {
        for (const Grab &g : std::as_const(m_grabs))
            for (uint16_t extra : kIgnored)
                xcb_ungrab_key(m_conn, g.code, m_root, g.mask | extra);
        m_grabs.clear();
        // xcb only queues requests, so without the flush the ungrabs could wait until something
        // else is sent.
        xcb_flush(m_conn);
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_root;
    xcb_key_symbols_t *m_symbols;
    QList<Grab> m_grabs;
};

} // namespace

std::unique_ptr<HotKeyBackend> makeX11HotKeyBackend()
{
    // The native interface is null when Qt runs on another platform plugin.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *c = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.data)
        return nullptr;
    // The iterator starts at the first screen, so the keys are grabbed on that screen's root
    // window.
    return std::make_unique<X11HotKeyBackend>(c, it.data->root);
}
