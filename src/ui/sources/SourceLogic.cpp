/*
 * Connects the source page to the shared SourceService, which holds the list, selection, keyword
 * and filters. Calls from the page are passed on to the service, with longer work detached so that
 * the page does not wait. The way back is the service's changed signal, which runs sync() to bring
 * the row model and the properties up to date, while sourceChanged patches a single row. Choosing
 * groups is a coroutine: it asks for a sheet, then sleeps until groupsAnswered is emitted, by the
 * sheet's answer or by the page closing.
 */
#include "ui/sources/SourceLogic.h"

#include "business/source/SourceService.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"
#include "ui/sources/SourceGroupLogic.h"

#include <QCoroSignal>
#include <QPointer>
#include <QUrl>

namespace {

// Turns a task with a result into one without, for pushes whose answer is not wanted. The task is
// taken by value, so this coroutine keeps it alive until it finishes.
QCoro::Task<void> dropResult(QCoro::Task<QVariant> task)
{
    co_await std::move(task);
}

} // namespace

SourceLogic::SourceLogic(QObject *parent)
    : ScreenController(parent)
    , m_service(SourceService::instance())
    , m_groups(std::make_shared<QList<FilterGroup>>())
{
    // The filter model is given the same shared list that syncFilters() writes to, so the order of
    // groups and items here must match the service's numbering.
    for (int g = 0; g < SourceService::kFilterGroups; ++g) {
        FilterGroup group;
        group.title = SourceService::filterGroupTitles().at(g);
        for (SourceFilter f : SourceService::filterItemsOf(g)) {
            // The key fills both fields of the item, and it is the key that the confirmed handler
            // turns back into a filter.
            const QString key = QString::fromLatin1(sourceFilterItem(f).key);
            group.items.append({ key, key });
        }
        m_groups->append(group);
    }
    m_filters = std::make_unique<FilterModel>(m_groups);
    connect(m_filters.get(), &FilterModel::confirmed, this, [this](const QStringList &values) {
        // Values are matched to groups by position, and the service wants an index within the
        // group: if the second item's key comes back, the choice is 1. An empty or unknown key, or
        // one that belongs to another group, gives -1, no choice.
        for (int g = 0; g < int(values.size()) && g < SourceService::kFilterGroups; ++g) {
            const auto items = SourceService::filterItemsOf(g);
            const std::optional<SourceFilter> f = sourceFilterOfKey(values.at(g));
            const auto it = f ? std::find(items.begin(), items.end(), *f) : items.end();
            m_service.setFilterChoice(g, it == items.end() ? -1 : int(it - items.begin()));
        }
        // Called once after the loop, so the service sees the choices of all groups together, not
        // a half-applied set.
        m_service.onClear();
    });
    connect(m_filters.get(), &FilterModel::cancelled, this, [this] { m_service.toggleFilterShow(); });
    m_model.setChecked([this](const QString &url) { return m_service.isSelected(url); });
    // The service is shared and may already hold a list and choices. They are taken over here,
    // since its signals are not connected until onReady().
    syncFilters();
    sync();
    m_changes.reset();
}

SourceLogic::~SourceLogic()
{
    // onClose() may have cut these already; disconnecting a connection that is gone does no harm.
    disconnect(m_changed);
    disconnect(m_sourceChanged);
}

void SourceLogic::onReady()
{
    // Both connections come before onShow(), so changes it announces at once are not missed.
    m_changed = connect(&m_service, &SourceService::changed, this, [this] { sync(); });
    m_sourceChanged = connect(&m_service, &SourceService::sourceChanged, this, [this](const QString &url) {
        // The source may be gone by the time the signal arrives, in which case the row is left to
        // the next list update.
        if (const BookSource *s = m_service.find(url))
            m_model.updateSource(*s);
    });
    m_service.onShow();
}

void SourceLogic::onClose()
{
    // Disconnected before onHide(), so whatever the service announces while hiding no longer
    // updates a closing page.
    disconnect(m_changed);
    disconnect(m_sourceChanged);
    m_service.onHide();
    // A group sheet still open answers "cancel".
    Q_EMIT groupsAnswered(QVariant());
}

