#pragma once

#include <QString>
#include <stdexcept>

// An error in a rule's syntax that reaches the caller of the rule evaluation.
class RuleError : public std::runtime_error
{
public:
    explicit RuleError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
