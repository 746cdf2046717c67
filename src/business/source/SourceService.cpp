/*
 * Keeps the list of book sources a page shows and does the work on it: filtered loads, edits of
 * one or many records, export, import, detection and speed tests. An edit is written to the
 * database first; the list in memory is then patched or left to the next load, and notify() tells
 * the page. Work on many sources runs through two queues, one for detection and one for speed,
 * whose finished handlers from the constructor end the run and load the list again. Coroutines
 * that use the service after a co_await hold a QPointer to it and stop when it is gone. Messages
 * and overlays go out only between onShow() and onHide().
 */
#include "business/source/SourceService.h"

#include "business/book/SourceHttp.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "business/source/QrDecoder.h"
#include "common/Async.h"
#include "common/DateTimeExt.h"
#include "common/ListExt.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "context/Clock.h"
#include "core/BoundedJson.h"
#include "core/JsonFaultText.h"
#include "core/PluginLoad.h"
#include "event/AppEvents.h"
#include "fs/FsEntities.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace {

// The note waits for no one: detection goes on with its next run.
QCoro::Task<void> tellDetectResult(SourceService *service, QString text)
{
    co_await askThrough(service, &SourceService::detectFinished, new DetectResultNote(std::move(text)));
}

Q_LOGGING_CATEGORY(lcSourceList, "com.brevan.reader.source")

QString joined(std::initializer_list<const char *> keys)
{
    // Strings the translated keys together without a separator, so the order of the keys is the
    // word order of the message.
    QString out;
    for (const char *k : keys)
        out += Tr::text(QString::fromLatin1(k));
    return out;
}

// Looks for either script marker, in any letter case, in the text that toString() gives, and
// counts a non-empty jsLib as a script too. One hit is enough for the import dialog to report
// scripts.
bool hasScript(const BookSource &s)
{
    const QString text = s.toString();
    return text.contains(QLatin1String("@js:"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("<js>"), Qt::CaseInsensitive) || !s.jsLib.isEmpty();
}

// Compares what stands before the first '?': "/source?x=1" counts as the list page, "/source/edit"
// does not.
bool isSourceRoute(const QString &name)
{
    return name.section(QLatin1Char('?'), 0, 0) == QLatin1String("/source");
}

} // namespace

QString SourceStatistic::resultDescription() const
{
    // q1 is derived here: 50 sources with 4 disabled and 6 deleted give 40. The other values are
    // the counters as detectSource() left them.
    return Tr::text(QStringLiteral("source_debugging_result"),
        {
            { QStringLiteral("m"), total },
            { QStringLiteral("o1"), unresponsive },
            { QStringLiteral("o2"), invalid },
            { QStringLiteral("o3"), slow },
            { QStringLiteral("p1"), disabled },
            { QStringLiteral("p2"), discoveryDisabled },
            { QStringLiteral("p3"), deleted },
            { QStringLiteral("q1"), total - disabled - deleted },
            { QStringLiteral("q2"), discoveryKept },
        });
}

QStringList SourceImportRead::names() const
{
    QStringList out;
    for (const BookSource &s : sources)
        out << s.bookSourceName;
    return out;
}

// The position of a title is the group number that filterItemsOf() and setFilterChoice() take, and
// the title is what an item's group is compared with. Reordering the list changes what a stored
// m_filterChoice means.
const QStringList &SourceService::filterGroupTitles()
{
    static const QStringList titles { QStringLiteral("source_status"), QStringLiteral("source_type_title"),
        QStringLiteral("source_sort") };
    return titles;
}

std::vector<SourceFilter> SourceService::filterItemsOf(int group)
{
    // Items keep the order of sourceFilterItems(), because m_filterChoice stores an index into
    // this result.
    std::vector<SourceFilter> out;
    // value() gives a default-constructed string for a number outside the list, where at() would
    // assert.
    const QString title = filterGroupTitles().value(group);
    for (const SourceFilterItem &item : sourceFilterItems())
        if (QLatin1String(item.group) == title)
            out.push_back(item.filter);
    return out;
}

