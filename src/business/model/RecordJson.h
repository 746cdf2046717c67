#pragma once

#include "models/JsonRead.h"

#include <string>

// Checks shared by the JSON readers of the records.
namespace recordjson {

// A record is read from an object only.
inline void requireObject(const ojson &v)
{
    if (!v.is_object())
        throw jsonread::TypeError(
            std::string("type '") + v.type_name() + "' is not a subtype of type 'Map<String, dynamic>'");
}

// An integer key that must hold a JSON integer: `current` when missing or null.
inline qint64 strictInt(const ojson &obj, const char *key, qint64 current)
{
    const ojson *v = jsonread::present(obj, key);
    if (!v)
        return current;
    if (!v->is_number_integer())
        throw jsonread::TypeError(
            std::string("type '") + v->type_name() + "' is not a subtype of type 'int?' (key " + key + ")");
    return v->get<qint64>();
}

} // namespace recordjson
