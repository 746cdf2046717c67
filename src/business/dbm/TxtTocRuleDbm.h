#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

#include <optional>

// TXT chapter-title rules (table "txtTocRules"). Adds and deletes fire TxtTocRuleEvent.
class TxtTocRuleDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::optional<TxtTocRule>> getBy(qint64 id);
    // In ascending id.
    QCoro::Task<std::vector<TxtTocRule>> gets();
    QCoro::Task<qint64> add(TxtTocRule rule);
    QCoro::Task<void> addAll(std::vector<TxtTocRule> rules);
    // Fires nothing.
    QCoro::Task<qint64> update(TxtTocRule rule);
    QCoro::Task<qint64> remove(qint64 id);
    QCoro::Task<qint64> removeIds(QList<qint64> ids);
    QCoro::Task<qint64> count();
};