SourceService::SourceService(QObject *parent)
    : QObject(parent)
    , m_logger(std::make_shared<Logger>(QStringLiteral("com.brevan.reader.source")))
{
    // Both queues take their width from one preference; the listener below hands later changes to
    // both, so they need not be made anew.
    const qint64 concurrency = PrefsNetwork::concurrency();
    m_speedQueue = std::make_unique<ConcurrentQueue>(taskTimeout.get(), false, concurrency);
    m_detectQueue = std::make_unique<ConcurrentQueue>(taskTimeout.get(), false, concurrency);
    // The callback captures this, so its id is kept for the destructor to remove it.
    m_prefListener = Prefs::instance().box.listenKey(PrefsNetwork::Key::concurrency, [this](const ordered_json &) {
        const qint64 value = PrefsNetwork::concurrency();
        m_speedQueue->setConcurrency(value);
        m_detectQueue->setConcurrency(value);
    });
    m_queueSubs.push_back(m_detectQueue->on(QueueEventAction::next, [this](const QVariant &) { notify(); }));
    m_queueSubs.push_back(m_detectQueue->on(QueueEventAction::finished, [this](const QVariant &) {
        notify();
        const SourceStatistic &st = m_statistic;
        qCInfo(lcSourceList).noquote() << QStringLiteral(
            "--> detection done: total %1, normal %2, slow %3, invalid %4, unresponsive %5, disabled %6, deleted %7")
                                              .arg(st.total)
                                              .arg(st.normal)
                                              .arg(st.slow)
                                              .arg(st.invalid)
                                              .arg(st.unresponsive)
                                              .arg(st.disabled)
                                              .arg(st.deleted);
        // The text is built before resetDebug() clears the statistic and is passed by value, so
        // the note can stay open while the counters are back at zero.
        if (m_shown)
            Async::detach(tellDetectResult(this, m_statistic.resultDescription()));
        // This clears m_detecting, so source events reload the list at once again; the reload
        // after it brings in the last writes of the run.
        resetDebug();
        reloadAfterRun();
    }));
    m_queueSubs.push_back(m_speedQueue->on(QueueEventAction::next, [this](const QVariant &) { notify(); }));
    m_queueSubs.push_back(m_speedQueue->on(QueueEventAction::finished, [this](const QVariant &) {
        // From here measure() accepts a new run and onSourceEvent() no longer holds events back.
        m_measuring = false;
        say(QStringLiteral("success"), Tr::text(QStringLiteral("source_measured")));
        notify();
        reloadAfterRun();
    }));
    // Offline detection disables and deletes nothing: follow the system's reachability where
    // a backend reports it (none: counted as online).
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        // The signal below reports changes only, so the present state has to be read once here.
        m_offline = info->reachability() == QNetworkInformation::Reachability::Disconnected;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            m_offline = r == QNetworkInformation::Reachability::Disconnected;
        });
    }
    // Journeys run the app as a machine without a network would.
    if (qEnvironmentVariableIntValue("READER_OFFLINE") == 1)
        m_offline = true;
    // Detached because a constructor cannot await; firstLoad() waits out firstLoadDelay before it
    // asks for the list.
    Async::detach(firstLoad());
}

SourceService::~SourceService()
{
    // The subscriptions go before the queues are cleared, so that no handler holding this is
    // called for anything the clearing may report.
    m_queueSubs.clear();
    m_detectQueue->clear();
    m_speedQueue->clear();
    // A negative id means no listener was registered. At shutdown the preferences may already be
    // gone, hence the second test.
    if (m_prefListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_prefListener);
}

SourceService &SourceService::instance()
{
    return AppContext::current().get<SourceService>();
}

QCoro::Task<void> SourceService::firstLoad()
{
    QPointer<SourceService> self(this);
    co_await QCoro::sleepFor(firstLoadDelay.get());
    if (self)
        co_await self->reload();
}

void SourceService::notify()
{
    // The counter gives each signal a new value, so a receiver that compares it with the last one
    // sees a change every time.
    Q_EMIT changed(m_counter++);
}

// Const so that const methods can report too; the signal is a non-const member, hence the cast.
// What is said while the page is hidden is dropped, not kept for later.
void SourceService::say(const QString &kind, const QString &text) const
{
    if (m_shown)
        Q_EMIT const_cast<SourceService *>(this)->said(kind, text);
}

// An empty string opens the overlay without words, a text opens it with that text, and nullopt
// takes it away.
void SourceService::overlay(std::optional<QString> text) const
{
    if (m_shown)
        Q_EMIT const_cast<SourceService *>(this)->overlayChanged(text);
}

// --- page life, loading and filtering ---

void SourceService::onShow()
{
    // The subscription below hears later route events only, and onSourceEvent() ignores events
    // while m_route is not the list page.
    m_route = QStringLiteral("/source");
    m_sourceSub = Event::bus().on<SourceEvent>([this](const SourceEvent &) { onSourceEvent(); });
    m_routeSub = Event::bus().on<RouteEvent>([this](const RouteEvent &e) {
        m_route = e.routing;
        // Coming back to the list from another page loads it again, as records may have changed
        // meanwhile.
        if (isSourceRoute(e.routing))
            Async::detach(reload());
    });
    // Has to be true before reload() runs, or overlay() would drop the first overlay.
    m_shown = true;
    Async::detach(reload());
}

void SourceService::onHide()
{
    // Ends the reloads caused by events. The queues are left alone, so a detection or speed run
    // goes on while the page is hidden.
    m_sourceSub.cancel();
    m_routeSub.cancel();
    m_shown = false;
}

// The load with an overlay, for entering the page. Filters, keywords and source events use
// reloadElements() alone, which leaves the page uncovered.
QCoro::Task<void> SourceService::reload()
{
    QPointer<SourceService> self(this);
    overlay(QString());
    co_await reloadElements();
    if (self)
        self->overlay(std::nullopt);
}

