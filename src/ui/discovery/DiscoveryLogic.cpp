/*
 * Chooses which book source's discovery the page shows and feeds the sheet that lists the sources
 * to pick from. changeDiscovery takes the given entry, the remembered one or the first usable of a
 * short list, stores it in m_current and hands it to ChildrenLogic, which gets the books loaded.
 * Source and route events go through reload, which chooses anew only when the shown entry can't
 * stay. The sheet's DiscoveryListLogic refills its model through filter whenever the text, the tab
 * or the show-all switch changes. Both sides read the remembered URL from PrefsOther.
 */
#include "ui/discovery/DiscoveryLogic.h"

#include "ui/discovery/ChildrenLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "event/AppEvents.h"
#include "router/ControllerRegistry.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "ui/components-shared/ScreenLog.h"
#include "ui/components-shared/Toast.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDiscovery, "com.brevan.reader.discovery")

namespace discovery {

// Builds the entry from its own copy of the row, so the caller's may go away. Callers rely on
// nullopt for a source without categories: changeDiscovery takes the first category without
// checking.
std::optional<Discovery> discoveryOf(const BookSource &row)
{
    auto source = std::make_shared<BookSource>(row);
    Discovery d = *source->discovery();
    if (d.children.isEmpty())
        return std::nullopt;
    // The entry keeps its own source alive.
    d.source = source;
    return d;
}

} // namespace discovery

DiscoveryLogic::DiscoveryLogic(QObject *parent)
    : ScreenController(parent)
    , m_current(std::make_shared<Discovery>(Discovery::empty()))
{
    setLoading(true);
    m_changes.reset();
}

DiscoveryLogic::~DiscoveryLogic() = default;

DiscoveryLogic *DiscoveryLogic::shared()
{
    auto &registry = ControllerRegistry::instance();
    if (auto *found = registry.find<DiscoveryLogic>())
        return found;
    // The home shell shows it for its whole life, whichever route made it first.
    auto *made = new DiscoveryLogic;
    registry.put(made, {}, true);
    return made;
}

void DiscoveryLogic::onReady()
{
    m_subscriptions.push_back(Event::bus().on<SourceEvent>([this](const SourceEvent &e) {
        // Away from the home route a source change is skipped unless it sets updateExplore; the
        // route handler below reloads once the home route is showing.
        if (NavigationExt::isRoute(QStringLiteral("/")) || e.updateExplore)
            Async::detach(reload());
    }));
    m_subscriptions.push_back(Event::bus().on<RouteEvent>([this](const RouteEvent &) {
        if (NavigationExt::isRoute(QStringLiteral("/")))
            Async::detach(reload());
    }));
    m_drawerListener = Prefs::instance().box.listenKey(
        PrefsOther::Key::drawer, [this](const ordered_json &) { m_changes.update(); });
    runChange(std::nullopt);
}

