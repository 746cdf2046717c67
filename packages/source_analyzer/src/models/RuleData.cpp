/*
 * Keeps rule variables in two maps split by length, and looks them up with the short map first.
 */
#include "models/RuleData.h"

void RuleDataInterface::putVariable(const QString &key, const QString &value)
{
    if (value.size() >= kBigLength) {
        // The key leaves the other map on each write, so a variable that grows from 9,999 to
        // 10,000 units leaves no short value for getVariable to find first.
        variableMap.remove(key);
        putBigVariable(key, value);
    } else {
        bigVariableMap.remove(key);
        variableMap.insert(key, value);
    }
}

void RuleDataInterface::putBigVariable(const QString &key, const std::optional<QString> &value)
{
    if (!value)
        bigVariableMap.remove(key);
    else
        bigVariableMap.insert(key, *value);
}

std::optional<QString> RuleDataInterface::getVariable(const QString &key) const
{
    if (auto it = variableMap.constFind(key); it != variableMap.constEnd())
        return *it;
    return getBigVariable(key);
}

std::optional<QString> RuleDataInterface::getBigVariable(const QString &key) const
{
    if (auto it = bigVariableMap.constFind(key); it != bigVariableMap.constEnd())
        return *it;
    return std::nullopt;
}
