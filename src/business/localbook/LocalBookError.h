#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// Why a local file cannot be read as a book.
enum class LocalFault {
    empty, // no text at all
    tooLarge, // larger than a book file is read
    notText, // a TXT file of binary data
    damaged, // an EPUB file that is no readable ZIP archive
    notEpub, // a ZIP archive without the EPUB container or package document
    entryTooLarge, // a part of an EPUB book larger than an entry is read
    unreadable, // cannot be opened or read for another reason
};

// A local book that cannot be read: what the user is told, and the detail the log gets.
struct LocalBookError : std::runtime_error {
    LocalBookError(LocalFault fault, const std::string &detail)
        : std::runtime_error(detail)
        , fault(fault)
    {
    }
    LocalFault fault;
};

namespace LocalFaults {
// The user's text saying why the file `fileName` is not read (in the app's language).
QString message(LocalFault fault, const QString &fileName);
} // namespace LocalFaults