void SourceLogic::sync()
{
    // A new revision means the list itself may differ, and the rows are rebuilt and compared. With
    // the same revision the rows are left as they are and their checked marks are read again,
    // which spares that work on a long list.
    if (m_revision != m_service.revision()) {
        m_revision = m_service.revision();
        m_model.setSources(m_service.sources());
    } else {
        m_model.refreshChecks();
    }
    setLoading(m_service.loading());
    m_changes.update();
}

// The reverse of the confirmed handler: a stored index becomes the item's key, and -1 becomes an
// empty text. A stored index must lie within its group's items.
void SourceLogic::syncFilters()
{
    for (int g = 0; g < SourceService::kFilterGroups; ++g) {
        const auto items = SourceService::filterItemsOf(g);
        const int chosen = m_service.filterChoice(g);
        (*m_groups)[g].selected = chosen >= 0 ? QString::fromLatin1(sourceFilterItem(items.at(chosen)).key) : QString();
    }
}

QString SourceLogic::keyword() const
{
    return m_service.keyword();
}
bool SourceLogic::editMode() const
{
    return m_service.editMode();
}
bool SourceLogic::filterShown() const
{
    return m_service.filterShown();
}
bool SourceLogic::listLoading() const
{
    return m_service.loading();
}
bool SourceLogic::detecting() const
{
    return m_service.detecting();
}
bool SourceLogic::measuring() const
{
    return m_service.measuring();
}
double SourceLogic::progress() const
{
    return m_service.progress();
}
int SourceLogic::selectedCount() const
{
    return int(m_service.selection().size());
}
int SourceLogic::sourceCount() const
{
    return int(m_service.sources().size());
}
bool SourceLogic::selectionIsEnabled() const
{
    return m_service.selectionIsEnabled();
}
bool SourceLogic::discoveryIsEnabled() const
{
    return m_service.discoveryIsEnabled();
}
bool SourceLogic::hasGroupFilter() const
{
    // A filter holding an empty set of groups still counts as a filter; no filter is the absent
    // value.
    return m_service.groupFilter().has_value();
}

// Builds one line such as "progress: 3/10 normal: 2 slow: 1", with translated labels, going on
// through the other counts. Zero counts are shown too, and the order of `parts` is the order on
// screen.
QString SourceLogic::statisticText() const
{
    const SourceStatistic &s = m_service.statistic();
    QString text = Tr::text(QStringLiteral("source_debugging_statistic_progress")) + QStringLiteral(": ")
        + QString::number(s.done) + QLatin1Char('/') + QString::number(s.total);
    const std::pair<const char *, qint64> parts[] = {
        { "source_debugging_statistic_normal", s.normal },
        { "source_debugging_statistic_slow", s.slow },
        { "source_debugging_statistic_invalid", s.invalid },
        { "source_debugging_statistic_unresponsive", s.unresponsive },
        { "source_debugging_statistic_discovery", s.discoveryKept },
        { "source_debugging_statistic_disableDiscovery", s.discoveryDisabled },
    };
    for (const auto &[key, count] : parts)
        text += QLatin1Char(' ') + Tr::text(QString::fromLatin1(key)) + QStringLiteral(": ") + QString::number(count);
    return text;
}

void SourceLogic::setKeyword(const QString &keyword)
{
    m_service.setKeyword(keyword);
}

void SourceLogic::clearKeyword()
{
    // The keyword is emptied first, so onClear() already works with no keyword. setKeyword() does
    // not call onClear().
    m_service.setKeyword(QString());
    m_service.onClear();
}

void SourceLogic::toggleFilterShow()
{
    // Puts the marked items back to the choices in force before the panel's state flips, so it
    // does not open with outdated ones.
    syncFilters();
    m_service.toggleFilterShow();
}

void SourceLogic::toggleEdit()
{
    m_service.toggleEdit();
}

void SourceLogic::changeEdit()
{
    m_service.changeEdit();
}

void SourceLogic::toggleSelectAll()
{
    m_service.toggleSelectAll();
}

