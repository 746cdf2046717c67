/*
 * Holds the shelf and the reading record as two tabs and steers what surrounds them: group,
 * filter, sort order, edit mode and look. A change of group, filter or order is stored first and
 * announced by a signal, and then the lists concerned are read again. The group tabs are rebuilt
 * from the database at the start and on every GroupEvent, and the group index has to follow the
 * shelf's group through each rebuild. Housekeeping waits for a timer, and it and the imports run
 * detached.
 */
#include "ui/home/HomeShelfLogic.h"

#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/FileServices.h"
#include "ui/home/ShelfLogic.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QPointer>
#include <QTimer>

namespace {

// The filter table: one group per kind of condition, the label keys as the chips' values.
QList<FilterGroup> shelfFilterGroups()
{
    QList<FilterGroup> groups;
    for (const ShelfFilterItem &item : shelfFilterItems()) {
        const QString title = QLatin1String(item.group);
        // Only the last group is compared, so items of one group must stand together in the table:
        // titles a, a, b make two groups, but a, b, a make three.
        if (groups.isEmpty() || groups.last().title != title)
            groups << FilterGroup { title, QString(), {} };
        // The key serves as label and as value; onFilterConfirm() gets the value back and looks it
        // up with shelfFilterOfKey().
        groups.last().items << FilterItem { QLatin1String(item.key), QLatin1String(item.key) };
    }
    return groups;
}

// The import prompt: the kinds of files taken, cancel or go on to the file picker.
ChoiceAsk *importPrompt()
{
    QStringList kinds;
    for (ImportType type : FileServices::supportedTypes())
        kinds << AppTranslation::text(FileServices::typeKey(type));
    const QString text = AppTranslation::text(QStringLiteral("common_importTips")) + kinds.join(QStringLiteral(", "));
    // localImportTask() compares the answer with common_confirm, so the key must be the same in
    // both places.
    return new ChoiceAsk(QStringLiteral("common_prompt"), text,
        { { QStringLiteral("common_cancel"), QStringLiteral("grey") }, { QStringLiteral("common_confirm"), {} } });
}

} // namespace

HomeShelfLogic::HomeShelfLogic(QObject *parent)
    : ScreenController(parent)
    , m_shelf(new ShelfLogic(this))
    , m_record(new RecordLogic(this))
    , m_filterGroups(std::make_shared<QList<FilterGroup>>(shelfFilterGroups()))
    , m_filterModel(new FilterModel(m_filterGroups, this))
{
    m_shelf->setParent(this);
    m_record->setParent(this);
    connect(m_filterModel, &FilterModel::confirmed, this, &HomeShelfLogic::onFilterConfirm);
    connect(m_filterModel, &FilterModel::cancelled, this, &HomeShelfLogic::toggleFilterShow);
    auto &box = Prefs::instance().box;
    // Four preferences share one signal; their getters read the stored value at each call, so
    // there is no copy to update here.
    for (const std::string &key : { std::string(PrefsSystem::Key::shelfBar), std::string(PrefsOther::Key::drawer),
             std::string(PrefsOther::Key::shelfGrid), std::string(PrefsOther::Key::shelfGridCount) })
        m_lookListeners.push_back(box.listenKey(key, [this](const ordered_json &) { Q_EMIT lookChanged(); }));
}

HomeShelfLogic::~HomeShelfLogic()
{
    // The listeners emit through this, so they have to go before it does.
    for (int id : m_lookListeners)
        Prefs::instance().box.removeListener(id);
}

int HomeShelfLogic::shelfBar() const
{
    return int(PrefsSystem::shelfBar());
}

bool HomeShelfLogic::drawer() const
{
    return PrefsOther::drawer();
}

bool HomeShelfLogic::shelfGrid() const
{
    return PrefsOther::shelfGrid();
}

int HomeShelfLogic::shelfGridCount() const
{
    return PrefsOther::shelfGridCount();
}

void HomeShelfLogic::onReady()
{
    // Subscribed before the first load, so a group event arriving during it causes another read.
    m_groupSub = Event::bus().on<GroupEvent>([this](const GroupEvent &) { reloadGroupsTask(); });
    reloadGroupsTask();
    m_shelf->ready();
    m_record->ready();
    QTimer::singleShot(housekeepingDelay.get(), this, [this] {
        // The timer's context covers only destruction; a controller that is closed but not yet
        // deleted is caught by isClosed().
        if (!isClosed())
            Async::detach(housekeeping());
    });
}