QCoro::Task<void> SourceService::reloadElements()
{
    QPointer<SourceService> self(this);
    // With two loads asked, the count is 2, then 1 after the first answer, which keeps m_loading
    // true, then 0 after the second.
    ++m_pendingLoads;
    m_loading = true;
    notify();
    std::vector<SourceFilter> filters;
    for (int g = 0; g < kFilterGroups; ++g) {
        const std::vector<SourceFilter> items = filterItemsOf(g);
        // One index per filter group, -1 for no choice. The range test makes -1, or an index past
        // the end, add no filter.
        const int chosen = m_filterChoice.at(g);
        if (chosen >= 0 && chosen < int(items.size()))
            filters.push_back(items.at(chosen));
    }
    QStringList groups;
    if (m_groupFilter)
        groups = QStringList(m_groupFilter->begin(), m_groupFilter->end());
    // Loads are not serialised: the database worker answers them in order, each replacing the last;
    // the list is loading until the last one asked has come.
    std::vector<BookSource> loaded = co_await Dbm::source()->gets(filters, groups, m_keyword);
    if (!self)
        co_return;
    --m_pendingLoads;
    // The list shown before goes on the thread pool: thousands of records take milliseconds to free.
    auto shown = std::make_shared<std::vector<BookSource>>(std::exchange(m_sources, std::move(loaded)));
    // The shared_ptr is moved into the lambda, so this thread keeps no reference and reset() frees
    // the records on the pool; mutable is needed for that call.
    QThreadPool::globalInstance()->start([shown = std::move(shown)]() mutable { shown.reset(); });
    ++m_revision;
    // The positions in m_index belong to the old list; index() rebuilds them at the next lookup. A
    // pointer that find() gave before this point is no longer valid.
    m_indexStale = true;
    m_loading = m_pendingLoads > 0;
    qCInfo(lcSourceList).noquote() << QStringLiteral("--> sources listed: %1").arg(m_sources.size());
    notify();
}

void SourceService::onSourceEvent()
{
    if (!m_shown || !isSourceRoute(m_route))
        return;
    if (m_measuring || m_detecting) {
        // A run can write for each source, and a load for each write would flood the database.
        // Events 1 to 20 are only counted; at the 21st the counter is 21 > 20, goes back to 0 and
        // one load starts.
        if (++m_eventCounter > 20) {
            m_eventCounter = 0;
            Async::detach(reloadElements());
        }
        return;
    }
    Async::detach(reloadElements());
}

void SourceService::reloadAfterRun()
{
    // During the run the list took up only one event in 21: the last writes are not shown yet.
    if (!m_shown || !isSourceRoute(m_route))
        return;
    // A count left over from this run would make the next one reload before its 21st event.
    m_eventCounter = 0;
    Async::detach(reloadElements());
}

void SourceService::setKeyword(const QString &keyword)
{
    m_keyword = keyword;
    Async::detach(reloadElements());
}

void SourceService::setFilterChoice(int group, int item)
{
    if (group < 0 || group >= kFilterGroups)
        return;
    const int count = int(filterItemsOf(group).size());
    // An item outside the group, -1 included, clears the choice: with 4 items, 0 to 3 are stored
    // and 4 becomes -1. Nothing is loaded here; the choice takes effect with the next
    // reloadElements().
    m_filterChoice.at(group) = (item >= 0 && item < count) ? item : -1;
    notify();
}

// Closes the filter view and loads with the filters as they are; m_filterChoice, the group filter
// and the keyword are not reset.
void SourceService::onClear()
{
    m_filterShown = false;
    Async::detach(reloadElements());
}

void SourceService::toggleFilterShow()
{
    m_filterShown = !m_filterShown;
    notify();
}

QCoro::Task<void> SourceService::applyGroupChoice(std::optional<QSet<QString>> choice)
{
    // nullopt changes nothing and loads nothing, while an empty set takes the group filter away
    // and loads.
    if (!choice)
        co_return;
    if (choice->isEmpty())
        m_groupFilter.reset();
    else
        m_groupFilter = *choice;
    co_await reloadElements();
}

// --- edit mode and selection ---

void SourceService::toggleEdit()
{
    m_editMode = !m_editMode;
    // Cleared in both directions, so that a selection from before does not turn up when edit mode
    // is entered.
    m_selection.clear();
    notify();
}

// Ends edit mode whatever the state was, so unlike toggleEdit() it can be called twice with the
// same result.
void SourceService::changeEdit()
{
    m_editMode = false;
    m_selection.clear();
    notify();
}

// Maps a url to its position in m_sources. It is rebuilt only when stale, so looking up a large
// selection costs one pass over the list, not one for each url. Code that adds, removes or
// reorders records has to set m_indexStale. If a url occurs twice, the later position wins.
const QHash<QString, int> &SourceService::index() const
{
    if (m_indexStale) {
        m_indexStale = false;
        m_index.clear();
        m_index.reserve(qsizetype(m_sources.size()));
        for (int i = 0; i < int(m_sources.size()); ++i)
            m_index.insert(m_sources.at(size_t(i)).bookSourceUrl, i);
    }
    return m_index;
}

// Null when the url is not in the loaded list. The pointer leads into m_sources and holds only
// until the list is replaced or shortened, so do not use it after a co_await.
const BookSource *SourceService::find(const QString &url) const
{
    const auto it = index().constFind(url);
    return it == index().constEnd() ? nullptr : &m_sources.at(size_t(*it));
}

// Follows the order of selection, not of the list. Urls without a loaded record are left out, so
// the result can be shorter than m_selection.
std::vector<BookSource> SourceService::selectedElements() const
{
    std::vector<BookSource> out;
    for (const QString &url : m_selection)
        if (const BookSource *s = find(url))
            out.push_back(*s);
    return out;
}

// Sets the direction of toggleEnabledForSelection(): one listed source that is off makes this
// false, and the whole selection is then switched on. Urls without a loaded record count as on,
// and an empty selection gives true.
bool SourceService::selectionIsEnabled() const
{
    return std::all_of(m_selection.begin(), m_selection.end(), [this](const QString &url) {
        const BookSource *s = find(url);
        return !s || s->enabled;
    });
}

