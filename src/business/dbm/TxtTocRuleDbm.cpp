/*
 * Runs typed queries on one table and fires TxtTocRuleEvent once an add or a delete has gone
 * through. Those writes await the database before they fire, so a statement that throws is never
 * announced. Reads, count and update just hand back the database's own task.
 */
#include "business/dbm/TxtTocRuleDbm.h"

namespace {
const db::Table<TxtTocRule> &table()
{
    return tables::txtTocRule();
}
db::ColumnRef idCol()
{
    return table().col(QStringLiteral("id"));
}
} // namespace

QCoro::Task<std::optional<TxtTocRule>> TxtTocRuleDbm::getBy(qint64 id)
{
    // The id is captured by value because this function is no coroutine: it may have returned
    // before the query runs.
    return db().run<std::optional<TxtTocRule>>(
        [id](db::Connection &c) { return table().selectOne(c, idCol().eq(id)); });
}

QCoro::Task<std::vector<TxtTocRule>> TxtTocRuleDbm::gets()
{
    return db().select(table(), query({}, { idCol().asc() }));
}

QCoro::Task<qint64> TxtTocRuleDbm::add(TxtTocRule rule)
{
    const qint64 id = co_await db().insert(tables::companion(rule));
    fire<TxtTocRuleEvent>();
    co_return id;
}

QCoro::Task<void> TxtTocRuleDbm::addAll(std::vector<TxtTocRule> rules)
{
    // The unit owns the rules, so they live as long as the transaction needs them. One event then
    // covers the whole batch.
    std::function<void(db::Connection &)> unit = [rules = std::move(rules)](db::Connection &c) {
        for (const TxtTocRule &r : rules)
            db::insertRow(c, tables::companion(r));
    };
    co_await db().transaction<void>(std::move(unit));
    fire<TxtTocRuleEvent>();
}

QCoro::Task<qint64> TxtTocRuleDbm::update(TxtTocRule rule)
{
    return db().update(tables::companion(rule), idCol().eq(rule.id));
}

QCoro::Task<qint64> TxtTocRuleDbm::remove(qint64 id)
{
    const qint64 n = co_await db().remove(table().def(), idCol().eq(id));
    fire<TxtTocRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> TxtTocRuleDbm::removeIds(QList<qint64> ids)
{
    const qint64 n = co_await db().remove(table().def(), idCol().in(values(ids)));
    fire<TxtTocRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> TxtTocRuleDbm::count()
{
    return db().countX(table().def());
}
