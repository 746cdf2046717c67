/*
 * Searches a keyword across many book sources and sorts the hits into lists as they arrive. start
 * stores the query and calls reload, which resets the state, replays cached rows and queues one
 * searchIn per source left. Cached and fresh rows both pass through dealResults, which drops
 * repeats, fills the shared book lists and pauses the queue once enough was found; resume lets it
 * go on. m_run numbers the runs: a coroutine keeps the number it began with and discards its work
 * if reset has moved on since.
 */
#include "business/search/Searcher.h"

#include "business/book/SourceHttp.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "core/StringExt.h"

#include "core/RuleCancelToken.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSearch, "com.brevan.reader.search")

void Searcher::QueueDeleter::operator()(ConcurrentQueue *queue) const
{
    // A queue may go while it emits (a listener resets the searcher): delete it from the loop.
    if (queue)
        queue->deleteLater();
}

Searcher::Searcher(QObject *parent)
    : QObject(parent)
    , m_cancel(std::make_shared<RuleCancelToken>())
{
    // A changed limit reaches the live queue at once. The listener is registered before makeQueue
    // has run, so m_queue may still be null.
    m_prefListener = Prefs::instance().box.listenKey(PrefsNetwork::Key::concurrency, [this](const ordered_json &) {
        if (m_queue)
            m_queue->setConcurrency(PrefsNetwork::concurrency());
    });
    m_queue = makeQueue();
}

Searcher::~Searcher()
{
    // Quietly: nobody hears from a searcher that is going.
    m_disposed = true;
    m_cancel->cancel();
    // The queue is deleted later from the loop and can outlive this object, so the subscriptions,
    // which capture `this`, end here.
    m_nextSub.cancel();
    m_eventSub.cancel();
    m_queue->clear();
    if (m_prefListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_prefListener);
}

Searcher::QueuePtr Searcher::makeQueue()
{
    // Created paused: a run starts it once its tasks are added.
    QueuePtr queue(new ConcurrentQueue(taskTimeout.get(), false, PrefsNetwork::concurrency()));
    m_nextSub = queue->on(QueueEventAction::next, [this](const QVariant &) { update(); });
    m_eventSub = queue->listen([this](const QueueEvent &) { update(); });
    return queue;
}

QCoro::Task<void> Searcher::start(QString keyword, std::function<void()> onResults, std::vector<SourcePtr> sources,
    std::optional<QString> author, std::optional<QSet<int>> types)
{
    m_keyword = keyword.trimmed();
    // Without an author the keyword serves as one, so dealResults finds books by title and by
    // author from a single input.
    m_author = author ? author->trimmed() : m_keyword;
    m_sources = std::move(sources);
    if (types)
        m_types = *types;
    m_onResults = std::move(onResults);
    // Returns once the searches are queued, not when they have finished.
    co_await reload(false);
}

void Searcher::reset()
{
    m_pausedAtBooks = 0;
    m_pausedAtMatches = 0;
    // Searches of the ending run hold a copy of the old token; the new run needs one that is not
    // cancelled.
    m_cancel->cancel();
    m_cancel = std::make_shared<RuleCancelToken>();
    m_seenUrls.clear();
    // A fresh queue instead of clearing the old one: the searches of the run that ends finish
    // on the old queue, so they neither reach this run's counters nor hold its places.
    m_nextSub.cancel();
    m_eventSub.cancel();
    m_queue->clear();
    m_queue = makeQueue();
    // A search begun in run 3 sees 4 here when it returns and drops its rows.
    ++m_run;
    m_books.clear();
    m_exactBooks.clear();
    m_authorGroups.clear();
    m_allGroups.clear();
    m_groupByName.clear();
    update();
}

