/*
 * Stores RSS sources keyed by their URL, with batch insert, toggle, delete and count. Batch
 * inserts and deletes await their statement before firing the change event, while toggle hands
 * back the database task directly.
 */
#include "business/dbm/RssSourceDbm.h"

namespace {
const db::Table<RssSource> &table()
{
    return tables::rssSource();
}
db::ColumnRef urlCol()
{
    return table().col(QStringLiteral("sourceUrl"));
}
} // namespace

QCoro::Task<std::vector<RssSource>> RssSourceDbm::gets()
{
    // Sorting by SQLite's rowid gives a stable order, normally that of insertion.
    return db().select(table(), query({}, { QStringLiteral("rowid") }));
}

QCoro::Task<void> RssSourceDbm::addAll(std::vector<RssSource> sources)
{
    std::function<void(db::Connection &)> unit = [sources = std::move(sources)](db::Connection &c) {
        for (const RssSource &s : sources)
            db::insertRow(c, tables::companion(s));
    };
    co_await db().transaction<void>(std::move(unit));
    fire<RssSourceEvent>();
}

QCoro::Task<qint64> RssSourceDbm::toggle(QString sourceUrl, bool enabled)
{
    db::Companion c = table().empty();
    // Only this column is set, so the source's other fields need not be loaded.
    c.set(QStringLiteral("enabled"), qint64(enabled ? 1 : 0));
    return db().update(std::move(c), urlCol().eq(sourceUrl));
}

QCoro::Task<qint64> RssSourceDbm::remove(QString sourceUrl)
{
    // Awaited here rather than returned, because the event must follow a finished delete.
    const qint64 n = co_await db().remove(table().def(), urlCol().eq(sourceUrl));
    fire<RssSourceEvent>();
    co_return n;
}

QCoro::Task<qint64> RssSourceDbm::removeIds(QStringList sourceUrls)
{
    const qint64 n = co_await db().remove(table().def(), urlCol().in(values(sourceUrls)));
    fire<RssSourceEvent>();
    co_return n;
}

QCoro::Task<qint64> RssSourceDbm::count()
{
    return db().countX(table().def());
}
