/*
 * Answers a view's questions about two flat row lists: how many rows there are and what a role
 * holds in one of them. In both models rowOf turns the index into a position, a negative position
 * or an unknown role gives an empty QVariant, and the role otherwise picks one field of the row
 * struct.
 */
#include "ui/library/SearchRowModels.h"

int TypeChoiceModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and a flat list has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TypeChoiceModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const TypeChoiceRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case TypeRole:
        return r.type;
    case CheckedRole:
        return r.checked;
    default:
        return {};
    }
}

QHash<int, QByteArray> TypeChoiceModel::roleNames() const
{
    return { { TypeRole, "type" }, { CheckedRole, "checked" } };
}

int EngineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EngineModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const EngineRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case NameRole:
        return r.name;
    case UrlRole:
        return r.url;
    default:
        return {};
    }
}

QHash<int, QByteArray> EngineModel::roleNames() const
{
    return { { NameRole, "name" }, { UrlRole, "url" } };
}
