#pragma once

#include "models/Book.h"

#include <QCoroTask>

#include <memory>

namespace BookUtils {

// Stamps the book facts after a new chapter list: counts when they changed, the latest
// chapter title, the check time; writes them. Nothing for a book without chapters.
QCoro::Task<void> updateBookInfo(std::shared_ptr<Book> book, qint64 oldCount);
// Replaces the stored chapter list by the book's (then waits 1 s) and reads it back into the book.
QCoro::Task<void> updateDbChapters(std::shared_ptr<Book> book);

} // namespace BookUtils
