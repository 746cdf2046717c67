#pragma once

#include "business/db/Connection.h"
#include "business/db/Sql.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

enum class ColumnKind { text, integer, real, blob, boolean, dateTime, enumeration, json, secret };

// One declared column of a table.
struct Column {
    QString name; // SQL name (snake_case)
    QString handle; // camelCase handle used by conditions and messages
    ColumnKind kind = ColumnKind::text;
    bool nullable = false;
    bool requiredOnInsert = true;
    QString constraint {}; // text after NOT NULL, such as "UNIQUE"

    QString storageType() const;
};

QString camelCase(const QString &snake);

// The declaration of one table: the single source of its CREATE text, value sets and checks.
struct TableDef {
    QString sqlName;
    QString companionName; // type name of its value set, such as "BookTableCompanion"
    std::vector<Column> columns;
    QStringList primaryKey; // SQL column names in key order (empty when a column carries the key)
    bool rowidEntry = true; // the value set ends with an always-absent rowid entry

    int indexOf(const QString &handleOrName) const;
    QString createSql() const;
    QString dropSql() const;
};

// A value set: one present-or-absent entry per column, in declaration order.
class Companion
{
public:
    explicit Companion(std::shared_ptr<const TableDef> def);

    Companion &set(const QString &handle, SqlValue value);
    Companion &unset(const QString &handle);
    bool isPresent(const QString &handle) const;
    const std::optional<SqlValue> &entry(const QString &handle) const;
    const std::vector<std::optional<SqlValue>> &entries() const { return m_entries; }
    const TableDef &def() const { return *m_def; }
    const std::shared_ptr<const TableDef> &sharedDef() const { return m_def; }
    bool anyPresent() const;

    // The value set's text form; protected columns are masked.
    QString toString() const;
    // Throws SqlError with one line per failing column; `forInsert` adds the required-column part.
    void check(bool forInsert) const;

private:
    std::shared_ptr<const TableDef> m_def;
    std::vector<std::optional<SqlValue>> m_entries;
};

enum class InsertMode { insert, insertOrIgnore, insertOrReplace, upsert };

// Encodes a present entry for binding (secrets are protected here, on the worker).
SqlValue toBound(const Column &column, const SqlValue &value, const SecretCodec *codec);

// Date-times are stored as whole seconds since the epoch.
qint64 toStoredSeconds(const QDateTime &dt);
QDateTime fromStoredSeconds(qint64 seconds);

// Plain statements over a declaration; they run on a connection (the worker).
qint64 insertRow(Connection &c, const Companion &values, InsertMode mode = InsertMode::insert);
qint64 updateRows(Connection &c, const Companion &values, const Cond &where);
qint64 deleteRows(Connection &c, const TableDef &def, const Cond &where = {});
qint64 countRows(Connection &c, const TableDef &def, const Cond &where = {});

struct Query {
    Cond where {};
    QStringList orderBy {}; // texts from ColumnRef::asc()/desc()
    std::optional<qint64> limit {};
    qint64 offset = 0;
};
// LIMIT and OFFSET are bound after the condition's values (see selectBinds).
QString selectSql(const TableDef &def, const Query &q, const QString &columns = QStringLiteral("*"));
std::vector<SqlValue> selectBinds(const Query &q);

// Binding of one record field to its column.
template <typename R> struct Field {
    Column column;
    std::function<SqlValue(const R &)> get;
    std::function<void(R &, const SqlValue &)> read; // value is never NULL for NOT NULL columns

    Field constraint(QString text) const
    {
        Field f = *this;
        f.column.constraint = std::move(text);
        return f;
    }
    Field autoIncrementKey() const
    {
        Field f = constraint(QStringLiteral("PRIMARY KEY AUTOINCREMENT"));
        f.column.requiredOnInsert = false;
        return f;
    }
    Field optionalOnInsert() const
    {
        Field f = *this;
        f.column.requiredOnInsert = false;
        return f;
    }
    Field handle(QString name) const
    {
        Field f = *this;
        f.column.handle = std::move(name);
        return f;
    }
};

