#pragma once

#include "router/ScreenController.h"
#include "ui/library/ResultLogic.h"

#include <QPointer>
#include <QQmlEngine>

// Every book of one result group, following the search that keeps filling it. Without the
// results page's controller the list stays as given and rows open the reader.
class MoreResultLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(ResultBookModel *books READ books CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool following READ following NOTIFY changed)
public:
    // `argument`: the group (Searcher::GroupPtr); `tag`: the results controller's tag.
    MoreResultLogic(QVariant argument, QString tag, QObject *parent = nullptr);

    ResultBookModel *books() { return &m_books; }
    QString title() const;
    bool following() const { return !m_result.isNull(); }

    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void openCover(int row);
    Q_INVOKABLE QString sourceName(int row) const;
    Q_INVOKABLE void disableSource(int row);
    Q_INVOKABLE void deleteSource(int row);

    static MoreResultLogic *fromRoute(int routeId);

Q_SIGNALS:
    void changed();

protected:
    void onReady() override;
    void onClose() override;

private:
    void rebuild();
    void open(int row, bool cover);
    ScreenTask dropSource(std::shared_ptr<Book> book, bool remove);

    Searcher::GroupPtr m_group;
    QString m_tag;
    QPointer<ResultLogic> m_result;
    ResultBookModel m_books;
    QMetaObject::Connection m_updates;
};
