/*
 * Loads the book sources, sorts them into groups of two or more per host and holds in m_kept the
 * URLs that survive the merge. A reload fills m_groups, applies the first-source rule and ends in
 * rebuild, which hands the model flat rows. The quick rules replace m_kept, the check methods edit
 * it, and confirm deletes the grouped sources whose URL is not in it, then reloads.
 */
#include "ui/sources/MergeSourceLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Tr.h"
#include "core/UriExt.h"
#include "ui/components-shared/Toast.h"

#include <QPointer>

#include <algorithm>
#include <map>

MergeSourceLogic::MergeSourceLogic(QObject *parent)
    : ScreenController(parent)
{
    // The model gets a function instead of a copy, so it reads m_kept as it is when asked. An edit
    // of m_kept that does not go through rebuild has to be followed by refreshChecks.
    m_model.setChecked([this](const QString &url) { return m_kept.contains(url); });
    m_changes.reset();
}

QString MergeSourceLogic::hostOf(const QString &url)
{
    const QUrl parsed = UriExt::parseX(url);
    return parsed.isValid() ? parsed.host().toLower() : QString();
}

// Groups of 3 and 2 sources with one kept in each give m = 2, n = 5, o = 2 and p = 3, the number
// confirm would delete.
QString MergeSourceLogic::statistic() const
{
    return Tr::text(QStringLiteral("source_merge_statistic"),
        { { QStringLiteral("m"), groupCount() }, { QStringLiteral("n"), m_groupedCount },
            { QStringLiteral("o"), keptCount() }, { QStringLiteral("p"), m_groupedCount - keptCount() } });
}

void MergeSourceLogic::onReady()
{
    load();
}

ScreenTask MergeSourceLogic::load()
{
    co_await reloadElements();
}

QCoro::Task<void> MergeSourceLogic::reloadElements()
{
    // The object may be destroyed while the query is awaited, so self is tested before a member is
    // touched again.
    QPointer<MergeSourceLogic> self(this);
    setLoading(true);
    std::vector<BookSource> all = co_await Dbm::source()->gets();
    if (!self)
        co_return;
    std::map<QString, std::vector<BookSource>> byHost; // hosts in code-unit order
    for (BookSource &s : all) {
        const QString host = hostOf(s.bookSourceUrl);
        if (!host.isEmpty())
            byHost[host].push_back(std::move(s));
    }
    m_groups.clear();
    m_groupedCount = 0;
    for (auto &[host, list] : byHost) {
        if (list.size() < 2)
            continue;
        // Counted before the list is moved away. Hosts with 3, 1 and 2 sources end as two groups
        // and a count of 5.
        m_groupedCount += int(list.size());
        m_groups.emplace_back(host, std::move(list));
    }
    setLoading(false);
    // This also rebuilds the model and announces the counts; choices made before the reload are
    // dropped.
    keepFirst();
}

// Rows and sections run in parallel: the host is repeated for each of its sources, so both lists
// have the same length.
void MergeSourceLogic::rebuild()
{
    std::vector<BookSource> rows;
    QStringList sections;
    for (const auto &[host, list] : m_groups) {
        for (const BookSource &s : list) {
            rows.push_back(s);
            sections << host;
        }
    }
    m_model.setSources(std::move(rows), std::move(sections));
    m_changes.update();
}

// The rule returns pointers into the group's own list, so the URLs are copied out at once, while
// m_groups is unchanged.
void MergeSourceLogic::keepBy(
    const std::function<std::vector<const BookSource *>(const std::vector<BookSource> &)> &rule)
{
    m_kept.clear();
    for (const auto &[host, list] : m_groups)
        for (const BookSource *s : rule(list))
            m_kept << s->bookSourceUrl;
    rebuild();
}

void MergeSourceLogic::keepFirst()
{
    keepBy([](const std::vector<BookSource> &list) { return std::vector<const BookSource *> { &list.front() }; });
}

// Unlike the other rules, this one can keep several sources of a group, or none.
void MergeSourceLogic::keepEnabled()
{
    keepBy([](const std::vector<BookSource> &list) {
        std::vector<const BookSource *> out;
        for (const BookSource &s : list)
            if (s.enabled)
                out.push_back(&s);
        return out;
    });
}

void MergeSourceLogic::keepFastest()
{
    keepBy([](const std::vector<BookSource> &list) {
        // The first of equal values wins: times of 300, 120 and 120 keep the second source.
        const auto it = std::min_element(list.begin(), list.end(),
            [](const BookSource &a, const BookSource &b) { return a.respondTime < b.respondTime; });
        return std::vector<const BookSource *> { &*it };
    });
}

void MergeSourceLogic::keepShortest()
{
    keepBy([](const std::vector<BookSource> &list) {
        const auto it = std::min_element(list.begin(), list.end(),
            [](const BookSource &a, const BookSource &b) { return a.bookSourceUrl.size() < b.bookSourceUrl.size(); });
        return std::vector<const BookSource *> { &*it };
    });
}

void MergeSourceLogic::toggleSelect(const QString &url)
{
    if (!m_kept.removeOne(url))
        m_kept << url;
    m_model.refreshChecks();
    m_changes.update();
}

// Sets a given state, so repeating a call changes nothing, whereas toggleSelect flips it.
void MergeSourceLogic::check(const QString &url, bool value)
{
    if (value) {
        if (!m_kept.contains(url))
            m_kept << url;
    } else {
        m_kept.removeAll(url);
    }
    m_model.refreshChecks();
    m_changes.update();
}

void MergeSourceLogic::toggle(const QString &url, bool value)
{
    toggleTask(url, value);
}

ScreenTask MergeSourceLogic::toggleTask(QString url, bool value)
{
    // The database comes first: when no row was changed, the groups and the model stay as they
    // were.
    const qint64 rows = co_await Dbm::source()->toggle(url, value);
    if (rows <= 0)
        co_return;
    for (auto &[host, list] : m_groups)
        for (BookSource &s : list)
            if (s.bookSourceUrl == url) {
                // The copy in m_groups has to follow, because keepEnabled and the next rebuild
                // read it and not the database.
                s.enabled = value;
                m_model.updateSource(s);
            }
}

void MergeSourceLogic::onConfirm()
{
    confirmTask();
}

ScreenTask MergeSourceLogic::confirmTask()
{
    try {
        co_await confirm();
    } catch (const std::exception &e) {
        Toast::instance()->error(QString::fromUtf8(e.what()));
    }
}

// Gathers the URLs to delete before cutting them from the groups, since the cut discards them. The
// reload then groups afresh from the database: a host left with two kept sources shows up again,
// with its first one kept.
QCoro::Task<void> MergeSourceLogic::confirm()
{
    QPointer<MergeSourceLogic> self(this);
    QStringList gone;
    for (auto &[host, list] : m_groups) {
        for (const BookSource &s : list)
            if (!m_kept.contains(s.bookSourceUrl))
                gone << s.bookSourceUrl;
        std::erase_if(list, [this](const BookSource &s) { return !m_kept.contains(s.bookSourceUrl); });
    }
    co_await Dbm::source()->removeIds(gone);
    if (self)
        co_await self->reloadElements();
}