// The same rule as selectionIsEnabled(), applied to the discovery flag.
bool SourceService::discoveryIsEnabled() const
{
    return std::all_of(m_selection.begin(), m_selection.end(), [this](const QString &url) {
        const BookSource *s = find(url);
        return !s || s->enabledExplore;
    });
}

void SourceService::toggleSelectAll()
{
    // Compares counts, not urls: with 10 listed, 3 selected leads to all 10, and 10 selected leads
    // to none. The selection is rebuilt from the list, which drops urls that a filter hides.
    if (m_selection.size() < int(m_sources.size())) {
        m_selection.clear();
        for (const BookSource &s : m_sources)
            m_selection << s.bookSourceUrl;
    } else {
        m_selection.clear();
    }
    notify();
}

void SourceService::toggleSelect(const QString &url)
{
    // removeOne() answers whether the url was there, so one call both tests and deselects.
    if (!m_selection.removeOne(url))
        m_selection << url;
    notify();
}

// Sets a given state where toggleSelect() flips it: repeating a call with true adds no second
// entry, and nullopt leaves the selection alone.
void SourceService::check(const QString &url, std::optional<bool> value)
{
    if (!value)
        return;
    if (*value) {
        if (!m_selection.contains(url))
            m_selection << url;
    } else {
        m_selection.removeAll(url);
    }
    notify();
}

// --- one source ---

void SourceService::setSource(const QString &url, const std::function<void(BookSource &)> &change)
{
    // Changes the record in memory only; the database is written first, by the caller. The change
    // must not touch bookSourceUrl, because the index would still lead from the old url to this
    // record. An unlisted url is ignored and sends no signal.
    const auto it = index().constFind(url);
    if (it == index().constEnd())
        return;
    change(m_sources.at(size_t(*it)));
    Q_EMIT sourceChanged(url);
}

QCoro::Task<void> SourceService::onTap(QString url)
{
    if (m_editMode) {
        toggleSelect(url);
        co_return;
    }
    co_await toggleEnabled(url);
}

QCoro::Task<void> SourceService::toggleEnabled(QString url)
{
    const BookSource *s = find(url);
    if (!s)
        co_return;
    co_await toggle(url, !s->enabled);
}

QCoro::Task<void> SourceService::toggle(QString url, bool value)
{
    QPointer<SourceService> self(this);
    // The list is patched only when the database reports a row, so the page does not show a state
    // that was not stored.
    const qint64 rows = co_await Dbm::source()->toggle(url, value);
    if (!self || rows <= 0)
        co_return;
    // setSource() looks the url up afresh, since the list may have been replaced during the await.
    self->setSource(url, [value](BookSource &s) { s.enabled = value; });
    self->notify();
}

QCoro::Task<void> SourceService::toggleDiscovery(QString url)
{
    QPointer<SourceService> self(this);
    const BookSource *s = find(url);
    if (!s)
        co_return;
    // Read before the await, because s may dangle once another load has replaced the list.
    const bool value = !s->enabledExplore;
    const qint64 rows = co_await Dbm::source()->toggleExplore(url, value);
    if (!self || rows <= 0)
        co_return;
    self->setSource(url, [value](BookSource &src) { src.enabledExplore = value; });
    self->notify();
}

QCoro::Task<void> SourceService::togglePin(QString url)
{
    QPointer<SourceService> self(this);
    const BookSource *s = find(url);
    if (!s)
        co_return;
    // Unpinning gives the normal code: the slow code would mark a source as slow that was not.
    const qint64 weight = s->weight > 8 ? kNormal : kPinned;
    const qint64 rows = co_await Dbm::source()->setWeight(url, weight);
    if (!self || rows <= 0)
        co_return;
    self->setSource(url, [weight](BookSource &src) { src.weight = weight; });
    self->notify();
}

QCoro::Task<void> SourceService::remove(QString url)
{
    QPointer<SourceService> self(this);
    // m_sources is not touched here: the record leaves the list with the next load, and only the
    // selection is trimmed at once.
    co_await Dbm::source()->remove(url);
    if (!self)
        co_return;
    self->m_selection.removeAll(url);
    self->notify();
}

// --- the selection ---

QCoro::Task<void> SourceService::toggleEnabledForSelection()
{
    if (m_selection.isEmpty())
        co_return;
    QPointer<SourceService> self(this);
    // Decided once, before the await, so that the database and the list get the same value. The
    // whole selection goes to the database, including urls a filter hides; setSource() skips
    // those.
    const bool value = !selectionIsEnabled();
    overlay(QString());
    co_await Dbm::source()->toggleMulti(m_selection, value);
    if (!self)
        co_return;
    for (const QString &url : std::as_const(self->m_selection))
        self->setSource(url, [value](BookSource &s) { s.enabled = value; });
    self->overlay(std::nullopt);
    self->say(QStringLiteral("success"), Tr::text(QStringLiteral("common_completed")));
    self->notify();
}

QCoro::Task<void> SourceService::toggleDiscoveryForSelection()
{
    if (m_selection.isEmpty())
        co_return;
    QPointer<SourceService> self(this);
    const bool value = !discoveryIsEnabled();
    overlay(QString());
    co_await Dbm::source()->toggleMultiExplore(m_selection, value);
    if (!self)
        co_return;
    for (const QString &url : std::as_const(self->m_selection))
        self->setSource(url, [value](BookSource &s) { s.enabledExplore = value; });
    self->overlay(std::nullopt);
    self->say(QStringLiteral("success"), Tr::text(QStringLiteral("common_completed")));
    self->notify();
}

