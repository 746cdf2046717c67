/*
 * Stores and queries replace rules through the reader database. Reads build an optional keyword
 * condition and a fixed order. Writes await their statement first and fire the change event
 * afterwards, so a statement that throws announces nothing.
 */
#include "business/dbm/ReplaceRuleDbm.h"

namespace {
const db::Table<ReplaceRule> &table()
{
    return tables::replaceRule();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromLatin1(handle));
}
// A companion that starts empty and sets one column lets the toggles change the flag without
// loading the rule or writing its other fields.
db::Companion enabledSet(bool enabled)
{
    db::Companion c = table().empty();
    c.set(QStringLiteral("isEnabled"), qint64(enabled ? 1 : 0));
    return c;
}
} // namespace

QCoro::Task<std::vector<ReplaceRule>> ReplaceRuleDbm::gets(QString keyword)
{
    db::Query q;
    // An empty keyword leaves the condition unset, so the rules are not filtered.
    if (!keyword.isEmpty()) {
        const QString p = containing(keyword);
        q.where = col("scope").like(p) || col("pattern").like(p) || col("replacement").like(p) || col("name").like(p)
            || col("group").like(p);
    }
    q.orderBy = QStringList { col("sortOrder").desc(), col("id").asc() };
    return db().select(table(), std::move(q));
}

QCoro::Task<qint64> ReplaceRuleDbm::add(ReplaceRule rule)
{
    const qint64 id = co_await db().insert(tables::companion(rule));
    fire<ReplaceRuleEvent>();
    co_return id;
}

QCoro::Task<void> ReplaceRuleDbm::addAll(std::vector<ReplaceRule> rules)
{
    // Named first: a temporary of the awaited expression would be destroyed twice (GCC 12).
    std::function<void(db::Connection &)> unit = [rules = std::move(rules)](db::Connection &c) {
        for (const ReplaceRule &r : rules)
            db::insertRow(c, tables::companion(r));
    };
    co_await db().transaction<void>(std::move(unit));
    // One event covers the whole batch, after the transaction has finished, however many rules it
    // held.
    fire<ReplaceRuleEvent>();
}

QCoro::Task<qint64> ReplaceRuleDbm::update(ReplaceRule rule)
{
    const qint64 n = co_await db().update(tables::companion(rule), col("id").eq(rule.id));
    fire<ReplaceRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> ReplaceRuleDbm::toggle(qint64 id, bool enabled)
{
    const qint64 n = co_await db().update(enabledSet(enabled), col("id").eq(id));
    // The count is not looked at, so the event also goes out when no row has this id.
    fire<ReplaceRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> ReplaceRuleDbm::toggleMulti(QList<qint64> ids, bool enabled)
{
    const qint64 n = co_await db().update(enabledSet(enabled), col("id").in(values(ids)));
    fire<ReplaceRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> ReplaceRuleDbm::remove(qint64 id)
{
    const qint64 n = co_await db().remove(table().def(), col("id").eq(id));
    fire<ReplaceRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> ReplaceRuleDbm::removeIds(QList<qint64> ids)
{
    const qint64 n = co_await db().remove(table().def(), col("id").in(values(ids)));
    fire<ReplaceRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> ReplaceRuleDbm::count()
{
    return db().countX(table().def());
}
