/*
 * Keeps one SQLite connection on one worker thread and feeds it units of work through a queue, so
 * they run one at a time in the order they were posted. The constructor queues the opening as the
 * first unit, which makes later units wait for the schema and the start-up checks. The query
 * methods hand run() a lambda that receives the connection. A failed opening is kept in
 * m_openError and passed to each unit in place of a connection; m_openRefused marks the failures
 * that are not tried again. On closing, m_closing turns new units away, while m_closed lets the
 * worker end once the queue is empty.
 */
#include "business/db/ReaderDatabase.h"

#include "business/db/TableRebuild.h"
#include "fs/Folder.h"

#include <QDebug>
#include <QLoggingCategory>

#include <sqlite3.h>

namespace {
Q_LOGGING_CATEGORY(lcDb, "com.brevan.reader.db")

// Result codes no retry mends: the file is not a database, or a damaged one.
bool isNeverUsable(int code)
{
    // The low byte of an extended code is the primary one: 267 & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Rebuilds a table that lacks a column, keeping what rows fit.
void rebuild(db::Connection &c, const db::TableDef &def, const std::optional<db::Companion> &defaults)
{
    const db::RebuildResult r = db::rebuildKeepingRows(c, def, defaults);
    qCWarning(lcDb).noquote() << QStringLiteral("--> rebuilt table %1: %2 rows kept, %3 rows dropped")
                                     .arg(def.sqlName)
                                     .arg(r.kept)
                                     .arg(r.dropped);
}

// A VACUUM rewrites and syncs the whole file, which every statement after the opening waits
// for; it runs only when free pages make up a quarter of the file.
bool worthCompacting(db::Connection &c)
{
    const qint64 pages = c.select(QStringLiteral("PRAGMA page_count;")).front().integer(QStringLiteral("page_count"));
    const qint64 free
        = c.select(QStringLiteral("PRAGMA freelist_count;")).front().integer(QStringLiteral("freelist_count"));
    // With 100 pages, 25 free ones are enough (25 * 4 = 100) and 24 are not. The first test keeps
    // a new file of 0 pages out, for which 0 >= 0 would hold.
    return free > 0 && free * 4 >= pages;
}

QString defaultPath()
{
    return Folder::data().filePath(QStringLiteral("reader.sqlite"));
}
} // namespace

ReaderDatabase::ReaderDatabase(
    std::optional<QString> path, db::SecretCodec codec, std::chrono::milliseconds busyTimeout)
    : m_path(path.value_or(defaultPath()))
    , m_codec(std::move(codec))
    , m_busyTimeout(busyTimeout)
{
    qDebug().noquote() << QStringLiteral("--> schemaVersion: ") + QString::number(schemaVersion);
    // The opening and the start-up checks are the first unit of the worker: the gate.
    m_jobs.push_back([this](db::Connection *, std::exception_ptr) { openAndCheck(); });
    // Started last, when the members are set and the opening is queued; until here no other thread
    // exists, so the queue needs no lock.
    m_thread = std::thread([this] { workerLoop(); });
}

ReaderDatabase::~ReaderDatabase()
{
    shutdown();
}

void ReaderDatabase::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_closing) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    // A unit that comes too late runs at once on the caller's thread, with no connection and the
    // reason as its error. The lock has been released by then, so the unit may call back into this
    // object.
    job(nullptr, std::make_exception_ptr(db::SqlError(QStringLiteral("the database is closed: ") + m_path)));
}

void ReaderDatabase::workerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // m_closed alone does not end the loop: units still queued are run first, and the
            // break comes with an empty queue.
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_closed; });
            if (m_jobs.empty())
                break;
            // The unit is taken out and the lock released before it runs, so that others can post
            // meanwhile.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // An opening that failed for a passing reason (a lock, a full disk) is tried again.
        if (!m_connection && m_openError && !m_openRefused)
            openAndCheck();
        std::exception_ptr refused = m_openError;
        // The opening unit itself also gets this error, since no connection exists before it; it
        // ignores both arguments.
        if (!refused && !m_connection)
            refused = std::make_exception_ptr(db::SqlError(QStringLiteral("the database is closed: ") + m_path));
        job(m_connection.get(), refused);
    }
    // Closed on the worker, the thread that used the connection, which was opened without SQLite's
    // own locking.
    m_connection.reset();
}