void SourceLogic::check(const QString &url, bool value)
{
    m_service.check(url, value);
}

void SourceLogic::tap(const QString &url)
{
    Async::detach(m_service.onTap(url));
}

void SourceLogic::toggle(const QString &url, bool value)
{
    Async::detach(m_service.toggle(url, value));
}

// Returns at once; the pushed page's answer is dropped.
void SourceLogic::openRoute(const QString &name, const QVariant &arguments, const QVariantMap &parameters)
{
    Async::detach(dropResult(Router::instance().push(name, arguments, parameters)));
}

void SourceLogic::rowAction(const QString &url, const QString &key)
{
    // The pointer belongs to the service, so what the routes need is read from it before any task
    // starts. A URL no longer in the list is ignored.
    const BookSource *s = m_service.find(url);
    if (!s)
        return;
    if (key == QLatin1String("common_pin")) {
        Async::detach(m_service.togglePin(url));
    } else if (key == QLatin1String("source_toLogin")) {
        // Opens the login address, whereas "common_explore" opens the source's own URL. The
        // transcode choice travels as text, not as a boolean.
        openRoute(QStringLiteral("/web"), {},
            { { QStringLiteral("url"), s->loginUrl }, { QStringLiteral("title"), s->bookSourceName },
                { QStringLiteral("transcode"), QStringLiteral("false") } });
    } else if (key == QLatin1String("common_edit")) {
        // The page gets the whole source as text, along with the URL it had when opened.
        openRoute(QStringLiteral("/source/edit"), s->toString(), { { QStringLiteral("url"), url } });
    } else if (key == QLatin1String("common_explore")) {
        openRoute(QStringLiteral("/web"), {},
            { { QStringLiteral("url"), url }, { QStringLiteral("title"), s->bookSourceName },
                { QStringLiteral("transcode"), QStringLiteral("true") } });
    } else if (key == QLatin1String("source_debug")) {
        openRoute(QStringLiteral("/source/debug"), s->toString(), { { QStringLiteral("url"), url } });
    } else if (key == QLatin1String("source_disableDiscovery") || key == QLatin1String("source_enableDiscovery")) {
        // Both labels lead to the same toggle: the service goes by the source's present state, not
        // by which label was tapped.
        Async::detach(m_service.toggleDiscovery(url));
    } else if (key == QLatin1String("common_delete")) {
        Async::detach(m_service.remove(url));
    } else {
        Toast::instance()->info(Tr::text(QStringLiteral("common_unsupported")));
    }
}

void SourceLogic::pageAction(const QString &key)
{
    // Entering and leaving manage mode are one toggle. The import and help keys below just emit a
    // signal, since the page owns the dialogs; importUrl(), importFile() and importQrImage() take
    // what was picked.
    if (key == QLatin1String("common_manage") || key == QLatin1String("common_exitManage"))
        m_service.toggleEdit();
    else if (key == QLatin1String("source_create"))
        openRoute(QStringLiteral("/source/edit"));
    else if (key == QLatin1String("source_group"))
        filterWithGroups();
    else if (key == QLatin1String("source_detectUndo"))
        detectUnknown();
    else if (key == QLatin1String("source_merge_commit"))
        openRoute(QStringLiteral("/source/merge"));
    else if (key == QLatin1String("common_qrImport"))
        Q_EMIT qrDialogAsked();
    else if (key == QLatin1String("common_netImport"))
        Q_EMIT urlDialogAsked();
    else if (key == QLatin1String("common_localImport"))
        Q_EMIT fileDialogAsked();
    else if (key == QLatin1String("common_help"))
        Q_EMIT helpAsked();
    else
        Toast::instance()->info(Tr::text(QStringLiteral("common_unsupported")));
}

void SourceLogic::removeSelection()
{
    Async::detach(m_service.removeSelection());
}

void SourceLogic::toggleEnabledForSelection()
{
    Async::detach(m_service.toggleEnabledForSelection());
}

void SourceLogic::toggleDiscoveryForSelection()
{
    Async::detach(m_service.toggleDiscoveryForSelection());
}

