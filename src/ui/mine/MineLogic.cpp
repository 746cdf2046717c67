/*
 * Keeps eight item counts up to date for the hub's tiles and carries out its simple actions.
 * onReady subscribes to the data events and starts a first full read; later an event reloads its
 * own count, and a route event that finds the home shell current reads all of them again. Both
 * ways go through countOf for the query and setCount for storing the number and signalling the
 * change. The queries are awaited, so a QPointer is tested before a result is stored.
 */
#include "ui/mine/MineLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/dbm/TaskDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsSystem.h"
#include "event/AppEvents.h"
#include "router/ControllerRegistry.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ScreenLog.h"
#include "ui/components-shared/Toast.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

MineLogic::MineLogic(QObject *parent)
    : ScreenController(parent)
{
}

MineLogic *MineLogic::shared()
{
    ControllerRegistry &registry = ControllerRegistry::instance();
    registry.lazyPut<MineLogic>([] { return new MineLogic(); });
    return registry.find<MineLogic>();
}

void MineLogic::onReady()
{
    QPointer<MineLogic> self(this);
    // Each data event reloads its count only while the home shell is current.
    auto when = [self](Count which) {
        // The inner lambda takes an event of whatever type, so one factory serves five event
        // types; the payload is ignored, as the type alone tells which count is stale.
        return [self, which](const auto &) {
            if (self && NavigationExt::isRoute(QStringLiteral("/")))
                self->reloadLater(which);
        };
    };
    auto &bus = Event::bus();
    m_subs.push_back(bus.on<SourceEvent>(when(Count::source)));
    m_subs.push_back(bus.on<ReplaceRuleEvent>(when(Count::replaceRule)));
    m_subs.push_back(bus.on<TxtTocRuleEvent>(when(Count::txtTocRule)));
    m_subs.push_back(bus.on<DownTaskEvent>(when(Count::download)));
    m_subs.push_back(bus.on<CacheBookEvent>(when(Count::cacheBook)));
    // One event type covers three lists, so this handler has to read the event's type to find the
    // count.
    m_subs.push_back(bus.on<SiteEvent>([self](const SiteEvent &e) {
        if (!self || !NavigationExt::isRoute(QStringLiteral("/")))
            return;
        switch (e.type) {
        case SiteType::favorite:
            self->reloadLater(Count::favorite);
            break;
        case SiteType::history:
            self->reloadLater(Count::history);
            break;
        case SiteType::engine:
            self->reloadLater(Count::engine);
            break;
        }
    }));
    // Data events that arrive while another route is current are skipped above. Reading all the
    // counts on the way back to "/" makes up for them.
    m_subs.push_back(bus.on<RouteEvent>([self](const RouteEvent &) {
        if (self && NavigationExt::isRoute(QStringLiteral("/")))
            self->runCounts();
    }));
    runCounts();
}

void MineLogic::onClose()
{
    // Lets go of the subscriptions collected in onReady, so they don't last until the controller
    // itself is destroyed.
    m_subs.clear();
}

namespace {

QCoro::Task<qint64> countOf(MineLogic::Count which)
{
    switch (which) {
    case MineLogic::Count::source:
        co_return co_await Dbm::source()->count();
    case MineLogic::Count::replaceRule:
        co_return co_await Dbm::replaceRule()->count();
    case MineLogic::Count::txtTocRule:
        co_return co_await Dbm::txtTocRule()->count();
    case MineLogic::Count::favorite:
        co_return co_await Dbm::favorite()->count();
    case MineLogic::Count::history:
        co_return co_await Dbm::history()->count();
    case MineLogic::Count::download:
        co_return co_await Dbm::downTask()->count();
    case MineLogic::Count::cacheBook:
        co_return co_await Dbm::cacheBook()->count();
    case MineLogic::Count::engine:
        co_return co_await Dbm::engine()->count();
    }
    // Reached just for a value outside the enumeration. A coroutine with a result must not run off
    // its end, so it returns 0.
    co_return 0;
}

} // namespace

