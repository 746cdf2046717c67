/*
 * Keeps a snapshot row per book source and brings the old rows to a new list by comparing URLs.
 * setSources() builds the new rows and apply() carries them in: rows that leave go first, new ones
 * come in next, and changed ones are announced last, each step relying on the row numbers the one
 * before it left. updateSource() and removeSource() patch a single row without that comparison.
 * The checked mark is not part of a row: data() asks the screen's callback each time, so a changed
 * selection needs refreshChecks() to reach the view.
 */
#include "ui/sources/SourceListModel.h"

#include "business/book/SourceExt.h"
#include "common/Tr.h"
#include "core/RegExps.h"

#include <QColor>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Thousands of rows take a millisecond or more to free: a long list of them is freed on the
// thread pool.
template <typename Rows> void freeAside(Rows rows)
{
    // Null entries are not counted, because apply() passes lists whose rows have mostly moved
    // elsewhere. With 40 live rows the list dies here when the function returns; with 300 it goes
    // to the pool.
    constexpr std::ptrdiff_t kFreedHere = 256;
    if (std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r != nullptr; }) < kFreedHere)
        return;
    // The rows are move-only, so the shared pointer is what makes the lambda copyable. Resetting
    // it inside the task frees the rows on the worker thread.
    QThreadPool::globalInstance()->start([held = std::make_shared<Rows>(std::move(rows))]() mutable { held.reset(); });
}

} // namespace

SourceListModel::SourceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

SourceListModel::~SourceListModel() = default;

