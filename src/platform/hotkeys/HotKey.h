#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <optional>

// A hot key as the preferences keep it (JSON): a logical key, modifiers and a scope.
struct HotKey {
    enum class Scope { system, inapp };

    QString identifier; // a version-4 UUID
    std::optional<qint64> keyId; // logical key: a letter's lower-case code, 113 for Q
    std::optional<qint64> usageCode; // physical key: USB HID usage code
    QStringList modifiers; // "alt", "capsLock", "control", "fn", "meta", "shift"
    Scope scope = Scope::system;

    // Ctrl+Q, system scope.
    static HotKey bossDefault();
    // The hot key of a stored text; none when it is not valid hot-key JSON.
    static std::optional<HotKey> fromJson(const QString &text);
    QString toJson() const;

    // The Qt key of this hot key; Qt::Key_unknown when it has none.
    Qt::Key qtKey() const;
    Qt::KeyboardModifiers qtModifiers() const;
    bool operator==(const HotKey &o) const
    {
        return keyId == o.keyId && usageCode == o.usageCode && modifiers == o.modifiers && scope == o.scope;
    }
};
