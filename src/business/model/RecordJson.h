#pragma once

#include "core/models/JsonRead.h"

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

} // namespace recordjson
