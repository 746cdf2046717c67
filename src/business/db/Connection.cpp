/*
 * Wraps one SQLite handle and turns its error codes into SqlError. A statement is compiled once
 * and cached, by its text in prepare() or by a caller's key in executeKeyed(); each use then binds
 * the values, steps to the end and is reset by a Reset guard. The caches own the statements, so
 * users never finalize what they get. executeScript() stands apart: it hands its text straight to
 * SQLite and caches nothing.
 */
#include "business/db/Connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {
// A database file, and the journal files SQLite makes beside it with its mode, are this user's
// alone: the file is made 0600 before SQLite opens it, and an older file's mode is tightened.
void makePrivate(const QByteArray &path)
{
    if (path.isEmpty() || path.startsWith(':') || path.startsWith("file:"))
        return; // in memory, or a URI that names its own mode
    // O_CREAT without O_EXCL or O_TRUNC: an existing file is opened and closed again with its
    // content intact.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // The empty suffix stands for the database file itself. Files that are missing, not regular or
    // owned by another user are passed over; 0644 becomes 0600, and 0400 stays as it is.
    for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
        const QByteArray file = path + suffix;
        struct stat st {
        };
        if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
            && (st.st_mode & 077) != 0)
            ::chmod(file.constData(), st.st_mode & 0600);
    }
}

// Returns a cached statement to its unused state when the scope ends, also after an exception.
// Without the reset a half-read statement would keep its lock on the file, and the bindings would
// keep their copies of the values in memory.
struct Reset {
    sqlite3_stmt *stmt;
    ~Reset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
} // namespace

Connection::Connection(const QString &path, SecretCodec codec, int busyTimeoutMs)
    : m_path(path)
    , m_codec(std::move(codec))
{
    const QByteArray p = path.toUtf8();
    makePrivate(p);
    // One thread uses the connection, so SQLite takes no lock of its own around each call (a
    // shelf's read makes millions of column calls).
    const int rc = sqlite3_open_v2(
        p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives back a handle even when opening fails, and the message must be read
        // from it before it is closed. The destructor does not run when the constructor throws, so
        // the handle is closed here.
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqlError(QStringLiteral("cannot open database ") + path + QStringLiteral(": ") + msg, rc);
    }
    // Error codes now carry detail above the low byte; whoever compares them with a primary code
    // must mask with 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

Connection::~Connection()
{
    // Statements go first: sqlite3_close_v2 keeps a connection alive behind the scenes until its
    // last statement is finalized.
    dropStatements();
    if (m_db)
        sqlite3_close_v2(m_db);
}

// Must be called before any other SQLite call on this connection, which could replace the message
// that sqlite3_errmsg returns.
void Connection::fail(const QString &sql, int rc) const
{
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw SqlError(msg + QStringLiteral(" (code ") + QString::number(rc) + QStringLiteral("), SQL: ") + sql, rc);
}

void Connection::dropStatements()
{
    for (sqlite3_stmt *s : std::as_const(m_cache))
        sqlite3_finalize(s);
    m_cache.clear();
    for (const Keyed &k : std::as_const(m_keyed))
        sqlite3_finalize(k.stmt);
    m_keyed.clear();
}

sqlite3_stmt *Connection::prepare(const QString &sql)
{
    if (auto it = m_cache.constFind(sql); it != m_cache.constEnd())
        return *it;
    sqlite3_stmt *stmt = compile(sql);
    m_cache.insert(sql, stmt);
    return stmt;
}

sqlite3_stmt *Connection::compile(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // The tail pointer is null, so just the first statement in the text is compiled. Text holding
    // nothing but blanks or comments succeeds with a null statement, which is reported below.
    const int rc
        = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(sql, rc);
    if (!stmt)
        throw SqlError(QStringLiteral("empty statement: ") + sql);
    // With more than 200 statements held, both caches are emptied at once. The new statement is in
    // neither yet, so it survives and becomes the first entry of the refilled cache.
    if (m_cache.size() + m_keyed.size() > 200)
        dropStatements();
    return stmt;
}

void Connection::bindAll(sqlite3_stmt *stmt, const std::vector<SqlValue> &binds)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite would read a missing value as NULL without an error, so a count that does not match
    // is refused.
    if (expected != int(binds.size()))
        throw SqlError(QStringLiteral("statement expects %1 values, got %2").arg(expected).arg(binds.size()));
    for (int i = 0; i < int(binds.size()); ++i) {
        const SqlValue &v = binds[size_t(i)];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (auto n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, i + 1, *n);
        } else if (auto d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, i + 1, *d);
        } else if (auto s = std::get_if<QString>(&v)) {
            const QByteArray u = s->toUtf8();
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, which is
            // needed because `u` is gone at the end of this branch.
            rc = sqlite3_bind_text64(
                stmt, i + 1, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (auto b = std::get_if<QByteArray>(&v)) {
            rc = sqlite3_bind_blob64(stmt, i + 1, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("bind"), rc);
    }
}

qint64 Connection::execute(const QString &sql, const std::vector<SqlValue> &binds)
{
    return run(prepare(sql), binds);
}

qint64 Connection::executeKeyed(const QByteArray &key, const std::shared_ptr<const void> &owner,
    const std::function<QString()> &makeSql, const std::vector<SqlValue> &binds)
{
    auto it = m_keyed.constFind(key);
    if (it == m_keyed.constEnd()) {
        sqlite3_stmt *stmt = compile(makeSql());
        // The iterator comes from the insert, after compile(), which may have emptied m_keyed.
        it = m_keyed.insert(key, { stmt, owner });
    }
    return run(it->stmt, binds);
}

qint64 Connection::run(sqlite3_stmt *stmt, const std::vector<SqlValue> &binds)
{
    Reset reset { stmt };
    bindAll(stmt, binds);
    int rc;
    // Rows that the statement yields are stepped over and dropped.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_sql(stmt)), rc);
    // SQLite's count for the latest INSERT, UPDATE or DELETE completed on this connection.
    return sqlite3_changes64(m_db);
}

void Connection::executeScript(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it; when SQLite supplied none, the
        // general text for the code is used.
        QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqlError(msg + QStringLiteral(" (code ") + QString::number(rc) + QStringLiteral("), SQL: ") + sql, rc);
    }
}

