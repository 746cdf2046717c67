#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <optional>

// A hot key: a logical or physical key, modifiers and a scope. Its stored JSON form is read and
// written by the preferences (HotKeyJson).
struct HotKey {
    enum class Scope { system, inapp };

    // Logical key ids outside the printable range (a letter's id is its lower-case code).
    static constexpr qint64 kFunctionKeyId = 0x00100000801; // F1; F2.. follow
    static constexpr qint64 kEscapeKeyId = 0x0010000001b;
    static constexpr qint64 kSpaceKeyId = 0x20;

    QString identifier; // a version-4 UUID
    std::optional<qint64> keyId; // logical key: a letter's lower-case code, 113 for Q
    std::optional<qint64> usageCode; // physical key: USB HID usage code
    QStringList modifiers; // "alt", "capsLock", "control", "fn", "meta", "shift"
    Scope scope = Scope::system;

    // The modifier names, in their stored spelling.
    static const QStringList &modifierNames();

    // The Qt key of this hot key; Qt::Key_unknown when it has none.
    Qt::Key qtKey() const;
    Qt::KeyboardModifiers qtModifiers() const;
    bool operator==(const HotKey &o) const
    {
        return keyId == o.keyId && usageCode == o.usageCode && modifiers == o.modifiers && scope == o.scope;
    }
};
