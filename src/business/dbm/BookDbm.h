#pragma once

#include "business/dbm/DbmManager.h"
#include "business/model/Records.h"
#include "business/table/BookFetch.h"

#include <QCoroTask>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// The books of the shelf and the reading history ("books"). Writes fire ShelfEvent after
// they have completed.
class BookDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    // Reads.
    QCoro::Task<std::vector<Book>> gets(std::optional<BookFetch> fetch = std::nullopt);
    // The URLs of the books `gets` answers, in the same order.
    QCoro::Task<QStringList> urls(BookFetch fetch);
    QCoro::Task<qint64> total(std::optional<BookFetch> fetch = std::nullopt);
    QCoro::Task<std::optional<Book>> get(QString bookUrl);
    QCoro::Task<std::vector<Book>> getsBy(QString name);
    QCoro::Task<std::vector<Book>> getUrls(QStringList bookUrls);
    QCoro::Task<bool> inShelf(QString bookUrl);
    // Shelf books per group id; groups without a shelf book are absent.
    QCoro::Task<std::map<qint64, qint64>> getGroupedCount();
    // The named columns of every row, one JSON object per row. Any name that is not a column
    // of "books" is refused before a statement runs.
    QCoro::Task<std::vector<ojson>> getKeyValues(QStringList columns);

    // Writes. The books passed in change before the statement is sent.
    QCoro::Task<qint64> add(Book &book, bool fire = true, std::optional<BookGroup> group = std::nullopt);
    QCoro::Task<void> addAll(std::vector<Book> &books, std::optional<BookGroup> group);
    // Rewrites the row of `oldUrl` with the book, keeping the stored reading state (copied
    // into the book). 0 and no event when no row has that URL.
    QCoro::Task<qint64> replace(QString oldUrl, std::shared_ptr<Book> book);
    // Sets columns of one row; the keys must be names of "books" columns (else refused
    // before a statement runs). An empty map writes nothing.
    QCoro::Task<qint64> update(QString bookUrl, ojson values);
    // Reading positions, one map per book: "book_url" and any of "dur_chapter_title",
    // "dur_chapter_index", "dur_chapter_pos", "dur_chapter_time"; any other key refuses the
    // whole call before a statement runs. One transaction. With `onlyNewer`, a map changes its
    // book only when its "dur_chapter_time" is later than the stored one (a map without it
    // changes nothing).
    QCoro::Task<qint64> updateMulti(std::vector<ojson> maps, bool onlyNewer = false);
    QCoro::Task<qint64> updateConfig(const Book &book);
    QCoro::Task<qint64> updateBookInfo(const Book &book);
    QCoro::Task<qint64> saveSource(const Book &book, const BookSource &source);
    QCoro::Task<qint64> updateSource(const BookSource &source, QString oldSourceUrl);
    QCoro::Task<qint64> changeCover(Book &book, QString coverUrl);
    QCoro::Task<qint64> changeTocRule(Book &book, QString rule);
    // A group with an empty name means no group (its id becomes 0). ShelfEvent, then GroupEvent.
    QCoro::Task<qint64> move(std::vector<Book> &books, BookGroup &group);
    QCoro::Task<qint64> upgrade(const Book &book);
    QCoro::Task<qint64> updateChapterNum(QString bookUrl, qint64 count);
    // Records the reading position: inserts the book off the shelf when it has no row, else
    // updates the position columns; nothing when the stored position is the same. The book
    // changes after the write. One transaction.
    QCoro::Task<qint64> read(std::shared_ptr<Book> book, qint64 index, qint64 pos);

    // The column names of "books" that updateMulti accepts besides "book_url".
    static const QStringList &readRecordColumns();

    // Sets "createTime" in the book's per-book settings (an object in `readConfig`).
    static void setCreateTime(Book &book, qint64 ms);

private:
    QCoro::Task<qint64> updateColumns(db::Companion values, QString bookUrl);
    QCoro::Task<qint64> upsertBook(db::Companion values, QString bookUrl, bool fire);
};
