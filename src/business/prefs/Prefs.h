#pragma once

#include "business/prefs/KeyValueBox.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One member of an enumeration as stored in the preferences: its value and its name.
template <typename E> struct EnumMember {
    E value;
    const char *name;
};

// Reads a stored enumeration: by exact name, else by index, else the default.
template <typename E>
E getEnumerationValue(const std::optional<ordered_json> &raw, const std::vector<EnumMember<E>> &members, E def)
{
    if (!raw)
        return def;
    if (raw->is_string()) {
        const std::string &name = raw->template get_ref<const std::string &>();
        for (const auto &m : members)
            if (name == m.name)
                return m.value;
        return def;
    }
    if (raw->is_number_integer()) {
        const auto i = raw->template get<long long>();
        if (i >= 0 && i < static_cast<long long>(members.size()))
            return members[size_t(i)].value;
    }
    return def;
}

// The name an enumeration value is stored under.
template <typename E> const char *enumName(E value, const std::vector<EnumMember<E>> &members)
{
    for (const auto &m : members)
        if (m.value == value)
            return m.name;
    return members.empty() ? "" : members.front().name;
}

// The preferences: one container "GetStorage" in the data folder. Typed accessors of
// every key live in the operation sets over it (PrefsSystem, PrefsReadLayout, ...).
class Prefs
{
public:
    // Opens the container of the current application context.
    static QCoro::Task<void> setup();
    static void setupSync();
    // Writes and closes the container, so the next use reads the file afresh (restore).
    static void reset();
    static bool isSetUp();

    // The preferences of the current application context, opened on first use.
    static Prefs &instance();

    KeyValueBox &box;

    // The guarded read: the stored value when it is a T, else none. Never throws.
    // T: bool, an integer type, double, QString or std::string.
    template <typename T> std::optional<T> box_read(const std::string &key) const;

    template <typename E> E getEnumValue(const std::string &key, const std::vector<EnumMember<E>> &members, E def) const
    {
        return getEnumerationValue(box.read(key), members, def);
    }

    // Writes in the stored form of each kind; the result need not be awaited.
    void write(const std::string &key, ordered_json value) { box.write(key, std::move(value)); }
    void writeBool(const std::string &key, bool v) { box.write(key, v); }
    void writeInt(const std::string &key, long long v) { box.write(key, v); }
    // Real numbers always carry a fraction part in the file.
    void writeReal(const std::string &key, double v) { box.write(key, ordered_json(v)); }
    void writeString(const std::string &key, const QString &v) { box.write(key, v.toStdString()); }
    template <typename E> void writeEnum(const std::string &key, E value, const std::vector<EnumMember<E>> &members)
    {
        box.write(key, std::string(enumName(value, members)));
    }

    // Colours are stored as unsigned 32-bit ARGB integers.
    void writeColor(const std::string &key, quint32 argb) { box.write(key, static_cast<std::uint64_t>(argb)); }
    std::optional<quint32> readColor(const std::string &key) const;

    struct Slot;

private:
    friend class AppContext;
    static Slot &slot();
    explicit Prefs(KeyValueBox &box);
};

template <typename T> std::optional<T> Prefs::box_read(const std::string &key) const
{
    try {
        const auto v = box.read(key);
        if (!v)
            return std::nullopt;
        if constexpr (std::is_same_v<T, bool>) {
            if (v->is_boolean())
                return v->template get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            if (v->is_number_integer())
                return v->template get<T>();
        } else if constexpr (std::is_floating_point_v<T>) {
            if (v->is_number_float())
                return v->template get<T>();
        } else if constexpr (std::is_same_v<T, QString>) {
            if (v->is_string())
                return QString::fromStdString(v->template get<std::string>());
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (v->is_string())
                return v->template get<std::string>();
        } else {
            static_assert(!sizeof(T), "unsupported preference type");
        }
    } catch (...) {
    }
    return std::nullopt;
}
