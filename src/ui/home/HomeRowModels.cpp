/*
 * Serves the rows of two flat lists to QML: a view asks data() for one role of one row, and
 * roleNames() gives the names under which delegates bind to those roles.
 */
#include "ui/home/HomeRowModels.h"

int HomePageModel::rowCount(const QModelIndex &parent) const
{
    // List items have no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HomePageModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    // Has to come before the cast to size_t, which would turn -1 into a huge index.
    if (row < 0)
        return {};
    const HomePageRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case KeyRole:
        return r.key;
    case LabelRole:
        return r.label;
    case IconRole:
        return r.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> HomePageModel::roleNames() const
{
    return { { KeyRole, "key" }, { LabelRole, "label" }, { IconRole, "icon" } };
}

int GroupTabModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GroupTabModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const GroupTabRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case GroupIdRole:
        return r.groupId;
    case NameRole:
        return r.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupTabModel::roleNames() const
{
    return { { GroupIdRole, "groupId" }, { NameRole, "name" } };
}
