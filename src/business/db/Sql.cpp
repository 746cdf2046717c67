/*
 * Turns typed SQLite values into C++ values and builds SQL conditions together with their bound
 * values. A row is read by name: the typed readers go through one lookup that throws for a missing
 * column, then convert what the column holds or throw on NULL. Conditions are plain text with `?`
 * marks plus a list of values, and combining them keeps both in the same order. Column names enter
 * the SQL text, while compared values travel as binds.
 */
#include "business/db/Sql.h"

namespace db {

// The last branch is reached only by a blob, so an alternative added to SqlValue needs its own
// branch before it. A double is written with six significant digits: 1234567.0 becomes
// 1.23457e+06.
QString debugText(const SqlValue &v)
{
    if (std::holds_alternative<std::monostate>(v))
        return QStringLiteral("null");
    if (auto n = std::get_if<qint64>(&v))
        return QString::number(*n);
    if (auto d = std::get_if<double>(&v))
        return QString::number(*d);
    if (auto s = std::get_if<QString>(&v))
        return *s;
    return QStringLiteral("<blob %1 bytes>").arg(std::get<QByteArray>(v).size());
}

QString quoted(const QString &identifier)
{
    QString s = identifier;
    // An embedded quote is doubled, as SQL requires inside a quoted identifier: a"b becomes
    // "a""b".
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

const SqlValue *SqlRow::find(const QString &key) const
{
    // A row is mostly read column after column in the order of its names: the column after the
    // last one found is tried first.
    thread_local qsizetype next = 0;
    // The hint is shared by all rows read on this thread and may stem from a row of another shape,
    // hence the bounds and name checks before it is used.
    qsizetype i = next < names.size() && names.at(next) == key ? next : names.indexOf(key);
    // A miss gives i = -1, so the hint goes back to 0.
    next = i + 1;
    // The pointer leads into this row's own values and lives no longer than they do.
    return i < 0 ? nullptr : &values[size_t(i)];
}

const SqlValue &SqlRow::at(const QString &name, const QString &prefix) const
{
    // With prefix "b" and name "id" the key is "b.id", the form a joined query has to give its
    // columns.
    const QString key = prefix.isEmpty() ? name : QString(prefix + QLatin1Char('.') + name);
    const SqlValue *v = find(key);
    if (!v)
        throw SqlError(QStringLiteral("column not found in row: ") + key);
    return *v;
}

QString SqlRow::text(const QString &name, const QString &prefix) const
{
    const SqlValue &v = at(name, prefix);
    if (auto s = std::get_if<QString>(&v))
        return *s;
    if (isNull(v))
        throw SqlError(QStringLiteral("unexpected null value in column ") + name);
    // Blobs are decoded here because debugText would return only a size note for them. Numbers do
    // go through it, so 5 reads as "5".
    if (auto b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    return debugText(v);
}

qint64 SqlRow::integer(const QString &name, const QString &prefix) const
{
    const SqlValue &v = at(name, prefix);
    if (auto n = std::get_if<qint64>(&v))
        return *n;
    // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto d = std::get_if<double>(&v))
        return qint64(*d);
    if (isNull(v))
        throw SqlError(QStringLiteral("unexpected null value in column ") + name);
    bool ok = false;
    // Text such as "12" is parsed, "1.5" is refused. A blob ends up here too and throws, since its
    // size note is no number.
    const qint64 n = debugText(v).toLongLong(&ok);
    if (!ok)
        throw SqlError(QStringLiteral("column ") + name + QStringLiteral(" does not hold an integer"));
    return n;
}

double SqlRow::real(const QString &name, const QString &prefix) const
{
    const SqlValue &v = at(name, prefix);
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto n = std::get_if<qint64>(&v))
        return double(*n);
    if (isNull(v))
        throw SqlError(QStringLiteral("unexpected null value in column ") + name);
    bool ok = false;
    const double d = debugText(v).toDouble(&ok);
    if (!ok)
        throw SqlError(QStringLiteral("column ") + name + QStringLiteral(" does not hold a number"));
    return d;
}

static Cond join(const Cond &a, const Cond &b, const char *op)
{
    // An empty side drops out for OR as well as for AND: it means "no condition", not "matches all
    // rows".
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    Cond c;
    // Both sides get parentheses so that an OR inside one keeps its meaning: (x = ?) AND (y = ? OR
    // z = ?).
    c.sql = QLatin1Char('(') + a.sql + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + b.sql
        + QLatin1Char(')');
    // Placeholders are matched by position, so the left side's values must come first.
    c.binds = a.binds;
    c.binds.insert(c.binds.end(), b.binds.begin(), b.binds.end());
    return c;
}

Cond operator&&(const Cond &a, const Cond &b)
{
    return join(a, b, "AND");
}
Cond operator||(const Cond &a, const Cond &b)
{
    return join(a, b, "OR");
}
Cond operator!(const Cond &a)
{
    // Expects a condition with text; there is no special case for an empty one.
    return Cond { QStringLiteral("NOT (") + a.sql + QLatin1Char(')'), a.binds };
}

// Writes one placeholder per value, so the list length counts against SQLite's limit on bound
// parameters. SQLite accepts an empty list: IN () is then false and NOT IN () true for each row. A
// NULL among the values keeps NOT IN from ever being true.
static Cond inList(const QString &col, const std::vector<SqlValue> &values, bool negate)
{
    Cond c;
    QStringList marks;
    for (const SqlValue &v : values) {
        marks << QStringLiteral("?");
        c.binds.push_back(v);
    }
    c.sql = col + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + marks.join(QStringLiteral(", "))
        + QLatin1Char(')');
    return c;
}

Cond ColumnRef::in(const std::vector<SqlValue> &values) const
{
    return inList(qualified, values, false);
}
Cond ColumnRef::notIn(const std::vector<SqlValue> &values) const
{
    return inList(qualified, values, true);
}

} // namespace db