QCoro::Task<void> MineLogic::getCounts()
{
    QPointer<MineLogic> self(this);
    for (Count which : { Count::source, Count::replaceRule, Count::txtTocRule, Count::favorite, Count::history,
             Count::engine, Count::download, Count::cacheBook }) {
        const qint64 n = co_await countOf(which);
        // Tested after each query, since the hub can be destroyed during any of the eight waits.
        // Each count is stored as soon as it is read, so the tiles update one by one and a run
        // that ends early keeps what it has read so far.
        if (!self)
            co_return;
        setCount(which, n);
    }
    QStringList counts;
    // Logs the numbers in the order of the Count enumeration, not the order they were read in:
    // engine is read sixth but printed last.
    for (int c : m_counts)
        counts << QString::number(c);
    qCInfo(lcScreen).noquote() << "hub counts:" << counts.join(QLatin1Char(' '));
}

QCoro::Task<void> MineLogic::reloadCount(Count which)
{
    QPointer<MineLogic> self(this);
    const qint64 n = co_await countOf(which);
    if (self)
        setCount(which, n);
}

ScreenTask MineLogic::runCounts()
{
    co_await getCounts();
}

ScreenTask MineLogic::runCount(Count which)
{
    co_await reloadCount(which);
}

// Starts the query and returns without waiting for it. Requests are not merged here: two events in
// quick succession start two queries.
void MineLogic::reloadLater(Count which)
{
    runCount(which);
}

void MineLogic::setCount(Count which, qint64 value)
{
    // The enumerator is the index into m_counts, so a new Count value needs a larger array as well
    // as a case here and in countOf, and a place in the list in getCounts.
    int &slot = m_counts[size_t(which)];
    // An unchanged count sends no signal. The slots start at 0, so an empty table stays silent on
    // the first read.
    if (slot == int(value))
        return;
    slot = int(value);
    switch (which) {
    case Count::source:
        Q_EMIT sourceCountChanged();
        break;
    case Count::replaceRule:
        Q_EMIT replaceRuleCountChanged();
        break;
    case Count::txtTocRule:
        Q_EMIT txtTocRuleCountChanged();
        break;
    case Count::favorite:
        Q_EMIT favoriteCountChanged();
        break;
    case Count::history:
        Q_EMIT historyCountChanged();
        break;
    case Count::download:
        Q_EMIT downloadCountChanged();
        break;
    case Count::cacheBook:
        Q_EMIT cacheBookCountChanged();
        break;
    case Count::engine:
        Q_EMIT engineCountChanged();
        break;
    }
}

void MineLogic::toggleMore()
{
    m_showMore = !m_showMore;
    Q_EMIT showMoreChanged();
}

void MineLogic::toggleTheme()
{
    // With no theme object yet, the app counts as light and the switch goes to dark.
    const bool dark = AppTheme::instance() && AppTheme::instance()->dark();
    PrefsSystem::themeMode(dark ? ThemeMode::light : ThemeMode::dark);
}

void MineLogic::shareApp()
{
    const QString name = QCoreApplication::applicationName();
    const QString title = AppTranslation::text(QStringLiteral("mine_shareTitle"), { { QStringLiteral("m"), name } });
    QGuiApplication::clipboard()->setText(title + QLatin1Char(' ') + NetLink::storeURL().url);
    Toast::instance()->success(AppTranslation::text(QStringLiteral("common_copyLinkSuccess")));
}

void MineLogic::open(const QString &route)
{
    Router::instance().pushNamed(route);
}

void MineLogic::openQuestion()
{
    // Passes the same two arguments to the "/web" route as FeedLogic::tap does: the address and a
    // title.
    Router::instance().pushNamed(QStringLiteral("/web"),
        { { QStringLiteral("url"), NetLink::question().url },
            { QStringLiteral("title"), AppTranslation::text(QStringLiteral("mine_question")) } });
}
