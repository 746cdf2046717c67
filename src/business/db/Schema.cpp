/*
 * Turns table declarations into SQLite statements and converts values between records and columns.
 * A Companion collects one optional value per declared column; insertRow and updateRows check it
 * first, then name the present columns and bind their values in the same declaration order. Text
 * for secret columns is encoded by toBound on its way into those two statements. Conditions
 * contribute both SQL text and values, so question marks and binds must stay in the same order. On
 * the way back, the detail converters turn stored values into the types the record fields need and
 * throw SqlError for what they cannot convert.
 */
#include "business/db/Schema.h"

namespace db {

// An underscore is dropped and raises the next letter, so "book_url" gives "bookUrl". Leading
// underscores raise nothing, which keeps the first letter as written: "_id" gives "id".
QString camelCase(const QString &snake)
{
    QString out;
    bool up = false;
    for (QChar ch : snake) {
        if (ch == QLatin1Char('_')) {
            up = !out.isEmpty();
            continue;
        }
        out += up ? ch.toUpper() : ch;
        up = false;
    }
    return out;
}

QString Column::storageType() const
{
    switch (kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
        return QStringLiteral("INTEGER");
    case ColumnKind::real:
        return QStringLiteral("REAL");
    case ColumnKind::blob:
        return QStringLiteral("BLOB");
    // Enumerations, JSON and secrets are kept as text, like plain text columns.
    default:
        return QStringLiteral("TEXT");
    }
}

// Accepts either spelling of a column, so Companion and Table::col work with the handle as well as
// the SQL name. The first match in declaration order wins, and -1 means no such column.
int TableDef::indexOf(const QString &handleOrName) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].handle == handleOrName || columns[i].name == handleOrName)
            return int(i);
    }
    return -1;
}

// A table that already exists is left unchanged by this statement, even if its columns differ from
// the declaration.
QString TableDef::createSql() const
{
    QStringList defs;
    bool columnKey = false;
    for (const Column &c : columns) {
        QString d = quoted(c.name) + QLatin1Char(' ') + c.storageType()
            + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.constraint.isEmpty())
            d += QLatin1Char(' ') + c.constraint;
        // SQLite allows one primary key per table, so a column that carries the key itself
        // suppresses the table-level PRIMARY KEY clause below.
        if (c.constraint.contains(QStringLiteral("PRIMARY KEY AUTOINCREMENT")))
            columnKey = true;
        defs << d;
    }
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(sqlName) + QStringLiteral(" (")
        + defs.join(QStringLiteral(", "));
    if (!columnKey && !primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString &k : primaryKey)
            keys << quoted(k);
        sql += QStringLiteral(", PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return sql + QStringLiteral(");");
}

QString TableDef::dropSql() const
{
    return QStringLiteral("DROP TABLE IF EXISTS ") + quoted(sqlName) + QLatin1Char(';');
}

// The entries are sized from m_def, not from the moved-from parameter. This relies on m_def being
// declared before m_entries in the class. Every entry starts absent.
Companion::Companion(std::shared_ptr<const TableDef> def)
    : m_def(std::move(def))
    , m_entries(m_def->columns.size())
{
}

// A present NULL differs from an absent entry: the first is written as NULL, the second leaves the
// column out of the statement. An unknown column throws here, while unset ignores it.
Companion &Companion::set(const QString &handle, SqlValue value)
{
    const int i = m_def->indexOf(handle);
    if (i < 0)
        throw SqlError(QStringLiteral("no column ") + handle + QStringLiteral(" in ") + m_def->companionName);
    m_entries[size_t(i)] = std::move(value);
    return *this;
}

Companion &Companion::unset(const QString &handle)
{
    const int i = m_def->indexOf(handle);
    if (i >= 0)
        m_entries[size_t(i)].reset();
    return *this;
}

bool Companion::isPresent(const QString &handle) const
{
    const int i = m_def->indexOf(handle);
    return i >= 0 && m_entries[size_t(i)].has_value();
}

const std::optional<SqlValue> &Companion::entry(const QString &handle) const
{
    // The result is a reference, so an unknown handle needs an object that outlives the call. It
    // reads the same as an absent entry.
    static const std::optional<SqlValue> none;
    const int i = m_def->indexOf(handle);
    return i < 0 ? none : m_entries[size_t(i)];
}

bool Companion::anyPresent() const
{
    for (const auto &e : m_entries)
        if (e)
            return true;
    return false;
}

QString Companion::toString() const
{
    QStringList parts;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Column &c = m_def->columns[i];
        QString value;
        // Secrets are masked because check puts this text into its error message. A secret that is
        // present but NULL is masked too.
        if (!m_entries[i])
            value = QStringLiteral("Value.absent()");
        else if (c.kind == ColumnKind::secret)
            value = QStringLiteral("Value(***)");
        else
            value = QStringLiteral("Value(") + debugText(*m_entries[i]) + QLatin1Char(')');
        parts << c.handle + QStringLiteral(": ") + value;
    }
    if (m_def->rowidEntry)
        parts << QStringLiteral("rowid: Value.absent()");
    return m_def->companionName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Failures are gathered for all columns before throwing, so one error reports them together. A
