/*
 * Writes shelf membership, book facts and chapter lists to the database and keeps the book objects
 * in step with what was stored. For a new chapter list, loadChapters calls updateDbChapters and
 * then updateBookInfo, which counts the list just read back.
 */
#include "business/book/BookUtils.h"

#include "business/book/BookOnRead.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "context/AppContext.h"

#include <vector>

namespace BookUtils {

QCoro::Task<std::optional<BookGroup>> prefShiftGroup()
{
    // An unset preference counts as off, and the group is then not looked up.
    if (!PrefsOther::addToGroup().value_or(false))
        co_return std::nullopt;
    auto group = co_await Dbm::group()->getById(PrefsOther::shelfGroup());
    if (group && group->groupId > 0)
        co_return group;
    co_return std::nullopt;
}

QCoro::Task<void> shift(BookPtr book, bool onShelf, bool fire)
{
    if (onShelf) {
        auto group = co_await prefShiftGroup();
        co_await Dbm::book()->add(*book, fire, group);
    } else {
        co_await Dbm::bookRemoval()->removeShelf(*book, fire);
    }
}

QCoro::Task<void> shifts(std::vector<BookPtr> books, bool onShelf)
{
    if (books.empty())
        co_return;
    if (onShelf) {
        // The group is looked up once and applies to the whole batch.
        auto group = co_await prefShiftGroup();
        std::vector<Book> rows;
        rows.reserve(books.size());
        for (const auto &b : books)
            rows.push_back(*b);
        co_await Dbm::book()->addAll(rows, group);
        // Rows and books share their order, so each row goes back to its book by position.
        // Assigning into the existing object lets other holders of the same pointer see the
        // result.
        for (size_t i = 0; i < books.size(); ++i)
            *books[i] = rows[i];
    } else {
        co_await Dbm::bookRemoval()->removeShelves(QList<BookPtr>(books.begin(), books.end()));
    }
}

QCoro::Task<void> updateBookInfo(std::shared_ptr<Book> book, qint64 oldCount)
{
    if (book->chapters.isEmpty())
        co_return;
    const qint64 count = book->chapters.size();
    if (count != oldCount) {
        // With an oldCount of 100 and 103 chapters, this stores 3 new chapters and a total of 103.
        // An equal count leaves both fields alone.
        book->lastCheckCount = count - oldCount;
        book->totalChapterNum = count;
    }
    book->latestChapterTitle = book->chapters.constLast()->title;
    // This time also starts the 120 s window that api_upgradeChapters checks.
    book->lastCheckTime = AppContext::current().clock().now().toMSecsSinceEpoch();
    co_await Dbm::book()->updateBookInfo(*book);
}

QCoro::Task<void> updateDbChapters(std::shared_ptr<Book> book)
{
    auto chapterDbm = Dbm::chapter();
    if (!book->chapters.isEmpty()) {
        std::vector<Chapter> rows;
        rows.reserve(book->chapters.size());
        for (const auto &c : std::as_const(book->chapters)) {
            Chapter row = *c;
            // The rows are removed and read back by this URL, so each copy gets it whatever the
            // loader had set.
            row.bookUrl = book->bookUrl;
            rows.push_back(std::move(row));
        }
        // The old rows go first, so chapters that dropped out of the list do not stay behind. An
        // empty list skips this whole block and leaves the stored rows untouched.
        co_await chapterDbm->remove(book->bookUrl);
        // The write is done once awaited: the list is read back at once.
        co_await chapterDbm->upsertAll(std::move(rows));
    }
    const std::vector<Chapter> stored = co_await chapterDbm->gets(book->bookUrl);
    ChapterList list;
    list.reserve(qsizetype(stored.size()));
    for (const Chapter &c : stored)
        list.append(std::make_shared<Chapter>(c));
    // The book now holds new Chapter objects; pointers taken from the earlier list no longer
    // belong to it.
    book->chapters = std::move(list);
}

} // namespace BookUtils
