#pragma once

#include "business/book/BookUtils.h"
#include "business/cachebook/CacheBookService.h"
#include "business/model/Records.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Shelf operations that several screens share, with their dialogs: deleting, groups, cover,
// name and caching (shelf membership is in business/book). Dialogs are asked for through
// ShelfDialogs; every write goes through the managers, whose events make the lists reload.
namespace BookUtils {

// Gets or adds the book's cache record and toggles its caching (a running book pauses;
// otherwise the range dialog with `showDialog`, then caching starts) without waiting for it;
// calls `onSuccess` at once and answers the record.
QCoro::Task<CacheBookPtr> cache(
    BookPtr book, std::function<void()> onSuccess = {}, bool showDialog = true, bool showToast = true);
// Asks to confirm, then deletes the books with all their data; answers the choice (false when
// dismissed).
QCoro::Task<bool> removeBooks(std::vector<BookPtr> books);

// Offers the groups; answers the one tapped, none when dismissed.
QCoro::Task<std::optional<BookGroup>> chooseGroup();
// Moves the books into `group` (nothing without one) and tells the user.
QCoro::Task<void> moveBooksTo(std::vector<BookPtr> books, std::optional<BookGroup> group);
QCoro::Task<void> moveBooksToGroup(std::vector<BookPtr> books);
QCoro::Task<void> moveBookToGroup(BookPtr book);

// Opens the change-cover page; stores the cover it returns and then calls `onChanged`.
QCoro::Task<void> changeCover(BookPtr book, std::function<void()> onChanged = {});

// Asks for a new name; answers the choice (false when dismissed) and calls `onSuccess` on true.
QCoro::Task<bool> rename(BookPtr book, std::function<void()> onSuccess = {});
// The rename itself: a name that differs as it stands (no trimming) is set, the book marked
// renamed and its whole row written; the same name writes nothing.
QCoro::Task<void> renameTo(BookPtr book, QString name);

// The success toast text of a move into `group`.
QString moveToast(const BookGroup &group);

} // namespace BookUtils