QCoro::Task<void> SourceService::removeSelection()
{
    if (m_selection.isEmpty())
        co_return;
    QPointer<SourceService> self(this);
    // A copy, because the selection may change while the database works. The list and both queues
    // are then cleared of exactly the urls that were deleted.
    const QStringList urls = m_selection;
    overlay(QString());
    co_await Dbm::source()->removeIds(urls);
    if (!self)
        co_return;
    const QSet<QString> gone(urls.begin(), urls.end());
    // Trims the list in place instead of loading it again; the set keeps this to one pass. The
    // positions shift, so the index has to be marked stale as well.
    std::erase_if(self->m_sources, [&gone](const BookSource &s) { return gone.contains(s.bookSourceUrl); });
    ++self->m_revision;
    self->m_indexStale = true;
    for (const QString &url : urls) {
        // Both queues know a task by its source's url; a deleted source need not be tested any
        // more.
        self->m_speedQueue->remove(url);
        self->m_detectQueue->remove(url);
    }
    self->overlay(std::nullopt);
    self->say(QStringLiteral("success"), Tr::text(QStringLiteral("common_completed")));
    self->m_selection.clear();
    self->notify();
}

QCoro::Task<void> SourceService::moveSelectionTo(QString group)
{
    QPointer<SourceService> self(this);
    co_await Dbm::source()->moveTo(m_selection, group);
    if (!self)
        co_return;
    // The records in memory keep their old group until the next load.
    self->m_selection.clear();
    self->notify();
}

QString SourceService::exportFileName(qint64 count, const QString &infix)
{
    // 12 sources and the infix "a-" give "ShuYuan(12)-a-", then the serial time and ".json".
    return QStringLiteral("ShuYuan(") + QString::number(count) + QStringLiteral(")-") + infix
        + DateTimeExt::toSerialString(AppContext::current().clock().now()) + QStringLiteral(".json");
}

QString SourceService::writeExportFile(const std::vector<BookSource> &sources, qint64 count, const QString &infix)
{
    ListExt::json array = ListExt::json::array();
    for (const BookSource &s : sources)
        array.push_back(s.toJson());
    const QString path = QDir(FsEntities::tmp()).filePath(exportFileName(count, infix));
    // A non-empty answer from writeWhole() is taken as a failure, which the caller sees as an
    // empty path.
    if (!CheckedSaveFile::writeWhole(path, QByteArray::fromStdString(array.dump(2))).isEmpty())
        return {};
    return path;
}

QCoro::Task<void> SourceService::exportSelection()
{
    if (m_selection.isEmpty()) {
        say(QStringLiteral("toast"), Tr::text(QStringLiteral("source_exportTips")));
        co_return;
    }
    QPointer<SourceService> self(this);
    overlay(QString());
    // The file holds, and its name counts, the sources the list shows: hidden ones have no
    // record loaded.
    const std::vector<BookSource> list = selectedElements();
    const QString path = writeExportFile(list, qint64(list.size()));
    // Stays false when no file was written, so one branch below reports both a failed write and a
    // share that did not succeed.
    bool ok = false;
    if (!path.isEmpty())
        ok = co_await shareFile(path);
    if (!self)
        co_return;
    self->overlay(std::nullopt);
    if (ok)
        self->say(QStringLiteral("success"), joined({ "common_export", "home_source", "common_success" }));
    else
        self->say(QStringLiteral("error"), joined({ "common_export", "home_source", "common_failure" }));
}

// --- import ---

namespace {

// The sources of an import body, without the error text (which the calling thread gives).
SourceImportRead parseImport(const QByteArray &body)
{
    // Can run on a pool thread, so it works on its argument alone and touches no state of the
    // service.
    SourceImportRead read;
    QString reason;
    const auto parsed = BoundedJson::parse(std::string_view(body.constData(), size_t(body.size())), &reason);
    // A bare number or string is valid JSON but cannot hold sources, so it ends here like a syntax
    // error does.
    if (!parsed || !(parsed->is_array() || parsed->is_object())) {
        // The parser's own words name the place: "parse error at line 3, column 5: ...".
        read.parseFault = BoundedJson::withoutTag(reason);
        return read;
    }
    const ListExt::json list = ListExt::formAny(*parsed);
    for (const auto &element : list) {
        // end() stands both for an element that is no object and for a missing key. The tests
        // below run from left to right, so url is read only once it is known to point at a value.
        const auto url = element.is_object() ? element.find("bookSourceUrl") : element.end();
        if (!element.is_object() || url == element.end() || !url->is_string() || url->get<std::string>().empty()) {
            // A bad element does not fail the import: of 5 elements, one a number and one without
            // a url, 3 become sources and skipped is 2.
            ++read.skipped;
            continue;
        }
        BookSource s = BookSource::fromJson(element);
        // The url is the key in the index, the selection and the queues, so the finished record is
        // checked as well as its JSON.
        if (s.bookSourceUrl.isEmpty()) {
            ++read.skipped;
            continue;
        }
        // Measurements stored in the imported list are discarded; with weight 0 the source is
        // picked up by detectUnknown().
        s.respondTime = 0;
        s.weight = 0;
        read.hasScripts = read.hasScripts || hasScript(s);
        read.sources.push_back(std::move(s));
    }
    return read;
}

// Sets error only when there is no source at all, which is what storeImport() stops on. A list
// with some skipped elements passes without an error.
SourceImportRead withError(SourceImportRead read)
{
    if (read.sources.empty()) {
        read.error = Tr::text(QStringLiteral("source_parseError"));
        if (!read.parseFault.isEmpty())
            read.error += QStringLiteral(": ") + read.parseFault;
    }
    return read;
}

} // namespace

