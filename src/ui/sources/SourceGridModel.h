#pragma once

#include "ui/sources/SourceListModel.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QQmlEngine>

// A source list laid out in lines of `columns` cells, row after row, for a TableView, which keeps
// the cells scrolled out for the cells scrolled in (a GridView makes every cell anew). A cell past
// the last source answers the empty values of its roles (`SourceListModel::emptyValue`).
//
// A change of the list reaches the view as one step: lines added or removed at the end and the
// cells from the first one that moved announced as changed, so the cells on screen take their
// new sources in place.
class SourceGridModel : public QAbstractTableModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SourceListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
public:
    explicit SourceGridModel(QObject *parent = nullptr);

    SourceListModel *source() const { return m_source; }
    void setSource(SourceListModel *source);
    int columns() const { return m_columns; }
    void setColumns(int columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();
    void columnsChanged();

private:
    int linesOf(int count) const { return (count + m_columns - 1) / m_columns; }
    int sourceCount() const { return m_source ? m_source->rowCount() : 0; }
    // A change of the list's rows from `first` on; shown once the list says it is applied.
    void moved(int first);
    void applied();
    void forward(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<SourceListModel> m_source;
    int m_columns = 1;
    int m_lines = 0;
    int m_movedFrom = -1;
};
