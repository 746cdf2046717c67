/*
 * Drives a page that lists source groups and ends with the chosen names. Its state is the group
 * list, the selection and the name being edited; methods change these and then call
 * m_changes.update. On the page, sources without a group appear under kUngrouped, while the
 * database and the result use an empty name, so selectionSet and selectMulti translate between the
 * two. The ways out of the page pass through finish, which emits the result.
 */
#include "ui/sources/SourceGroupLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"

#include <QPointer>

SourceGroupLogic::SourceGroupLogic(int type, QObject *parent)
    : ScreenController(parent)
    , m_type(type)
{
    m_changes.reset();
}

QStringList SourceGroupLogic::selectionList() const
{
    QStringList out(m_selection.begin(), m_selection.end());
    // A QSet has no fixed order, so the names are sorted to give the same list each time.
    out.sort();
    return out;
}

void SourceGroupLogic::setEditText(const QString &text)
{
    if (m_editText == text)
        return;
    m_editText = text;
    m_changes.update();
}

QSet<QString> SourceGroupLogic::selectionSet() const
{
    QSet<QString> out;
    for (const QString &name : m_selection)
        out.insert(name == kUngrouped ? QString() : name);
    return out;
}

void SourceGroupLogic::selectMulti(const QSet<QString> &names)
{
    m_selection.clear();
    for (const QString &name : names)
        m_selection.insert(name.isEmpty() ? kUngrouped : name);
    m_changes.update();
}

void SourceGroupLogic::onReady()
{
    load();
}

ScreenTask SourceGroupLogic::load()
{
    co_await reload();
}

QCoro::Task<void> SourceGroupLogic::reload()
{
    QPointer<SourceGroupLogic> self(this);
    setLoading(true);
    QStringList names = co_await Dbm::source()->getGroups(m_keyword);
    if (!self)
        co_return;
    // The empty name gives way to the kUngrouped entry, which heads the list whatever the keyword
    // is.
    names.removeAll(QString());
    names.prepend(kUngrouped);
    m_groups = names;
    setLoading(false);
    m_changes.update();
}

void SourceGroupLogic::setKeyword(const QString &keyword)
{
    // Stored first, because reload reads m_keyword for its query.
    m_keyword = keyword;
    Async::detach(reload());
}

void SourceGroupLogic::onTapGroup(const QString &name)
{
    // Outside the Move type a tap flips the selection and closes an open editor. In Move, a tap on
    // a name ends the page with that one group, and an empty name opens the editor for a new one.
    if (m_type != GroupPageType::Move) {
        m_editing = kNotEditing;
        // remove tells whether the name was there; if it was not, the tap selects it.
        if (!m_selection.remove(name))
            m_selection.insert(name);
        m_changes.update();
        return;
    }
    if (name.isEmpty()) {
        edit(QString());
        return;
    }
    finish(listOf({ name == kUngrouped ? QString() : name }));
}

void SourceGroupLogic::edit(const QString &name)
{
    m_editing = name;
    m_editText = name;
    m_changes.update();
}

void SourceGroupLogic::rename(const QString &oldName, const QString &newName)
{
    Async::detach(renameTask(oldName, newName));
}

QCoro::Task<void> SourceGroupLogic::renameTask(QString oldName, QString newName)
{
    QPointer<SourceGroupLogic> self(this);
    m_editing = kNotEditing;
    m_editText.clear();
    const qsizetype at = m_groups.indexOf(oldName);
    // An old name that is empty or not listed means a new group. It lives only in m_groups, so a
    // reload drops it unless the database has it by then.
    if (at < 0 || oldName.isEmpty()) {
        // A new group exists once sources are moved into it: nothing is stored yet.
        if (!newName.isEmpty() && !m_groups.contains(newName))
            m_groups.append(newName);
    } else if (oldName != kUngrouped && !newName.isEmpty()) {
        // Reached only for a real group with a non-empty new name; otherwise nothing but the
        // editor changes.
        co_await Dbm::source()->renameGroup(oldName, newName);
        if (!self)
            co_return;
        m_groups[at] = newName;
        // The selection holds names, so a selected group has to be entered again under its new
        // one.
        if (m_selection.remove(oldName))
            m_selection.insert(newName);
    }
    m_changes.update();
}

void SourceGroupLogic::removeSelection()
{
    Async::detach(removeSelectionTask());
}

QCoro::Task<void> SourceGroupLogic::removeSelectionTask()
{
    if (m_selection.isEmpty())
        co_return;
    QPointer<SourceGroupLogic> self(this);
    // Taken in the database's form, with an empty name for kUngrouped; the loop after the wait
    // uses the page's own names.
    const QSet<QString> names = selectionSet();
    co_await Dbm::source()->removeGroups(names);
    if (!self)
        co_return;
    for (const QString &name : std::as_const(m_selection))
        m_groups.removeAll(name);
    m_selection.clear();
    m_changes.update();
}

void SourceGroupLogic::toggleSelectAll()
{
    // With 4 groups and 3 selected, the first call selects all 4 and the second clears them.
    if (m_selection.size() == m_groups.size())
        m_selection.clear();
    else
        m_selection = QSet<QString>(m_groups.begin(), m_groups.end());
    m_changes.update();
}

QVariant SourceGroupLogic::listOf(const QSet<QString> &names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

void SourceGroupLogic::commitSelection()
{
    finish(listOf(selectionSet()));
}

void SourceGroupLogic::allGroups()
{
    finish(QStringList());
}

void SourceGroupLogic::moveOut()
{
    finish(QStringList { QString() });
}

void SourceGroupLogic::exit()
{
    finish(QVariant());
}

// The receiver tells the outcomes apart by the value: an invalid QVariant for exit, an empty list
// for all groups, a list with one empty name for moving out, and otherwise the sorted names.
// Committing an empty selection gives the same empty list as allGroups.
void SourceGroupLogic::finish(const QVariant &result)
{
    Q_EMIT finished(result);
}