void HomeShelfLogic::onClose()
{
    m_groupSub.cancel();
    m_shelf->close();
    m_record->close();
}

// The steps run one after another, and one that throws ends the rest for this run; a failed
// version check thus leaves the cache and the database as they are.
QCoro::Task<void> HomeShelfLogic::housekeeping()
{
    co_await FileServices::versionCheck();
    co_await FileServices::cleanUpExpiredCache();
    co_await Dbm::bookRemoval()->removeExpiredHistories();
    co_await Dbm::bookRemoval()->removeUnlinkLocalBooks();
}

int HomeShelfLogic::sort() const
{
    const std::optional<Collation> c = PrefsOther::collation();
    return c ? int(*c) : -1;
}

void HomeShelfLogic::setGroupIndex(int index)
{
    if (m_groupIndex == index)
        return;
    m_groupIndex = index;
    Q_EMIT groupIndexChanged();
}

ScreenTask HomeShelfLogic::reloadGroupsTask()
{
    co_await reloadGroups();
}

QCoro::Task<void> HomeShelfLogic::reloadGroups()
{
    QPointer<HomeShelfLogic> self(this);
    const std::vector<BookGroup> all = co_await Dbm::group()->gets();
    // The query may outlast this object, so no member is touched before the weak pointer is
    // checked.
    if (!self)
        co_return;
    // Two groups with one hidden give three tabs: all (-1), the shown group and ungrouped (0).
    // Without groups only the first is left, as every book would be ungrouped.
    std::vector<BookGroup> tabs;
    tabs.push_back(BookGroup::empty().copyWith(-1, AppTranslation::text(QStringLiteral("group_all"))));
    for (const BookGroup &g : all)
        if (g.show)
            tabs.push_back(g);
    if (!all.empty())
        tabs.push_back(BookGroup::empty().copyWith(0, AppTranslation::text(QStringLiteral("group_ungrouped"))));
    m_groups = std::move(tabs);
    std::vector<GroupTabRow> rows;
    for (const BookGroup &g : m_groups)
        rows.push_back({ g.groupId, g.groupName });
    m_groupModel->setRows(std::move(rows));
    // While the shelf has no group, the stored id is looked up among all groups, hidden ones
    // included. Without a match the empty group still goes to changeGroup(), because that call
    // also reloads the books.
    if (!m_shelf->group()) {
        const qint64 wanted = PrefsOther::shelfGroup();
        std::optional<BookGroup> group;
        for (const BookGroup &g : all)
            if (g.groupId == wanted)
                group = g;
        co_await changeGroup(group);
        co_return;
    }
    // The id, not the position, marks the current tab: when a new group lands before it, index 2
    // becomes 3. If the id is gone, the index stays as it was.
    const qint64 current = m_shelf->group()->groupId;
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].groupId == current)
            setGroupIndex(int(i));
}

// Resumes its caller only after the reload has ended. Without a group, the tab index and the
// stored group stay untouched.
QCoro::Task<void> HomeShelfLogic::changeGroup(std::optional<BookGroup> group)
{
    if (group) {
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (m_groups[i].groupId == group->groupId)
                setGroupIndex(int(i));
        if (PrefsOther::defaultLastGroup())
            PrefsOther::shelfGroup(group->groupId);
    }
    m_shelf->setGroup(std::move(group));
    co_await m_shelf->reloadBooks();
}

ScreenTask HomeShelfLogic::changeGroupTask(std::optional<BookGroup> group)
{
    co_await changeGroup(std::move(group));
}

// Takes a tab position where changeGroup() takes a group, and starts the reload without waiting
// for it.
void HomeShelfLogic::changeGroupIndex(int index)
{
    if (index < 0 || index >= int(m_groups.size()))
        return;
    setGroupIndex(index);
    const BookGroup group = m_groups[size_t(index)];
    if (PrefsOther::defaultLastGroup())
        PrefsOther::shelfGroup(group.groupId);
    m_shelf->setGroup(group);
    m_shelf->reload();
}