namespace detail {
qint64 asInteger(const SqlValue &v, const QString &column);
double asReal(const SqlValue &v, const QString &column);
QString asText(const SqlValue &v, const QString &column);
QByteArray asBlob(const SqlValue &v, const QString &column);
int enumIndex(const QStringList &names, const QString &name);
} // namespace detail

template <typename R> Field<R> textField(const char *column, QString R::*m)
{
    const QString name = QString::fromUtf8(column);
    return Field<R> { Column { name, camelCase(name), ColumnKind::text }, [m](const R &r) { return SqlValue(r.*m); },
        [m, name](R &r, const SqlValue &v) { r.*m = detail::asText(v, name); } };
}
template <typename R> Field<R> secretField(const char *column, QString R::*m)
{
    Field<R> f = textField(column, m);
    f.column.kind = ColumnKind::secret;
    // Table::map opens the stored value with the row's codec before this read.
    f.read = [m](R &r, const SqlValue &v) { r.*m = detail::asText(v, QString()); };
    return f;
}
template <typename R> Field<R> intField(const char *column, qint64 R::*m)
{
    const QString name = QString::fromUtf8(column);
    return Field<R> { Column { name, camelCase(name), ColumnKind::integer },
        [m](const R &r) { return SqlValue(qint64(r.*m)); },
        [m, name](R &r, const SqlValue &v) { r.*m = detail::asInteger(v, name); } };
}
template <typename R> Field<R> realField(const char *column, double R::*m)
{
    const QString name = QString::fromUtf8(column);
    return Field<R> { Column { name, camelCase(name), ColumnKind::real }, [m](const R &r) { return SqlValue(r.*m); },
        [m, name](R &r, const SqlValue &v) { r.*m = detail::asReal(v, name); } };
}
template <typename R> Field<R> boolField(const char *column, bool R::*m)
{
    const QString name = QString::fromUtf8(column);
    Column c { name, camelCase(name), ColumnKind::boolean };
    c.constraint = QStringLiteral("CHECK (") + quoted(name) + QStringLiteral(" IN (0, 1))");
    return Field<R> { c, [m](const R &r) { return SqlValue(qint64(r.*m ? 1 : 0)); },
        [m, name](R &r, const SqlValue &v) { r.*m = detail::asInteger(v, name) != 0; } };
}
template <typename R> Field<R> dateTimeField(const char *column, QDateTime R::*m)
{
    const QString name = QString::fromUtf8(column);
    return Field<R> { Column { name, camelCase(name), ColumnKind::dateTime },
        [m](const R &r) { return SqlValue(toStoredSeconds(r.*m)); },
        [m, name](R &r, const SqlValue &v) { r.*m = fromStoredSeconds(detail::asInteger(v, name)); } };
}
template <typename R> Field<R> nullableBlobField(const char *column, std::optional<QByteArray> R::*m)
{
    const QString name = QString::fromUtf8(column);
    Column c { name, camelCase(name), ColumnKind::blob };
    c.nullable = true;
    c.requiredOnInsert = false;
    return Field<R> { c, [m](const R &r) { return (r.*m) ? SqlValue(*(r.*m)) : SqlValue(); },
        [m, name](R &r, const SqlValue &v) {
            if (isNull(v))
                r.*m = std::nullopt;
            else
                r.*m = detail::asBlob(v, name);
        } };
}
// An enumeration stored by member name; `names` lists the members in declaration order.
template <typename R, typename E> Field<R> enumField(const char *column, E R::*m, QStringList names)
{
    const QString name = QString::fromUtf8(column);
    Column c { name, camelCase(name), ColumnKind::enumeration };
    c.requiredOnInsert = false;
    return Field<R> { c, [m, names](const R &r) { return SqlValue(names.value(int(r.*m))); },
        [m, names, name](R &r, const SqlValue &v) { r.*m = E(detail::enumIndex(names, detail::asText(v, name))); } };
}
// A record held as JSON text through a converter.
template <typename R, typename J>
Field<R> jsonField(
    const char *column, J R::*m, std::function<QString(const J &)> toSql, std::function<J(const QString &)> fromSql)
{
    const QString name = QString::fromUtf8(column);
    Column c { name, camelCase(name), ColumnKind::json };
    c.requiredOnInsert = false;
    return Field<R> { c, [m, toSql](const R &r) { return SqlValue(toSql(r.*m)); },
        [m, fromSql, name](R &r, const SqlValue &v) { r.*m = fromSql(detail::asText(v, name)); } };
}

