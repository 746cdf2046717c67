#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

// Role rules of read-aloud (table "role_rules"). Writes fire RoleRuleEvent.
class RoleRuleDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // With a scope: that book's rules and the rules for every book; a keyword matches name,
    // group or speaker name. Book-limited rules first, then by id.
    QCoro::Task<std::vector<RoleRule>> gets(QString keyword = {}, QString scope = {});
    // The built-in rules, when the table is empty.
    QCoro::Task<void> addDefaults();
    // Keeps the ids given, an empty one filled as add does; all rules or none.
    QCoro::Task<void> addAll(std::vector<RoleRule> rules);
    // An empty id becomes the MD5 of name|group|regex (also on the passed rule).
    QCoro::Task<qint64> add(RoleRule &rule);
    QCoro::Task<qint64> update(RoleRule rule);
    QCoro::Task<qint64> toggle(QString id, bool activate);
    QCoro::Task<qint64> remove(QString id);
    QCoro::Task<qint64> count();
};
