#pragma once

#include "business/db/Sql.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// One open SQLite file. Used only on the worker thread of its database.
class Connection
{
public:
    // Throws SqlError when the file cannot be opened. Protected columns go through `codec`; a
    // statement waits up to `busyTimeoutMs` for a lock held by another connection.
    explicit Connection(const QString &path, SecretCodec codec = {}, int busyTimeoutMs = 5000);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with bound values; returns the number of changed rows.
    qint64 execute(const QString &sql, const std::vector<SqlValue> &binds = {});
    // Runs the statement that `key` names with bound values, preparing `makeSql()` the first time:
    // for statements built from a declaration on every call, whose key is far cheaper to make
    // than their text. `owner` is kept while the statement is, so a key holding its address
    // never names another object.
    qint64 executeKeyed(const QByteArray &key, const std::shared_ptr<const void> &owner,
        const std::function<QString()> &makeSql, const std::vector<SqlValue> &binds);
    // Runs one or more statements without values (schema and pragmas).
    void executeScript(const QString &sql);
    std::vector<SqlRow> select(const QString &sql, const std::vector<SqlValue> &binds = {});
    // Streams rows without collecting them.
    void forEach(
        const QString &sql, const std::vector<SqlValue> &binds, const std::function<void(const SqlRow &)> &onRow);

    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    // Runs `body` inside BEGIN/COMMIT; rolls back and rethrows on an error.
    template <typename F> auto transaction(F &&body) -> decltype(body())
    {
        const bool outer = !inTransaction();
        if (outer)
            executeScript(QStringLiteral("BEGIN IMMEDIATE;"));
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                if (outer)
                    executeScript(QStringLiteral("COMMIT;"));
            } else {
                auto result = body();
                if (outer)
                    executeScript(QStringLiteral("COMMIT;"));
                return result;
            }
        } catch (...) {
            if (outer && inTransaction())
                executeScript(QStringLiteral("ROLLBACK;"));
            throw;
        }
    }

    sqlite3 *handle() const { return m_db; }
    QString path() const { return m_path; }
    const SecretCodec *secretCodec() const { return m_codec.protect || m_codec.unprotect ? &m_codec : nullptr; }

private:
    sqlite3_stmt *prepare(const QString &sql);
    sqlite3_stmt *compile(const QString &sql);
    qint64 run(sqlite3_stmt *stmt, const std::vector<SqlValue> &binds);
    void dropStatements();
    void bindAll(sqlite3_stmt *stmt, const std::vector<SqlValue> &binds);
    [[noreturn]] void fail(const QString &sql, int rc) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    SecretCodec m_codec;
    QHash<QString, sqlite3_stmt *> m_cache;
    struct Keyed {
        sqlite3_stmt *stmt = nullptr;
        std::shared_ptr<const void> owner;
    };
    QHash<QByteArray, Keyed> m_keyed;
};

} // namespace db