// present NULL in a NOT NULL column fails for updates as well as inserts.
void Companion::check(bool forInsert) const
{
    QString lines;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Column &c = m_def->columns[i];
        if (m_entries[i]) {
            if (!c.nullable && isNull(*m_entries[i]))
                lines += QStringLiteral("• ") + c.handle
                    + QStringLiteral(": This column is not nullable and doesn't have a default value. Null fields thus "
                                     "can't be inserted.\n");
        } else if (forInsert && c.requiredOnInsert) {
            lines += QStringLiteral("• ") + c.handle + QStringLiteral(": This value was required, but isn't present\n");
        }
    }
    if (!lines.isEmpty())
        throw SqlError(
            QStringLiteral("Sorry, ") + toString() + QStringLiteral(" cannot be used for that because: \n") + lines);
}

// Only non-empty text in a secret column is encoded, and only when the codec has a protect
// function. NULL and empty text pass through unchanged.
SqlValue toBound(const Column &column, const SqlValue &value, const SecretCodec *codec)
{
    if (column.kind == ColumnKind::secret && std::holds_alternative<QString>(value) && codec && codec->protect) {
        const QString &plain = std::get<QString>(value);
        return plain.isEmpty() ? value : SqlValue(codec->protect(plain));
    }
    return value;
}

// The fraction of a second is lost: 1999 ms is stored as 1. An invalid date-time becomes 0, which
// fromStoredSeconds reads back as the valid start of 1970.
qint64 toStoredSeconds(const QDateTime &dt)
{
    return dt.isValid() ? dt.toMSecsSinceEpoch() / 1000 : 0;
}

QDateTime fromStoredSeconds(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000);
}

namespace {

// The text depends only on the declaration, the mode and which entries are present, never on their
// values. insertRow relies on this to reuse a statement under its key.
QString insertSql(const Companion &values, InsertMode mode)
{
    const TableDef &def = values.def();
    QStringList cols, marks, sets;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        if (!values.entries()[i])
            continue;
        const Column &col = def.columns[i];
        cols << quoted(col.name);
        marks << QStringLiteral("?");
        // Key columns are left out of the upsert's update list because they identify the row.
        // "excluded" is SQLite's name for the row that could not be inserted. With key book_url
        // and name both present, only name is updated.
        if (!def.primaryKey.contains(col.name) && !col.constraint.contains(QStringLiteral("PRIMARY KEY")))
            sets << quoted(col.name) + QStringLiteral(" = \"excluded\".") + quoted(col.name);
    }
    QString verb = QStringLiteral("INSERT INTO ");
    if (mode == InsertMode::insertOrIgnore)
        verb = QStringLiteral("INSERT OR IGNORE INTO ");
    else if (mode == InsertMode::insertOrReplace)
        verb = QStringLiteral("INSERT OR REPLACE INTO ");
    QString sql = verb + quoted(def.sqlName);
    sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                          : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (mode == InsertMode::upsert) {
        QStringList target;
        for (const QString &k : def.primaryKey)
            target << quoted(k);
        // An empty key list means a column constraint carries the key, so the conflict target is
        // taken from there.
        if (target.isEmpty()) {
            for (const Column &col : def.columns)
                if (col.constraint.contains(QStringLiteral("PRIMARY KEY")))
                    target << quoted(col.name);
        }
        sql += QStringLiteral(" ON CONFLICT(") + target.join(QStringLiteral(", ")) + QLatin1Char(')');
        // With only key columns present there is nothing to update, and a conflict leaves the row
        // as it is.
        sql += sets.isEmpty() ? QStringLiteral(" DO NOTHING")
                              : QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return sql + QLatin1Char(';');
}

} // namespace

// Returns the row id of the new row, or 0 when nothing changed, as when insertOrIgnore meets a
// conflict.
qint64 insertRow(Connection &c, const Companion &values, InsertMode mode)
{
    values.check(true);
    const TableDef &def = values.def();
    // One statement per declaration, insert mode and set of present columns: the key names them.
    const TableDef *address = &def;
    // The key is the address bytes, one mode byte and one digit per column; three columns with the
    // second absent end in "101". An address identifies a declaration only while it is alive, so
    // the shared pointer is passed along below.
    QByteArray key(reinterpret_cast<const char *>(&address), sizeof address);
    key.append(char(mode));
    std::vector<SqlValue> binds;
    binds.reserve(def.columns.size());
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const auto &e = values.entries()[i];
        key.append(e ? '1' : '0');
        if (e)
            binds.push_back(toBound(def.columns[i], *e, c.secretCodec()));
    }
    // Captures values by reference, so it must not be called after this function returns.
    const std::function<QString()> makeSql = [&values, mode] { return insertSql(values, mode); };
    const qint64 changed = c.executeKeyed(key, values.sharedDef(), makeSql, binds);
    return changed > 0 ? c.lastInsertRowId() : 0;
}

