#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

#include <memory>

// A book is local (a file in the books folder, named by its URL) unless its URL starts with
// "http://" or "https://" in any letter case.
bool isLocalBookUrl(const QString &bookUrl);

// Taking books off the shelf and out of the reading history, deleting a book with all its
// data, and the housekeeping of old history and stray local files (table "books" and every
// table keyed by a book URL). A row in neither place is deleted with its chapters, chapter
// texts (content database), bookmarks, cache record, listening record and local file.
class BookRemovalDbm : public TableDbm
{
public:
    // `content`: the content database; none takes the content registry's at use.
    explicit BookRemovalDbm(std::shared_ptr<ReaderDatabase> db, std::shared_ptr<ReaderDatabase> content = nullptr)
        : TableDbm(std::move(db))
        , m_content(std::move(content))
    {
    }

    // Each answers the rows its first UPDATE changed; ShelfEvent as noted.
    QCoro::Task<qint64> removeShelf(Book &book, bool fire = true); // after the clean-up
    QCoro::Task<qint64> removeShelves(QList<std::shared_ptr<Book>> books); // after the clean-up
    QCoro::Task<qint64> removeShelf2(QString bookUrl);
    QCoro::Task<qint64> removeShelves2(QStringList bookUrls);
    QCoro::Task<qint64> removeHistory(Book &book); // before the clean-up
    QCoro::Task<qint64> removeHistory2(QString bookUrl);
    QCoro::Task<qint64> removeHistories2(QStringList bookUrls);

    // Deletes the rows in neither place with all their data; answers the rows deleted.
    QCoro::Task<qint64> removeUnlinks();
    // Deletes the row only (its data stays); fires ShelfEvent.
    QCoro::Task<qint64> deleteBook(QString bookUrl);
    // Deletes the rows and all their data; fires ShelfEvent with the URLs given.
    QCoro::Task<qint64> deleteAll(QStringList bookUrls);
    // Books off the shelf not read for 30 days: deleted in one transaction, one ShelfEvent each
    // after it commits, then their data. Answers the number found.
    QCoro::Task<qint64> removeExpiredHistories(std::optional<qint64> nowMs = std::nullopt);
    // Deletes the plain files of the books folder that no local book names; answers the number
    // of local books.
    QCoro::Task<qint64> removeUnlinkLocalBooks();

private:
    QCoro::Task<void> deleteAllData(std::vector<Book> books);
    QCoro::Task<qint64> takeOffShelf(QStringList bookUrls);
    QCoro::Task<qint64> takeOutOfHistory(QStringList bookUrls);
    ReaderDatabase &content();

    std::shared_ptr<ReaderDatabase> m_content;
};
