#pragma once

#include "business/prefs/PrefsTypes.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// How a key of the preference table (PrefsTable.h) is read and written: its stored form, its
// default and the bounds its getter and its setter apply (each clamps on its own). Every form
// has `Value`, `read` and `write`; `read` never throws and gives the default for a value that
// is missing or of another kind.
namespace PrefForm {

// A text usable as a template argument (a default text).
template <std::size_t N> struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <typename F> using ValueOf = typename F::Value;

// How a setter takes its value: scalars (and optional scalars) by value, the rest by reference.
template <typename T> struct ParamOf {
    using type = const T &;
};
template <typename T>
requires std::is_scalar_v<T>
struct ParamOf<T> {
    using type = T;
};
template <typename T>
requires std::is_scalar_v<T>
struct ParamOf<std::optional<T>> {
    using type = std::optional<T>;
};
template <typename T> using Param = typename ParamOf<T>::type;

template <typename F> ValueOf<F> get(const char *key)
{
    return F::read(Prefs::instance(), key);
}
template <typename F> void set(const char *key, Param<ValueOf<F>> value)
{
    F::write(Prefs::instance(), key, value);
}

template <bool Default> struct Switch {
    using Value = bool;
    static Value read(const Prefs &p, const std::string &key) { return p.box_read<bool>(key).value_or(Default); }
    static void write(Prefs &p, const std::string &key, Value v) { p.writeBool(key, v); }
};

// A switch that is only ever turned on: every write stores true.
struct Mark {
    using Value = bool;
    static Value read(const Prefs &p, const std::string &key) { return p.box_read<bool>(key).value_or(false); }
    static void write(Prefs &p, const std::string &key, Value) { p.writeBool(key, true); }
};

inline constexpr long long kLowest = std::numeric_limits<long long>::min();
inline constexpr long long kHighest = std::numeric_limits<long long>::max();

// A whole number; the getter clamps to [GetLo, GetHi], the setter to [SetLo, SetHi], both
// also to the range of T.
template <typename T, long long Default, long long GetLo, long long GetHi, long long SetLo, long long SetHi>
struct Integer {
    using Value = T;
    static_assert(GetLo <= GetHi && SetLo <= SetHi);
    static constexpr long long lo(long long bound) { return std::max<long long>(bound, std::numeric_limits<T>::min()); }
    static constexpr long long hi(long long bound) { return std::min<long long>(bound, std::numeric_limits<T>::max()); }
    static Value read(const Prefs &p, const std::string &key)
    {
        return static_cast<T>(std::clamp(p.box_read<long long>(key).value_or(Default), lo(GetLo), hi(GetHi)));
    }
    static void write(Prefs &p, const std::string &key, Value v)
    {
        p.writeInt(key, std::clamp(static_cast<long long>(v), lo(SetLo), hi(SetHi)));
    }
};

// Clamped by getter and setter.
template <long long Default, long long Lo, long long Hi> using Range = Integer<int, Default, Lo, Hi, Lo, Hi>;
// Clamped by the setter only: a stored value outside the bounds reads as stored.
template <long long Default, long long Lo, long long Hi>
using SetRange = Integer<int, Default, kLowest, kHighest, Lo, Hi>;
template <long long Default> using Whole = Integer<int, Default, kLowest, kHighest, kLowest, kHighest>;
// Milliseconds since the epoch.
template <long long Default> using Moment = Integer<qint64, Default, kLowest, kHighest, kLowest, kHighest>;

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A real number as a template argument, in thousandths (clang 16 takes no floating-point ones).
struct RealArg {
    long long milli = 0;
    bool unbounded = false;
    constexpr RealArg(double d)
        : milli(static_cast<long long>(d * 1000 + (d < 0 ? -0.5 : 0.5)))
    {
    }
    static constexpr RealArg none()
    {
        RealArg r(0.0);
        r.unbounded = true;
        return r;
    }
    constexpr double value(double ifUnbounded = 0) const
    {
        return unbounded ? ifUnbounded : static_cast<double>(milli) / 1000;
    }
};

// A real number, always stored with a fraction part; clamped to [Lo, Hi] when read and written.
template <RealArg Default, RealArg Lo = RealArg::none(), RealArg Hi = RealArg::none()> struct Real {
    using Value = double;
    static constexpr double lo = Lo.value(-kInfinity);
    static constexpr double hi = Hi.value(kInfinity);
    static Value read(const Prefs &p, const std::string &key)
    {
        return std::clamp(p.box_read<double>(key).value_or(Default.value()), lo, hi);
    }
    static void write(Prefs &p, const std::string &key, Value v) { p.writeReal(key, std::clamp(v, lo, hi)); }
};

template <Literal Default> struct Text {
    using Value = QString;
    static Value read(const Prefs &p, const std::string &key)
    {
        return p.box_read<QString>(key).value_or(QString::fromUtf8(Default.text));
    }
    static void write(Prefs &p, const std::string &key, const Value &v) { p.writeString(key, v); }
};

template <typename E> using Members = const std::vector<EnumMember<E>> &(*)();

// An enumeration stored by its member's name (an index is understood too).
template <typename E, Members<E> All, E Default> struct ByName {
    using Value = E;
    static const std::vector<EnumMember<E>> &members() { return All(); }
    static Value read(const Prefs &p, const std::string &key) { return p.getEnumValue(key, All(), Default); }
    static void write(Prefs &p, const std::string &key, Value v) { p.writeEnum(key, v, All()); }
};

// The position of a member in its list, or -1.
template <typename E> long long indexOf(const std::vector<EnumMember<E>> &all, E value)
{
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].value == value)
            return static_cast<long long>(i);
    return -1;
}

