/*
 * Catches hot keys among the key events of the app itself, with an event filter on the application
 * object. Registering only adds to a list, and the filter compares each first key press with it
 * and reports a match through onKeyDown.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
// Keys seen by the app's own windows while it has the focus.
class WindowHotKeyBackend : public QObject, public HotKeyBackend
{
public:
    WindowHotKeyBackend() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowHotKeyBackend() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    QString name() const override { return QStringLiteral("window"); }
    QCoro::Task<bool> registerKey(const HotKey &key) override
    {
        if (key.qtKey() == Qt::Key_unknown)
            co_return false;
        m_keys.append(key);
        co_return true;
    }
    QCoro::Task<void> unregisterAll() override
    {
        m_keys.clear();
        co_return;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // One press can be delivered to the window and then to objects inside it. Looking only at
        // windows makes it count once.
        if (event->type() != QEvent::KeyPress || !watched->isWindowType())
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->isAutoRepeat())
            return false;
        // Drops other bits such as the keypad flag, which would make the exact comparison below
        // fail.
        const Qt::KeyboardModifiers mods
            = ke->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        for (const HotKey &k : std::as_const(m_keys)) {
            if (k.qtKey() == ke->key() && k.qtModifiers() == mods) {
                if (onKeyDown)
                    onKeyDown(k);
                // Consumes the event, so the focused control does not also receive the key.
                return true;
            }
        }
        return false;
    }

private:
    QList<HotKey> m_keys;
};
} // namespace

std::unique_ptr<HotKeyBackend> makeWindowHotKeyBackend()
{
    return std::make_unique<WindowHotKeyBackend>();
}
