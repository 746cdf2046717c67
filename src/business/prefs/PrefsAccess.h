/*
 * Free functions that pair a key with a default or bounds and hand the access on to the shared
 * Prefs instance. Reads go through box_read, so a missing key or a value of another JSON kind
 * gives the caller's default. The instance is looked up on each call and not held here.
 */
#pragma once

#include "business/prefs/Prefs.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <string>

// Small typed reads and writes shared by the operation sets. Getters never throw.
namespace PrefsAccess {

inline Prefs &prefs()
{
    return Prefs::instance();
}

inline bool getBool(const std::string &key, bool def)
{
    return prefs().box_read<bool>(key).value_or(def);
}
inline void setBool(const std::string &key, bool v)
{
    prefs().writeBool(key, v);
}

inline long long getInt(const std::string &key, long long def)
{
    return prefs().box_read<long long>(key).value_or(def);
}
inline long long getIntClamped(const std::string &key, long long def, long long lo, long long hi)
{
    // The default is clamped as well, so one outside lo..hi comes back as the nearer bound; lo
    // must not exceed hi, which std::clamp requires.
    return std::clamp(getInt(key, def), lo, hi);
}
inline void setInt(const std::string &key, long long v)
{
    prefs().writeInt(key, v);
}
inline void setIntClamped(const std::string &key, long long v, long long lo, long long hi)
{
    prefs().writeInt(key, std::clamp(v, lo, hi));
}

// A stored integer such as 1, unlike 1.0, is not a floating-point value to box_read and gives the
// default.
inline double getReal(const std::string &key, double def)
{
    return prefs().box_read<double>(key).value_or(def);
}
inline void setReal(const std::string &key, double v)
{
    prefs().writeReal(key, v);
}

inline QString getString(const std::string &key, const QString &def = QString())
{
    return prefs().box_read<QString>(key).value_or(def);
}
inline void setString(const std::string &key, const QString &v)
{
    prefs().writeString(key, v);
}

// A colour's ARGB value as stored, or the default.
inline quint32 getArgb(const std::string &key, quint32 def)
{
    const auto v = prefs().box_read<long long>(key);
    // The range is checked at 64 bits because the cast would wrap: 4294967296 would become 0.
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL)
        return def;
    return static_cast<quint32>(*v);
}

} // namespace PrefsAccess
