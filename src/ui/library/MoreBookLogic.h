#pragma once

#include "router/ScreenController.h"
#include "ui/library/ResultLogic.h"

#include <QPointer>
#include <QQmlEngine>

class ChangeSourceLogic;

// Every book of one group of the change of source, following its search. A pick ends this
// page and then the change of source with that book; without that page a pick only leaves.
class MoreBookLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(ResultBookModel *books READ books CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
public:
    // `argument`: the group (Searcher::GroupPtr); `tag`: the change of source's tag ("" for
    // the untagged one).
    MoreBookLogic(QVariant argument, QString tag, QObject *parent = nullptr);

    ResultBookModel *books() { return &m_books; }
    QString title() const;
    // "current", "tried" or "" as the change of source marks the row's book.
    Q_INVOKABLE QString mark(int row) const;
    // The row of the book being re-sourced, -1 when it is not in the group.
    Q_INVOKABLE int currentRow() const;
    Q_INVOKABLE void pick(int row);

    static MoreBookLogic *fromRoute(int routeId);

Q_SIGNALS:
    void changed();

protected:
    void onReady() override;
    void onClose() override;

private:
    void rebuild();

    Searcher::GroupPtr m_group;
    QString m_tag;
    QPointer<ChangeSourceLogic> m_change;
    ResultBookModel m_books;
    QMetaObject::Connection m_updates;
};
