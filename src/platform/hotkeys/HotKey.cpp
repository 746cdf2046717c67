/*
 * Translates a hot key into the Qt key and modifiers that the backends register and compare with
 * key presses. What the tables do not cover becomes Qt::Key_unknown.
 */
#include "platform/hotkeys/HotKey.h"

const QStringList &HotKey::modifierNames()
{
    static const QStringList names { QStringLiteral("alt"), QStringLiteral("capsLock"), QStringLiteral("control"),
        QStringLiteral("fn"), QStringLiteral("meta"), QStringLiteral("shift") };
    return names;
}

namespace {
// HID usage codes of the letters and digits (keyboard page).
Qt::Key keyOfUsage(qint64 usage)
{
    // The low 16 bits are the usage, the upper ones its page: 0x00070014 gives 0x14, which is 16
    // past 0x04 and so Key_A + 16, Key_Q.
    const qint64 code = usage & 0xffff;
    if (code >= 0x04 && code <= 0x1d)
        return Qt::Key(Qt::Key_A + (code - 0x04));
    if (code >= 0x1e && code <= 0x26)
        return Qt::Key(Qt::Key_1 + (code - 0x1e));
    if (code == 0x27)
        return Qt::Key_0;
    if (code >= 0x3a && code <= 0x45)
        return Qt::Key(Qt::Key_F1 + (code - 0x3a));
    if (code == 0x2c)
        return Qt::Key_Space;
    return Qt::Key_unknown;
}

} // namespace

Qt::Key HotKey::qtKey() const
{
    // A logical id wins over the physical code. An id outside the ranges below ends in Key_unknown
    // and does not fall back to usageCode.
    if (keyId) {
        const qint64 id = *keyId;
        if (id >= 'a' && id <= 'z')
            return Qt::Key(Qt::Key_A + (id - 'a'));
        if (id >= '0' && id <= '9')
            return Qt::Key(Qt::Key_0 + (id - '0'));
        if (id == kSpaceKeyId)
            return Qt::Key_Space;
        if (id == kEscapeKeyId)
            return Qt::Key_Escape;
        if (id >= kFunctionKeyId && id < kFunctionKeyId + 24)
            return Qt::Key(Qt::Key_F1 + (id - kFunctionKeyId));
        return Qt::Key_unknown;
    }
    if (usageCode)
        return keyOfUsage(*usageCode);
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers HotKey::qtModifiers() const
{
    // "capsLock" and "fn" have no Qt modifier and are left out, so keys that differ only in them
    // compare equal in dispatch().
    Qt::KeyboardModifiers m;
    if (modifiers.contains(QLatin1String("control")))
        m |= Qt::ControlModifier;
    if (modifiers.contains(QLatin1String("shift")))
        m |= Qt::ShiftModifier;
    if (modifiers.contains(QLatin1String("alt")))
        m |= Qt::AltModifier;
    if (modifiers.contains(QLatin1String("meta")))
        m |= Qt::MetaModifier;
    return m;
}
