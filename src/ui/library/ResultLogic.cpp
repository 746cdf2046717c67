/*
 * Searches a keyword over a list of sources and shows the hits in three tabs: exact books, author
 * groups and all groups. The searcher reports through the results callback and its updated signal;
 * both end in refreshSoon(), which folds them into one queued onResults() or rebuild(), and
 * rebuild() syncs the models with the searcher's lists. Row actions turn a tab and row into a book
 * and hand it to the searcher. onReady() starts the search and onClose() disposes the searcher.
 */
#include "ui/library/ResultLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "core/StringExt.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/library/RouteOpen.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcResult, "com.brevan.reader.library")
// One line per change of the shown results; off unless asked for.
Q_LOGGING_CATEGORY(lcResultBatch, "com.brevan.reader.library.results", QtWarningMsg)

namespace {

// Pieces are trimmed and those that are not numbers are skipped: "0, 2,x" gives {0, 2}, and an
// empty text gives an empty set.
QSet<int> parseTypes(const QString &text)
{
    QSet<int> types;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int type = piece.trimmed().toInt(&ok);
        if (ok)
            types.insert(type);
    }
    return types;
}

} // namespace

ResultLogic::ResultLogic(QString keyword, QString types, QVariant argument, QObject *parent)
    : ScreenController(parent)
    , m_keyword(keyword.trimmed())
    , m_types(parseTypes(types))
{
    // Any other argument leaves m_sources empty, which makes start() load the active sources
    // itself.
    if (argument.canConvert<SourceList>())
        m_sources = argument.value<SourceList>();
    m_updates = connect(&m_searcher, &Searcher::updated, this, [this] { refreshSoon(false); });
    m_changes.reset();
}

ResultLogic::~ResultLogic() = default;

ResultLogic *ResultLogic::fromRoute(int routeId)
{
    Router &router = Router::instance();
    const QVariantMap parameters = router.parameters(routeId);
    auto *logic = new ResultLogic(parameters.value(QStringLiteral("keyword")).toString(),
        parameters.value(QStringLiteral("types")).toString(), router.arguments(routeId));
    return logic;
}

void ResultLogic::onReady()
{
    start();
}

ScreenTask ResultLogic::start()
{
    if (m_sources.empty()) {
        // The source query takes 64-bit types while the searcher takes the int set, so the types
        // are copied over.
        QSet<qint64> types;
        for (int t : std::as_const(m_types))
            types.insert(t);
        std::vector<BookSource> actives = co_await Dbm::source()->getActives(types);
        for (BookSource &s : actives)
            m_sources.push_back(std::make_shared<BookSource>(std::move(s)));
    }
    co_await m_searcher.start(m_keyword, resultsCallback(), m_sources, std::nullopt, m_types);
    // Syncs the models at once instead of waiting for a queued refresh.
    rebuild();
    showNotice(true);
}

std::function<void()> ResultLogic::resultsCallback()
{
    // The searcher may call back after this controller is gone; the QPointer then turns the call
    // into nothing.
    QPointer<ResultLogic> self(this);
    return [self] {
        if (self)
            self->refreshSoon(true);
    };
}

// Merges a burst of reports into one refresh. The first call queues it, and later calls before it
// runs only raise m_resultsWaiting. Two updates with a results report between them thus give a
// single onResults(), which rebuilds as well. A call with false does not lower the flag, so a
// waiting results report is not lost.
void ResultLogic::refreshSoon(bool results)
{
    m_resultsWaiting = m_resultsWaiting || results;
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Both flags are cleared before the work, so a report that arrives during it queues a
            // refresh of its own.
            m_refreshQueued = false;
            const bool results = std::exchange(m_resultsWaiting, false);
            // The page may close while this call waits in the queue, and onClose() disposes the
            // searcher.
            if (isClosed())
                return;
            if (results)
                onResults();
            else
                rebuild();
        },
        Qt::QueuedConnection);
}

ScreenTask ResultLogic::showNotice(bool verify)
{
    co_await AppDialogs::instance()->show(helpDialogOptions(), verify);
}

void ResultLogic::onClose()
{
    // Cut first, so that an update sent during dispose() cannot queue another refresh.
    disconnect(m_updates);
    m_searcher.dispose();
}

// Shared by the notice after start() and by showHelpDialog(); the two differ only in the verify
// flag given to show().
DialogOptions ResultLogic::helpDialogOptions() const
{
    DialogOptions o;
    o.id = QStringLiteral("search_overloadTips");
    o.platform = QStringLiteral("windows");
    o.title = Tr::text(QStringLiteral("common_prompt"));
    o.confirmButtonText = Tr::text(QStringLiteral("common_iSee"));
    o.showCancelButton = false;
    o.message = overloadTips();
    o.condition = 3;
    o.quantity = 2592000000LL;
    o.confirmButtonSkip = 3;
    return o;
}

void ResultLogic::showHelpDialog()
{
    showNotice(false);
}

QString ResultLogic::overloadTips() const
{
    // The values for m and n are read from the network preferences on each call, so the text
    // follows changed settings.
    return Tr::text(QStringLiteral("search_overloadTips"),
        { { QStringLiteral("m"), PrefsNetwork::concurrency() }, { QStringLiteral("n"), PrefsNetwork::pauseCount() } });
}

