/*
 * Stores book caching records, keyed by bookUrl, and download tasks, keyed by id, through two
 * managers built alike. Writes await the database and then fire the event of their table, except
 * DownTaskDbm::update. Rows handed out by gets and removeRange pass through started, which calls
 * startRun on each, and both range deletes get their condition from createdIn.
 */
#include "business/dbm/TaskDbm.h"

namespace {

// The range of both clear commands, by creation time.
template <typename R>
db::Cond createdIn(const db::Table<R> &t, const QString &keyHandle, const std::optional<QDateTime> &start,
    const std::optional<QDateTime> &end)
{
    // The key test gives the optional bounds something to be joined to; without bounds it selects
    // the rows on its own. Times are compared in milliseconds: with start 1000 and end 2000, a row
    // created at 1000 is in and one at 2000 is out.
    db::Cond where = t.col(keyHandle).isNotNull();
    if (start)
        where = where && t.col(QStringLiteral("createAt")).ge(start->toMSecsSinceEpoch());
    if (end)
        where = where && t.col(QStringLiteral("createAt")).lt(end->toMSecsSinceEpoch());
    return where;
}

template <typename R> std::vector<R> started(std::vector<R> rows)
{
    for (R &r : rows)
        r.startRun();
    return rows;
}

} // namespace

QCoro::Task<qint64> CacheBookDbm::add(CacheBook record)
{
    const qint64 rowId = co_await db().insert(tables::companion(record));
    fire<CacheBookEvent>();
    co_return rowId;
}

QCoro::Task<qint64> CacheBookDbm::update(CacheBook record)
{
    // The record's own bookUrl picks the row, so this call cannot move a record to another URL.
    const qint64 n = co_await db().update(
        tables::companion(record), tables::cacheBook().col(QStringLiteral("bookUrl")).eq(record.bookUrl));
    fire<CacheBookEvent>();
    co_return n;
}

QCoro::Task<qint64> CacheBookDbm::remove(QString bookUrl)
{
    const auto &t = tables::cacheBook();
    const qint64 n = co_await db().remove(t.def(), t.col(QStringLiteral("bookUrl")).eq(bookUrl));
    fire<CacheBookEvent>();
    co_return n;
}

QCoro::Task<std::vector<CacheBook>> CacheBookDbm::removeRange(
    std::optional<QDateTime> startTime, std::optional<QDateTime> endTime)
{
    const auto &t = tables::cacheBook();
    const db::Cond where = createdIn(t, QStringLiteral("bookUrl"), startTime, endTime);
    // The rows must be read before the delete, which answers only a count. Both statements use the
    // same condition.
    std::vector<CacheBook> rows = co_await db().select(t, query(where));
    co_await db().remove(t.def(), where);
    fire<CacheBookEvent>();
    co_return started(std::move(rows));
}

// Answers only a count. A caller that needs the deleted records, to stop their jobs, can call
// removeRange without bounds instead.
QCoro::Task<qint64> CacheBookDbm::removeAll()
{
    const qint64 n = co_await db().remove(tables::cacheBook().def());
    fire<CacheBookEvent>();
    co_return n;
}

QCoro::Task<std::vector<CacheBook>> CacheBookDbm::gets()
{
    co_return started(co_await db().select(tables::cacheBook()));
}

QCoro::Task<qint64> CacheBookDbm::count()
{
    return db().countX(tables::cacheBook().def());
}

QCoro::Task<qint64> DownTaskDbm::add(DownTask task)
{
    const qint64 rowId = co_await db().insert(tables::companion(task));
    fire<DownTaskEvent>();
    co_return rowId;
}

QCoro::Task<qint64> DownTaskDbm::update(DownTask task)
{
    // Uses dynamicCompanion where add uses companion, and passes the database's task straight on,
    // so nothing runs after the write and no event is fired.
    return db().update(tables::dynamicCompanion(task), tables::downTask().col(QStringLiteral("id")).eq(task.id));
}

QCoro::Task<qint64> DownTaskDbm::remove(QString id)
{
    const auto &t = tables::downTask();
    const qint64 n = co_await db().remove(t.def(), t.col(QStringLiteral("id")).eq(id));
    fire<DownTaskEvent>();
    co_return n;
}

QCoro::Task<std::vector<DownTask>> DownTaskDbm::removeRange(
    std::optional<QDateTime> startTime, std::optional<QDateTime> endTime)
{
    const auto &t = tables::downTask();
    const db::Cond where = createdIn(t, QStringLiteral("id"), startTime, endTime);
    // Same order as in CacheBookDbm::removeRange: read first, since the deleted tasks are the
    // answer.
    std::vector<DownTask> rows = co_await db().select(t, query(where));
    co_await db().remove(t.def(), where);
    fire<DownTaskEvent>();
    co_return started(std::move(rows));
}

QCoro::Task<qint64> DownTaskDbm::removeAll()
{
    const qint64 n = co_await db().remove(tables::downTask().def());
    fire<DownTaskEvent>();
    co_return n;
}

QCoro::Task<std::vector<DownTask>> DownTaskDbm::gets()
{
    co_return started(co_await db().select(tables::downTask()));
}

QCoro::Task<qint64> DownTaskDbm::count()
{
    return db().countX(tables::downTask().def());
}
