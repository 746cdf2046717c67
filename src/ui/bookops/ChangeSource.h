#pragma once

#include "models/Book.h"

#include <QCoroTask>

#include <memory>

namespace BookOnRead {
// Lets the user pick another TXT title rule or another source for the book (an EPUB book only
// gets a tip). The book that now holds the reading, or null when nothing changed.
QCoro::Task<std::shared_ptr<Book>> changeSource(std::shared_ptr<Book> book);
} // namespace BookOnRead
