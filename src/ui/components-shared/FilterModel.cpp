/*
 * Shows shared filter groups as a list model, one row per group, and writes choices straight into
 * them. confirm() and reset() send the values of all groups by signal, while cancel() leaves the
 * choices as they are. Each row's chips are built anew on every read.
 */
#include "ui/components-shared/FilterModel.h"

#include "ui/components-shared/AppTranslation.h"

// A null pointer is replaced by an empty list, so the other methods use m_groups without a check.
FilterModel::FilterModel(std::shared_ptr<QList<FilterGroup>> groups, QObject *parent)
    : QAbstractListModel(parent)
    , m_groups(groups ? std::move(groups) : std::make_shared<QList<FilterGroup>>())
{
    // Texts are translated when read, so views only need to read these roles again. With no groups
    // there is no valid index to announce.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] {
        if (!m_groups->isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_groups->size()) - 1), { TitleRole, ChipsRole });
    });
}

QVariant FilterModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const FilterGroup &g = m_groups->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return AppTranslation::text(g.title);
    case SelectedRole:
        return g.selected;
    case ChipsRole: {
        QVariantList chips;
        for (const FilterItem &item : g.items) {
            // An item whose value is empty counts as selected while its group has no choice.
            chips << QVariantMap { { QStringLiteral("label"), AppTranslation::text(item.label) },
                { QStringLiteral("value"), item.value }, { QStringLiteral("selected"), item.value == g.selected } };
        }
        return chips;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> FilterModel::roleNames() const
{
    return { { TitleRole, "title" }, { SelectedRole, "selected" }, { ChipsRole, "chips" } };
}

void FilterModel::choose(int group, const QString &value)
{
    if (group < 0 || group >= m_groups->size())
        return;
    FilterGroup &g = (*m_groups)[group];
    g.selected = g.selected == value ? QString() : value;
    // ChipsRole goes along because each chip's selected flag is computed from the group's value.
    Q_EMIT dataChanged(index(group), index(group), { SelectedRole, ChipsRole });
}

QStringList FilterModel::values() const
{
    QStringList out;
    for (const FilterGroup &g : *m_groups)
        out << g.selected;
    return out;
}

void FilterModel::reset()
{
    for (FilterGroup &g : *m_groups)
        g.selected.clear();
    if (!m_groups->isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_groups->size()) - 1), { SelectedRole, ChipsRole });
    Q_EMIT confirmed(values());
}