// A declared table: its declaration, row mapping and value sets come from one field list.
// The members that walk the fields are defined below the class, not inline: the tables declared
// in business/table/Tables.h are instantiated once, in the table library, not in every user.
template <typename R> class Table
{
public:
    Table(QString sqlName, QString companionName, std::vector<Field<R>> fields, QStringList primaryKey,
        bool rowidEntry = true);

    // The same declaration under another SQL name (a table created a second time).
    Table renamed(const QString &sqlName) const;

    const TableDef &def() const { return *m_def; }
    std::shared_ptr<const TableDef> defPtr() const { return m_def; }
    const std::vector<Field<R>> &fields() const { return m_fields; }
    QString name() const { return m_def->sqlName; }

    ColumnRef col(const QString &handle) const;

    // Reads a result row; a missing column or a NULL in a NOT NULL column throws.
    R map(const SqlRow &row, const QString &prefix = {}) const;

    Companion empty() const { return Companion(m_def); }

    // Every column present from the record, except the listed handles (left absent).
    Companion fromRecord(const R &r, const QStringList &absent = {}) const;

    std::vector<R> select(Connection &c, const Query &q = {}) const;
    std::optional<R> selectOne(Connection &c, const Cond &where) const;

private:
    std::vector<Field<R>> m_fields;
    std::shared_ptr<const TableDef> m_def;
};

template <typename R>
Table<R>::Table(
    QString sqlName, QString companionName, std::vector<Field<R>> fields, QStringList primaryKey, bool rowidEntry)
    : m_fields(std::move(fields))
{
    auto def = std::make_shared<TableDef>();
    def->sqlName = std::move(sqlName);
    def->companionName = std::move(companionName);
    def->primaryKey = std::move(primaryKey);
    def->rowidEntry = rowidEntry;
    for (const Field<R> &f : m_fields)
        def->columns.push_back(f.column);
    m_def = std::move(def);
}

template <typename R> Table<R> Table<R>::renamed(const QString &sqlName) const
{
    Table t = *this;
    auto def = std::make_shared<TableDef>(*m_def);
    def->sqlName = sqlName;
    t.m_def = std::move(def);
    return t;
}

template <typename R> ColumnRef Table<R>::col(const QString &handle) const
{
    const int i = m_def->indexOf(handle);
    if (i < 0)
        throw SqlError(QStringLiteral("no column ") + handle + QStringLiteral(" in ") + m_def->sqlName);
    return ColumnRef { quoted(m_def->sqlName) + QLatin1Char('.') + quoted(m_def->columns[size_t(i)].name) };
}

template <typename R> R Table<R>::map(const SqlRow &row, const QString &prefix) const
{
    R r {};
    for (const Field<R> &f : m_fields) {
        const SqlValue &v = row.at(f.column.name, prefix);
        if (isNull(v) && !f.column.nullable)
            throw SqlError(
                QStringLiteral("null value in NOT NULL column ") + m_def->sqlName + QLatin1Char('.') + f.column.name);
        if (f.column.kind == ColumnKind::secret && row.codec && row.codec->unprotect
            && std::holds_alternative<QString>(v))
            f.read(r, SqlValue(row.codec->unprotect(std::get<QString>(v))));
        else
            f.read(r, v);
    }
    return r;
}

template <typename R> Companion Table<R>::fromRecord(const R &r, const QStringList &absent) const
{
    Companion c(m_def);
    for (const Field<R> &f : m_fields) {
        if (!absent.contains(f.column.handle))
            c.set(f.column.handle, f.get(r));
    }
    return c;
}

template <typename R> std::vector<R> Table<R>::select(Connection &c, const Query &q) const
{
    std::vector<R> out;
    c.forEach(selectSql(*m_def, q), selectBinds(q), [&](const SqlRow &row) { out.push_back(map(row)); });
    return out;
}

template <typename R> std::optional<R> Table<R>::selectOne(Connection &c, const Cond &where) const
{
    Query q;
    q.where = where;
    q.limit = 1;
    auto rows = select(c, q);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace db
