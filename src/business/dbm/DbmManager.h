#pragma once

#include "business/db/ReaderDatabase.h"

#include <memory>
#include <optional>

namespace dbm {
// A select's condition, order and limit.
inline db::Query query(db::Cond where, QStringList orderBy = {}, std::optional<qint64> limit = std::nullopt)
{
    db::Query q;
    q.where = std::move(where);
    q.orderBy = std::move(orderBy);
    q.limit = limit;
    return q;
}
} // namespace dbm

// Base of every manager: it holds its registry's database by shared ownership, so a manager
// kept past a repair still points at a live object and fails clearly instead of touching a
// closed connection.
class DbmManager
{
public:
    explicit DbmManager(std::shared_ptr<ReaderDatabase> db)
        : m_db(std::move(db))
    {
    }
    virtual ~DbmManager() = default;
    DbmManager(const DbmManager &) = delete;
    DbmManager &operator=(const DbmManager &) = delete;

    // The database; throws db::SqlError when a repair or the way out closed it.
    ReaderDatabase &db() const;
    std::shared_ptr<ReaderDatabase> database() const { return m_db; }

protected:
    // Writes the rows in one transaction of the worker: all or none.
    QCoro::Task<void> insertAll(std::vector<db::Companion> rows, db::InsertMode mode);

private:
    std::shared_ptr<ReaderDatabase> m_db;
};
