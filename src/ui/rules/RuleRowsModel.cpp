/*
 * Serves rows of QVariantMap to a view, turning a role number into a map key by its place in
 * m_roles. With roles "name" and "url", Qt::UserRole + 1 reads "url".
 */
#include "ui/rules/RuleRowsModel.h"

RuleRowsModel::RuleRowsModel(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

int RuleRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RuleRowsModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const int at = role - Qt::UserRole;
    if (at < 0 || at >= m_roles.size())
        return {};
    return m_rows[index.row()].value(QString::fromLatin1(m_roles[at]));
}

QHash<int, QByteArray> RuleRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles[i]);
    return names;
}

void RuleRowsModel::setRows(QList<QVariantMap> rows)
{
    // An equal, non-zero count leaves the view's delegates in place, and count needs no signal.
    // Two empty lists take the reset path, because there is no first or last row to name in
    // dataChanged.
    if (rows.size() == m_rows.size() && !rows.isEmpty()) {
        m_rows = std::move(rows);
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}
