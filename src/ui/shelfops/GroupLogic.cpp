/*
 * Keeps the book groups in m_groups and shows a filtered part of them through GroupListModel,
 * which holds no rows itself and asks the logic for each one. reloadGroups() rebuilds the list
 * from the stored books and groups, on opening and on every GroupEvent, one run at a time. Menu
 * actions edit an element in place or write through the group manager. Since a reload replaces
 * m_groups, pointers from elements(), elementAt() and find() must not be kept across a co_await.
 */
#include "ui/shelfops/GroupLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "event/AppEvents.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/BookItem.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>

#include <algorithm>

GroupListModel::GroupListModel(GroupLogic *logic)
    : QAbstractListModel(logic)
    , m_logic(logic)
{
}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_logic->elements().size());
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    // The row is looked up afresh in the filtered list, so an index past its end gives an empty
    // value.
    const BookGroup *g = m_logic->elementAt(index.row());
    if (!g || index.column() != 0)
        return {};
    switch (role) {
    case GroupIdRole:
        return g->groupId;
    case NameRole:
        return g->groupName;
    case CountRole:
        return qint64(g->books.size());
    case CountTextRole:
        return AppTranslation::text(
            QStringLiteral("group_count"), { { QStringLiteral("m"), QString::number(g->books.size()) } });
    case CoverSourceRole:
        return BookItem::imageFolderSourceUrl(g->cover);
    case CollageRole: {
        // The first four books, each with its network cover and its name for the placeholder.
        QVariantList cells;
        for (size_t i = 0; i < std::min<size_t>(4, g->books.size()); ++i) {
            const Book &b = g->books[i];
            cells << QVariantMap { { QStringLiteral("url"), b.coverUrl }, { QStringLiteral("name"), b.name } };
        }
        return cells;
    }
    case ShownRole:
        return g->show;
    case EditingRole:
        return g->editing;
    case IsDefaultRole:
        return g->groupId == m_logic->defaultGroupId();
    case MenuItemsRole: {
        QVariantList out;
        for (const MenuEntry &e : groupMenuItems(g->groupId, g->show))
            out << e.toMap();
        return out;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    // Named apart from the tile's own properties, which the delegate binds to them.
    return { { GroupIdRole, "groupId" }, { NameRole, "groupName" }, { CountRole, "bookCount" },
        { CountTextRole, "countLabel" }, { CoverSourceRole, "groupCover" }, { CollageRole, "collageCells" },
        { ShownRole, "shown" }, { EditingRole, "renaming" }, { IsDefaultRole, "defaultGroup" },
        { MenuItemsRole, "groupMenu" } };
}

GroupLogic::GroupLogic(QObject *parent)
    : ScreenController(parent)
    , m_model(new GroupListModel(this))
{
}

GroupLogic::~GroupLogic() = default;

qint64 GroupLogic::defaultGroupId() const
{
    return PrefsOther::shelfGroup();
}

std::vector<const BookGroup *> GroupLogic::elements() const
{
    // With m_showHidden false this keeps groups whose show is true, and with it true those whose
    // show is false. The pointers go straight into m_groups, so adding, erasing or reloading
    // groups can leave them dangling.
    std::vector<const BookGroup *> out;
    for (const BookGroup &g : m_groups)
        if (g.show != m_showHidden)
            out.push_back(&g);
    return out;
}

const BookGroup *GroupLogic::elementAt(int row) const
{
    const auto list = elements();
    return row >= 0 && row < int(list.size()) ? list[size_t(row)] : nullptr;
}

BookGroup *GroupLogic::find(const BookGroup &element)
{
    // Matches by address, not by id: the element must come from elements() or elementAt(), and a
    // copy of a group finds nothing.
    for (BookGroup &g : m_groups)
        if (&g == &element)
            return &g;
    return nullptr;
}

void GroupLogic::rebuild()
{
    m_model->beginResetModel();
    m_model->endResetModel();
}

void GroupLogic::onReady()
{
    // Subscribed before the first load, so a group change that arrives during it queues another
    // reload.
    m_groupSub = Event::bus().on<GroupEvent>([this](const GroupEvent &) { reloadTask(); });
    reloadTask();
}

void GroupLogic::onClose()
{
    m_groupSub.cancel();
}

ScreenTask GroupLogic::reloadTask()
{
    co_await reloadGroups();
}

QCoro::Task<void> GroupLogic::reloadGroups()
{
    QPointer<GroupLogic> self(this);
    // A loop, since one reloadEnded wakes all the waiters: the first sets m_reloading again and
    // the others must go back to waiting. The page may be gone by then, hence the check of self.
    while (m_reloading) {
        co_await qCoro(this, &GroupLogic::reloadEnded);
        if (!self)
            co_return;
    }
    m_reloading = true;
    std::vector<Book> books;
    std::vector<BookGroup> stored;
    try {
        books = co_await Dbm::book()->gets();
        stored = co_await Dbm::group()->gets();
    } catch (...) {
        // Without clearing the flag here, one failed read would leave later reloads waiting for
        // good.
        if (self) {
            m_reloading = false;
            Q_EMIT reloadEnded();
        }
        throw;
    }
    if (!self)
        co_return;
    QSet<qint64> hiddenIds;
    for (const BookGroup &g : stored)
        if (!g.show)
            hiddenIds.insert(g.groupId);
    // A stored group takes its books whatever their order value, while the two pseudo-groups below
    // skip those with an order under 1. A book with order 0 in group 3 counts in group 3 but not
    // in all books.
    for (BookGroup &g : stored)
        for (const Book &b : books)
            if (b.group == g.groupId)
                g.books.push_back(b);
    BookGroup all = BookGroup::empty().copyWith(-1, AppTranslation::text(QStringLiteral("group_all")));
    BookGroup ungrouped = BookGroup::empty().copyWith(0, AppTranslation::text(QStringLiteral("group_ungrouped")));
    // Pseudo-groups are marked shown, so they are absent while the hidden groups are on display.
    all.show = ungrouped.show = true;
    for (const Book &b : books) {
        if (b.order < 1)
            continue;
        if (!hiddenIds.contains(b.group))
            all.books.push_back(b);
        if (b.group == 0)
            ungrouped.books.push_back(b);
    }
    std::vector<BookGroup> groups;
    groups.reserve(stored.size() + 2);
    groups.push_back(std::move(all));
    groups.push_back(std::move(ungrouped));
    for (BookGroup &g : stored)
        groups.push_back(std::move(g));
    // The new list comes from the store alone, so a placeholder still waiting for its name
    // disappears here.
    m_groups = std::move(groups);
    rebuild();
    Q_EMIT defaultGroupIdChanged();
    // Cleared before the signal, because a woken waiter tests the flag first.
    m_reloading = false;
    Q_EMIT reloadEnded();
}

void GroupLogic::finish(qint64 groupId)
{
    for (BookGroup &g : m_groups)
        g.editing = false;
    Q_EMIT finished(groupId);
}

void GroupLogic::onTapGroup(int row)
{
    if (const BookGroup *g = elementAt(row))
        finish(g->groupId);
}

void GroupLogic::onTapAdd()
{
    BookGroup placeholder = BookGroup::empty();
    placeholder.groupId = kPlaceholderId;
    // Set to pass the current filter: while hidden groups are on display the placeholder is hidden
    // as well, otherwise elements() would leave it out.
    placeholder.show = !m_showHidden;
    placeholder.editing = true;
    m_groups.push_back(std::move(placeholder));
    rebuild();
}

void GroupLogic::onAppBarAction(const QString &key)
{
    if (key != QLatin1String("group_showHidden"))
        return;
    m_showHidden = !m_showHidden;
    Q_EMIT showHiddenChanged();
    // The groups already in memory switch at once; the reload then brings them up to date.
    rebuild();
    reloadTask();
}

void GroupLogic::stopEditing(int row)
{
    const BookGroup *g = elementAt(row);
    if (!g || !g->editing)
        return;
    find(*g)->editing = false;
    const QModelIndex index = m_model->index(row);
    Q_EMIT m_model->dataChanged(index, index, { GroupListModel::EditingRole });
}

void GroupLogic::onAction(int row, const QString &key, const QString &text)
{
    actionTask(row, key, text);
}

ScreenTask GroupLogic::actionTask(int row, QString key, QString text)
{
    co_await action(row, std::move(key), std::move(text));
}

QCoro::Task<void> GroupLogic::action(int row, QString key, QString text)
{
    const BookGroup *element = elementAt(row);
    if (!element)
        co_return;
    BookGroup *target = find(*element);
    // Copied before any await, as a reload in the meantime would invalidate target. The branches
    // below use target only before their first co_await.
    const BookGroup group = *target;
    if (key == QLatin1String("group_menu_rename")) {
        target->editing = !target->editing;
        const QModelIndex index = m_model->index(row);
        Q_EMIT m_model->dataChanged(index, index, { GroupListModel::EditingRole });
    } else if (key == QLatin1String("group_menu_submitName")) {
        target->editing = false;
        co_await submitName(group, text.trimmed());
    } else if (key == QLatin1String("group_menu_default")) {
        // The preference is stored first, so those who react to the event or the signal read the
        // new default.
        PrefsOther::shelfGroup(group.groupId);
        PrefsOther::defaultLastGroup(false);
        Event::bus().fire(ShelfEvent());
        Q_EMIT defaultGroupIdChanged();
        finish(group.groupId);
    } else if (key == QLatin1String("group_menu_cover")) {
        // The image picker returns a name of the image folder, "" to drop the cover.
        BookGroup copy = group;
        const QVariant picked = co_await Router::instance().push(QStringLiteral("/selectImage"), copy.cover);
        if (picked.typeId() == QMetaType::QString)
            co_await Dbm::group()->changeCover(copy, picked.toString());
    } else if (key == QLatin1String("group_menu_hide") || key == QLatin1String("group_menu_unhide")) {
        BookGroup copy = group;
        copy.show = key == QLatin1String("group_menu_unhide");
        co_await Dbm::group()->update(copy);
    } else if (key == QLatin1String("group_menu_remove")) {
        const bool confirmed = co_await ShelfDialogs::instance()->ask(
            new DeleteAsk(QStringLiteral("common_confirmDelete"), QStringLiteral("book_removeTips")));
        std::vector<qint64> ids { group.groupId };
        if (confirmed)
            co_await Dbm::group()->removeGroups(std::move(ids));
    }
}

void GroupLogic::chooseCover(int row, const QUrl &file)
{
    // The lambda captures nothing on purpose. It is destroyed at the end of this statement, while
    // its parameters live on in the coroutine frame.
    [](GroupLogic *self, int row, QUrl file) -> ScreenTask {
        if (!co_await self->setCover(row, std::move(file)))
            Toast::instance()->error(AppTranslation::text(QStringLiteral("common_imageFailure")));
    }(this, row, file);
}

QCoro::Task<bool> GroupLogic::setCover(int row, QUrl file)
{
    const BookGroup *element = elementAt(row);
    // Pseudo-groups and the placeholder have ids below 1 and no stored row to carry a cover.
    if (!element || element->groupId < 1 || !file.isLocalFile())
        co_return false;
    BookGroup group = *element;
    const QString source = file.toLocalFile();
    // A name of its own per group and picture: the old cover file is never overwritten
    // while shown, and the image cache sees a new source.
    const QString name = QStringLiteral("group-%1-%2").arg(group.groupId).arg(QFileInfo(source).fileName());
    std::optional<QString> target;
    // A name that does not resolve inside the image folder, whether by exception or by an empty
    // result, ends in false before any file is touched.
    try {
        target = PathGuard::inside(Folder::image().directory(), name);
    } catch (...) {
        co_return false;
    }
    QImageReader reader(source);
    if (!target || !QFileInfo(source).isFile() || !reader.canRead() || reader.size().isEmpty())
        co_return false;
    // Copied under a temporary name first, so an interrupted copy does not end up under the final
    // one. QFile's copy and rename both refuse an existing destination, which is why each is
    // preceded by a remove.
    const QString partial = *target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial))
        co_return false;
    QFile::remove(*target);
    if (!QFile::rename(partial, *target)) {
        QFile::remove(partial);
        co_return false;
    }
    const QString old = group.cover;
    co_await Dbm::group()->changeCover(group, name);
    // The group's previous picture goes once nothing shows it.
    if (old.startsWith(QStringLiteral("group-%1-").arg(group.groupId)) && old != name)
        if (const auto path = PathGuard::inside(Folder::image().directory(), old))
            QFile::remove(*path);
    co_return true;
}

QCoro::Task<void> GroupLogic::submitName(BookGroup group, QString text)
{
    QPointer<GroupLogic> self(this);
    if (text.isEmpty()) {
        // A placeholder without a name goes; a stored group keeps its name.
        if (group.groupId < 1) {
            auto placeholder = std::find_if(
                m_groups.begin(), m_groups.end(), [](const BookGroup &g) { return g.groupId == kPlaceholderId; });
            if (placeholder != m_groups.end())
                m_groups.erase(placeholder);
        }
        rebuild();
        co_return;
    }
    try {
        if (group.groupId < 1) {
            // Added with the visibility of the current view, so a group named among the hidden
            // ones is stored hidden.
            co_await Dbm::group()->add(text, !m_showHidden);
        } else {
            group.groupName = text;
            co_await Dbm::group()->update(group);
        }
    } catch (const std::exception &) {
        // A name already taken: the store refuses it and nothing changes.
        if (!self)
            co_return;
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_failure")));
        // Resets the view so that it drops the refused text and reads the names in m_groups again.
        rebuild();
    }
}