void ReaderDatabase::openAndCheck()
{
    qDebug().noquote() << QStringLiteral("db: ") + m_path;
    // Cleared for this attempt; the handler below stores the new error if it fails too.
    m_openError = nullptr;
    try {
        // The codec is copied, not moved, because a later attempt needs it again.
        m_connection = std::make_unique<db::Connection>(m_path, m_codec, int(m_busyTimeout.count()));
        db::Connection &c = *m_connection;
        c.executeScript(QStringLiteral("pragma journal_mode = DELETE;"));
        // A page cache of up to 16 MB holds a shelf of many thousands of books, so reading the
        // shelf again (a filter, a reload) neither reads its pages from the file again nor
        // sorts it through temporary files.
        c.executeScript(QStringLiteral("pragma cache_size = -16000;"));
        try {
            if (worthCompacting(c))
                c.executeScript(QStringLiteral("VACUUM;"));
        } catch (const db::SqlError &e) {
            // A failed VACUUM, for example on a full disk, costs nothing but the space; a file
            // that is damaged or no database ends the opening.
            if (isNeverUsable(e.code()))
                throw;
            qCWarning(lcDb).noquote() << QStringLiteral("--> VACUUM skipped: ") + e.message();
        }
        const qint64 version
            = c.select(QStringLiteral("PRAGMA user_version;")).front().integer(QStringLiteral("user_version"));
        // SQLite reports 0 for a file whose version was never set. The tables and the version are
        // written in one transaction, so an interrupted creation leaves 0 behind and starts over
        // next time.
        if (version == 0) {
            c.transaction([&] {
                for (const db::TableDef *t : allSchemaEntities())
                    c.executeScript(t->createSql());
                c.executeScript(
                    QStringLiteral("PRAGMA user_version = ") + QString::number(schemaVersion) + QLatin1Char(';'));
            });
        } else if (version != schemaVersion) {
            // Older and newer versions are both refused, and for good: another attempt would read
            // the same number.
            m_openRefused = true;
            throw db::SqlError(QStringLiteral("no upgrade from schema version %1 to %2 for %3")
                                   .arg(version)
                                   .arg(schemaVersion)
                                   .arg(m_path));
        }
    } catch (const std::exception &e) {
        if (const auto *sql = dynamic_cast<const db::SqlError *>(&e); sql && isNeverUsable(sql->code()))
            m_openRefused = true;
        m_openError = std::current_exception();
        // Without a connection, the worker passes m_openError to the units that follow.
        m_connection.reset();
        qCWarning(lcDb).noquote() << QStringLiteral("--> opening failed")
                + (m_openRefused ? QStringLiteral(": ") : QStringLiteral(" (tried again by the next statement): "))
                + QString::fromUtf8(e.what());
        return;
    }
    // Outside the try block: what goes wrong in the checks is logged there and does not turn the
    // opening into a failure.
    runStartupChecks(*m_connection);
}

// Three passes over an opened database: the named tables one by one, so that a failure of one does
// not hold up the next; then the whole schema, which stops at its first error; then the probes for
// columns. The probes come last, when missing tables have had their chance to be created.
void ReaderDatabase::runStartupChecks(db::Connection &c)
{
    auto report = [](const std::exception &e) {
        qCWarning(lcDb).noquote() << QStringLiteral("--> start-up check: ") + QString::fromUtf8(e.what());
    };
    for (const db::TableDef *t : tables::namedTables()) {
        try {
            c.executeScript(t->createSql());
        } catch (const std::exception &e) {
            report(e);
        }
    }
    try {
        for (const db::TableDef *t : allSchemaEntities())
            c.executeScript(t->createSql());
    } catch (const std::exception &e) {
        report(e);
    }
    for (const tables::Probe &p : tables::probes()) {
        try {
            // Fixed table and column names only.
            const QString sql
                = QStringLiteral("SELECT COUNT(*) as count FROM sqlite_master WHERE type='table' AND name='")
                + p.table->sqlName + QStringLiteral("' AND sql LIKE '%") + QString::fromUtf8(p.column)
                + QStringLiteral("%';");
            // The column is looked for in the CREATE TABLE text that SQLite stores. A count of 0
            // means that the text lacks the column or that the table does not exist, and either
            // leads to a rebuild.
            const auto rows = c.select(sql);
            if (rows.size() != 1 || rows.front().integer(QStringLiteral("count")) <= 0)
                rebuild(c, *p.table, p.defaults());
        } catch (const std::exception &e) {
            report(e);
        }
    }
}

void ReaderDatabase::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_closed = true;
        // The worker may be asleep with an empty queue and has to be woken to see m_closed.
        m_wake.notify_one();
    }
    // Done without the lock, which the worker needs to finish its queue. After a first shutdown
    // the thread is no longer joinable, so the destructor may call this again after close().
    if (m_thread.joinable())
        m_thread.join();
}