// Takes everything data() and the row comparison need, so later edits to the source do not show
// until a new snapshot is made. A field added to Row must be filled here, or its changes will not
// be noticed.
SourceListModel::Row SourceListModel::Row::of(const BookSource &source, const QString &section)
{
    Row r;
    r.url = source.bookSourceUrl;
    r.name = source.bookSourceName;
    r.group = source.bookSourceGroup;
    r.loginUrl = source.loginUrl;
    r.section = section;
    r.weight = source.weight;
    r.respondTime = source.respondTime;
    r.enabled = source.enabled;
    r.discoveryOn = source.enabledExplore;
    r.exploreUsable = SourceListModel::exploreUsable(source);
    return r;
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool SourceListModel::exploreUsable(const BookSource &source)
{
    // The switch alone is not enough: a source with the switch on but no entries has discoveryOn
    // true and exploreUsable false.
    return !source.exploreUrl.isEmpty() && !source.ruleExplore.bookUrl.isEmpty() && source.enabledExplore;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const Row &r = *m_rows.at(size_t(index.row()));
    switch (role) {
    case UrlRole:
        return r.url;
    case NameRole:
    case Qt::DisplayRole:
        return r.name;
    case GroupRole:
        return r.group;
    case EnabledRole:
        return r.enabled;
    case ExploreUsableRole:
        return r.exploreUsable;
    case DiscoveryOnRole:
        return r.discoveryOn;
    case SignalColorRole:
        return SourceExt::getSignalColor(r.respondTime);
    case HealthTextRole: {
        const auto &texts = SourceExt::SourceWeightShortDescriptions();
        const auto it = texts.find(r.weight);
        // A weight missing from the table reads as good. HealthColorRole falls back in the same
        // way, so the two defaults must stay in step.
        return it == texts.end() ? Tr::text(QStringLiteral("source_weight_short_good")) : it->second;
    }
    case HealthColorRole: {
        const auto &colors = SourceExt::SourceWeightColors();
        const auto it = colors.find(r.weight);
        return it == colors.end() ? QColor(QStringLiteral("#4caf50")) : it->second;
    }
    case CheckedRole:
        // Until setChecked() has given a callback, every row reads as unchecked.
        return m_checked ? m_checked(r.url) : false;
    case PinnedRole:
        return r.weight == 9;
    case LoginUsableRole:
        return RegExps::url().match(r.loginUrl).hasMatch();
    case SectionRole:
        return r.section;
    case SectionStartRole:
        // Sections A, A, B give true, false, true. The answer depends on the row above, so
        // inserting or removing a row can change it for a neighbour that is itself unchanged.
        return !r.section.isEmpty() && (index.row() == 0 || m_rows.at(size_t(index.row()) - 1)->section != r.section);
    default:
        return {};
    }
}

// Gives the same kind of value as data() for each role. A new role needs a case here too, or an
// empty cell reads as an invalid value.
QVariant SourceListModel::emptyValue(int role)
{
    switch (role) {
    case EnabledRole:
    case ExploreUsableRole:
    case DiscoveryOnRole:
    case CheckedRole:
    case PinnedRole:
    case LoginUsableRole:
    case SectionStartRole:
        return false;
    case SignalColorRole:
    case HealthColorRole:
        return QColor(Qt::transparent);
    case UrlRole:
    case NameRole:
    case Qt::DisplayRole:
    case GroupRole:
    case HealthTextRole:
    case SectionRole:
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceListModel::roleNames() const
{
    // Qt::DisplayRole has no name here, though data() still answers it with the source's name for
    // callers that use the role number.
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

void SourceListModel::setSources(const std::vector<BookSource> &sources, QStringList sections)
{
    Rows next;
    next.reserve(sources.size());
    // value() answers an empty string past the end, so a missing or short section list leaves the
    // remaining rows without a section.
    for (size_t i = 0; i < sources.size(); ++i)
        next.push_back(std::make_unique<Row>(Row::of(sources[i], sections.value(qsizetype(i)))));
    apply(std::move(next));
    Q_EMIT applied();
}

// With old rows A B C D and new rows B D, the walk over the old list meets B at 1 and D at 3:
// stays becomes 0 1 0 1, there becomes 1 1, and the answer is 2. Both flag lists must come in
// zeroed and sized to their own list.
int SourceListModel::keptInOrder(const Rows &next, std::vector<char> &stays, std::vector<char> &there) const
{
    // A keyword typed or taken back keeps the order: one list holds the other as it is, and a
    // walk over both finds the rows that stay without hashing every URL.
    const Rows &longer = next.size() > m_rows.size() ? next : m_rows;
    // All four choices use the same comparison, so each flag list stays with its rows. Lists of
    // equal size count the old one as the longer and match only if their URLs agree place by
    // place.
    const Rows &shorter = next.size() > m_rows.size() ? m_rows : next;
    std::vector<char> &longFlags = next.size() > m_rows.size() ? there : stays;
    std::vector<char> &shortFlags = next.size() > m_rows.size() ? stays : there;
    size_t j = 0;
    for (size_t i = 0; i < longer.size() && j < shorter.size(); ++i) {
        if (longer[i]->url == shorter[j]->url) {
            longFlags[i] = 1;
            shortFlags[j] = 1;
            ++j;
        }
    }
    if (j == shorter.size())
        return int(j);
    // A walk that failed has marked some pairs already; the search in apply() needs both lists
    // back at zero.
    std::fill(stays.begin(), stays.end(), 0);
    std::fill(there.begin(), there.end(), 0);
    return -1;
}

bool SourceListModel::hasSections() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const auto &r) { return !r->section.isEmpty(); });
}

void SourceListModel::resetTo(Rows next)
{
    // The swap leaves the old rows in `next`, so they are freed after the view has been told of
    // the reset, not during it.
    beginResetModel();
    std::swap(m_rows, next);
    endResetModel();
    freeAside(std::move(next));
}

void SourceListModel::apply(Rows next)
{
    const int oldCount = int(m_rows.size());
    const int newCount = int(next.size());
    // With one side empty there is nothing to match, so a single range does it. Two empty lists
    // announce nothing.
    if (oldCount == 0 || newCount == 0) {
        if (oldCount > 0) {
            beginRemoveRows({}, 0, oldCount - 1);
            // m_rows is emptied before endRemoveRows(), so a view that asks for the count then
            // gets 0, while the old rows live on in `gone`.
            Rows gone = std::exchange(m_rows, {});
            endRemoveRows();
            freeAside(std::move(gone));
        } else if (newCount > 0) {
            beginInsertRows({}, 0, newCount - 1);
            m_rows = std::move(next);
            endInsertRows();
        }
        return;
    }
    std::vector<char> stays(size_t(oldCount), 0);
    std::vector<char> there(size_t(newCount), 0); // a staying row holds this new position
    int kept = keptInOrder(next, stays, there);
    if (kept < 0) {
        QHash<QString, int> target;
        target.reserve(newCount);
        // The table holds one new position per URL, so a URL that comes twice in the new list
        // cannot be placed and the model resets.
        for (int j = 0; j < newCount; ++j) {
            if (target.contains(next[size_t(j)]->url))
                return resetTo(std::move(next));
            target.insert(next[size_t(j)]->url, j);
        }

        // Where each row goes (-1: it leaves). The longest run of rows that keep their order stays;
        // every other row leaves and comes back at its new place with the new ones.
        std::vector<int> pos(size_t(oldCount), -1);
        std::vector<int> tails; // indices of rows ending the increasing runs of each length
        std::vector<int> before(size_t(oldCount), -1);
        // Old A B C D and new B C D A give positions 3 0 1 2. The longest increasing run is 0 1 2,
        // so B, C and D stay, and A alone is removed and inserted again. Old rows sharing a URL
        // get the same position; the run is strictly increasing, so at most one of them stays.
        for (int i = 0; i < oldCount; ++i) {
            const int p = target.value(m_rows[size_t(i)]->url, -1);
            pos[size_t(i)] = p;
            if (p < 0)
                continue;
            // The positions behind `tails` increase, which the binary search needs. Replacing an
            // entry by a row with a smaller position leaves more room for later rows to extend
            // that run.
            const auto at = std::lower_bound(
                tails.begin(), tails.end(), p, [&pos](int row, int value) { return pos[size_t(row)] < value; });
            if (at != tails.begin())
                before[size_t(i)] = *std::prev(at);
            if (at == tails.end())
                tails.push_back(i);
            else
                *at = i;
        }
        // Follows the links back from the end of the longest run. If the lists share no URL,
        // `tails` is empty and no row is marked.
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)]) {
            stays[size_t(i)] = 1;
            there[size_t(pos[size_t(i)])] = 1;
        }
        kept = int(tails.size());
    }
    // Counts unbroken stretches of zeros, each of which costs one removal or insertion: 1 0 0 1 0
    // gives 2.
    const auto runsOf = [](const std::vector<char> &flags) {
        int runs = 0;
        for (size_t i = 0; i < flags.size(); ++i)
            if (!flags[i] && (i == 0 || flags[i - 1]))
                ++runs;
        return runs;
    };
    // Must be settled before the first removal, while `next` is still whole and can be handed to
    // the reset.
    if (runsOf(stays) + runsOf(there) > kMaxSteps)
        return resetTo(std::move(next));

    const bool structural = kept != oldCount || kept != newCount;
    Rows gone;
    gone.reserve(size_t(oldCount - kept));
    // Rows that leave, from the last range to the first.
    for (int end = oldCount; end > 0;) {
        // `stays` is indexed by the old row numbers. Going from the end, each erase shifts only
        // rows already dealt with, so the remaining numbers hold.
        if (stays[size_t(end - 1)]) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !stays[size_t(first - 1)])
            --first;
        // For stays 1 0 0 1 0 this removes 4 to 4, then 1 to 2. The rows are moved into `gone`
        // before the erase, so what is erased are null pointers and the freeing waits until the
        // end.
        beginRemoveRows({}, first, end - 1);
        std::move(m_rows.begin() + first, m_rows.begin() + end, std::back_inserter(gone));
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
        endRemoveRows();
        end = first;
    }
    // The staying rows are in the new order; the others come in, range by range.
    int row = 0;
    for (int j = 0; j < newCount;) {
        if (there[size_t(j)]) {
            ++row;
            ++j;
            continue;
        }
        // Everything before `row` already matches the new list, so a stretch of new rows goes in
        // right there. With there 0 1 1 0, new row 0 is inserted at 0, two rows are passed over,
        // and new row 3 is inserted at 3.
        int last = j;
        while (last + 1 < newCount && !there[size_t(last + 1)])
            ++last;
        beginInsertRows({}, row, row + last - j);
        // Moving the pointers out leaves nulls in `next`, which the comparison below uses to tell
        // inserted rows from those that stayed.
        m_rows.insert(m_rows.begin() + row, std::make_move_iterator(next.begin() + j),
            std::make_move_iterator(next.begin() + last + 1));
        endInsertRows();
        row += last - j + 1;
        j = last + 1;
    }
    // Staying rows whose source changed, announced in ranges.
    int changedFrom = -1;
    // Runs one step past the end to close a range that reaches the last row. Changes in rows 2, 3
    // and 7 are announced as 2 to 3 and 7 to 7.
    for (int i = 0; i <= newCount; ++i) {
        const bool differs = i < newCount && next[size_t(i)] && !(*next[size_t(i)] == *m_rows[size_t(i)]);
        if (differs) {
            m_rows[size_t(i)] = std::move(next[size_t(i)]);
            if (changedFrom < 0)
                changedFrom = i;
        } else if (changedFrom >= 0) {
            Q_EMIT dataChanged(index(changedFrom), index(i - 1));
            changedFrom = -1;
        }
    }
    // A row's section start depends on the row before it.
    if (structural && hasSections())
        Q_EMIT dataChanged(index(0), index(newCount - 1), { SectionStartRole });
    freeAside(std::move(gone));
    // What is left in `next` are the fresh snapshots of staying rows that turned out equal to the
    // old ones.
    freeAside(std::move(next));
}

void SourceListModel::refreshChecks()
{
    // Naming the one role lets a view leave the other values alone. An empty list has no valid
    // last index to announce.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { CheckedRole });
}

int SourceListModel::rowOf(const QString &url) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)]->url == url)
            return i;
    return -1;
}

void SourceListModel::updateSource(const BookSource &source)
{
    const int row = rowOf(source.bookSourceUrl);
    if (row < 0)
        return;
    // A source does not know its section, so the old row's is carried over. The row is found by
    // the URL in `source`, so a source whose URL was changed does not reach its old row.
    Row next = Row::of(source, m_rows[size_t(row)]->section);
    if (next == *m_rows[size_t(row)])
        return;
    *m_rows[size_t(row)] = std::move(next);
    Q_EMIT dataChanged(index(row), index(row));
}

void SourceListModel::removeSource(const QString &url)
{
    const int row = rowOf(url);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    // The next row has moved up to `row` and may now start its section: after removing the first
    // of A, A, B, the second A does. Removing the last row leaves no such neighbour.
    if (hasSections() && row < int(m_rows.size()))
        Q_EMIT dataChanged(index(row), index(row), { SectionStartRole });
    Q_EMIT applied();
}
