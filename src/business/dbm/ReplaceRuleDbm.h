#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

// Replace rules (table "replace_rules"). Writes fire ReplaceRuleEvent.
class ReplaceRuleDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // Pinned first (sort order descending), then by id; a keyword matches scope, pattern,
    // replacement, name or group.
    QCoro::Task<std::vector<ReplaceRule>> gets(QString keyword = {});
    // Inserts without the id; answers the new id (the rule object keeps its own).
    QCoro::Task<qint64> add(ReplaceRule rule);
    // All rules or none.
    QCoro::Task<void> addAll(std::vector<ReplaceRule> rules);
    QCoro::Task<qint64> update(ReplaceRule rule);
    QCoro::Task<qint64> toggle(qint64 id, bool enabled);
    QCoro::Task<qint64> toggleMulti(QList<qint64> ids, bool enabled);
    QCoro::Task<qint64> remove(qint64 id);
    QCoro::Task<qint64> removeIds(QList<qint64> ids);
    QCoro::Task<qint64> count();
};