qint64 updateRows(Connection &c, const Companion &values, const Cond &where)
{
    values.check(false);
    // An UPDATE with an empty SET list is not valid SQL, so an empty value set reports zero
    // changed rows.
    if (!values.anyPresent())
        return 0;
    const TableDef &def = values.def();
    QStringList sets;
    std::vector<SqlValue> binds;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const auto &e = values.entries()[i];
        if (!e)
            continue;
        sets << quoted(def.columns[i].name) + QStringLiteral(" = ?");
        binds.push_back(toBound(def.columns[i], *e, c.secretCodec()));
    }
    QString sql
        = QStringLiteral("UPDATE ") + quoted(def.sqlName) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    // The SET marks come first in the text, so the condition's values are appended last. They are
    // bound as given, without toBound. An empty condition updates every row.
    if (!where.empty()) {
        sql += QStringLiteral(" WHERE ") + where.sql;
        binds.insert(binds.end(), where.binds.begin(), where.binds.end());
    }
    return c.execute(sql + QLatin1Char(';'), binds);
}

// An empty condition deletes every row of the table.
qint64 deleteRows(Connection &c, const TableDef &def, const Cond &where)
{
    QString sql = QStringLiteral("DELETE FROM ") + quoted(def.sqlName);
    if (!where.empty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    return c.execute(sql + QLatin1Char(';'), where.binds);
}

qint64 countRows(Connection &c, const TableDef &def, const Cond &where)
{
    QString sql = QStringLiteral("SELECT COUNT(*) AS c FROM ") + quoted(def.sqlName);
    if (!where.empty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    const auto rows = c.select(sql + QLatin1Char(';'), where.binds);
    return rows.empty() ? 0 : rows.front().integer(QStringLiteral("c"));
}

// Must stay in step with selectBinds: the limit decides in both whether the two last marks exist.
// An offset without a limit has no effect. Order texts go into the SQL unquoted.
QString selectSql(const TableDef &def, const Query &q, const QString &columns)
{
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(def.sqlName);
    if (!q.where.empty())
        sql += QStringLiteral(" WHERE ") + q.where.sql;
    if (!q.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + q.orderBy.join(QStringLiteral(", "));
    if (q.limit)
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
    return sql + QLatin1Char(';');
}

std::vector<SqlValue> selectBinds(const Query &q)
{
    // A condition with two values, limit 20 and offset 40 gives four binds, ending in 20, 40.
    std::vector<SqlValue> binds = q.where.binds;
    if (q.limit) {
        binds.emplace_back(*q.limit);
        binds.emplace_back(q.offset);
    }
    return binds;
}

namespace detail {
qint64 asInteger(const SqlValue &v, const QString &column)
{
    if (auto n = std::get_if<qint64>(&v))
        return *n;
    // SQLite may return a real from a column declared INTEGER; its fraction is cut off, so 3.9
    // reads as 3. NULL, text and bytes reach the throw.
    if (auto d = std::get_if<double>(&v))
        return qint64(*d);
    throw SqlError(QStringLiteral("column ") + column + QStringLiteral(" does not hold an integer"));
}
double asReal(const SqlValue &v, const QString &column)
{
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto n = std::get_if<qint64>(&v))
        return double(*n);
    throw SqlError(QStringLiteral("column ") + column + QStringLiteral(" does not hold a number"));
}
// Bytes are decoded as UTF-8 and numbers take their debug text; only NULL is refused.
QString asText(const SqlValue &v, const QString &column)
{
    if (auto s = std::get_if<QString>(&v))
        return *s;
    if (auto b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    if (isNull(v))
        throw SqlError(QStringLiteral("unexpected null value in column ") + column);
    return debugText(v);
}
QByteArray asBlob(const SqlValue &v, const QString &column)
{
    if (auto b = std::get_if<QByteArray>(&v))
        return *b;
    if (auto s = std::get_if<QString>(&v))
        return s->toUtf8();
    throw SqlError(QStringLiteral("column ") + column + QStringLiteral(" does not hold bytes"));
}
// enumField casts this position to the enumeration, so the names must follow its declaration
// order. Matching is case-sensitive, and a stored name that is no longer listed throws.
int enumIndex(const QStringList &names, const QString &name)
{
    const qsizetype i = names.indexOf(name);
    if (i < 0)
        throw SqlError(
            QStringLiteral("Invalid argument(s) (name): No enum value with that name: \"") + name + QLatin1Char('"'));
    return int(i);
}
} // namespace detail

} // namespace db
