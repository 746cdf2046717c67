#include "ui/sources/SourceListModel.h"

#include "business/book/SourceExt.h"
#include "common/Tr.h"
#include "core/RegExps.h"

#include <QColor>

SourceListModel::SourceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sources.size());
}

bool SourceListModel::exploreUsable(const BookSource &source)
{
    return !source.exploreUrl.isEmpty() && !source.ruleExplore.bookUrl.isEmpty() && source.enabledExplore;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const BookSource &s = m_sources.at(index.row());
    switch (role) {
    case UrlRole:
        return s.bookSourceUrl;
    case NameRole:
    case Qt::DisplayRole:
        return s.bookSourceName;
    case GroupRole:
        return s.bookSourceGroup;
    case EnabledRole:
        return s.enabled;
    case ExploreUsableRole:
        return exploreUsable(s);
    case DiscoveryOnRole:
        return s.enabledExplore;
    case SignalColorRole:
        return SourceExt::signalColor(s);
    case HealthTextRole: {
        const auto &texts = SourceExt::SourceWeightShortDescriptions();
        const auto it = texts.find(s.weight);
        return it == texts.end() ? Tr::text(QStringLiteral("source_weight_short_good")) : it->second;
    }
    case HealthColorRole: {
        const auto &colors = SourceExt::SourceWeightColors();
        const auto it = colors.find(s.weight);
        return it == colors.end() ? QColor(QStringLiteral("#4caf50")) : it->second;
    }
    case CheckedRole:
        return m_checked ? m_checked(s.bookSourceUrl) : false;
    case PinnedRole:
        return s.weight == 9;
    case LoginUsableRole:
        return RegExps::url().match(s.loginUrl).hasMatch();
    case SectionRole:
        return m_sections.value(index.row());
    case SectionStartRole:
        return !m_sections.value(index.row()).isEmpty()
            && (index.row() == 0 || m_sections.value(index.row() - 1) != m_sections.value(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceListModel::roleNames() const
{
    return {
        { UrlRole, "url" },
        { NameRole, "name" },
        { GroupRole, "group" },
        { EnabledRole, "enabled" },
        { ExploreUsableRole, "exploreUsable" },
        { DiscoveryOnRole, "discoveryOn" },
        { SignalColorRole, "signalColor" },
        { HealthTextRole, "healthText" },
        { HealthColorRole, "healthColor" },
        { CheckedRole, "checked" },
        { PinnedRole, "pinned" },
        { LoginUsableRole, "loginUsable" },
        { SectionRole, "section" },
        { SectionStartRole, "sectionStart" },
    };
}

void SourceListModel::setSources(std::vector<BookSource> sources, QStringList sections)
{
    beginResetModel();
    m_sources = std::move(sources);
    m_sections = std::move(sections);
    endResetModel();
}

void SourceListModel::refreshChecks()
{
    if (!m_sources.empty())
        Q_EMIT dataChanged(index(0), index(int(m_sources.size()) - 1), { CheckedRole });
}

int SourceListModel::rowOf(const QString &url) const
{
    for (int i = 0; i < int(m_sources.size()); ++i)
        if (m_sources.at(i).bookSourceUrl == url)
            return i;
    return -1;
}

void SourceListModel::updateSource(const BookSource &source)
{
    const int row = rowOf(source.bookSourceUrl);
    if (row < 0)
        return;
    m_sources.at(row) = source;
    Q_EMIT dataChanged(index(row), index(row));
}

void SourceListModel::removeSource(const QString &url)
{
    const int row = rowOf(url);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_sources.erase(m_sources.begin() + row);
    if (row < m_sections.size())
        m_sections.removeAt(row);
    endRemoveRows();
}
