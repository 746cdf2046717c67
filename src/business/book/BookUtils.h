#pragma once

#include "business/model/Records.h"
#include "models/Book.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace BookUtils {

using BookPtr = std::shared_ptr<Book>;

// The group new shelf books go into: the preferred shelf group when adding to a group is on
// and that group still exists with an id above 0; otherwise none.
QCoro::Task<std::optional<BookGroup>> prefShiftGroup();
// Puts the book on the shelf (in prefShiftGroup()) or takes it off.
QCoro::Task<void> shift(BookPtr book, bool onShelf, bool fire = true);
QCoro::Task<void> shifts(std::vector<BookPtr> books, bool onShelf);

// Stamps the book facts after a new chapter list: counts when they changed, the latest
// chapter title, the check time; writes them. Nothing for a book without chapters.
QCoro::Task<void> updateBookInfo(std::shared_ptr<Book> book, qint64 oldCount);
// Replaces the stored chapter list by the book's (then waits 1 s) and reads it back into the book.
QCoro::Task<void> updateDbChapters(std::shared_ptr<Book> book);

} // namespace BookUtils
