#pragma once

#include "business/dbm/DbmManager.h"
#include "business/model/Records.h"

#include <QCoroTask>

#include <vector>

// The words the user searched for ("search_keywords"). No events.
class SearchKeywordDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    QCoro::Task<std::vector<SearchKeyword>> getRecents();
    QCoro::Task<std::vector<SearchKeyword>> getHots();
    // Records one search of the trimmed word (links are skipped, 0): the new row's id or the
    // number of rows updated.
    QCoro::Task<qint64> add(QString word);
    QCoro::Task<qint64> addAt(QString word, qint64 nowMs);
    QCoro::Task<qint64> remove(QString word);
    QCoro::Task<qint64> removeAll();
};
