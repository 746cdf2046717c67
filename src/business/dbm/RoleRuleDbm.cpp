/*
 * Stores role rules, filters them by book scope and keyword, and seeds the built-in ones. Rules
 * that arrive without an id get one derived from their content before they are written. Writes
 * fire the change event only after their statement has succeeded.
 */
#include "business/dbm/RoleRuleDbm.h"

#include "core/StringExt.h"

namespace {
const db::Table<RoleRule> &table()
{
    return tables::roleRule();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromLatin1(handle));
}
} // namespace

QCoro::Task<std::vector<RoleRule>> RoleRuleDbm::gets(QString keyword, QString scope)
{
    db::Query q;
    if (!scope.isEmpty())
        q.where = col("scope").eq(scope) || col("scope").eq(QString());
    if (!keyword.isEmpty()) {
        const QString p = containing(keyword);
        const db::Cond k = col("name").like(p) || col("group").like(p) || col("speakerName").like(p);
        // Each filter is a complete condition before they are joined, giving (scope matches or is
        // empty) and (name, group or speaker matches). Without a scope, the keyword condition
        // stands alone.
        q.where = q.where.empty() ? k : (q.where && k);
    }
    // The empty string sorts lowest, so descending order puts rules for every book last.
    q.orderBy = QStringList { col("scope").desc(), col("id").asc() };
    return db().select(table(), std::move(q));
}

QCoro::Task<void> RoleRuleDbm::addDefaults()
{
    if (co_await count() < 1) {
        const QList<RoleRule> &defaults = RoleRule::defaults();
        // The exception is kept for later because C++ forbids co_await inside a catch handler, and
        // the recount below has to be awaited.
        std::exception_ptr failed;
        try {
            co_await addAll(std::vector<RoleRule>(defaults.begin(), defaults.end()));
        } catch (...) {
            failed = std::current_exception();
        }
        // Another caller that also found the table empty may have written them first.
        if (failed && co_await count() < 1)
            std::rethrow_exception(failed);
    }
}

// A rule named "A" with no group and regex "x" hashes "A||x". Equal name, group and regex
// therefore give the same id on every run.
static void fillId(RoleRule &rule)
{
    if (rule.id.isEmpty())
        rule.id = StringExt::md5Code(rule.name + QLatin1Char('|') + rule.group + QLatin1Char('|') + rule.regex);
}

QCoro::Task<void> RoleRuleDbm::addAll(std::vector<RoleRule> rules)
{
    // Ids are filled before the move, since the closure's captured list is const.
    for (RoleRule &r : rules)
        fillId(r);
    // A rule of a stored id rewrites it: a file exported here imports again over its own rules.
    std::function<void(db::Connection &)> unit = [rules = std::move(rules)](db::Connection &c) {
        for (const RoleRule &r : rules)
            db::insertRow(c, tables::companion(r), db::InsertMode::insertOrReplace);
    };
    co_await db().transaction<void>(std::move(unit));
    fire<RoleRuleEvent>();
}

QCoro::Task<qint64> RoleRuleDbm::add(RoleRule &rule)
{
    fillId(rule);
    // Unlike addAll, this does not ask for replacement of a stored rule with the same id.
    const qint64 rowId = co_await db().insert(tables::companion(rule));
    fire<RoleRuleEvent>();
    co_return rowId;
}

QCoro::Task<qint64> RoleRuleDbm::update(RoleRule rule)
{
    const qint64 n = co_await db().update(tables::companion(rule), col("id").eq(rule.id));
    fire<RoleRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> RoleRuleDbm::toggle(QString id, bool activate)
{
    db::Companion c = table().empty();
    c.set(QStringLiteral("activate"), qint64(activate ? 1 : 0));
    const qint64 n = co_await db().update(std::move(c), col("id").eq(id));
    fire<RoleRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> RoleRuleDbm::remove(QString id)
{
    const qint64 n = co_await db().remove(table().def(), col("id").eq(id));
    fire<RoleRuleEvent>();
    co_return n;
}

QCoro::Task<qint64> RoleRuleDbm::count()
{
    return db().countX(table().def());
}
