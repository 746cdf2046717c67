/*
 * Reads and writes the chapter lists of books and the read and gain flags of single chapters. The
 * flag methods change the caller's chapter where needed and pass copies of its fields to
 * writeFlags, which updates the row, then fires ReadEvent. The static reads take a connection, for
 * use inside a unit already running on the worker.
 */
#include "business/dbm/ChapterDbm.h"

#include "business/table/Tables.h"
#include "event/AppEvents.h"
#include "event/Event.h"

namespace {
const db::Table<Chapter> &table()
{
    return tables::chapter();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}
// The chapters of a book in index order.
db::Query listOf(const QString &bookUrl)
{
    db::Query q;
    q.where = col("bookUrl").eq(bookUrl);
    q.orderBy << col("index").asc();
    return q;
}
} // namespace

QCoro::Task<void> ChapterDbm::upsertAll(std::vector<Chapter> chapters)
{
    std::vector<db::Companion> rows;
    rows.reserve(chapters.size());
    for (const Chapter &ch : chapters)
        rows.push_back(tables::companion(ch));
    // Rows not in the new list stay: a list shrinking from 12 chapters to 10 keeps the last two
    // unless remove ran first.
    return insertAll(std::move(rows), db::InsertMode::insertOrReplace);
}

QCoro::Task<qint64> ChapterDbm::remove(QString bookUrl)
{
    if (bookUrl.isEmpty())
        co_return 0;
    co_return co_await db().remove(table().def(), col("bookUrl").eq(bookUrl));
}

QCoro::Task<std::vector<Chapter>> ChapterDbm::gets(QString bookUrl)
{
    co_return co_await db().select(table(), listOf(bookUrl));
}

std::vector<Chapter> ChapterDbm::gets(db::Connection &c, const QString &bookUrl)
{
    return table().select(c, listOf(bookUrl));
}

std::optional<Chapter> ChapterDbm::at(db::Connection &c, const QString &bookUrl, qint64 index)
{
    auto rows = table().select(c, dbm::query(col("bookUrl").eq(bookUrl) && col("index").eq(index), {}, 1));
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

QCoro::Task<std::optional<Chapter>> ChapterDbm::get(QString bookUrl, QString chapterUrl)
{
    auto rows
        = co_await db().select(table(), dbm::query(col("bookUrl").eq(bookUrl) && col("url").eq(chapterUrl), {}, 1));
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

// Without a value for read, the stored isRead is left alone and the event carries none either. The
// event fires after the update even if no row matched; only the result tells, by being false.
QCoro::Task<bool> ChapterDbm::writeFlags(QString bookUrl, QString url, std::optional<qint64> read, qint64 gain)
{
    db::Companion set = table().empty();
    if (read)
        set.set(QStringLiteral("isRead"), *read);
    set.set(QStringLiteral("isGain"), gain);
    const qint64 n = co_await db().update(std::move(set), col("url").eq(url) && col("bookUrl").eq(bookUrl));
    Event::bus().fire(ReadEvent(bookUrl, { url }, read ? std::optional<bool>(*read != 0) : std::nullopt, gain != 0));
    co_return n > 0;
}

QCoro::Task<bool> ChapterDbm::gain(Chapter &chapter)
{
    chapter.isGain = 1;
    // Strings are passed by value, so the task does not depend on the caller's chapter staying
    // alive.
    return writeFlags(chapter.bookUrl, chapter.url, std::nullopt, 1);
}

QCoro::Task<bool> ChapterDbm::removeGain(Chapter &chapter)
{
    chapter.isGain = 0;
    // Losing the text also marks the chapter unread, in the same update.
    chapter.isRead = 0;
    return writeFlags(chapter.bookUrl, chapter.url, qint64(0), 0);
}

QCoro::Task<bool> ChapterDbm::updateStatus(const Chapter &chapter)
{
    return writeFlags(chapter.bookUrl, chapter.url, chapter.isRead, chapter.isGain);
}
