#pragma once

#include "business/model/Records.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Shelf operations that several screens share: shelf membership, deleting, groups, cover and
// name. Dialogs are asked for through ShelfDialogs; every write goes through the managers,
// whose events make the lists reload.
namespace BookUtils {

using BookPtr = std::shared_ptr<Book>;

// The group new shelf books go into: the preferred shelf group when adding to a group is on
// and that group still exists with an id above 0; otherwise none.
QCoro::Task<std::optional<BookGroup>> prefShiftGroup();
// Puts the book on the shelf (in prefShiftGroup()) or takes it off.
QCoro::Task<void> shift(BookPtr book, bool onShelf, bool fire = true);
QCoro::Task<void> shifts(std::vector<BookPtr> books, bool onShelf);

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