void SourceLogic::measureSelection()
{
    m_service.measureSelection();
}

void SourceLogic::detectOrPause()
{
    // One button with two meanings, decided by the service's state at the moment of the press.
    if (m_service.detecting())
        m_service.pauseDetection();
    else
        Async::detach(m_service.detectSelection());
}

void SourceLogic::terminateDetection()
{
    m_service.terminateDetection();
}

void SourceLogic::exportSelection()
{
    Async::detach(m_service.exportSelection());
}

void SourceLogic::detectUnknown()
{
    Async::detach(m_service.detectUnknown());
}

void SourceLogic::detectInvalid()
{
    Async::detach(m_service.detectInvalid());
}

void SourceLogic::detectAll()
{
    Async::detach(m_service.detectAll());
}

void SourceLogic::importUrl(const QString &url)
{
    Async::detach(m_service.loadFromUrl(url));
}

void SourceLogic::importFile(const QUrl &file)
{
    // A file URL for /tmp/a.json becomes that plain path. Other schemes, such as Android content
    // URIs, have no local path and toLocalFile() would give an empty text, so they are passed
    // whole.
    Async::detach(m_service.importFile(file.isLocalFile() ? file.toLocalFile() : file.toString()));
}

void SourceLogic::importQrImage(const QUrl &file)
{
    Async::detach(m_service.importQrImage(file.isLocalFile() ? file.toLocalFile() : file.toString()));
}

void SourceLogic::answerGroups(const QVariant &result)
{
    // Sends the sheet's answer on as this object's own signal, so chooseGroup() has one thing to
    // wait for whether the sheet answers or the page closes.
    Q_EMIT groupsAnswered(result);
}

// Answers the chosen names, or nullopt when the sheet was cancelled or the page closed. Callers
// must keep nullopt apart from a set holding one empty name, which stands for the ungrouped
// sources.
QCoro::Task<std::optional<QSet<QString>>> SourceLogic::chooseGroup(int type)
{
    auto &registry = ControllerRegistry::instance();
    // Drops the controller of an earlier sheet before the new one takes its place in the registry.
    registry.remove<SourceGroupLogic>();
    auto *groups = new SourceGroupLogic(type);
    registry.put(groups);
    // The sheet starts with the groups of the current filter selected, for a move as well as for a
    // filter.
    groups->selectMulti(m_service.groupFilter().value_or(QSet<QString>()));
    // The controller can be destroyed during the wait, for instance when another call replaces it,
    // so a plain pointer could not be tested afterwards.
    QPointer<SourceGroupLogic> guard(groups);
    connect(groups, &SourceGroupLogic::finished, this, &SourceLogic::answerGroups);
    Q_EMIT groupSheetAsked(groups);
    groups->ready();
    // The answer must come after this point: the signal is not stored, so one emitted during the
    // steps above would find nobody waiting.
    const QVariant result = co_await qCoro(this, &SourceLogic::groupsAnswered);
    if (guard)
        ControllerRegistry::instance().remove<SourceGroupLogic>();
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    const QStringList names = result.toStringList();
    co_return QSet<QString>(names.begin(), names.end());
}

ScreenTask SourceLogic::filterWithGroups()
{
    const std::optional<QSet<QString>> choice = co_await chooseGroup(GroupPageType::Choose);
    // A cancelled choice is passed on too, and the service decides what it means.
    // moveSelectionTask() stops in that case instead.
    co_await m_service.applyGroupChoice(choice);
}

void SourceLogic::moveSelection()
{
    moveSelectionTask();
}

ScreenTask SourceLogic::moveSelectionTask()
{
    const std::optional<QSet<QString>> choice = co_await chooseGroup(GroupPageType::Move);
    // A set with one empty name is not empty and passes: it is the move to ungrouped. Just a
    // cancel or a set without names ends here.
    if (!choice || choice->isEmpty())
        co_return;
    // A set has no order, so the sheet must answer a move with a single name for the target to be
    // definite.
    co_await m_service.moveSelectionTo(*choice->begin());
}
