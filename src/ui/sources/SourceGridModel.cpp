/*
 * Shows a flat source list as a table by computing each cell's source row from its line and
 * column. Structural changes of the list are not passed on one by one: moved notes the lowest row
 * touched, and applied later turns that into lines added or removed at the end plus one
 * dataChanged. Plain data changes go through forward at once. m_lines is the line count the view
 * has been told, so it may lag behind the list until applied runs.
 */
#include "ui/sources/SourceGridModel.h"

#include <algorithm>

SourceGridModel::SourceGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void SourceGridModel::setSource(SourceListModel *source)
{
    if (m_source == source)
        return;
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { moved(first); });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { moved(first); });
        // Both ends of a move matter: a row taken from 7 to 2 shifts everything from 2 on.
        connect(m_source, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int, const QModelIndex &, int to) { moved(std::min(first, to)); });
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] { moved(0); });
        connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] { moved(0); });
        connect(m_source, &QAbstractItemModel::dataChanged, this, &SourceGridModel::forward);
        connect(m_source, &SourceListModel::applied, this, &SourceGridModel::applied);
    }
    // The new layout is read from the list as it is now, so changes noted earlier no longer count.
    m_lines = linesOf(sourceCount());
    m_movedFrom = -1;
    endResetModel();
    Q_EMIT sourceChanged();
}

void SourceGridModel::setColumns(int columns)
{
    // At least one column, because m_columns is a divisor throughout. A new width puts sources in
    // other cells, hence the full reset.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    m_lines = linesOf(sourceCount());
    m_movedFrom = -1;
    endResetModel();
    Q_EMIT columnsChanged();
}

int SourceGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_lines;
}

int SourceGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SourceGridModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const int at = index.row() * m_columns + index.column();
    if (!m_source || at >= m_source->rowCount())
        return SourceListModel::emptyValue(role);
    return m_source->data(m_source->index(at), role);
}

QHash<int, QByteArray> SourceGridModel::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray> {};
}

void SourceGridModel::moved(int first)
{
    // -1 means that nothing is pending; otherwise the lowest row wins, as all cells after it may
    // show other sources.
    m_movedFrom = m_movedFrom < 0 ? first : std::min(m_movedFrom, first);
}

void SourceGridModel::applied()
{
    if (m_movedFrom < 0)
        return;
    const int firstLine = m_movedFrom / m_columns;
    m_movedFrom = -1;
    const int oldLines = m_lines;
    const int newLines = linesOf(sourceCount());
    if (newLines > oldLines) {
        beginInsertRows({}, oldLines, newLines - 1);
        // rowCount answers from m_lines, so it has to change between the begin and end calls.
        m_lines = newLines;
        endInsertRows();
    } else if (newLines < oldLines) {
        beginRemoveRows({}, newLines, oldLines - 1);
        m_lines = newLines;
        endRemoveRows();
    }
    // Lines that were there before show other sources (or none) from the first change on. (A
    // layout change is no use: a TableView then gives each cell on screen the item it had, and
    // an item kept at its place reads nothing again.)
    const int lastLine = std::min(oldLines, newLines) - 1;
    if (firstLine <= lastLine)
        Q_EMIT dataChanged(index(firstLine, 0), index(lastLine, m_columns - 1));
}

void SourceGridModel::forward(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    int first = topLeft.row();
    int last = bottomRight.row();
    // Rows past a structural change are announced with it.
    if (m_movedFrom >= 0)
        last = std::min(last, m_movedFrom - 1);
    // Cells beyond the lines announced so far do not exist for the view yet.
    last = std::min(last, m_lines * m_columns - 1);
    if (first > last)
        return;
    const int firstLine = first / m_columns;
    const int lastLine = last / m_columns;
    if (firstLine == lastLine)
        Q_EMIT dataChanged(index(firstLine, first % m_columns), index(lastLine, last % m_columns), roles);
    else
        Q_EMIT dataChanged(index(firstLine, 0), index(lastLine, m_columns - 1), roles);
}