void Connection::forEach(
    const QString &sql, const std::vector<SqlValue> &binds, const std::function<void(const SqlRow &)> &onRow)
{
    sqlite3_stmt *stmt = prepare(sql);
    Reset reset { stmt };
    bindAll(stmt, binds);
    // One row object serves the whole result: names are filled once, values are overwritten at
    // each step. A callback that wants to keep a row must copy it, as select() does.
    SqlRow row;
    row.codec = secretCodec();
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        row.names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    row.values.resize(size_t(n));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            SqlValue &v = row.values[size_t(i)];
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                v = qint64(sqlite3_column_int64(stmt, i));
                break;
            case SQLITE_FLOAT:
                v = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT:
                v = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
                break;
            case SQLITE_BLOB: {
                const void *p = sqlite3_column_blob(stmt, i);
                v = QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt, i));
                break;
            }
            default:
                // NULL has to be stored explicitly, or the value of the previous row would show
                // through.
                v = std::monostate {};
            }
        }
        onRow(row);
    }
    // An error can come after some rows, which onRow has then already received.
    if (rc != SQLITE_DONE)
        fail(sql, rc);
}

std::vector<SqlRow> Connection::select(const QString &sql, const std::vector<SqlValue> &binds)
{
    std::vector<SqlRow> rows;
    forEach(sql, binds, [&](const SqlRow &r) { rows.push_back(r); });
    return rows;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool Connection::inTransaction() const
{
    // Autocommit is off between BEGIN and COMMIT or ROLLBACK. transaction() relies on this to join
    // a transaction already open and to skip a ROLLBACK when SQLite has rolled back by itself.
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace db