SourceImportRead SourceService::readImport(const QByteArray &body)
{
    return withError(parseImport(body));
}

QCoro::Task<SourceImportRead> SourceService::readImportOffThread(QByteArray body)
{
    // A list of thousands of sources takes a second or more to read: not on the UI thread.
    SourceImportRead read;
    // An exception thrown on the pool thread comes out at the co_await.
    try {
        read = co_await QtConcurrent::run(&parseImport, std::move(body));
    } catch (const std::exception &e) {
        qCWarning(lcSourceList).noquote() << "--> e: " + QString::fromUtf8(e.what());
        // An empty read makes withError() fill in the error, so callers meet an exception as a
        // list without sources.
        read = SourceImportRead();
    }
    co_return withError(std::move(read));
}

QCoro::Task<void> SourceService::importBody(QByteArray body)
{
    QPointer<SourceService> self(this);
    overlay(Tr::text(QStringLiteral("common_loading")));
    SourceImportRead read = co_await readImportOffThread(std::move(body));
    if (!self)
        co_return;
    // Closed before storeImport(), which waits for the user's answer to a dialog.
    self->overlay(std::nullopt);
    co_await self->storeImport(std::move(read));
}

QCoro::Task<void> SourceService::storeImport(SourceImportRead read)
{
    QPointer<SourceService> self(this);
    if (!read.error.isEmpty()) {
        say(QStringLiteral("error"), read.error);
        co_return;
    }
    const bool store = co_await askThrough(this, &SourceService::importAsked,
        new ImportAsk(int(read.sources.size()), read.names(), read.hasScripts, read.skipped));
    if (!self || !store)
        co_return;
    // Taken before the vector is moved into upsert(); afterwards its size no longer tells how many
    // were stored.
    const qint64 count = qint64(read.sources.size());
    try {
        co_await Dbm::source()->upsert(std::move(read.sources));
    } catch (const std::exception &e) {
        qCWarning(lcSourceList).noquote() << "--> e: " + QString::fromUtf8(e.what());
        if (self)
            self->say(QStringLiteral("error"), Tr::text(QStringLiteral("source_parseError")));
        co_return;
    }
    if (self)
        self->say(
            QStringLiteral("success"), Tr::text(QStringLiteral("source_imported"), { { QStringLiteral("m"), count } }));
}

QCoro::Task<void> SourceService::loadFromUrl(QString url)
{
    QPointer<SourceService> self(this);
    // The text may come from a QR image, so surrounding blanks are trimmed and the scheme is
    // compared in lower case. Text without an http or https scheme, or without a host, gets the
    // hint and no request is made.
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty()) {
        say(QStringLiteral("error"), Tr::text(QStringLiteral("source_url_hint")));
        co_return;
    }
    overlay(Tr::text(QStringLiteral("common_loading")));
    QByteArray body;
    // The catch blocks only note the failure, so the overlay is closed at one place, whether the
    // request worked or not.
    QString failure;
    try {
        NM nm;
        NMOptions options;
        options.responseType = NMResponseType::bytes;
        const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), parsed, {}, options);
        body = response.raw;
    } catch (const NMError &e) {
        failure = nmReasonOf(e);
    } catch (const std::exception &e) {
        qCWarning(lcSourceList).noquote() << "--> e: " + QString::fromUtf8(e.what());
        failure = Tr::text(QStringLiteral("source_parseError"));
    }
    if (!self)
        co_return;
    // importBody() opens an overlay of its own, so this one ends first.
    self->overlay(std::nullopt);
    if (!failure.isEmpty()) {
        self->say(QStringLiteral("error"), failure);
        co_return;
    }
    co_await self->importBody(std::move(body));
}

QCoro::Task<void> SourceService::importFile(QString path)
{
    QFile file(path);
    // Source lists are small; a file far beyond any of them is not read.
    constexpr qint64 kMaxImport = 64LL * 1024 * 1024;
    // The size is tested before readAll(), which takes the whole file into memory. The limit is
    // 67108864 bytes, and a file of exactly that size is still read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImport) {
        say(QStringLiteral("error"), Tr::text(QStringLiteral("source_parseError")));
        co_return;
    }
    co_await importBody(file.readAll());
}

namespace {
// Gives appPlugin() a type to throw that is a std::runtime_error, as get() promises its callers.
struct QrDecoderError : std::runtime_error {
    explicit QrDecoderError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};
} // namespace

QrDecoder &QrDecoder::get()
{
    // A local static is set up on the first call, safely across threads. If loading throws, it
    // stays unset and the next call tries again.
    static QrDecoder *decoder = &appPlugin<QrDecoder, QrDecoderError>(QStringLiteral(READER_QR_PLUGIN_NAME),
        QStringLiteral(READER_QR_PLUGIN_DIR), QStringLiteral("The QR reader is"));
    return *decoder;
}