QCoro::Task<void> Searcher::reload(bool cleanCache)
{
    if (m_disposed)
        co_return;
    QPointer<Searcher> self(this);
    reset();
    const quint64 run = m_run;
    // Every source counts as unsearched until the cache shows otherwise, which also covers a
    // cleaned cache or a failed read.
    m_toSearch = m_sources;
    if (m_sources.empty() || m_keyword.isEmpty())
        co_return;
    // Copied because start() may replace m_keyword while this coroutine is suspended.
    const QString keyword = m_keyword;
    bool pausedByReplay = false;
    try {
        if (cleanCache) {
            co_await Dbm::searchBook()->deleteKeyword(keyword);
        } else {
            const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
            // Expired rows go before the read, or they would be replayed and keep their source
            // from being searched.
            co_await Dbm::searchBook()->deleteExpiredAt(now, PrefsNetwork::searchCacheDay());
            std::vector<SearchBook> cached = co_await Dbm::searchBook()->getsByKeyword(keyword);
            // During the awaits the searcher may have been destroyed or another reload begun;
            // members are not touched before this check.
            if (!self || self->m_run != run)
                co_return;
            QSet<QString> chosen;
            for (const SourcePtr &s : m_sources)
                chosen.insert(s->bookSourceUrl);
            std::vector<SearchBook> kept;
            QSet<QString> answered;
            // With sources A, B, C and cached rows from A and D, the rows of D are skipped, A
            // counts as answered, and B and C remain to be searched.
            for (SearchBook &row : cached) {
                if (!chosen.contains(row.origin))
                    continue;
                answered.insert(row.origin);
                kept.push_back(std::move(row));
            }
            // The queue is still paused from its creation, so the pause has to be remembered in
            // this flag, or resume() below would override it.
            pausedByReplay = dealResults(kept);
            m_toSearch.clear();
            for (const SourcePtr &s : m_sources)
                if (!answered.contains(s->bookSourceUrl))
                    m_toSearch.push_back(s);
        }
    } catch (const std::exception &e) {
        // Without a usable cache every source is searched.
        qCWarning(lcSearch) << "search cache not read:" << e.what();
    }
    if (!self || self->m_run != run)
        co_return;

    // The queue is first in, first out, so this decides who is searched first when places are
    // limited. Weights 10, 0, 0 with respond times 900, 300, 200 give first, third, second.
    std::stable_sort(m_toSearch.begin(), m_toSearch.end(), [](const SourcePtr &a, const SourcePtr &b) {
        if (a->weight != b->weight)
            return a->weight > b->weight;
        return a->respondTime < b->respondTime;
    });
    // After a cleaned cache m_toSearch holds all sources, so this changes their order and not
    // their number.
    if (cleanCache)
        m_sources = m_toSearch;

    std::vector<std::function<QCoro::Task<int>()>> tasks;
    tasks.reserve(m_toSearch.size());
    // Each task keeps this run's token, even after reset has put another into m_cancel.
    const BookCancelToken cancel = m_cancel;
    for (const SourcePtr &source : m_toSearch)
        tasks.push_back([self, source, keyword, cancel, run] { return searchIn(self, source, keyword, cancel, run); });
    // Nobody waits for the whole batch: each task hands its results over itself.
    auto batch = m_queue->addAll<int>(std::move(tasks));
    // Matches replayed from the cache may already call for a pause; the run then waits for
    // resume() instead of searching on.
    if (pausedByReplay)
        update();
    else
        resume(false);
}

// Static and with parameters by value: the coroutine frame owns what it needs across the await,
// even when the closure or the searcher goes first.
QCoro::Task<int> Searcher::searchIn(
    QPointer<Searcher> self, SourcePtr source, QString keyword, BookCancelToken cancel, quint64 run)
{
    std::vector<SearchBook> results;
    try {
        // The run replayed the keyword's cache before it queued the sources left to search.
        results = co_await SourceHttp::searchFresh(source, keyword, cancel);
    } catch (const std::exception &e) {
        qCInfo(lcSearch).noquote() << QStringLiteral("searchIn error: ") + QString::fromUtf8(e.what());
        // A failed source ends as a normal task with 0 results, so it counts as completed and the
        // run can finish.
        co_return 0;
    }
    // Results of a run that was reset arrive nowhere.
    if (self && !self->m_disposed && self->m_run == run)
        self->dealResults(results);
    co_return int(results.size());
}

// Sorts one batch into the lists and answers whether it paused the queue. The same Book object is
// shared by every list it enters.
bool Searcher::dealResults(const std::vector<SearchBook> &results)
{
    const QString cleanKeyword = StringExt::clean(m_keyword);
    const QString cleanAuthor = StringExt::clean(m_author);
    QSet<QString> batchKeys;
    for (const SearchBook &row : results) {
        if (row.bookUrl.isEmpty())
            continue;
        const QString batchKey = row.name + QStringLiteral(" || ") + row.author + QStringLiteral(" || ") + row.origin;
        // Name, author and origin are compared within this batch only, URLs across the whole run.
        // Two rows with the same three values but different URLs give one book here, yet both
        // would enter if they came in separate batches.
        if (batchKeys.contains(batchKey) || m_seenUrls.contains(row.bookUrl))
            continue;
        ojson json = row.toJson();
        json["sourceWeight"] = row.sourceWeight;
        auto book = std::make_shared<Book>(Book::fromJson(json));
        const QString name = StringExt::clean(book->name);
        const QString author = StringExt::clean(book->author);
        batchKeys.insert(batchKey);
        m_seenUrls.insert(row.bookUrl);
        m_books.push_back(book);
        if (name == cleanKeyword)
            m_exactBooks.push_back(book);
        if (author == cleanKeyword || author == cleanAuthor) {
            auto it = std::find_if(
                m_authorGroups.begin(), m_authorGroups.end(), [&name](const GroupPtr &g) { return g->name == name; });
            if (it != m_authorGroups.end())
                (*it)->books.push_back(book);
            else
                m_authorGroups.push_back(std::make_shared<GroupedSearchResult>(
                    GroupedSearchResult { name, StringExt::similar(name, cleanKeyword), { book } }));
        }
        // The map finds the group without a scan; it shares the pointer with m_allGroups, so a
        // book added here shows in the sorted list too.
        if (GroupPtr group = m_groupByName.value(name)) {
            group->books.push_back(book);
        } else {
            group = std::make_shared<GroupedSearchResult>(
                GroupedSearchResult { name, StringExt::similar(name, cleanKeyword), { book } });
            // The list stays sorted by score, highest first.
            auto at = std::upper_bound(m_allGroups.begin(), m_allGroups.end(), group->score,
                [](int score, const GroupPtr &g) { return score > g->score; });
            // Equal scores keep their order of arrival: with 90, 70, 60 in the list, a new 70 goes
            // between 70 and 60.
            m_allGroups.insert(at, group);
            m_groupByName.insert(name, group);
        }
    }

    // A pause comes after pauseCount new matches or 50 times as many new books, counted from the
    // last pause of that kind. With 10, a pause at 12 matches puts the next at 22; without
    // matches, 500 books trigger one. A setting of 0 turns this off. Searches already running
    // still deliver.
    bool paused = false;
    const int pauseCount = PrefsNetwork::pauseCount();
    if (pauseCount > 0) {
        const qint64 matches = qint64(m_exactBooks.size() + m_authorGroups.size());
        const qint64 found = qint64(m_books.size());
        if (matches - m_pausedAtMatches >= pauseCount) {
            m_pausedAtMatches = matches;
            m_queue->pause();
            paused = true;
        } else if (found - m_pausedAtBooks >= 50LL * pauseCount) {
            m_pausedAtBooks = found;
            m_queue->pause();
            paused = true;
        }
    }
    if (m_onResults)
        m_onResults();
    return paused;
}

