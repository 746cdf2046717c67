#pragma once

#include "router/ScreenController.h"
#include "ui/library/ResultLogic.h"

#include <QQmlEngine>

// Every book of one search group, following the search that keeps filling it: the part the
// group pages of the results and of the change of source share.
class GroupBooksLogic : public ScreenController
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ResultBookModel *books READ books CONSTANT FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
public:
    ResultBookModel *books() { return &m_books; }
    QString title() const;

Q_SIGNALS:
    void titleChanged();

protected:
    // `argument`: the group (Searcher::GroupPtr); `tag`: the tag of the page that searches.
    GroupBooksLogic(QVariant argument, QString tag, QObject *parent);

    // The group and the tag of a route's page.
    static QVariant routeGroup(int routeId);
    static QString routeTag(int routeId);

    const QString &searchTag() const { return m_tag; }
    // Lists the group now and again whenever `searcher` (null: none) updates it.
    void follow(Searcher *searcher);
    void onClose() override;

    ResultBookModel m_books;

private:
    void rebuild();

    Searcher::GroupPtr m_group;
    QString m_tag;
    QMetaObject::Connection m_updates;
};