void DiscoveryLogic::onClose()
{
    m_subscriptions.clear();
    // The id is swapped for -1 so that a second close removes nothing, and Prefs is left alone
    // when it is not set up.
    if (m_drawerListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(std::exchange(m_drawerListener, -1));
}

ScreenTask DiscoveryLogic::runChange(std::optional<Discovery> given)
{
    co_await changeDiscovery(std::move(given));
}

QCoro::Task<void> DiscoveryLogic::changeDiscovery(std::optional<Discovery> given)
{
    QPointer<DiscoveryLogic> self(this);
    // Runs can overlap, for instance a reload during a pick; loading ends only when the last of
    // them is done.
    ++m_running;
    setLoading(true);
    std::optional<Discovery> chosen = std::move(given);
    qint64 count = 0;
    try {
        count = co_await Dbm::source()->discoveriesCount();
        // A given entry skips this search, but it too is shown only when the count is above 0.
        if (count > 0 && !chosen) {
            const QString remembered = PrefsOther::discovery();
            if (!remembered.isEmpty()) {
                const std::optional<BookSource> row = co_await Dbm::source()->get(remembered);
                // The source may have been disabled since it was remembered; the choice then falls
                // through to the list below.
                if (row && row->enabled && row->enabledExplore)
                    chosen = discovery::discoveryOf(*row);
            }
            if (!chosen) {
                for (const BookSource &row : co_await Dbm::source()->getTopTenDiscovery()) {
                    if ((chosen = discovery::discoveryOf(row)))
                        break;
                }
            }
        }
    } catch (const std::exception &e) {
        // The failure goes no further: the run continues with what it has, and if the count itself
        // failed, it is 0 and nothing is chosen.
        qCWarning(lcDiscovery) << "--> discovery choice failed:" << e.what();
    }
    if (!self)
        co_return;
    m_count = count;
    auto *children = ControllerRegistry::instance().find<ChildrenLogic>();
    if (chosen && count > 0) {
        const QString rememberedChild = PrefsOther::discoveryChild();
        // The first category is the default; the remembered one wins only if this discovery has
        // its URL.
        DiscoveryChild child = chosen->children.constFirst();
        for (const DiscoveryChild &c : std::as_const(chosen->children)) {
            if (!rememberedChild.isEmpty() && c.url == rememberedChild) {
                child = c;
                break;
            }
        }
        // Set before the tabs change, since loading their books reads the source from current().
        m_current = std::make_shared<Discovery>(*chosen);
        PrefsOther::discovery(m_current->url);
        if (children)
            children->changeDiscovery(m_current, child);
    } else if (children) {
        m_current = std::make_shared<Discovery>(Discovery::empty());
        children->changeDiscovery(m_current, std::nullopt);
    }
    if (--m_running == 0)
        setLoading(false);
    qCInfo(lcScreen).noquote() << QStringLiteral("discovery: ")
            + (m_current->url.isEmpty() ? QStringLiteral("none") : m_current->name);
    m_changes.update();
}

QCoro::Task<void> DiscoveryLogic::reload()
{
    QPointer<DiscoveryLogic> self(this);
    const QString shown = m_current->url;
    const std::vector<Discovery> rows = co_await Dbm::discovery()->gets();
    // The stored entries outlive their source: the shown one stays only while its source does,
    // enabled with its discovery on.
    const std::optional<BookSource> source = shown.isEmpty() ? std::nullopt : co_await Dbm::source()->get(shown);
    // The entry changed during the queries, so the newer choice stands.
    if (!self || m_current->url != shown)
        co_return;
    // With nothing shown there is no source, so this is false and a new choice is made.
    const bool usable = source && source->enabled && source->enabledExplore;
    for (const Discovery &d : rows)
        if (usable && d.url == shown)
            co_return;
    co_await changeDiscovery();
}

void DiscoveryLogic::pick(const QString &url)
{
    runPick(url);
}

ScreenTask DiscoveryLogic::runPick(QString url)
{
    // A source that is gone or has no categories leaves the shown entry as it is.
    const std::optional<BookSource> row = co_await Dbm::source()->get(url);
    if (!row)
        co_return;
    if (std::optional<Discovery> d = discovery::discoveryOf(*row))
        co_await changeDiscovery(std::move(d));
}

void DiscoveryLogic::toggleSearchShow()
{
    Router::instance().pushNamed(QStringLiteral("/search"));
}

void DiscoveryLogic::toSourcePage()
{
    Router::instance().pushNamed(QStringLiteral("/source"));
}

QObject *DiscoveryLogic::children()
{
    return ChildrenLogic::shared();
}

QObject *DiscoveryLogic::list()
{
    auto &registry = ControllerRegistry::instance();
    if (auto *found = registry.find<DiscoveryListLogic>())
        return found;
    // Made while the binding reads it: no change to announce.
    auto *made = new DiscoveryListLogic;
    registry.put(made);
    return made;
}

QObject *DiscoveryLogic::renewList()
{
    auto &registry = ControllerRegistry::instance();
    registry.remove<DiscoveryListLogic>();
    auto *made = new DiscoveryListLogic;
    registry.put(made);
    // Emitted after the new controller is registered, so that a binding reading `list` again finds
    // it and doesn't make another.
    Q_EMIT listChanged();
    return made;
}

bool DiscoveryLogic::drawer() const
{
    return PrefsOther::drawer();
}

// ---- the list sheet ----

int DiscoveryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DiscoveryListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid));
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case UrlRole:
        return r.url;
    case EnabledRole:
        return r.enabled;
    case RememberedRole:
        return r.remembered;
    case WorkingRole:
        return r.working;
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscoveryListModel::roleNames() const
{
    return { { NameRole, "name" }, { UrlRole, "url" }, { EnabledRole, "shown" }, { RememberedRole, "remembered" },
        { WorkingRole, "working" } };
}

void DiscoveryListModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

DiscoveryListLogic::DiscoveryListLogic(QObject *parent)
    : ScreenController(parent)
{
}

// Gives translation keys, not texts: a type 2 becomes book_types_type_2. The order is that of
// supportedTypes, which tabTo and filter index as well.
QStringList DiscoveryListLogic::tabs() const
{
    QStringList list;
    for (qint64 type : Book::supportedTypes())
        list << QStringLiteral("book_types_type_") + QString::number(type);
    return list;
}

void DiscoveryListLogic::onReady()
{
    runFilter(m_text);
}

void DiscoveryListLogic::setFilter(const QString &text)
{
    runFilter(text);
}

void DiscoveryListLogic::tabTo(int index)
{
    if (index < 0 || index >= Book::supportedTypes().size())
        return;
    if (index != m_tab) {
        m_tab = index;
        Q_EMIT tabChanged();
    }
    runFilter(m_text);
}

ScreenTask DiscoveryListLogic::runFilter(QString text)
{
    co_await filter(std::move(text));
}

QCoro::Task<void> DiscoveryListLogic::filter(QString text)
{
    QPointer<DiscoveryListLogic> self(this);
    m_text = text;
    // Marks the newest filter. A superseded run returns with loading still on and leaves it to the
    // newest to turn it off.
    const int generation = ++m_generation;
    setLoading(true);
    const qint64 type = Book::supportedTypes().value(m_tab);
    const std::vector<BookSource> rows = co_await Dbm::source()->getDiscoveries(m_showAll, text, type);
    // A later filter's rows replace these.
    if (!self || generation != m_generation)
        co_return;
    const QString remembered = PrefsOther::discovery();
    QList<DiscoveryListModel::Row> list;
    int at = -1;
    for (const BookSource &row : rows) {
        if (const auto d = discovery::discoveryOf(row)) {
            // The position counts listed rows only: if the first of three sources has no
            // categories and the third is the remembered one, it is 1.
            if (d->url == remembered)
                at = int(list.size());
            list.append({ d->name, d->url, d->enabled, d->url == remembered, row.weight > 0 });
        }
    }
    // The rows go in first, so the signals below name a row the model already has.
    m_model.setRows(std::move(list));
    setLoading(false);
    if (at != m_rememberedRow) {
        m_rememberedRow = at;
        Q_EMIT rememberedRowChanged();
    }
    // Sent after every filter that lists the remembered entry, even if its row didn't move.
    if (at >= 0)
        Q_EMIT scrollTo(at);
}

void DiscoveryListLogic::toggleAll()
{
    // Flipped first, because both the filter and the message read it.
    m_showAll = !m_showAll;
    Q_EMIT showAllChanged();
    runFilter(m_text);
    Toast::instance()->toast(
        Tr::text(m_showAll ? QStringLiteral("discovery_shown") : QStringLiteral("discovery_hidden")));
}

void DiscoveryListLogic::toggleHidden(int row)
{
    if (row < 0 || row >= m_model.rows().size())
        return;
    const DiscoveryListModel::Row &r = m_model.rows().at(row);
    // r refers to a row of the model, which the later filter replaces; runToggle has its own copy
    // of the URL.
    runToggle(r.url, !r.enabled);
}

ScreenTask DiscoveryListLogic::runToggle(QString url, bool on)
{
    // The write is awaited first, so that the filter reads the new state.
    co_await Dbm::source()->toggleExplore(url, on);
    co_await filter(m_text);
}
