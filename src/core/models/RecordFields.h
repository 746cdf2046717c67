#pragma once

#include "core/models/JsonRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// A record's fields declared once. Each record lists its fields in a specialisation of
// `rec::Fields<R>`:
//
//     template <> struct rec::Fields<Chapter> {
//         static constexpr auto list = rec::List { rec::field("url", &Chapter::url), ... };
//     };
//
// in the order of its JSON form; its JSON reader and writer, its copy and its table columns
// (business/table) are generated from that list. A field's deviations are spelled on the entry:
// flags, a column name, a key of the older flat form, or a named reading rule.
namespace rec {

enum Flag : unsigned {
    none = 0,
    noRead = 1u << 0, // written to JSON, never read from it
    noWrite = 1u << 1, // read from JSON, never written to it
    noJson = noRead | noWrite, // not in the JSON forms at all
    noColumn = 1u << 2, // not stored in the record's table
    noCopy = 1u << 3, // not carried by the record's copy
    noFlat = 1u << 4, // not read from the older flat form
    strictInt = 1u << 5, // the JSON value must be a JSON integer (else TypeError), no text form
    secret = 1u << 6, // stored sealed (a secret column)
    share = 1u << 7, // part of the share form
    brief = 1u << 8, // part of the short form
};

// Which JSON form is being read: a new record, an update of an existing one, or the older flat
// form (one object, other keys).
enum class Form { create, update, flat };

// A reading rule that replaces the default one of a field: reads `key` of `obj` into `value`.
template <typename M> using ReadRule = void (*)(M &value, const ojson &obj, const char *key, Form form);

template <typename R, typename M> struct Field {
    const char *key;
    M R::*member;
    unsigned flags = none;
    const char *column = nullptr; // SQL column name; null: the key in snake_case
    const char *flatKey = nullptr; // key in the flat form; null: `key`
    ReadRule<M> read = nullptr;

    constexpr bool has(unsigned f) const { return (flags & f) != 0; }
    constexpr Field col(const char *name) const
    {
        Field f = *this;
        f.column = name;
        return f;
    }
    constexpr Field flat(const char *name) const
    {
        Field f = *this;
        f.flatKey = name;
        return f;
    }
    constexpr Field reads(ReadRule<M> rule) const
    {
        Field f = *this;
        f.read = rule;
        return f;
    }
};

template <typename R, typename M> constexpr Field<R, M> field(const char *key, M R::*member, unsigned flags = none)
{
    return Field<R, M> { key, member, flags };
}

// A record's field entries, flat: each entry is a base of its own, so a list of forty fields costs
// forty small instantiations (a std::tuple nests one level per entry and checks its constructors'
// constraints at each, which made the lists the costliest part of every source that reads them).
template <std::size_t I, typename F> struct ListEntry {
    F entry;
};
template <typename Indices, typename... F> struct ListEntries;
template <std::size_t... I, typename... F> struct ListEntries<std::index_sequence<I...>, F...> : ListEntry<I, F>... {
    constexpr explicit ListEntries(const F &...f)
        : ListEntry<I, F> { f }...
    {
    }
    // Calls `fn` with each entry in list order.
    template <typename Fn> constexpr void forEach(Fn &fn) const
    {
        (fn(static_cast<const ListEntry<I, F> &>(*this).entry), ...);
    }
};
template <typename... F> struct List : ListEntries<std::index_sequence_for<F...>, F...> {
    constexpr List(const F &...f)
        : ListEntries<std::index_sequence_for<F...>, F...>(f...)
    {
    }
};
template <typename... F> List(F...) -> List<F...>;

// Specialised for each record (see above).
template <typename R> struct Fields;

template <typename R, typename F> constexpr void forEach(F &&f)
{
    Fields<R>::list.forEach(f);
}

namespace detail {

template <typename T> struct IsList : std::false_type {
};
template <typename T> struct IsList<QList<T>> : std::true_type {
};
template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

// Texts as strings, numbers and booleans as themselves, times in milliseconds, enumerations by
// member name (their `nameOf`), bytes as a list of numbers, an absent optional as null, lists and
// records as their JSON.
template <typename M> ojson toJsonValue(const M &v)
{
    if constexpr (std::is_same_v<M, QString>) {
        return jsonread::fromQString(v);
    } else if constexpr (std::is_same_v<M, qint64> || std::is_same_v<M, bool> || std::is_same_v<M, double>) {
        return ojson(v);
    } else if constexpr (std::is_same_v<M, QDateTime>) {
        return ojson(v.toMSecsSinceEpoch());
    } else if constexpr (std::is_enum_v<M>) {
        return jsonread::fromQString(nameOf(v));
    } else if constexpr (std::is_same_v<M, QByteArray>) {
        ojson bytes = ojson::array();
        for (char b : v)
            bytes.push_back(int(static_cast<unsigned char>(b)));
        return bytes;
    } else if constexpr (IsOptional<M>::value) {
        return v ? toJsonValue(*v) : ojson(nullptr);
    } else if constexpr (IsList<M>::value) {
        ojson list = ojson::array();
        for (const auto &e : v)
            list.push_back(toJsonValue(e));
        return list;
    } else {
        return v.toJson();
    }
}

template <typename R, typename M> void readField(const Field<R, M> &f, R &r, const ojson &obj, Form form)
{
    if (f.has(noRead) || (form == Form::flat && f.has(noFlat)))
        return;
    const char *key = form == Form::flat && f.flatKey ? f.flatKey : f.key;
    M &value = r.*(f.member);
    if (f.read) {
        f.read(value, obj, key, form);
    } else if constexpr (std::is_same_v<M, QString>) {
        value = jsonread::text(obj, key, value);
    } else if constexpr (std::is_same_v<M, bool>) {
        value = jsonread::boolean(obj, key, value);
    } else if constexpr (std::is_same_v<M, qint64>) {
        if (!f.has(strictInt)) {
            value = jsonread::integer(obj, key, value);
        } else if (const ojson *v = jsonread::present(obj, key)) {
            if (!v->is_number_integer())
                throw jsonread::TypeError(
                    std::string("type '") + v->type_name() + "' is not a subtype of type 'int?' (key " + key + ")");
            value = v->get<qint64>();
        }
    } else if constexpr (requires { M::fromJson(obj); }) {
        if (const ojson *v = jsonread::present(obj, key))
            value = M::fromJson(*v);
    } else if (jsonread::present(obj, key)) {
        throw jsonread::TypeError(std::string("no reading rule for key ") + key);
    }
}

} // namespace detail

// Reads the declared keys of `obj` into `r` in list order; a missing or null key keeps the
// field's value. A value of the wrong type throws jsonread::TypeError, leaving the fields after
// it unread.
template <typename R> void readJson(const ojson &obj, R &r, Form form = Form::create)
{
    forEach<R>([&](const auto &f) { detail::readField(f, r, obj, form); });
}

// The JSON object of `r` in list order; `only` (a flag such as share) keeps the fields that
// carry it.
template <typename R> ojson toJson(const R &r, unsigned only = none)
{
    ojson o = ojson::object();
    forEach<R>([&](const auto &f) {
        if (!f.has(noWrite) && (only == none || f.has(only)))
            o[f.key] = detail::toJsonValue(r.*(f.member));
    });
    return o;
}

// Copies the fields of `from` into `to`, but those marked noCopy.
template <typename R> void copyFields(const R &from, R &to)
{
    forEach<R>([&](const auto &f) {
        if (!f.has(noCopy))
            to.*(f.member) = from.*(f.member);
    });
}

// Whether `a` and `b` have the same JSON form: every field toJson writes is equal.
template <typename R> bool sameJsonFields(const R &a, const R &b)
{
    bool same = true;
    forEach<R>([&](const auto &f) {
        if (same && !f.has(noWrite))
            same = a.*(f.member) == b.*(f.member);
    });
    return same;
}

// Copies the fields toJson writes.
template <typename R> void copyJsonFields(const R &from, R &to)
{
    forEach<R>([&](const auto &f) {
        if (!f.has(noWrite))
            to.*(f.member) = from.*(f.member);
    });
}

} // namespace rec
