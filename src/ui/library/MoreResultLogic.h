#pragma once

#include "ui/library/GroupBooksLogic.h"

#include <QPointer>
#include <QQmlEngine>

// Every book of one result group, following the search that keeps filling it. Without the
// results page's controller the list stays as given and rows open the reader.
class MoreResultLogic : public GroupBooksLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(bool following READ following NOTIFY followingChanged FINAL)
public:
    // `argument`: the group (Searcher::GroupPtr); `tag`: the results controller's tag.
    MoreResultLogic(QVariant argument, QString tag, QObject *parent = nullptr);

    bool following() const { return !m_result.isNull(); }

    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void openCover(int row);
    Q_INVOKABLE QString sourceName(int row) const;
    Q_INVOKABLE void disableSource(int row);
    Q_INVOKABLE void deleteSource(int row);

    static MoreResultLogic *fromRoute(int routeId);

Q_SIGNALS:
    void followingChanged();

protected:
    void onReady() override;

private:
    void open(int row, bool cover);
    ScreenTask dropSource(std::shared_ptr<Book> book, bool remove);

    QPointer<ResultLogic> m_result;
};
