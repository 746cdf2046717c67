#pragma once

#include "business/localbook/LocalBookError.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace LocalBookCheck {

// Checks a TXT or EPUB file (by its extension) before it goes on the shelf: it is not empty nor
// too large; a TXT file holds text in its first kilobytes; an EPUB file is a readable archive
// with a package document, within the archive bounds, and no chapter's entry is over the entry
// bound. Answers why the file cannot be a book, none when it can. The file is read off the UI
// thread; a TXT file's charset is detected on it (the script engine lives there).
QCoro::Task<std::optional<LocalBookError>> check(QString path);

} // namespace LocalBookCheck
