/*
 * Stores and queries bookmarks, each addressed by book URL, chapter index and position. The writes
 * await their statement and then fire BookmarkEvent, so listeners that read again see the change;
 * the reads hand back the database's task directly.
 */
#include "business/dbm/BookmarkDbm.h"

namespace {
const db::Table<Bookmark> &table()
{
    return tables::bookmark();
}

// Shared by remove, has and has2, so a bookmark is deleted by the same three columns that find it;
// its other fields play no part.
db::Cond keyOf(const QString &bookUrl, qint64 chapterIndex, qint64 chapterPos)
{
    return table().col(QStringLiteral("bookUrl")).eq(bookUrl)
        && table().col(QStringLiteral("chapterIndex")).eq(chapterIndex)
        && table().col(QStringLiteral("chapterPos")).eq(chapterPos);
}
} // namespace

QCoro::Task<qint64> BookmarkDbm::add(Bookmark bookmark)
{
    const qint64 id = co_await db().insert(tables::companion(bookmark));
    fire<BookmarkEvent>();
    co_return id;
}

QCoro::Task<qint64> BookmarkDbm::remove(Bookmark bookmark)
{
    const qint64 n
        = co_await db().remove(table().def(), keyOf(bookmark.bookUrl, bookmark.chapterIndex, bookmark.chapterPos));
    // Reached even when n is 0; a statement that throws skips the event.
    fire<BookmarkEvent>();
    co_return n;
}

QCoro::Task<qint64> BookmarkDbm::removeAll(QString bookUrl)
{
    const qint64 n = co_await db().remove(table().def(), table().col(QStringLiteral("bookUrl")).eq(bookUrl));
    fire<BookmarkEvent>();
    co_return n;
}

QCoro::Task<std::vector<Bookmark>> BookmarkDbm::gets(QString bookUrl)
{
    return db().select(table(), query(table().col(QStringLiteral("bookUrl")).eq(bookUrl)));
}

QCoro::Task<bool> BookmarkDbm::has(Bookmark bookmark)
{
    return db().exists(table().def(), keyOf(bookmark.bookUrl, bookmark.chapterIndex, bookmark.chapterPos));
}

QCoro::Task<bool> BookmarkDbm::has2(QString bookUrl, qint64 chapterIndex, qint64 chapterPos)
{
    return db().exists(table().def(), keyOf(bookUrl, chapterIndex, chapterPos));
}
