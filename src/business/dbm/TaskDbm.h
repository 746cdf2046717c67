#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

// Book caching records (table "cache_book"). Writes fire CacheBookEvent. Records read back
// carry fresh run state.
class CacheBookDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<qint64> add(CacheBook record);
    QCoro::Task<qint64> update(CacheBook record);
    QCoro::Task<qint64> remove(QString bookUrl);
    // Deletes the records created in [start, end) (each bound optional) and answers them, so
    // that their jobs can be stopped.
    QCoro::Task<std::vector<CacheBook>> removeRange(
        std::optional<QDateTime> startTime = std::nullopt, std::optional<QDateTime> endTime = std::nullopt);
    QCoro::Task<qint64> removeAll();
    QCoro::Task<std::vector<CacheBook>> gets();
    QCoro::Task<qint64> count();
};

// Download tasks (table "down_task"). Adds and deletes fire DownTaskEvent; progress writes do not.
class DownTaskDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // resume_data is left empty; the URL is stored in its persisted form.
    QCoro::Task<qint64> add(DownTask task);
    // Writes the counts, status, resume data and the update time.
    QCoro::Task<qint64> update(DownTask task);
    QCoro::Task<qint64> remove(QString id);
    QCoro::Task<std::vector<DownTask>> removeRange(
        std::optional<QDateTime> startTime = std::nullopt, std::optional<QDateTime> endTime = std::nullopt);
    QCoro::Task<qint64> removeAll();
    QCoro::Task<std::vector<DownTask>> gets();
    QCoro::Task<qint64> count();
};