// An image that cannot be read, one without a code, and a decoder that throws all give an empty
// string; only the exception is logged.
QString SourceService::decodeQr(const QString &path)
{
    const QImage image(path);
    if (image.isNull())
        return {};
    try {
        return QrDecoder::get().decode(image);
    } catch (const std::exception &e) {
        qCWarning(lcSourceList).noquote() << "--> scan:" << QString::fromUtf8(e.what());
        return {};
    }
}

// The code has to hold the address of a source list, not the list itself, since its text goes to
// loadFromUrl().
QCoro::Task<void> SourceService::importQrImage(QString path)
{
    const QString text = decodeQr(path);
    qCInfo(lcSourceList).noquote() << "--> scan: " + text;
    if (text.isEmpty()) {
        say(QStringLiteral("error"), Tr::text(QStringLiteral("source_parseError")));
        co_return;
    }
    co_await loadFromUrl(text);
}

// --- detection ---

QCoro::Task<void> SourceService::detectSelection()
{
    co_await addToDetect(selectedElements());
}

QCoro::Task<void> SourceService::detectUnknown()
{
    // Weight 0 is what an import stores, so this picks sources that have no result yet.
    std::vector<BookSource> list;
    std::copy_if(m_sources.begin(), m_sources.end(), std::back_inserter(list),
        [](const BookSource &s) { return s.weight == 0; });
    co_await addToDetect(std::move(list));
}

QCoro::Task<void> SourceService::detectInvalid()
{
    // Below 1 takes in the sources without a result (0) as well as the codes -1 to -5, which
    // detectSource() counts as invalid.
    std::vector<BookSource> list;
    std::copy_if(
        m_sources.begin(), m_sources.end(), std::back_inserter(list), [](const BookSource &s) { return s.weight < 1; });
    co_await addToDetect(std::move(list));
}

QCoro::Task<void> SourceService::detectAll()
{
    // Takes the sources now listed, so a filter narrows the run. They are copied, and a later load
    // does not change what is tested.
    co_await addToDetect(m_sources);
}

QCoro::Task<void> SourceService::addToDetect(std::vector<BookSource> sources)
{
    if (m_detecting) {
        // A run under way takes the new sources in with the choice already made, so no second
        // dialog is shown.
        detect(sources);
        say(QStringLiteral("toast"), Tr::text(QStringLiteral("source_debugging_queue")));
        co_return;
    }
    if (sources.empty())
        co_return;
    QPointer<SourceService> self(this);
    const QString message
        = Tr::text(QStringLiteral("source_debugging_selection"), { { QStringLiteral("m"), qint64(sources.size()) } });
    const std::optional<DetectChoice> choice
        = co_await askThrough(this, &SourceService::detectAsked, new DetectAsk(message));
    if (!self || !choice)
        co_return;
    // Set before detect(), because each task reads m_choice when its test ends.
    self->m_choice = *choice;
    self->detect(sources);
    self->say(QStringLiteral("toast"), Tr::text(QStringLiteral("source_debugging_start")));
}

void SourceService::detect(const std::vector<BookSource> &sources)
{
    // With nothing to add, the queue is only told to start; m_detecting and the total stay as they
    // are.
    if (sources.empty()) {
        m_detectQueue->start();
        return;
    }
    m_detecting = true;
    notify();
    for (const BookSource &s : sources) {
        // Skips a url the queue already holds, whether from an earlier call or from earlier in
        // this list.
        if (m_detectQueue->indexOf(s.bookSourceUrl) >= 0)
            continue;
        // The record is captured by value because the caller's list may be gone when the task
        // runs. The captures live in the function object, not in the coroutine's frame, so that
        // object has to outlive the coroutine.
        std::function<QCoro::Task<bool>()> task = [this, s]() -> QCoro::Task<bool> {
            // An error in one source must not end the run: it is logged and the task still
            // completes with true.
            try {
                co_await detectSource(s);
            } catch (const std::exception &e) {
                qCWarning(lcSourceList).noquote() << "detectSource error " + QString::fromUtf8(e.what());
            }
            co_return true;
        };
        // The queue's task is passed as a parameter, which moves it into the coroutine's frame. As
        // a capture it would die with the temporary lambda at the end of this statement.
        Async::detach([](QCoro::Task<std::optional<bool>> run) -> QCoro::Task<void> {
            co_await std::move(run);
        }(m_detectQueue->add<bool>(std::move(task), s.bookSourceUrl)));
    }
    // Asks the queue instead of counting the argument, so skipped urls are left out: 10 added
    // before and 5 more, 2 of them already queued, make 13.
    m_statistic.total = m_detectQueue->addedCount();
    m_detectQueue->start();
}

