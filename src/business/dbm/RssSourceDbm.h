#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

// RSS sources (table "rssSources"). addAll and the deletes fire RssSourceEvent; toggle does not.
class RssSourceDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::vector<RssSource>> gets();
    // Plain inserts in one transaction: a URL already stored (or twice in the list) stores none.
    QCoro::Task<void> addAll(std::vector<RssSource> sources);
    QCoro::Task<qint64> toggle(QString sourceUrl, bool enabled);
    QCoro::Task<qint64> remove(QString sourceUrl);
    QCoro::Task<qint64> removeIds(QStringList sourceUrls);
    QCoro::Task<qint64> count();
};
