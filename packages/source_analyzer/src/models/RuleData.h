#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Rule variables of a record: short values in variableMap, values of 10,000 UTF-16 units or more
// in bigVariableMap. Never persisted or copied.
class RuleDataInterface
{
public:
    static constexpr qsizetype kBigLength = 10000;

    QHash<QString, QString> variableMap;
    QHash<QString, QString> bigVariableMap;

    void putVariable(const QString &key, const QString &value);
    void putBigVariable(const QString &key, const std::optional<QString> &value);
    std::optional<QString> getVariable(const QString &key) const;
    std::optional<QString> getBigVariable(const QString &key) const;
};
