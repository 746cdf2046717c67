#pragma once

#include "business/dbm/DbmManager.h"
#include "business/model/Records.h"

#include <QCoroTask>

#include <optional>
#include <vector>

// The user's book groups ("book_groups"). Every write fires GroupEvent after it has completed.
class BookGroupDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    // Stored order (by id); only the hidden or the shown ones when `show` is given.
    QCoro::Task<std::vector<BookGroup>> gets(std::optional<bool> show = std::nullopt);
    QCoro::Task<std::optional<BookGroup>> getById(qint64 groupId);
    // A new group named `name`; returns its id. A name already taken fails (UNIQUE).
    QCoro::Task<qint64> add(QString name, bool show = true);
    // Writes every stored column but the id.
    QCoro::Task<qint64> update(BookGroup group);
    QCoro::Task<qint64> changeCover(BookGroup &group, QString cover);
    QCoro::Task<qint64> removeGroups(std::vector<qint64> groupIds);
    QCoro::Task<qint64> removeById(qint64 groupId);

private:
    QCoro::Task<qint64> write(std::function<qint64(db::Connection &)> unit);
};