void HomeShelfLogic::changeTab(int index)
{
    // 0 is the shelf and 1 the record. Choosing the current tab again returns before changeEdit()
    // reaches either list.
    if (index == m_tab || index < 0 || index > 1)
        return;
    m_shelf->changeEdit();
    m_record->changeEdit();
    m_tab = index;
    Q_EMIT tabChanged();
}

void HomeShelfLogic::toggleEdit()
{
    if (m_tab == 1) {
        m_record->toggleEdit();
        m_shelf->changeEdit();
    } else {
        m_shelf->toggleEdit();
        m_record->changeEdit();
    }
}

void HomeShelfLogic::toggleFilterShow()
{
    m_filterShow = !m_filterShow;
    Q_EMIT filterShowChanged();
}

void HomeShelfLogic::onFilterConfirm(const QStringList &values)
{
    // Cancelling toggles the panel, but a confirm only ever closes it.
    if (m_filterShow) {
        m_filterShow = false;
        Q_EMIT filterShowChanged();
    }
    // Only the table's own conditions reach the query; anything else is dropped.
    m_wheres.clear();
    for (const QString &value : values)
        if (const std::optional<ShelfFilter> f = shelfFilterOfKey(value))
            m_wheres.push_back(*f);
    Q_EMIT wheresChanged();
    // The shelf can reuse books it has already read and query the URLs alone, while the record is
    // read whole.
    m_shelf->refilter();
    m_record->reload();
}

void HomeShelfLogic::cleanFilter(int tabIndex)
{
    m_wheres.clear();
    Q_EMIT wheresChanged();
    if (tabIndex == 1)
        m_record->reload();
    else
        m_shelf->refilter();
}

void HomeShelfLogic::changeSort(int collation)
{
    // A value outside the enum's range, such as the -1 that sort() gives for no order, clears the
    // preference instead of being cast.
    if (collation >= 0 && collation <= int(Collation::name))
        PrefsOther::collation(Collation(collation));
    else
        PrefsOther::collation(std::nullopt);
    Q_EMIT sortChanged();
    m_shelf->reload();
}

void HomeShelfLogic::toSearch()
{
    Router::instance().pushNamed(QStringLiteral("/search"));
}

void HomeShelfLogic::openDrawer()
{
    Q_EMIT drawerRequested();
}

// Picks the action by the entry's key. shelf_readHistory works as a switch, from tab 0 to 1 and
// back; a key without a branch ends in the unsupported toast.
void HomeShelfLogic::onMenu(const QString &key)
{
    if (key == QLatin1String("shelf_manage"))
        toggleEdit();
    else if (key == QLatin1String("shelf_readHistory"))
        changeTab(m_tab == 0 ? 1 : 0);
    else if (key == QLatin1String("group_manage"))
        m_shelf->toggleGroupShow();
    else if (key == QLatin1String("shelf_layout_title"))
        Q_EMIT askLayout();
    else if (key == QLatin1String("common_localImport"))
        localImport();
    else if (key == QLatin1String("shelf_wlanManage"))
        Router::instance().pushNamed(QStringLiteral("/wlan"));
    else if (key == QLatin1String("iCloud"))
        Router::instance().pushNamed(QStringLiteral("/mine/backup"), { { QStringLiteral("iCloud"), true } });
    else
        Toast::instance()->info(AppTranslation::text(QStringLiteral("common_unsupported")));
}

void HomeShelfLogic::localImport()
{
    localImportTask();
}

ScreenTask HomeShelfLogic::localImportTask()
{
    // Any other answer ends the task without a signal. Nothing is copied here: importFiles() takes
    // the paths in a call of its own.
    if (co_await ShelfDialogs::instance()->ask(importPrompt()) == QLatin1String("common_confirm"))
        Q_EMIT pickFiles();
}

void HomeShelfLogic::importFiles(const QStringList &paths)
{
    // The list is a parameter, so the coroutine still owns its copy when this call and the
    // temporary lambda are gone.
    Async::detach(
        [](QStringList list) -> QCoro::Task<void> { co_await FileServices::dealFiles(std::move(list)); }(paths));
}
