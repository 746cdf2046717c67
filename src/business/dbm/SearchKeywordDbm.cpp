/*
 * Keeps a use count and a last-use time for each searched word and reads them back as two short
 * lists, the 20 latest and the 5 most used. add only supplies the current time; addAt does the
 * work, first looking the word up and then inserting or updating it.
 */
#include "business/dbm/SearchKeywordDbm.h"

#include "business/table/Tables.h"

#include <QDateTime>

namespace {
const db::Table<SearchKeyword> &table()
{
    return tables::searchKeyword();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}
db::Query topBy(const char *handle, qint64 limit)
{
    db::Query q;
    q.orderBy << col(handle).desc();
    q.limit = limit;
    return q;
}
} // namespace

QCoro::Task<std::vector<SearchKeyword>> SearchKeywordDbm::getRecents()
{
    co_return co_await db().select(table(), topBy("lastUseTime", 20));
}

QCoro::Task<std::vector<SearchKeyword>> SearchKeywordDbm::getHots()
{
    co_return co_await db().select(table(), topBy("usage", 5));
}

QCoro::Task<qint64> SearchKeywordDbm::add(QString word)
{
    return addAt(std::move(word), QDateTime::currentMSecsSinceEpoch());
}

QCoro::Task<qint64> SearchKeywordDbm::addAt(QString word, qint64 nowMs)
{
    const QString trimmed = word.trimmed();
    // The prefix test ignores case and looks at nothing else, so "HTTPS" links are skipped, and so
    // is a plain word such as "httpd".
    if (trimmed.toLower().startsWith(QLatin1String("http")))
        co_return 0;
    // The look-up and the write are one unit.
    std::function<qint64(db::Connection &)> unit = [trimmed, nowMs](db::Connection &c) {
        const auto stored = table().selectOne(c, table().col(QStringLiteral("word")).eq(trimmed));
        if (!stored)
            return db::insertRow(c, tables::companion(SearchKeyword { trimmed, 1, nowMs }));
        // The whole row is rewritten: a word stored with usage 3 gets usage 4 and the new time.
        return db::updateRows(c, tables::companion(SearchKeyword { trimmed, stored->usage + 1, nowMs }),
            table().col(QStringLiteral("word")).eq(trimmed));
    };
    co_return co_await db().run<qint64>(std::move(unit));
}

QCoro::Task<qint64> SearchKeywordDbm::remove(QString word)
{
    co_return co_await db().remove(table().def(), col("word").eq(word));
}

QCoro::Task<qint64> SearchKeywordDbm::removeAll()
{
    co_return co_await db().remove(table().def());
}
