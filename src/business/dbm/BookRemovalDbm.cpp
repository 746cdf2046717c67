/*
 * Takes books off the shelf or out of the history and deletes whatever then belongs to neither. A
 * row carries both states: "order" for the shelf and "durChapterTime" for the history. The remove
 * methods for shelf and history zero one side, then call removeUnlinks(), which finds rows with
 * both at 0 and passes them to deleteAllData() before deleting them. The zeroing must therefore be
 * complete before the clean-up starts. Data is spread over two databases and the books folder, so
 * a clean-up is a series of separate steps, not one transaction.
 */
#include "business/dbm/BookRemovalDbm.h"

#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TaskDbm.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// Needs 64 bits: the value is above 2147483647, the largest signed 32-bit number.
constexpr qint64 kExpiry = 2592000000; // 30 days in ms

const db::Table<Book> &books()
{
    return tables::book();
}
db::ColumnRef col(const char *handle)
{
    return books().col(QString::fromLatin1(handle));
}
std::vector<db::SqlValue> urlValues(const QStringList &urls)
{
    std::vector<db::SqlValue> out;
    for (const QString &u : urls)
        out.emplace_back(u);
    return out;
}
// Both must be 0. A book with order 0 and a reading time of 5000 is still history, and one with
// order 3 that was never read is still on the shelf.
db::Cond unlinked()
{
    return col("order").eq(qint64(0)) && col("durChapterTime").eq(qint64(0));
}

// A yield to the event loop between the steps of a long clean-up.
QCoro::Task<void> roundRobin()
{
    co_await QCoro::sleepFor(std::chrono::microseconds(50));
}

// The local file of a book: only a bare file name inside the books folder.
std::optional<QString> localFileOf(const QString &bookUrl)
{
    if (!isLocalBookUrl(bookUrl) || bookUrl.isEmpty() || bookUrl == QStringLiteral(".")
        || bookUrl == QStringLiteral("..") || bookUrl.contains(QLatin1Char('/')) || bookUrl.contains(QLatin1Char('\\'))
        || bookUrl.contains(QChar(0)))
        return std::nullopt;
    return PathGuard::inside(Folder::book().directory(), bookUrl);
}

} // namespace

