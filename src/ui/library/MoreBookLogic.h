#pragma once

#include "ui/library/GroupBooksLogic.h"

#include <QPointer>
#include <QQmlEngine>

class ChangeSourceLogic;

// Every book of one group of the change of source, following its search. A pick ends this
// page and then the change of source with that book; without that page a pick only leaves.
class MoreBookLogic : public GroupBooksLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
public:
    // `argument`: the group (Searcher::GroupPtr); `tag`: the change of source's tag ("" for
    // the untagged one).
    MoreBookLogic(QVariant argument, QString tag, QObject *parent = nullptr);

    // "current", "tried" or "" as the change of source marks the row's book.
    Q_INVOKABLE QString mark(int row) const;
    // The row of the book being re-sourced, -1 when it is not in the group.
    Q_INVOKABLE int currentRow() const;
    Q_INVOKABLE void pick(int row);

    static MoreBookLogic *fromRoute(int routeId);

protected:
    void onReady() override;

private:
    QPointer<ChangeSourceLogic> m_change;
};
