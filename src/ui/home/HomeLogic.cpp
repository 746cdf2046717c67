/*
 * Runs the shell of the home screen and the work that starts with it. setup() attaches the
 * preference listeners, readies the shelf, and sends off the remote dialogs and coldBoot() as
 * detached tasks that it does not wait for. Pages are known by their position in the filtered
 * list: toPage() only asks the pager to move, through a signal, and onPageChanged() records where
 * it is. Changes of the drawer and discovery preferences arrive through the listeners, which
 * reread the value and announce it.
 */
#include "ui/home/HomeLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/sync/SyncService.h"
#include "business/tts/TtsService.h"
#include "common/Async.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/NavigationExt.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/exportops/FileServices.h"
#include "ui/home/ContentMove.h"
#include "ui/home/HomeShelfLogic.h"
#include "ui/home/RemoteFeeds.h"
#include "window/MyWindow.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

struct PageEntry {
    const char *key;
    int icon;
};
// The order here is the page order, so hiding discovery shifts home_mine from index 2 to 1.
constexpr PageEntry kPages[] = { { "home_shelf", 59394 }, { "home_discovery", 59399 }, { "home_mine", 59397 } };

} // namespace

HomeLogic::HomeLogic(QObject *parent)
    : ScreenController(parent)
    , m_shelfPage(new HomeShelfLogic(this))
    , m_pages(new HomePageModel(this))
    , m_drawer(PrefsOther::drawer())
    , m_hideDiscovery(PrefsOther::hideDiscovery())
{
    showPages();
    connect(m_shelfPage, &HomeShelfLogic::drawerRequested, this, &HomeLogic::openDrawer);
}

HomeLogic::~HomeLogic()
{
    // The listeners capture this, so they must be gone before the object is; 0 means that setup()
    // never registered one.
    for (int id : { m_drawerListener, m_discoveryListener })
        if (id)
            Prefs::instance().box.removeListener(id);
}

// Must skip the same entries as showPages(), because toPage() checks its index against this list
// while the model holds the rows shown.
QStringList HomeLogic::pageKeys() const
{
    QStringList keys;
    for (const PageEntry &p : kPages)
        if (!(m_hideDiscovery && QLatin1String(p.key) == QLatin1String("home_discovery")))
            keys << QLatin1String(p.key);
    return keys;
}

void HomeLogic::showPages()
{
    std::vector<HomePageRow> rows;
    for (const PageEntry &p : kPages) {
        const QString key = QLatin1String(p.key);
        if (m_hideDiscovery && key == QLatin1String("home_discovery"))
            continue;
        rows.push_back({ key, AppTranslation::text(key), p.icon });
    }
    m_pages->setRows(std::move(rows));
}

void HomeLogic::onReady()
{
    MyWindow::setTrayListener(MyWindow::defaultTrayListener());
    setupTask();
}

ScreenTask HomeLogic::setupTask()
{
    co_await setup();
}

QCoro::Task<void> HomeLogic::setup()
{
    // The shared script engine was prepared by start-up, before the first screen.
    auto &box = Prefs::instance().box;
    // The id checks keep a second setup() from registering a listener twice.
    if (!m_drawerListener)
        m_drawerListener = box.listenKey(PrefsOther::Key::drawer, [this](const ordered_json &) { changeDrawer(); });
    if (!m_discoveryListener)
        m_discoveryListener
            = box.listenKey(PrefsOther::Key::hideDiscovery, [this](const ordered_json &) { changeDiscovery(); });
    Dbm::_getContentDbm();
    m_shelfPage->ready();
    Async::detach(loadDialogOptions());
    QPointer<HomeLogic> self(this);
    // The pointer is a parameter, not a capture: the coroutine frame keeps parameters, while
    // captures would die with the temporary lambda at the end of this statement.
    Async::detach([](QPointer<HomeLogic> logic) -> QCoro::Task<void> {
        if (logic)
            co_await logic->coldBoot();
    }(self));
    // A service already registered is kept when another home controller is set up. The callback
    // holds it weakly and does nothing once it is deleted.
    if (!ControllerRegistry::instance().isRegistered<SyncService>()) {
        auto *sync = new SyncService;
        ControllerRegistry::instance().put(sync, {}, true);
        sync->onRegistered();
        QPointer<SyncService> held(sync);
        TtsService::current().syncReadRecord = [held] {
            if (held)
                held->readRecordSync()->syncDetached();
        };
    }
    co_return;
}

// Reopens the last book read and the last one listened to, then moves chapter texts, then looks at
// crashed sources. The reader and the playback are detached, so the move does not wait for them. A
// failed move throws out of here, and the crashed sources are not shown in that run.
QCoro::Task<void> HomeLogic::coldBoot()
{
    QPointer<HomeLogic> self(this);
    if (PrefsOther::bootReadLast() && !PrefsOther::lastRead().isEmpty()) {
        if (const std::optional<Book> book = co_await Dbm::book()->get(PrefsOther::lastRead()))
            Async::detach([](QVariantMap argument) -> QCoro::Task<void> { co_await NavigationExt::gotoRead(argument); }(
                                                       BookExtra::routeArgument(*book)));
    }
    if (PrefsOther::bootListenLast() && !PrefsOther::lastListen().isEmpty()) {
        if (std::optional<Book> book = co_await Dbm::book()->get(PrefsOther::lastListen())) {
            Async::detach(TtsService::current().playBook(*book));
            TtsService::current().showFloat();
        }
    }
    co_await ContentMove::run();
    // The controller may have been destroyed during the waits above, so it is reached through the
    // weak pointer.
    if (self)
        co_await self->showCrashSources();
}

