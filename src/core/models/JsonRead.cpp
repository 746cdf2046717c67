/*
 * Reads typed values from JSON objects and turns values back into text. The keyed readers go
 * through present, so a missing key and a null both keep the caller's current value. On another
 * type, text and boolean throw, while integer tries the value's text form.
 */
#include "core/models/JsonRead.h"

namespace jsonread {

QString toQString(const ojson &v)
{
    return QString::fromStdString(v.get<std::string>());
}

ojson fromQString(const QString &s)
{
    return ojson(s.toStdString());
}

QString textForm(const ojson &v)
{
    if (v.is_string())
        return toQString(v);
    return QString::fromStdString(v.dump());
}

std::optional<qint64> parseInt(const QString &raw)
{
    QString t = raw.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    // One sign comes off before the prefix test, so "-0x1F" gives -31; a second sign fails the
    // digit checks.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    bool ok = false;
    qint64 n = 0;
    if (t.startsWith(QStringLiteral("0x")) || t.startsWith(QStringLiteral("0X"))) {
        const QString hex = t.mid(2);
        for (QChar c : hex)
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
                return std::nullopt;
        n = hex.toLongLong(&ok, 16);
    } else {
        // toLongLong alone would accept inner spaces or another sign, as in "- 5".
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        n = t.toLongLong(&ok, 10);
    }
    // Catches a bare sign, "0x" without digits and overflow; n is never negative here, so negating
    // it cannot overflow.
    if (!ok)
        return std::nullopt;
    return negative ? -n : n;
}

const ojson *present(const ojson &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    // Points into obj, so it is valid only while that entry stays in place.
    return &*it;
}

QString text(const ojson &obj, const char *key, const QString &current)
{
    const ojson *v = present(obj, key);
    if (!v)
        return current;
    if (!v->is_string())
        throw TypeError(
            std::string("type '") + v->type_name() + "' is not a subtype of type 'String?' (key " + key + ")");
    return toQString(*v);
}

qint64 integer(const ojson &obj, const char *key, qint64 current)
{
    const ojson *v = present(obj, key);
    if (!v)
        return current;
    // "42" and 42 read alike; 4.5 becomes "4.5", fails to parse and keeps current.
    return parseInt(textForm(*v)).value_or(current);
}

bool boolean(const ojson &obj, const char *key, bool current)
{
    const ojson *v = present(obj, key);
    if (!v)
        return current;
    if (!v->is_boolean())
        throw TypeError(
            std::string("type '") + v->type_name() + "' is not a subtype of type 'bool?' (key " + key + ")");
    return v->get<bool>();
}

QString dumpCompact(const ojson &v)
{
    // Invalid UTF-8 becomes U+FFFD here, where dump's default handler would throw.
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace jsonread
