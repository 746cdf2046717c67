#include "HotKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {
// Logical key ids of the keys outside the printable range.
constexpr qint64 kFunctionBase = 0x00100000801; // F1
constexpr qint64 kEscape = 0x0010000001b;

const QStringList &modifierNames()
{
    static const QStringList names { QStringLiteral("alt"), QStringLiteral("capsLock"), QStringLiteral("control"),
        QStringLiteral("fn"), QStringLiteral("meta"), QStringLiteral("shift") };
    return names;
}

// HID usage codes of the letters and digits (keyboard page).
Qt::Key keyOfUsage(qint64 usage)
{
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

std::optional<qint64> keyIdOfName(const QString &name)
{
    if (name.size() == 1 && name.at(0).isLetterOrNumber())
        return name.toLower().at(0).unicode();
    if (name.startsWith(QLatin1Char('F')) && name.size() <= 3) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24)
            return kFunctionBase + n - 1;
    }
    if (name.compare(QLatin1String("Space"), Qt::CaseInsensitive) == 0)
        return 0x20;
    if (name.compare(QLatin1String("Escape"), Qt::CaseInsensitive) == 0)
        return kEscape;
    return std::nullopt;
}
} // namespace

HotKey HotKey::bossDefault()
{
    HotKey k;
    k.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    k.keyId = 113;
    k.modifiers = { QStringLiteral("control") };
    k.scope = Scope::system;
    return k;
}

std::optional<HotKey> HotKey::fromJson(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    HotKey k;
    k.identifier = o.value(QStringLiteral("identifier")).toString();
    if (k.identifier.isEmpty())
        k.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QJsonValue keyCode = o.value(QStringLiteral("keyCode"));
    if (keyCode.isString()) { // the older form: the key's name
        k.keyId = keyIdOfName(keyCode.toString());
        if (!k.keyId)
            return std::nullopt;
    } else {
        const QJsonObject key = o.value(QStringLiteral("key")).toObject();
        if (key.value(QStringLiteral("keyId")).isDouble())
            k.keyId = qint64(key.value(QStringLiteral("keyId")).toDouble());
        else if (key.value(QStringLiteral("usageCode")).isDouble())
            k.usageCode = qint64(key.value(QStringLiteral("usageCode")).toDouble());
        else
            return std::nullopt;
    }
    const QJsonValue mods = o.value(QStringLiteral("modifiers"));
    if (mods.isArray()) {
        for (const QJsonValue &m : mods.toArray()) {
            const QString name = m.toString();
            if (!modifierNames().contains(name))
                return std::nullopt;
            if (!k.modifiers.contains(name))
                k.modifiers.append(name);
        }
    } else if (!mods.isNull() && !mods.isUndefined()) {
        return std::nullopt;
    }
    const QString scope = o.value(QStringLiteral("scope")).toString(QStringLiteral("system"));
    if (scope == QLatin1String("inapp"))
        k.scope = Scope::inapp;
    else if (scope == QLatin1String("system"))
        k.scope = Scope::system;
    else
        return std::nullopt;
    return k;
}

QString HotKey::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("identifier"), identifier);
    QJsonObject key;
    if (keyId)
        key.insert(QStringLiteral("keyId"), double(*keyId));
    else if (usageCode)
        key.insert(QStringLiteral("usageCode"), double(*usageCode));
    o.insert(QStringLiteral("key"), key);
    if (!modifiers.isEmpty())
        o.insert(QStringLiteral("modifiers"), QJsonArray::fromStringList(modifiers));
    o.insert(QStringLiteral("scope"), scope == Scope::system ? QStringLiteral("system") : QStringLiteral("inapp"));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

Qt::Key HotKey::qtKey() const
{
    if (keyId) {
        const qint64 id = *keyId;
        if (id >= 'a' && id <= 'z')
            return Qt::Key(Qt::Key_A + (id - 'a'));
        if (id >= '0' && id <= '9')
            return Qt::Key(Qt::Key_0 + (id - '0'));
        if (id == 0x20)
            return Qt::Key_Space;
        if (id == kEscape)
            return Qt::Key_Escape;
        if (id >= kFunctionBase && id < kFunctionBase + 24)
            return Qt::Key(Qt::Key_F1 + (id - kFunctionBase));
        return Qt::Key_unknown;
    }
    if (usageCode)
        return keyOfUsage(*usageCode);
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers HotKey::qtModifiers() const
{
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
