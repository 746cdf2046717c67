/*
 * Keeps cached search results, looked up by keyword alone or together with their source, and
 * removes them by keyword, by age or altogether.
 */
#include "business/dbm/SearchBookDbm.h"

#include "business/prefs/PrefsSystem.h"
#include "business/table/Tables.h"

#include <QDateTime>

namespace {
const db::Table<SearchBook> &table()
{
    return tables::searchBook();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}
} // namespace

QCoro::Task<std::vector<SearchBook>> SearchBookDbm::getsByKeyword(QString keyword)
{
    co_return co_await db().select(table(), dbm::query(col("keyword").eq(keyword)));
}

QCoro::Task<std::vector<SearchBook>> SearchBookDbm::gets(QString sourceUrl, QString keyword)
{
    co_return co_await db().select(table(), dbm::query(col("origin").eq(sourceUrl) && col("keyword").eq(keyword)));
}

QCoro::Task<void> SearchBookDbm::addAll(std::vector<SearchBook> books)
{
    // All rows are converted first and handed over as one batch.
    std::vector<db::Companion> rows;
    rows.reserve(books.size());
    for (const SearchBook &b : books)
        rows.push_back(tables::companion(b));
    return insertAll(std::move(rows), db::InsertMode::insert);
}

QCoro::Task<qint64> SearchBookDbm::deleteExpired()
{
    // The clock and the preference are read only here, so the method below depends on its
    // arguments alone.
    return deleteExpiredAt(QDateTime::currentMSecsSinceEpoch(), PrefsNetwork::searchCacheDay());
}

QCoro::Task<qint64> SearchBookDbm::deleteExpiredAt(qint64 nowMs, qint64 cacheDays)
{
    // One day is 86,400,000 ms, so 5 days put the cut-off 432,000,000 ms before now. The
    // comparison is strict: a row exactly at the cut-off stays, and with 0 days every row older
    // than now goes.
    const qint64 cutOff = nowMs - cacheDays * 86'400'000;
    co_return co_await db().remove(table().def(), col("time").lt(cutOff));
}

QCoro::Task<qint64> SearchBookDbm::deleteKeyword(QString keyword)
{
    co_return co_await db().remove(table().def(), col("keyword").eq(keyword));
}

QCoro::Task<qint64> SearchBookDbm::deleteAll()
{
    co_return co_await db().remove(table().def());
}
