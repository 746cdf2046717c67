#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace db {

// A raw SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue &v)
{
    return std::holds_alternative<std::monostate>(v);
}
QString debugText(const SqlValue &v);

// A failed statement, a refused insert or a row that cannot be read.
class SqlError : public std::runtime_error
{
public:
    explicit SqlError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_code(code)
    {
    }
    QString message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// How protected text columns (passwords, provider secrets) are sealed at rest. A database
// receives it from its owner; without one such values are stored as they are.
struct SecretCodec {
    std::function<QString(const QString &plain)> protect;
    std::function<QString(const QString &stored)> unprotect;
};

// One result row: column names as SQLite reports them, with their values.
class SqlRow
{
public:
    QStringList names;
    std::vector<SqlValue> values;
    // The codec of the connection the row came from (null: none).
    const SecretCodec *codec = nullptr;

    // The value under "prefix.name" (or "name" without a prefix); throws when missing.
    const SqlValue &at(const QString &name, const QString &prefix = {}) const;
    const SqlValue *find(const QString &key) const;

    // Typed reads of a NOT NULL column; NULL or a missing column throws.
    QString text(const QString &name, const QString &prefix = {}) const;
    qint64 integer(const QString &name, const QString &prefix = {}) const;
    double real(const QString &name, const QString &prefix = {}) const;
};

// A condition: SQL text with `?` placeholders and their bound values, in order.
struct Cond {
    QString sql;
    std::vector<SqlValue> binds;

    bool empty() const { return sql.isEmpty(); }

    // A fixed condition text written in the code (never built from outside input).
    static Cond fixed(const char *text) { return Cond { QString::fromUtf8(text), {} }; }
};

Cond operator&&(const Cond &a, const Cond &b);
Cond operator||(const Cond &a, const Cond &b);
Cond operator!(const Cond &a);

// A column reference as it appears in SQL: "table"."column".
struct ColumnRef {
    QString qualified;

    Cond eq(SqlValue v) const { return op("=", std::move(v)); }
    Cond ne(SqlValue v) const { return op("<>", std::move(v)); }
    Cond gt(SqlValue v) const { return op(">", std::move(v)); }
    Cond ge(SqlValue v) const { return op(">=", std::move(v)); }
    Cond lt(SqlValue v) const { return op("<", std::move(v)); }
    Cond le(SqlValue v) const { return op("<=", std::move(v)); }
    Cond like(const QString &pattern) const { return op("LIKE", pattern); }
    Cond in(const std::vector<SqlValue> &values) const;
    Cond notIn(const std::vector<SqlValue> &values) const;
    Cond isNotNull() const { return Cond { qualified + QStringLiteral(" IS NOT NULL"), {} }; }
    QString asc() const { return qualified + QStringLiteral(" ASC"); }
    QString desc() const { return qualified + QStringLiteral(" DESC"); }

private:
    Cond op(const char *o, SqlValue v) const
    {
        return Cond { qualified + QLatin1Char(' ') + QLatin1String(o) + QStringLiteral(" ?"), { std::move(v) } };
    }
};

QString quoted(const QString &identifier);

} // namespace db
