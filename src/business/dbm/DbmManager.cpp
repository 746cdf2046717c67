/*
 * Gives managers their checked way to the database: db() tests for closure at each call, so a
 * manager kept too long throws before sending anything.
 */
#include "business/dbm/DbmManager.h"

ReaderDatabase &DbmManager::db() const
{
    if (m_db->isClosed())
        throw db::SqlError(QStringLiteral("this manager's database was closed (by a repair or on the way out); take "
                                          "the manager afresh from Dbm: ")
            + m_db->path());
    return *m_db;
}

QCoro::Task<void> DbmManager::insertAll(std::vector<db::Companion> rows, db::InsertMode mode)
{
    // The unit owns the rows, since it runs on the worker.
    std::function<void(db::Connection &)> unit = [rows = std::move(rows), mode](db::Connection &c) {
        for (const db::Companion &r : rows)
            db::insertRow(c, r, mode);
    };
    co_await db().transaction<void>(std::move(unit));
}
