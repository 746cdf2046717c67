#pragma once

#include "context/AppContext.h"

#include <QString>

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

// Logs the failure; tells the user (`ServiceSignals::writeFailed`, which start-up connects to
// the toast) when this kind was not told since its last success. Answers whether the user was told.
bool failed(Kind kind, const QString &error);
void succeeded(Kind kind);

} // namespace WriteNotice