void ResultLogic::setTabIndex(int index)
{
    // Set before the range test: any call counts as a move, even with the same or an invalid
    // index, and onResults() leaves the tab alone from then on.
    m_tabMoved = true;
    if (index == m_tabIndex || index < 0 || index > 2)
        return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void ResultLogic::onResults()
{
    rebuild();
    if (m_tabMoved)
        return;
    if (!m_searcher.exactBooks().empty() && m_tabIndex != 0)
        setTabIndex(0);
    else if (!m_searcher.authorGroups().empty() && m_tabIndex != 1)
        setTabIndex(1);
}

// The models are synced first, so that m_changes.update() runs when they already hold the new
// lists.
void ResultLogic::rebuild()
{
    m_exact.sync(m_searcher.exactBooks());
    m_authors.sync(m_searcher.authorGroups());
    m_all.sync(m_searcher.allGroups());
    qCInfo(lcResultBatch).noquote() << QStringLiteral("--> results: exact %1, authors %2, all %3, sources %4/%5%6")
                                           .arg(m_searcher.exactBooks().size())
                                           .arg(m_searcher.authorGroups().size())
                                           .arg(m_searcher.books().size())
                                           .arg(m_searcher.completedCount())
                                           .arg(m_searcher.totalCount())
                                           .arg(m_searcher.isPaused() ? QStringLiteral(", paused") : QString());
    m_changes.update();
}

QList<int> ResultLogic::tabCounts() const
{
    // The last count is taken from books(), not from allGroups(), so it can differ from the number
    // of rows in that tab.
    return { int(m_searcher.exactBooks().size()), int(m_searcher.authorGroups().size()),
        int(m_searcher.books().size()) };
}

QStringList ResultLogic::tabLabels() const
{
    auto label = [](const char *key, size_t count) -> QString {
        return Tr::text(QLatin1String(key)) + QStringLiteral("(%1)").arg(count);
    };
    return { label("search_hint", m_searcher.exactBooks().size()),
        label("book_author", m_searcher.authorGroups().size()), label("search_all", m_searcher.books().size()) };
}

// With the keyword "dune" and 3 of 12 sources done the text is "dune (3/12)"; longer keywords are
// shortened with 10 as the limit.
QString ResultLogic::progressTextOf(const Searcher &searcher)
{
    return StringExt::ellipsis(searcher.keyword(), 10)
        + QStringLiteral(" (%1/%2)").arg(searcher.completedCount()).arg(searcher.totalCount());
}

bool ResultLogic::searchingOf(const Searcher &searcher)
{
    // The keyword and source tests keep a searcher with nothing to search from counting as
    // running.
    return !searcher.keyword().isEmpty() && !searcher.sources().empty() && !searcher.isPaused()
        && !searcher.isCompleted();
}

QString ResultLogic::progressText() const
{
    return progressTextOf(m_searcher);
}

bool ResultLogic::searching() const
{
    return searchingOf(m_searcher);
}

// A row of tab 0 is a book; a row of the other tabs is a group, for which its first book stands.
// The result is null when there is no such group or it is empty, so callers test it.
std::shared_ptr<Book> ResultLogic::bookAt(int tab, int row) const
{
    if (tab == 0)
        return m_exact.bookAt(row);
    const Searcher::GroupPtr group = (tab == 1 ? m_authors : m_all).groupAt(row);
    return group && !group->books.empty() ? group->books.front() : nullptr;
}

void ResultLogic::openRow(int tab, int row)
{
    if (tab != 0) {
        const Searcher::GroupPtr group = (tab == 1 ? m_authors : m_all).groupAt(row);
        // A group of several books gets its own page; the keyword goes along as the tag by which
        // that page looks up its results controller.
        if (group && group->books.size() >= 2) {
            openRoute(
                QStringLiteral("/resultMore"), QVariant::fromValue(group), { { QStringLiteral("tag"), m_keyword } });
            return;
        }
    }
    if (auto book = bookAt(tab, row))
        Async::detach(m_searcher.toInfo(book));
}

void ResultLogic::openCover(int tab, int row)
{
    if (tab != 0) {
        const Searcher::GroupPtr group = (tab == 1 ? m_authors : m_all).groupAt(row);
        // With several books there is no single one to read, so the cover opens the group's page
        // just as the row does.
        if (group && group->books.size() >= 2)
            return openRow(tab, row);
    }
    if (auto book = bookAt(tab, row))
        Async::detach(m_searcher.toRead(book));
}

QString ResultLogic::sourceName(int tab, int row) const
{
    const auto book = bookAt(tab, row);
    return book ? book->originName : QString();
}

void ResultLogic::disableSource(int tab, int row)
{
    if (auto book = bookAt(tab, row))
        dropSource(book, false);
}

void ResultLogic::deleteSource(int tab, int row)
{
    if (auto book = bookAt(tab, row))
        dropSource(book, true);
}

// The book is taken by value, so it stays alive across the await even if a refresh drops it from
// the models meanwhile.
ScreenTask ResultLogic::dropSource(std::shared_ptr<Book> book, bool remove)
{
    if (remove)
        co_await m_searcher.deleteSource(book);
    else
        co_await m_searcher.disableSource(book);
}

void ResultLogic::reload()
{
    Async::detach(m_searcher.reload());
}

void ResultLogic::restart(std::optional<SourceList> sources)
{
    research(std::move(sources));
}

// Without a value the present sources are kept; a given list replaces them even when empty, since
// only start() loads the active ones. The keyword's stored results are deleted and that is awaited
// before the new search begins.
ScreenTask ResultLogic::research(std::optional<SourceList> sources)
{
    if (sources)
        m_sources = std::move(*sources);
    co_await Dbm::searchBook()->deleteKeyword(m_keyword);
    co_await m_searcher.start(m_keyword, resultsCallback(), m_sources, std::nullopt, m_types);
}

void ResultLogic::openSettings()
{
    Router::instance().pushNamed(QStringLiteral("/mine/search_setting"));
}

void ResultLogic::back()
{
    // Paused before the pop, so the search is already halted when the page starts to close.
    m_searcher.pause();
    Router::instance().pop();
}
