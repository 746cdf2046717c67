/*
 * Holds the reads and writes of the preference forms that need more than a clamp: optional values,
 * locales, hot keys and name lists. Apart from the optional values, each is kept as one string,
 * which the write half builds and the read half takes apart again, so the two halves of a form
 * must change together. Text that yields nothing usable ends as the system's locale, the default
 * hot key or an empty list.
 */
#include "business/prefs/PrefsForms.h"

#include "business/prefs/LocaleChoice.h"

#include "core/BoundedJson.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace PrefForm {

void OptionalSwitch::write(Prefs &p, const std::string &key, Value v)
{
    // Null is neither a boolean nor an integer to box_read, so a stored null reads back as unset,
    // just like a missing key.
    if (v)
        p.writeBool(key, *v);
    else
        p.write(key, nullptr);
}

void OptionalMoment::write(Prefs &p, const std::string &key, Value v)
{
    if (v)
        p.writeInt(key, *v);
    else
        p.write(key, nullptr);
}

std::optional<LocaleId> Locale::parse(const QString &text)
{
    static const QRegularExpression sep(QStringLiteral("[,_]"));
    const QStringList parts = text.split(sep);
    if (parts.isEmpty() || parts.first().isEmpty())
        return std::nullopt;
    // Only the first two parts count: "zh_CN" and "zh,CN" both give zh and CN, "en" gives en with
    // an empty country, and "_US" was turned away above for its empty language.
    return LocaleId { parts.at(0), parts.size() >= 2 ? parts.at(1) : QString() };
}

LocaleId Locale::systemDefault()
{
    return nearestSupportedLocale(QLocale::system());
}

} // namespace PrefForm

LocaleId nearestSupportedLocale(const QLocale &system)
{
    if (system.language() == QLocale::Chinese) {
        // The script or the territory alone is enough, so Chinese in Taiwan maps to zh_HK, while
        // Chinese in Singapore in the simplified script maps to zh_CN.
        const bool traditional = system.script() == QLocale::TraditionalChineseScript
            || system.territory() == QLocale::HongKong || system.territory() == QLocale::Macao
            || system.territory() == QLocale::Taiwan;
        return traditional ? LocaleId { QStringLiteral("zh"), QStringLiteral("HK") }
                           : LocaleId { QStringLiteral("zh"), QStringLiteral("CN") };
    }
    if (system.language() == QLocale::C)
        return LocaleId { QStringLiteral("zh"), QStringLiteral("CN") };
    return LocaleId { QStringLiteral("en"), QStringLiteral("US") };
}

namespace PrefForm {

LocaleId Locale::read(const Prefs &p, const std::string &key)
{
    const auto stored = p.box_read<QString>(key);
    // Two failures meet here: no string under the key, and a string without a language. Both leave
    // parsed empty and fall back to the system's locale.
    const auto parsed = stored ? parse(*stored) : std::nullopt;
    return parsed ? *parsed : systemDefault();
}

void Locale::write(Prefs &p, const std::string &key, const Value &v)
{
    p.writeString(key, v.normalized().name());
}

HotKey HotKeyText::read(const Prefs &p, const std::string &key)
{
    const QString text = p.box_read<QString>(key).value_or(QString());
    if (!text.isEmpty()) {
        // Text that does not parse, JSON that is not an object and a standard exception from the
        // conversion all fall through to the default key below, which keeps read from failing on a
        // damaged entry.
        try {
            const auto json = BoundedJson::parse(text.toUtf8());
            if (json && json->is_object())
                return HotKeyJson::fromJson(*json);
        } catch (const std::exception &) {
        }
    }
    return HotKeyJson::defaultBossKey();
}

void HotKeyText::write(Prefs &p, const std::string &key, const Value &v)
{
    // The JSON is stored as a string, not as a nested object, because read fetches a QString and
    // parses it itself.
    p.writeString(key, QString::fromStdString(HotKeyJson::toJson(v).dump()));
}

namespace {

void appendUnique(QStringList &list, const QString &item)
{
    if (!item.isEmpty() && !list.contains(item))
        list << item;
}

// Percent-decodes a piece; one that does not decode stays as it is.
QString decodePiece(const QString &piece)
{
    const QByteArray raw = piece.toUtf8();
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    // Nothing changed, so there was no escape to decode.
    if (bytes == raw)
        return piece;
    // A malformed escape ("%zz") or bytes that are not UTF-8 leave the piece undecoded.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (piece.contains(badEscape))
        return piece;
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 turns into replacement characters, so encoding the text again gives other
    // bytes: "%FF" fails this test and stays "%FF".
    if (text.toUtf8() != bytes)
        return piece;
    return text;
}

} // namespace

QStringList EncodedNames::read(const Prefs &p, const std::string &key)
{
    QStringList out;
    // Splitting comes before decoding, so a comma inside a name survives: "a%2Cb,c" gives "a,b"
    // and "c". An empty string splits into one empty piece, which appendUnique drops, leaving an
    // empty list.
    for (const QString &piece : p.box_read<QString>(key).value_or(QString()).split(QLatin1Char(',')))
        appendUnique(out, decodePiece(piece));
    return out;
}

void EncodedNames::write(Prefs &p, const std::string &key, const Value &v)
{
    QStringList parts;
    QStringList seen;
    for (const QString &item : v) {
        if (seen.contains(item))
            continue;
        seen << item;
        // As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is escaped.
        parts << QString::fromLatin1(QUrl::toPercentEncoding(item, "!~*'()"));
    }
    p.writeString(key, parts.join(QLatin1Char(',')));
}

QStringList BarNames::read(const Prefs &p, const std::string &key)
{
    QStringList out;
    for (const QString &piece : p.box_read<QString>(key).value_or(QString()).split(QLatin1Char('|')))
        appendUnique(out, piece);
    return out;
}

void BarNames::write(Prefs &p, const std::string &key, const Value &v)
{
    QStringList unique;
    for (const QString &item : v)
        appendUnique(unique, item);
    // Nothing is escaped, so a name must not contain the separator itself; read would split it in
    // two.
    p.writeString(key, unique.join(QLatin1Char('|')));
}

} // namespace PrefForm
