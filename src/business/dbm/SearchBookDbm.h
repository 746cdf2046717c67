#pragma once

#include "business/dbm/DbmManager.h"
#include "business/model/Records.h"

#include <QCoroTask>

#include <vector>

// Cached search results ("search_book"). No events.
class SearchBookDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    QCoro::Task<std::vector<SearchBook>> getsByKeyword(QString keyword);
    QCoro::Task<std::vector<SearchBook>> gets(QString sourceUrl, QString keyword);
    // Plain inserts in one transaction: a result already cached fails the whole batch.
    QCoro::Task<void> addAll(std::vector<SearchBook> books);
    // Deletes the results fetched before now minus the preference searchCacheDay.
    QCoro::Task<qint64> deleteExpired();
    QCoro::Task<qint64> deleteExpiredAt(qint64 nowMs, qint64 cacheDays);
    QCoro::Task<qint64> deleteKeyword(QString keyword);
    QCoro::Task<qint64> deleteAll();
};
