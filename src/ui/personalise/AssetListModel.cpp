/*
 * Serves a flat list of rows whose active state is asked from a callback on each read. New rows
 * reset the whole model, while a changed choice needs only refreshActive(), which keeps the rows
 * in place.
 */
#include "ui/personalise/AssetListModel.h"

AssetListModel::AssetListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void AssetListModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void AssetListModel::refreshActive()
{
    // Three rows give the range 0 to 2; an empty list has no valid index to announce.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { ActiveRole });
}

int AssetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AssetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case KeyRole:
        return row.key;
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case FamilyRole:
        return row.family;
    case SourceRole:
        return row.source;
    case ImportedRole:
        return row.imported;
    case ActiveRole:
        // Calling an empty std::function would throw, so without a callback the row counts as not
        // active.
        return isActive && isActive(row.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> AssetListModel::roleNames() const
{
    return { { KeyRole, "key" }, { TitleRole, "title" }, { FamilyRole, "family" }, { SourceRole, "source" },
        { ImportedRole, "imported" }, { ActiveRole, "active" } };
}
