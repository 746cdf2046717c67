#pragma once

#include "context/ContextSetting.h"

#include <QString>

#include <functional>

// Failed writes and read-record syncs the user is told of. A full disk or a server that is down
// fails every attempt of a kind, so each kind is told once, and again only after one of it has
// succeeded since.
namespace WriteNotice {

enum class Kind {
    import, // a book copied into the book folder or put on the shelf
    position, // the reading position
    preferences,
    readRecord, // the read record file
    syncFetch, // a WebDAV account's read record cannot be fetched
    syncRecord, // a read record is refused or cannot be taken
    syncUpload, // the read record cannot be sent to an account
};

// Logs the failure; tells the user (through `show`) when this kind was not told since its last
// success. Answers whether the user was told.
bool failed(Kind kind, const QString &error);
void succeeded(Kind kind);

// Tells the user (start-up points it at the toast); unset, failures are only logged.
inline ContextSetting<std::function<void(Kind kind, const QString &error)>> show { nullptr };

} // namespace WriteNotice