QCoro::Task<void> HomeLogic::showCrashSources()
{
    const std::vector<CrashSource> records = co_await Dbm::crashSource()->gets();
    QStringList urls;
    for (const CrashSource &r : records)
        urls << r.url;
    if (urls.isEmpty())
        co_return;
    std::vector<BookSource> sources = co_await Dbm::source()->getByUrls(urls);
    // Sources already switched off need no question: of three found with one disabled, two go into
    // the note, and with none left no dialog opens.
    std::erase_if(sources, [](const BookSource &s) { return !s.enabled; });
    if (sources.empty())
        co_return;
    // Nothing waits for the dialog.
    Async::detach([](HomeLogic *self, SourceCrashNote *note) -> QCoro::Task<void> {
        co_await askThrough(self, &HomeLogic::crashSourcesAsked, note);
    }(this, new SourceCrashNote(std::move(sources))));
}

QCoro::Task<void> HomeLogic::loadDialogOptions()
{
    const QString url = dialogsUrl.get().isEmpty() ? NetLink::dialogs().url : dialogsUrl.get();
    std::optional<QList<DialogOptions>> feed = co_await RemoteFeeds::fetch(url, QStringLiteral("loadDialogOptions"));
    // Without a feed nothing is shown; otherwise its ids select the stored records that decide
    // which dialogs are left.
    if (!feed)
        co_return;
    QList<DialogOptions> all = std::move(*feed);
    QStringList ids;
    for (const DialogOptions &o : all)
        ids << o.id;
    const std::vector<DialogRecord> stored = co_await Dbm::dialogRecord()->getByIds(ids);
    const QList<DialogOptions> kept
        = filterDialogOptionsByRecords(all, QList<DialogRecord>(stored.cbegin(), stored.cend()));
    // One after another: the next shows once the previous one has closed.
    for (const DialogOptions &o : kept)
        co_await AppDialogs::instance()->show(o);
}

void HomeLogic::changeDrawer()
{
    m_drawer = PrefsOther::drawer();
    Q_EMIT pagesChanged();
    // The timer has this as its context, so it lapses if the controller is destroyed first.
    if (!m_drawer)
        QTimer::singleShot(drawerOffDelay.get(), this, [this] { toPage(0); });
}

void HomeLogic::changeDiscovery()
{
    // Goes to the first page while the old list still holds, since adding or removing discovery
    // shifts the page after it.
    if (!m_drawer)
        toPage(0);
    m_hideDiscovery = PrefsOther::hideDiscovery();
    showPages();
    Q_EMIT pagesChanged();
}

void HomeLogic::toPage(int index)
{
    if (index < 0 || index >= pageKeys().size()) {
        qInfo().noquote() << "jumpToPage error: no page" << index;
        return;
    }
    // A neighbouring page is reached in 400 ms, as from 0 to 1; from 0 to 2, or to the current
    // page, the duration is 0.
    Q_EMIT movePager(index, std::abs(index - m_pageIndex) == 1 ? kAnimateMs : 0);
}

void HomeLogic::onPageChanged(int index)
{
    if (m_pageIndex == index)
        return;
    m_pageIndex = index;
    Q_EMIT pageIndexChanged();
}

void HomeLogic::onDrawerTap(const QString &key)
{
    // Emitted before the comparison, so that tapping the selected entry still closes the drawer.
    Q_EMIT closeDrawer();
    if (m_drawerSelection == key)
        return;
    m_drawerSelection = key;
    Q_EMIT drawerSelectionChanged();
}

QObject *HomeLogic::discovery() const
{
    return R::controllerOf(QStringLiteral("/discovery"));
}

QObject *HomeLogic::mine() const
{
    return R::controllerOf(QStringLiteral("/mine"));
}

void HomeLogic::onDropFiles(const QStringList &paths)
{
    Async::detach(
        [](QStringList list) -> QCoro::Task<void> { co_await FileServices::dealFiles(std::move(list)); }(paths));
}

namespace HomeBinding {

void install(std::function<void(HomeLogic &)> connect)
{
    const QString page = QStringLiteral("qrc:/qt/qml/Reader/Home/HomePage.qml");
    // Binding the route makes no controller; the inner factory does. It holds its own copy of
    // `connect`, which may be empty, and calls it before handing the controller out, so the
    // handlers are in place before setup() can ask anything.
    R::setPage<HomeLogic>(QStringLiteral("/"), page, [connect] {
        ControllerRegistry::instance().lazyPut<HomeLogic>(
            [connect] {
                auto *logic = new HomeLogic;
                if (connect)
                    connect(*logic);
                return logic;
            },
            {}, true);
    });
}

} // namespace HomeBinding