// Tells why the file can never be opened, or none. The empty unit queues behind the opening, so
// the outcome is settled when it returns. A failure that may pass, such as a lock, also yields
// none, and the unit itself sets off another attempt.
QCoro::Task<std::optional<QString>> ReaderDatabase::openRefusal()
{
    QString reason;
    try {
        co_await run<void>([](db::Connection &) {});
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (reason.isEmpty() || !m_openRefused)
        co_return std::nullopt;
    co_return reason;
}

QCoro::Task<void> ReaderDatabase::close()
{
    // The close unit runs after every unit issued before it.
    co_await run<void>([this](db::Connection &) {
        // post() and isClosed() read the flag on other threads. Units posted between the call of
        // close() and this point are still in the queue, and shutdown() lets them finish.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    });
    shutdown();
}

bool ReaderDatabase::isClosed() const
{
    std::lock_guard lock(m_mutex);
    // True as soon as closing begins, even while queued units are still running.
    return m_closing;
}

QCoro::Task<qint64> ReaderDatabase::insert(db::Companion values, db::InsertMode mode)
{
    // The arguments move into the lambda because the unit runs later on the worker, when the
    // caller's own may be gone.
    return run<qint64>(
        [values = std::move(values), mode](db::Connection &c) { return db::insertRow(c, values, mode); });
}

QCoro::Task<qint64> ReaderDatabase::update(db::Companion values, db::Cond where)
{
    return run<qint64>([values = std::move(values), where = std::move(where)](
                           db::Connection &c) { return db::updateRows(c, values, where); });
}

QCoro::Task<qint64> ReaderDatabase::remove(const db::TableDef &table, db::Cond where)
{
    // The table is captured by reference, unlike the condition, so the definition must live until
    // the unit has run.
    return run<qint64>(
        [&table, where = std::move(where)](db::Connection &c) { return db::deleteRows(c, table, where); });
}

QCoro::Task<qint64> ReaderDatabase::countX(const db::TableDef &table, db::Cond where)
{
    return run<qint64>(
        [&table, where = std::move(where)](db::Connection &c) { return db::countRows(c, table, where); });
}

QCoro::Task<bool> ReaderDatabase::exists(const db::TableDef &table, db::Cond where)
{
    // Counts the matching rows and compares the number with 0.
    const qint64 n = co_await countX(table, std::move(where));
    co_return n > 0;
}

QCoro::Task<std::vector<db::SqlRow>> ReaderDatabase::customSelect(QString sql, std::vector<db::SqlValue> binds)
{
    // The rows are collected in full on the worker before the caller gets them.
    return run<std::vector<db::SqlRow>>(
        [sql = std::move(sql), binds = std::move(binds)](db::Connection &c) { return c.select(sql, binds); });
}

QCoro::Task<qint64> ReaderDatabase::customStatement(QString sql, std::vector<db::SqlValue> binds)
{
    return run<qint64>(
        [sql = std::move(sql), binds = std::move(binds)](db::Connection &c) { return c.execute(sql, binds); });
}

QCoro::Task<std::vector<Book>> ReaderDatabase::books(std::optional<BookFetch> fetch)
{
    return run<std::vector<Book>>(
        [fetch = std::move(fetch)](db::Connection &c) { return tables::selectBooks(c, fetch); });
}

QCoro::Task<QStringList> ReaderDatabase::bookUrls(BookFetch fetch)
{
    return run<QStringList>([fetch = std::move(fetch)](db::Connection &c) { return tables::selectBookUrls(c, fetch); });
}

QCoro::Task<qint64> ReaderDatabase::bookTotal(std::optional<BookFetch> fetch)
{
    return run<qint64>([fetch = std::move(fetch)](db::Connection &c) { return tables::countBooks(c, fetch); });
}

QCoro::Task<bool> ReaderDatabase::isFieldExist(QString table, QString column)
{
    // The LIKE pattern is bound, so any names are safe here.
    std::vector<db::SqlValue> binds;
    // The order follows the two "?" in the statement: the table name, then the column pattern.
    binds.emplace_back(table);
    binds.emplace_back(QString(QLatin1Char('%') + column + QLatin1Char('%')));
    const auto rows = co_await customSelect(
        QStringLiteral("SELECT COUNT(*) as count FROM sqlite_master WHERE type='table' AND name=? AND sql LIKE ?;"),
        std::move(binds));
    co_return rows.size() == 1 && rows.front().integer(QStringLiteral("count")) > 0;
}

// Rebuilds `def` when the stored definition of `table` does not mention `column`. `def` is held by
// reference across the waits, so it must outlive the task.
QCoro::Task<void> ReaderDatabase::checkAndRebuildTable(QString table, QString column, const db::TableDef &def)
{
    if (co_await isFieldExist(table, column))
        co_return;
    std::optional<db::Companion> defaults;
    // Defaults belong to the probe that points at this very definition object, compared by
    // address. If several do, the last one counts; if none does, the rebuild runs without
    // defaults.
    for (const tables::Probe &p : tables::probes())
        if (p.table == &def)
            defaults = p.defaults();
    co_await run<void>([&def, defaults = std::move(defaults)](db::Connection &c) { rebuild(c, def, defaults); });
}
