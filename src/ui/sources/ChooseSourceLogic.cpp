/*
 * Lets the user choose the sources and groups for a search. m_selection holds the chosen URLs in
 * the order of choice, m_sources the last load and m_index the position of each URL in it. A load
 * puts selected sources first, and show hands the model either all of them or just the selected
 * ones. confirm writes the choices to the preferences, while the group tab has its own controller,
 * kept in the registry under "choose".
 */
#include "ui/sources/ChooseSourceLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/sources/SourceGroupLogic.h"

#include <QPointer>

ChooseSourceLogic::ChooseSourceLogic(QObject *parent)
    : ScreenController(parent)
{
    // The model asks for the check state through this callback and gets no copy of the selection,
    // so each change to m_selection is followed by refreshChecks.
    m_model.setChecked([this](const QString &url) { return m_selection.contains(url); });
    // The group tab starts from a fresh controller.
    ControllerRegistry::instance().remove<SourceGroupLogic>(QStringLiteral("choose"));
    m_changes.reset();
}

QStringList ChooseSourceLogic::storedGroups() const
{
    return PrefsOther::selectedSourceGroups();
}

void ChooseSourceLogic::onReady()
{
    m_selection = PrefsOther::selectedSources();
    // A URL listed twice would raise selectedCount, and toggleSelect, which removes one entry,
    // would leave it selected.
    m_selection.removeDuplicates();
    m_changes.update();
    load();
}

ScreenTask ChooseSourceLogic::load()
{
    co_await reloadElements();
}

QCoro::Task<void> ChooseSourceLogic::reloadElements()
{
    QPointer<ChooseSourceLogic> self(this);
    setLoading(true);
    std::vector<BookSource> all = co_await Dbm::source()->gets({}, {}, m_keyword);
    if (!self)
        co_return;
    // Moves selected sources to the front and keeps the order within both parts: A, B, C, D with C
    // selected becomes C, A, B, D.
    std::stable_partition(
        all.begin(), all.end(), [this](const BookSource &s) { return m_selection.contains(s.bookSourceUrl); });
    m_sources = std::move(all);
    // The index holds positions, so it is rebuilt only after the reordering.
    m_index.clear();
    for (int i = 0; i < int(m_sources.size()); ++i)
        m_index.insert(m_sources.at(i).bookSourceUrl, i);
    setLoading(false);
    show();
}

std::vector<BookSource> ChooseSourceLogic::selectedElements() const
{
    std::vector<BookSource> out;
    for (const QString &url : m_selection) {
        const auto it = m_index.constFind(url);
        // A selected URL that the last load did not return, for instance because the keyword
        // filters it out, is skipped here but stays in m_selection.
        if (it != m_index.constEnd())
            out.push_back(m_sources.at(*it));
    }
    return out;
}

std::vector<BookSource> ChooseSourceLogic::showElements() const
{
    return m_onlySelected ? selectedElements() : m_sources;
}

void ChooseSourceLogic::show()
{
    m_model.setSources(showElements());
    m_changes.update();
}

void ChooseSourceLogic::setKeyword(const QString &keyword)
{
    m_keyword = keyword;
    load();
}

void ChooseSourceLogic::toggleSelect(const QString &url)
{
    // removeOne returns false when the URL was not selected, and in that case it is added at the
    // end.
    if (!m_selection.removeOne(url))
        m_selection << url;
    m_model.refreshChecks();
    m_changes.update();
}

// Sets the state where toggleSelect flips it, so repeating a call with the same value changes
// nothing.
void ChooseSourceLogic::check(const QString &url, bool value)
{
    if (value) {
        if (!m_selection.contains(url))
            m_selection << url;
    } else {
        m_selection.removeAll(url);
    }
    m_model.refreshChecks();
    m_changes.update();
}

void ChooseSourceLogic::toggle(const QString &url, bool value)
{
    toggleTask(url, value);
}

// Takes the URL by value, because a reference to the caller's string could dangle once the
// coroutine is suspended.
ScreenTask ChooseSourceLogic::toggleTask(QString url, bool value)
{
    const qint64 rows = co_await Dbm::source()->toggle(url, value);
    if (rows <= 0)
        co_return;
    // Looked up after the await, since a reload in the meantime may have moved or dropped the
    // source.
    const auto it = m_index.constFind(url);
    if (it == m_index.constEnd())
        co_return;
    m_sources[*it].enabled = value;
    m_model.updateSource(m_sources.at(*it));
}

void ChooseSourceLogic::toggleOnlySelected()
{
    m_onlySelected = !m_onlySelected;
    show();
}

void ChooseSourceLogic::storeGroups()
{
    auto *groups = ControllerRegistry::instance().find<SourceGroupLogic>(QStringLiteral("choose"));
    // The group tab was not opened, so the stored groups stay as they are.
    if (!groups)
        return;
    QStringList names;
    // The ungrouped entry is stored as no group.
    for (const QString &name : groups->selectionSet())
        if (!name.isEmpty())
            names << name;
    // Sorting gives the stored list an order that does not depend on how the set is iterated.
    names.sort();
    PrefsOther::selectedSourceGroups(names);
}

std::vector<BookSource> ChooseSourceLogic::confirm()
{
    // Stores the full selection, including URLs hidden by the keyword, although the returned list
    // leaves those out.
    PrefsOther::selectedSources(m_selection);
    storeGroups();
    return selectedElements();
}

void ChooseSourceLogic::onConfirm()
{
    const std::vector<BookSource> chosen = confirm();
    QVariantList result;
    for (const BookSource &s : chosen)
        result << s.bookSourceUrl;
    Router::instance().pop(result);
}

void ChooseSourceLogic::closeWithGroups(const QVariant &result)
{
    // The group tab's commit stores its choice; its exit stores nothing.
    if (result.isValid())
        storeGroups();
    Router::instance().pop(result);
}

QObject *ChooseSourceLogic::groupLogic()
{
    auto &registry = ControllerRegistry::instance();
    // Reusing the controller keeps the tab's current choice and makes the connection below only
    // once.
    if (auto *found = registry.find<SourceGroupLogic>(QStringLiteral("choose")))
        return found;
    auto *groups = new SourceGroupLogic(GroupPageType::SearchChoose);
    registry.put(groups, QStringLiteral("choose"));
    const QStringList stored = PrefsOther::selectedSourceGroups();
    groups->selectMulti(QSet<QString>(stored.begin(), stored.end()));
    connect(groups, &SourceGroupLogic::finished, this, &ChooseSourceLogic::closeWithGroups);
    // Comes last, so that the stored groups are selected and finished is connected before the
    // controller starts.
    groups->ready();
    return groups;
}