// The member at a stored index; none for anything else.
template <typename E> std::optional<E> memberAt(const Prefs &p, const std::string &key, Members<E> all)
{
    const auto i = p.box_read<long long>(key);
    if (!i || *i < 0 || *i >= static_cast<long long>(all().size()))
        return std::nullopt;
    return all()[std::size_t(*i)].value;
}

// An enumeration stored by its member's index; an index outside the members reads as the default.
template <typename E, Members<E> All, E Default> struct ByIndex {
    using Value = E;
    static const std::vector<EnumMember<E>> &members() { return All(); }
    static Value read(const Prefs &p, const std::string &key) { return memberAt(p, key, All).value_or(Default); }
    static void write(Prefs &p, const std::string &key, Value v) { p.writeInt(key, indexOf(All(), v)); }
};

// A member stored by its index, or none stored as -1 (any other value reads as none).
template <typename E, Members<E> All> struct OptionalByIndex {
    using Value = std::optional<E>;
    static const std::vector<EnumMember<E>> &members() { return All(); }
    static Value read(const Prefs &p, const std::string &key) { return memberAt(p, key, All); }
    static void write(Prefs &p, const std::string &key, Value v) { p.writeInt(key, v ? indexOf(All(), *v) : -1); }
};

// A switch that may be unset; unset is stored as null.
struct OptionalSwitch {
    using Value = std::optional<bool>;
    static Value read(const Prefs &p, const std::string &key) { return p.box_read<bool>(key); }
    static void write(Prefs &p, const std::string &key, Value v);
};

// A moment that may be unset (never); unset is stored as null.
struct OptionalMoment {
    using Value = std::optional<qint64>;
    static Value read(const Prefs &p, const std::string &key) { return p.box_read<qint64>(key); }
    static void write(Prefs &p, const std::string &key, Value v);
};

// A colour as its ARGB integer; with Opaque the getter gives it fully opaque.
template <quint32 Default, bool Opaque> struct Color {
    using Value = QColor;
    static Value read(const Prefs &p, const std::string &key)
    {
        const auto v = p.box_read<long long>(key);
        const quint32 argb = (!v || *v < 0 || *v > 0xFFFFFFFFLL) ? Default : static_cast<quint32>(*v);
        return colorOfArgb(Opaque ? (argb | 0xFF000000u) : argb);
    }
    static void write(Prefs &p, const std::string &key, const Value &v) { p.writeColor(key, argbOf(v)); }
};

// A locale as "language_COUNTRY" (the system's when unset or unreadable); written in its normal
// form.
struct Locale {
    using Value = LocaleId;
    // The supported locale nearest the system's: Chinese in its script, English for any other
    // language, simplified Chinese where the system names none ("C").
    static LocaleId systemDefault();
    static Value read(const Prefs &p, const std::string &key);
    static void write(Prefs &p, const std::string &key, const Value &v);
    // The locale a stored text names, none for one without a language.
    static std::optional<LocaleId> parse(const QString &text);
};

// A hot key as the text of its JSON object; an unset or unreadable one is the default boss key.
struct HotKeyText {
    using Value = HotKey;
    static Value read(const Prefs &p, const std::string &key);
    static void write(Prefs &p, const std::string &key, const Value &v);
};

// A set of names (first-seen order): each member percent-encoded as a URI component, joined with ",".
struct EncodedNames {
    using Value = QStringList;
    static Value read(const Prefs &p, const std::string &key);
    static void write(Prefs &p, const std::string &key, const Value &v);
};

// A set of names joined with "|" as they stand.
struct BarNames {
    using Value = QStringList;
    static Value read(const Prefs &p, const std::string &key);
    static void write(Prefs &p, const std::string &key, const Value &v);
};

} // namespace PrefForm
