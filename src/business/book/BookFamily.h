#pragma once

#include <QList>
#include <QString>

class Book;

// Which loader a book needs, by where it comes from.
enum class BookFamily { source, web, txt, epub, unsupported };

namespace BookFamilies {

// The families whose books come from the network: source and web.
const QList<BookFamily> &networks();
bool isNetwork(BookFamily family);
bool isLocal(BookFamily family);
// Computed from origin and bookUrl on every call.
BookFamily of(const Book &book);
QString name(BookFamily family);

} // namespace BookFamilies
