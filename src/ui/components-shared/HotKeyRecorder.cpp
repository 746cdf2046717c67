/*
 * Turns key events from a focused picker into a HotKey and renders that hot key as text. Key
 * presses pass through keyPressed, which gathers the held modifiers, maps the main key to a usage
 * code and replaces the stored hot key only when both are present. Caps Lock is followed through
 * m_held, so releases and focus loss must be reported too, or it would count as still held.
 */
#include "ui/components-shared/HotKeyRecorder.h"

#include <QKeySequence>

namespace {

// The page sits above the low 16 bits, which hold the key's usage: A is 0x70000 | 0x04 = 0x70004.
constexpr qint64 kKeyboardPage = 0x70000;

// The modifier a key itself is, if any.
QString modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return QStringLiteral("alt");
    case Qt::Key_CapsLock:
        return QStringLiteral("capsLock");
    case Qt::Key_Control:
        return QStringLiteral("control");
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return QStringLiteral("meta");
    case Qt::Key_Shift:
        return QStringLiteral("shift");
    default:
        return {};
    }
}

} // namespace

// Signals the change but not recorded(), which is kept for keys the user pressed.
void HotKeyRecorder::setHotKey(const HotKey &hotKey)
{
    m_hotKey = hotKey;
    Q_EMIT hotKeyChanged();
}

std::optional<qint64> HotKeyRecorder::usageOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return kKeyboardPage | (0x04 + (key - Qt::Key_A));
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return kKeyboardPage | (0x1e + (key - Qt::Key_1));
    // HID places 0 after 9 (0x26), whereas Qt's key codes place it before 1, so it cannot join the
    // range above.
    if (key == Qt::Key_0)
        return kKeyboardPage | 0x27;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return kKeyboardPage | (0x3a + (key - Qt::Key_F1));
    if (key == Qt::Key_Space)
        return kKeyboardPage | 0x2c;
    return std::nullopt;
}

bool HotKeyRecorder::keyPressed(int key, int modifiers)
{
    // Qt's modifier flags have no Caps Lock bit, so its state has to come from the presses and
    // releases seen here.
    if (!modifierOfKey(key).isEmpty())
        m_held.insert(key);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QString own = modifierOfKey(key);
    QStringList names;
    // Leaves out the pressed key's own modifier, since the flags may already include it.
    const auto add = [&](const QString &name, bool held) {
        if (held && name != own)
            names << name;
    };
    // In the stored order: alt, capsLock, control, fn, meta, shift.
    add(QStringLiteral("alt"), mods.testFlag(Qt::AltModifier));
    add(QStringLiteral("capsLock"), m_held.contains(Qt::Key_CapsLock));
    add(QStringLiteral("control"), mods.testFlag(Qt::ControlModifier));
    add(QStringLiteral("meta"), mods.testFlag(Qt::MetaModifier));
    add(QStringLiteral("shift"), mods.testFlag(Qt::ShiftModifier));
    // An unusable press returns before m_hotKey is touched, so the earlier recording stays.
    if (names.isEmpty() || !own.isEmpty())
        return false;
    const auto usage = usageOf(key);
    if (!usage)
        return false;
    HotKey next;
    next.identifier = m_hotKey.identifier;
    next.scope = m_hotKey.scope;
    next.usageCode = usage;
    next.modifiers = names;
    // Stored before the signals, so that listeners read the new hot key.
    m_hotKey = next;
    Q_EMIT hotKeyChanged();
    Q_EMIT recorded();
    return true;
}

void HotKeyRecorder::keyReleased(int key)
{
    m_held.remove(key);
}

QString HotKeyRecorder::text() const
{
    const Qt::Key key = m_hotKey.qtKey();
    if (key == Qt::Key_unknown)
        return {};
    // QKeySequence cannot express Caps Lock as a modifier, so it is put in front by hand.
    QString caps = m_hotKey.modifiers.contains(QLatin1String("capsLock")) ? QStringLiteral("CapsLock+") : QString();
    return caps + QKeySequence(QKeyCombination(m_hotKey.qtModifiers(), key)).toString(QKeySequence::NativeText);
}
