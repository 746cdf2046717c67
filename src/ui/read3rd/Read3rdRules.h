#pragma once

#include "event/Event.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

class Reader3rdLogic;

// The replace rules and the Chinese conversion as the reader uses them: a change of either cleans
// the open book's texts again and lays the pages out anew; a selected text becomes a new rule.
class Read3rdRules : public QObject
{
    Q_OBJECT
public:
    explicit Read3rdRules(Reader3rdLogic &reader);
    ~Read3rdRules() override;

    // Drops the cleaned texts of the open book and lays its pages out from the texts cleaned anew.
    QCoro::Task<void> onReplaceRuleEvent();
    // Opens the rule editor on a rule that removes the selected text from this book.
    Q_INVOKABLE void editRuleFor(const QString &selected);
    // Follows the rule events and the conversion preference until close().
    void listen();
    void close();

private:
    Reader3rdLogic &m_reader;
    std::vector<Subscription> m_subscriptions;
    int m_prefListener = -1;
};