bool isLocalBookUrl(const QString &bookUrl)
{
    return !bookUrl.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        && !bookUrl.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// Looked up at each call when no database was passed to the constructor, so the registry is not
// touched until chapter texts have to be deleted.
ReaderDatabase &BookRemovalDbm::content()
{
    return m_content ? *m_content : Dbm::_getContentDbm().db();
}

// Leaves durChapterTime alone, so a book that has been read stays in the history and survives the
// removeUnlinks() that follows.
QCoro::Task<qint64> BookRemovalDbm::takeOffShelf(QStringList bookUrls)
{
    db::Companion c = books().empty();
    c.set(QStringLiteral("customTag"), QString());
    c.set(QStringLiteral("group"), qint64(0));
    c.set(QStringLiteral("order"), qint64(0));
    return db().update(std::move(c), col("bookUrl").in(urlValues(bookUrls)));
}

QCoro::Task<qint64> BookRemovalDbm::takeOutOfHistory(QStringList bookUrls)
{
    db::Companion c = books().empty();
    c.set(QStringLiteral("durChapterTime"), qint64(0));
    return db().update(std::move(c), col("bookUrl").in(urlValues(bookUrls)));
}

// The flag is named fireEvent here because a parameter called fire would hide the function fire()
// called below. The caller's book is used only before the first co_await; after that the copied
// URL is enough. The answer counts rows taken off the shelf, not rows deleted.
QCoro::Task<qint64> BookRemovalDbm::removeShelf(Book &book, bool fireEvent)
{
    book.order = 0;
    book.group = 0;
    book.customTag.clear();
    const QStringList urls(book.bookUrl);
    const qint64 n = co_await takeOffShelf(urls);
    // Works on the whole table, so rows left unlinked by earlier calls go as well.
    co_await removeUnlinks();
    if (fireEvent)
        fire(ShelfEvent(urls));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeShelves(QList<std::shared_ptr<Book>> list)
{
    QStringList urls;
    for (const auto &b : list) {
        // Null entries are skipped and add no URL to the update or the event.
        if (!b)
            continue;
        b->order = 0;
        urls << b->bookUrl;
    }
    const qint64 n = co_await takeOffShelf(urls);
    co_await removeUnlinks();
    fire(ShelfEvent(urls));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeShelf2(QString bookUrl)
{
    const QStringList urls(bookUrl);
    const qint64 n = co_await takeOffShelf(urls);
    co_await removeUnlinks();
    fire(ShelfEvent(urls));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeShelves2(QStringList bookUrls)
{
    const qint64 n = co_await takeOffShelf(bookUrls);
    co_await removeUnlinks();
    fire(ShelfEvent(bookUrls));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeHistory(Book &book)
{
    book.durChapterTime = 0;
    const QStringList urls(book.bookUrl);
    const qint64 n = co_await takeOutOfHistory(urls);
    // Listeners hear of the change before the clean-up, so the book's row may still exist when
    // they run, with its reading time at 0.
    fire(ShelfEvent(urls));
    co_await removeUnlinks();
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeHistory2(QString bookUrl)
{
    const QStringList urls(bookUrl);
    const qint64 n = co_await takeOutOfHistory(urls);
    fire(ShelfEvent(urls));
    co_await removeUnlinks();
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeHistories2(QStringList bookUrls)
{
    const qint64 n = co_await takeOutOfHistory(bookUrls);
    fire(ShelfEvent(bookUrls));
    co_await removeUnlinks();
    co_return n;
}

// The rows are read first because deleteAllData() needs their URLs, and deleted last: if the
// clean-up throws halfway, they are still there for a later call to find.
QCoro::Task<qint64> BookRemovalDbm::removeUnlinks()
{
    std::vector<Book> rows = co_await db().select(books(), query(unlinked()));
    if (rows.empty())
        co_return 0;
    co_await deleteAllData(std::move(rows));
    co_return co_await db().remove(books().def(), unlinked());
}

QCoro::Task<qint64> BookRemovalDbm::deleteBook(QString bookUrl)
{
    const qint64 n = co_await db().remove(books().def(), col("bookUrl").eq(bookUrl));
    fire(ShelfEvent(QStringList(bookUrl)));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::deleteAll(QStringList bookUrls)
{
    const db::Cond where = col("bookUrl").in(urlValues(bookUrls));
    // Must run before the DELETE, as these rows tell deleteAllData() what to clean. A given URL
    // without a row gets no clean-up, though the event still names it.
    std::vector<Book> rows = co_await db().select(books(), query(where));
    const qint64 n = co_await db().remove(books().def(), where);
    co_await deleteAllData(std::move(rows));
    fire(ShelfEvent(bookUrls));
    co_return n;
}

QCoro::Task<qint64> BookRemovalDbm::removeExpiredHistories(std::optional<qint64> nowMs)
{
    // With nowMs 2592001000 the limit is 1000: a book last read at 999 expires, one read at 1000
    // stays.
    const qint64 limit = nowMs.value_or(QDateTime::currentMSecsSinceEpoch()) - kExpiry;
    std::vector<Book> rows
        = co_await db().select(books(), query(col("order").le(qint64(0)) && col("durChapterTime").lt(limit)));
    QStringList urls;
    for (const Book &b : rows)
        urls << b.bookUrl;
    std::function<void(db::Connection &)> unit = [urls](db::Connection &c) {
        for (const QString &url : urls)
            db::deleteRows(c, books().def(), col("bookUrl").eq(url));
    };
    co_await db().transaction<void>(std::move(unit));
    for (const QString &url : urls)
        fire(ShelfEvent(QStringList(url)));
    // Counted before the move below, after which the contents of rows can no longer be relied on.
    const qint64 found = qint64(rows.size());
    co_await deleteAllData(std::move(rows));
    co_return found;
}

// Compares file names with stored URLs exactly, letter case included. History books count as well
// as shelf books, because the query takes every row. Subfolders are neither listed nor entered.
QCoro::Task<qint64> BookRemovalDbm::removeUnlinkLocalBooks()
{
    const auto rows = co_await db().customSelect(QStringLiteral("SELECT \"book_url\" FROM \"books\";"));
    QSet<QString> kept;
    for (const db::SqlRow &r : rows) {
        const QString url = r.text(QStringLiteral("book_url"));
        if (isLocalBookUrl(url))
            kept.insert(url);
    }
    const QDir folder(Folder::book().directory());
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : files) {
        if (kept.contains(name))
            continue;
        QFile::remove(folder.filePath(name));
        co_await roundRobin();
    }
    co_return qint64(kept.size());
}

// Takes the list by value so that the coroutine owns the books across all its suspensions. It
// leaves the "books" rows to the caller and pauses after each step to let the event loop run.
QCoro::Task<void> BookRemovalDbm::deleteAllData(std::vector<Book> list)
{
    BookmarkDbm bookmarks(database());
    CacheBookDbm caches(database());
    SpeechRecordDbm speech(database());
    for (const Book &book : list) {
        const QString url = book.bookUrl;
        if (!url.isEmpty()) {
            const auto &chapters = tables::chapter();
            co_await db().remove(chapters.def(), chapters.col(QStringLiteral("bookUrl")).eq(url));
        }
        co_await roundRobin();
        if (!url.isEmpty()) {
            const auto &texts = tables::chapterContent();
            // Chapter texts are in the content database, unlike the chapters removed above, so the
            // two deletes cannot share a transaction.
            co_await content().remove(texts.def(), texts.col(QStringLiteral("bookUrl")).eq(url));
        }
        co_await roundRobin();
        co_await bookmarks.removeAll(url);
        co_await roundRobin();
        co_await caches.remove(url);
        co_await roundRobin();
        co_await speech.remove(url);
        co_await roundRobin();
        if (const auto file = localFileOf(url))
            QFile::remove(*file);
        co_await roundRobin();
    }
}
