/*
 * Converts preference values to QML and back, choosing the conversion at compile time from the
 * value's type. Reading uses toQml alone. Writing goes through write, which has fromQml check and
 * convert the value and hands it to the form's set only if that succeeds. A refused value leaves
 * the output variable, and so the store, untouched.
 */
#pragma once

#include "business/prefs/PrefsForms.h"
#include "core/BoundedJson.h"

#include <QColor>
#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// The values of the preference table as QML sees them: enumerations as their member's index,
// a locale as its stored text ("zh_CN"), a hot key as its JSON text, an unset optional value
// as null; everything else as its own type.
namespace PrefQml {

template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

template <typename T> QVariant toQml(const T &v)
{
    // A null pointer value reaches QML as null, while an empty QVariant would arrive as undefined.
    if constexpr (IsOptional<T>::value)
        return v ? toQml(*v) : QVariant::fromValue(nullptr);
    else if constexpr (std::is_enum_v<T>)
        return int(v);
    else if constexpr (std::is_same_v<T, LocaleId>)
        return v.name();
    else if constexpr (std::is_same_v<T, HotKey>)
        return QString::fromStdString(HotKeyJson::toJson(v).dump());
    else
        return QVariant::fromValue(v);
}

inline bool isNull(const QVariant &v)
{
    // Undefined from QML comes as an invalid QVariant and null as a Nullptr one; both clear an
    // optional.
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

inline bool isNumber(const QVariant &v)
{
    // The types are listed because QVariant itself would also convert true or the text 12 to a
    // number.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A whole number within T's range (a real number is rounded); none for anything else.
template <typename T> std::optional<T> wholeOf(const QVariant &v)
{
    if (!isNumber(v))
        return std::nullopt;
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    // Handled first because toLongLong() cannot hold the upper half of this type. Too large a
    // value gives hi: with T as int, 3000000000 becomes 2147483647.
    if (v.typeId() == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        return u > static_cast<qulonglong>(hi) ? hi : static_cast<T>(u);
    }
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
        return static_cast<T>(std::clamp<qlonglong>(v.toLongLong(), lo, hi));
    const double d = std::round(v.toDouble());
    // NaN would fail both comparisons below, and casting it to an integer is undefined. Infinities
    // are caught there and give lo or hi.
    if (std::isnan(d))
        return std::nullopt;
    if (d <= static_cast<double>(lo))
        return lo;
    // For a 64-bit T, hi becomes 2^63 as a double, one more than T can hold, so equality must
    // return here and not reach the cast.
    if (d >= static_cast<double>(hi))
        return hi;
    return static_cast<T>(d);
}

// The value a QML write stands for, in the type of form F, put in `out`; false when it is of
// the wrong kind (the write is then refused).
template <typename F, typename T> bool fromQml(const QVariant &v, T &out)
{
    if constexpr (IsOptional<T>::value) {
        using Inner = typename T::value_type;
        // -1 clears only an optional enumeration; for an optional number it is an ordinary value.
        if (isNull(v) || (std::is_enum_v<Inner> && wholeOf<int>(v) == -1)) {
            out.reset();
            return true;
        }
        Inner inner {};
        if (!fromQml<F>(v, inner))
            return false;
        out = inner;
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.typeId() != QMetaType::Bool)
            return false;
        out = v.toBool();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        const auto &members = F::members();
        if (v.typeId() == QMetaType::QString) {
            for (const auto &m : members) {
                if (v.toString() == QLatin1String(m.name)) {
                    out = m.value;
                    return true;
                }
            }
            return false;
        }
        const auto i = wholeOf<int>(v);
        // Refused, not clamped: with seven members, 6 is the last index accepted and 7 fails. An
        // enumeration that is not optional refuses -1 here too.
        if (!i || *i < 0 || *i >= static_cast<int>(members.size()))
            return false;
        out = members[std::size_t(*i)].value;
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        // bool is an integral type as well, so its branch must stay above this one. Numbers
        // outside T's range are clamped by wholeOf, not refused.
        const auto i = wholeOf<T>(v);
        if (!i)
            return false;
        out = *i;
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!isNumber(v) || !std::isfinite(v.toDouble()))
            return false;
        out = static_cast<T>(v.toDouble());
        return true;
    } else if constexpr (std::is_same_v<T, QString>) {
        if (v.typeId() != QMetaType::QString)
            return false;
        out = v.toString();
        return true;
    } else if constexpr (std::is_same_v<T, QColor>) {
        // Text that QColor cannot parse and values of other types end up as an invalid colour,
        // which is refused below.
        const QColor c = v.typeId() == QMetaType::QColor ? v.value<QColor>()
            : v.typeId() == QMetaType::QString           ? QColor::fromString(v.toString())
                                                         : QColor();
        if (!c.isValid())
            return false;
        out = c;
        return true;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (v.typeId() == QMetaType::QStringList) {
            out = v.toStringList();
            return true;
        }
        if (v.typeId() != QMetaType::QVariantList)
            return false;
        QStringList list;
        for (const QVariant &item : v.toList()) {
            // One item that is not text refuses the whole list; an empty list is accepted.
            if (item.typeId() != QMetaType::QString)
                return false;
            list << item.toString();
        }
        out = list;
        return true;
    } else if constexpr (std::is_same_v<T, LocaleId>) {
        const auto locale = v.typeId() == QMetaType::QString ? PrefForm::Locale::parse(v.toString()) : std::nullopt;
        if (!locale)
            return false;
        out = *locale;
        return true;
    } else if constexpr (std::is_same_v<T, HotKey>) {
        if (v.typeId() != QMetaType::QString)
            return false;
        const auto json = BoundedJson::parse(v.toString().toUtf8());
        if (!json || !json->is_object())
            return false;
        // fromJson throws, for example, on an object without a key; turning that into a refusal
        // keeps the exception out of the QML write.
        try {
            out = HotKeyJson::fromJson(*json);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    } else {
        // The condition depends on T, so it fails only when this branch is instantiated for a type
        // that no branch above handles.
        static_assert(!sizeof(T), "a preference type without a QML form");
    }
}

// Writes a QML value through the key's form; false when it was refused.
template <typename F> bool write(const char *key, const QVariant &v)
{
    PrefForm::ValueOf<F> value {};
    if (!fromQml<F>(v, value))
        return false;
    // Reached only with a converted value; the true that follows means the kind was right, not
    // that the value was stored unchanged.
    PrefForm::set<F>(key, value);
    return true;
}

} // namespace PrefQml
