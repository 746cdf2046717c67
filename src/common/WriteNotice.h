#pragma once

#include "context/ContextSetting.h"

#include <QString>

#include <functional>

// Failed writes the user is told of. A full disk fails every write of a kind, so each kind is
// told once, and again only after a write of it has succeeded since.
namespace WriteNotice {

enum class Kind {
    import, // a book copied into the book folder or put on the shelf
    position, // the reading position
    preferences,
    readRecord, // the read record file
};

// Logs the failure; tells the user (through `show`) when this kind was not told since its last
// success. Answers whether the user was told.
bool failed(Kind kind, const QString &error);
void succeeded(Kind kind);

// Tells the user (start-up points it at the toast); unset, failures are only logged.
inline ContextSetting<std::function<void(Kind kind, const QString &error)>> show { nullptr };

} // namespace WriteNotice