void Searcher::pause()
{
    m_queue->pause();
    update();
}

void Searcher::resume(bool toast)
{
    // With nothing left to search the queue is not started; the toast is for callers that ask for
    // it.
    if (!isCompleted())
        m_queue->start();
    else if (toast)
        ServiceSignals::toast(Tr::text(QStringLiteral("search_completeTips")), 2000, true);
    update();
}

QCoro::Task<void> Searcher::toRead(BookPtr book)
{
    co_await openAndResume(book, book->sourceWeight != 0);
}

QCoro::Task<void> Searcher::toInfo(BookPtr book)
{
    co_await openAndResume(book, false);
}

QCoro::Task<void> Searcher::openAndResume(BookPtr book, bool inReader)
{
    QPointer<Searcher> self(this);
    m_queue->pause();
    update();
    // Kept in the coroutine frame so that the callable lives until the coroutine it returned has
    // ended.
    const auto open = openBook.get();
    co_await open(*book, inReader);
    if (!self || self->m_disposed)
        co_return;
    resume(false);
    update();
}

QCoro::Task<void> Searcher::deleteSource(BookPtr book)
{
    co_await dropSource(book, true);
}

QCoro::Task<void> Searcher::disableSource(BookPtr book)
{
    co_await dropSource(book, false);
}

QCoro::Task<void> Searcher::dropSource(BookPtr book, bool remove)
{
    QPointer<Searcher> self(this);
    const QString origin = book->origin;
    if (remove)
        co_await Dbm::source()->remove(origin);
    else
        co_await Dbm::source()->toggle(origin, false);
    // The source is already changed in the database; if the searcher has gone meanwhile, just the
    // toast and the list update are left out.
    if (!self)
        co_return;
    const QString done = Tr::text(remove ? QStringLiteral("common_deleted") : QStringLiteral("common_disabled"));
    ServiceSignals::toast(QStringLiteral("<") + book->originName + QStringLiteral(">") + done, 2000);
    std::erase_if(m_books, [&origin](const BookPtr &b) { return b->origin == origin; });
    if (m_onResults)
        m_onResults();
}

void Searcher::dispose()
{
    if (m_disposed)
        return;
    // Has to precede m_disposed, which silences update(): listeners still get a last signal with
    // the lists emptied. reset also subscribes to a fresh queue, so both subscriptions are
    // cancelled after it.
    reset();
    m_nextSub.cancel();
    m_eventSub.cancel();
    m_disposed = true;
}

// Sources answered from the cache count as completed. With 10 sources, 4 of them cached and 3
// searched, this gives 3 + 10 - 6 = 7.
qint64 Searcher::completedCount() const
{
    return m_queue->completedCount() + qint64(m_sources.size()) - qint64(m_toSearch.size());
}

// True as well when the cache answered every source, since 0 >= 0.
bool Searcher::isCompleted() const
{
    return m_queue->completedCount() >= qint64(m_toSearch.size());
}

// Covers queued searches and leaves cached sources out: 3 of 6 gives 0.5. Before any task is added
// it is 0, which avoids dividing by zero.
double Searcher::progress() const
{
    const qint64 added = m_queue->addedCount();
    return added == 0 ? 0.0 : double(m_queue->completedCount()) / double(added);
}

void Searcher::update()
{
    if (m_disposed)
        return;
    Q_EMIT updated(m_counter++);
}