QCoro::Task<void> SourceService::detectSource(BookSource source)
{
    QPointer<SourceService> self(this);
    // Shared with debugSource(), whose result code is read from weight below.
    auto shared = std::make_shared<BookSource>(std::move(source));
    // Monotonic time, so that a change of the system clock during the test does not distort the
    // duration.
    const qint64 started = AppContext::current().clock().monotonicMs();
    // With a limit of 20000 ms, a run of 20000 ms still counts and one of 20001 ms is dropped. A
    // limit of 0 or less switches the test off.
    const qint64 limit = qint64(taskTimeout.get().count());
    const bool ok = co_await SourceHttp::debugSource(shared, kDetectKeyword, m_logger);
    if (!self)
        co_return;
    // The queue has already counted a run that outlived its time-out: its result is dropped.
    if (limit > 0 && AppContext::current().clock().monotonicMs() - started > limit) {
        qCInfo(lcSourceList).noquote() << "--> detection past its time-out dropped: " + shared->bookSourceUrl;
        co_return;
    }
    SourceStatistic &st = self->m_statistic;
    st.done += 1;
    const qint64 code = shared->weight;
    const QString url = shared->bookSourceUrl;
    bool failed = false;
    bool slow = false;
    // A code falls into one group at most: -3 is invalid and failed, kSlow is slow but not failed.
    // A code outside all the groups adds to done alone.
    if (code <= -1 && code >= -5) {
        st.invalid += 1;
        failed = true;
    } else if (code == kUnresponsive) {
        st.unresponsive += 1;
        failed = true;
    } else if (code == kSlow) {
        st.slow += 1;
        slow = true;
    } else if (code == kNormal || code == kPinned) {
        st.normal += 1;
    }
    // Offline every failure is the connection's: nothing is disabled, deleted or switched.
    if ((failed || slow) && self->m_offline)
        co_return;
    // Only failed sources can be deleted; when the choice is not to delete, they fall through to
    // the branch that disables. Slow sources are disabled at most.
    if (failed && self->m_choice.invalidAction == 1) {
        co_await Dbm::source()->remove(url);
        if (!self)
            co_return;
        self->m_statistic.deleted += 1;
        self->m_selection.removeAll(url);
        self->notify();
        co_return;
    }
    if (failed || (slow && self->m_choice.slowAction == 1)) {
        // Counted before the await, so self needs no further check after it.
        self->m_statistic.disabled += 1;
        co_await Dbm::source()->toggle(url, false);
        co_return;
    }
    // Reached by sources that neither failed nor were switched off for being slow. They stay as
    // enabled as they were, and ok becomes their discovery flag.
    if (ok)
        self->m_statistic.discoveryKept += 1;
    else
        self->m_statistic.discoveryDisabled += 1;
    co_await Dbm::source()->toggleExplore(url, ok);
}

void SourceService::pauseDetection()
{
    // The queue keeps its waiting tasks and the statistic stays. As m_detecting is now false, the
    // next detection asks for a choice again and its sources join those waiting.
    m_detectQueue->pause();
    m_detecting = false;
    notify();
}

void SourceService::terminateDetection()
{
    m_detectQueue->clear();
    m_detecting = false;
    notify();
}

// Goes further than terminateDetection(): the statistic returns to zero and the choice to its
// defaults, which disable invalid sources and keep slow ones.
void SourceService::resetDebug()
{
    m_detectQueue->clear();
    m_statistic = SourceStatistic();
    m_detecting = false;
    m_choice = DetectChoice();
    notify();
}

// --- speed test ---

void SourceService::measureSelection()
{
    measure(selectedElements());
}

void SourceService::measure(const std::vector<BookSource> &sources)
{
    if (sources.empty())
        return;
    // Speed tests run one batch at a time. Unlike a detection, which takes in more sources, this
    // turns them away until the finished handler clears m_measuring.
    if (m_measuring) {
        say(QStringLiteral("toast"), Tr::text(QStringLiteral("source_waitMeasure")));
        return;
    }
    m_measuring = true;
    notify();
    // Starts from an empty queue, so that nothing left from an earlier batch is measured along
    // with this one.
    m_speedQueue->clear();
    for (const BookSource &s : sources) {
        std::function<QCoro::Task<bool>()> task = [this, s]() -> QCoro::Task<bool> {
            co_await runMeasure(s);
            co_return true;
        };
        Async::detach([](QCoro::Task<std::optional<bool>> run) -> QCoro::Task<void> {
            co_await std::move(run);
        }(m_speedQueue->add<bool>(std::move(task), s.bookSourceUrl)));
    }
    m_speedQueue->start();
    say(QStringLiteral("toast"), Tr::text(QStringLiteral("source_startMeasure")));
}

QCoro::Task<void> SourceService::runMeasure(BookSource source)
{
    QPointer<SourceService> self(this);
    auto shared = std::make_shared<BookSource>(std::move(source));
    try {
        // A failure stores its own codes; a measured time is stored here.
        if (co_await SourceHttp::testSpeed(shared))
            co_await Dbm::source()->updateWeight(*shared);
    } catch (const std::exception &e) {
        qCWarning(lcSourceList).noquote() << "--> e: " + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self)
        co_return;
    const qint64 ms = shared->respondTime;
    const qint64 weight = shared->weight;
    // Runs also when testSpeed() answered false, so the values it left on a failure reach the list
    // without a reload.
    self->setSource(shared->bookSourceUrl, [ms, weight](BookSource &s) {
        s.respondTime = ms;
        s.weight = weight;
    });
}

double SourceService::progress() const
{
    // Follows the detection while one runs and the speed test otherwise. 3 of 12 tasks done give
    // 0.25, and a queue without tasks gives 0 instead of a division by zero.
    const ConcurrentQueue &q = m_detecting ? *m_detectQueue : *m_speedQueue;
    if (q.addedCount() <= 0)
        return 0;
    return double(q.completedCount()) / double(q.addedCount());
}

void SourceService::setOffline(bool offline)
{
    // detectSource() reads this when a test ends, not when it starts, so a change counts for tests
    // already running. A later reachability signal sets it anew.
    m_offline = offline;
}
