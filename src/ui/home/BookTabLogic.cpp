/*
 * Controls one tab of books: loads the list, keeps the selection and edit mode, and runs the
 * actions on single or selected books. Both reload and refilter end in showBooks, which fills the
 * model and the lookups by URL. Each load takes a ticket from m_started, and one that finishes
 * after a newer load was shown is dropped. m_known holds the books already in memory, m_map only
 * those listed, and m_queryOrder the listed ones in the order the query gave.
 */
#include "ui/home/BookTabLogic.h"

#include "business/book/BookOnRead.h"
#include "business/book/BookUtils.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "event/AppEvents.h"
#include "router/BookExtra.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ExportOps.h"
#include "ui/shelfops/BookShelfOps.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcShelf, "com.brevan.reader.shelf")

// Runs a task of the controller; the rest is dropped once the controller is closed.
ScreenTask runFor(BookTabLogic *self, QCoro::Task<void> task)
{
    co_await std::move(task);
    Q_UNUSED(self);
}

// Turns a task with a result into one without, so that runAction can return operations of
// different result types as one type.
template <typename T> QCoro::Task<void> ignoreResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

QCoro::Task<void> done()
{
    co_return;
}

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// Logs "shelf shown" when the first frame synchronised from now on is on screen: the frame that
// draws the rows just listed (start-up measurements).
void logShownFrame(int count)
{
    // Stays null when no top-level window is a QQuickWindow, and then nothing is logged.
    QQuickWindow *window = nullptr;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if ((window = qobject_cast<QQuickWindow *>(w)))
            break;
    if (!window)
        return;
    // Direct, because these signals come from the render thread: a queued slot would run later on
    // the window's own thread and could miss the swap of this frame. Single-shot, so each
    // connection fires for one frame only.
    constexpr auto once = static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection);
    // Both on the render thread: the swap of the frame whose synchronisation came after the rows.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [window, count] {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [count] { qCInfo(lcShelf).noquote() << QStringLiteral("--> shelf shown: %1 books").arg(count); }, once);
        },
        once);
}

} // namespace

BookTabLogic::BookTabLogic(HomeShelfLogic *parent, bool recordKeys)
    : m_parent(parent)
    , m_model(new BookListModel(recordKeys, this))
    , m_queue(std::make_unique<ConcurrentQueue>(updateTimeout.get(), false))
{
    // The tab counts as loading from the start, until showBooks delivers the first list.
    setLoading(true);
}

BookTabLogic::~BookTabLogic() = default;

void BookTabLogic::onReady()
{
    // Reloads only while the home route is the current one; a shelf event that arrives on another
    // page is ignored. The QPointer covers an event delivered after the controller is gone.
    auto onEvent = [self = QPointer<BookTabLogic>(this)](const AppEvent &) {
        if (self && !self->isClosed() && NavigationExt::isRoute(QStringLiteral("/")))
            self->reload();
    };
    m_shelfSub = Event::bus().on<ShelfEvent>(onEvent);
    m_routeSub = Event::bus().on<RouteEvent>(onEvent);
    m_finished = m_queue->on(QueueEventAction::finished, [this](const QVariant &) { setRefreshing(false); });
    reload();
}

void BookTabLogic::onClose()
{
    m_shelfSub.cancel();
    m_routeSub.cancel();
    m_finished.cancel();
}

void BookTabLogic::reload()
{
    runFor(this, reloadBooks());
}

// Reads the whole list and replaces each book in memory with a new object. Use refilter when only
// the choice of books has changed.
QCoro::Task<void> BookTabLogic::reloadBooks()
{
    QPointer<BookTabLogic> self(this);
    const quint64 ticket = ++m_started;
    setLoading(true);
    loadStarted();
    std::vector<Book> rows = co_await fetchBooks();
    // The controller may have been destroyed during the await, so `self` is tested before any
    // member is touched. Tickets order overlapping loads: if load 2 has been shown, load 1 arrives
    // with 1 < 2 and stops, whereas load 1 finishing first is shown and later replaced by load 2.
    if (!self || isClosed() || ticket < m_shown)
        co_return;
    std::vector<BookPtr> ordered;
    ordered.reserve(rows.size());
    m_known.clear();
    m_known.reserve(qsizetype(rows.size()));
    for (Book &row : rows) {
        auto book = std::make_shared<Book>(std::move(row));
        m_known.insert(book->bookUrl, book);
        ordered.push_back(std::move(book));
    }
    showBooks(ticket, std::move(ordered));
}

void BookTabLogic::refilter()
{
    runFor(this, refilterBooks());
}

// Fetches only the URLs of the new list and reuses the books in m_known, so unchanged books keep
// their objects and just the missing ones are read from the database.
QCoro::Task<void> BookTabLogic::refilterBooks()
{
    // More books than this missing from memory are read whole in one query instead.
    constexpr qsizetype kMaxMissing = 200;
    QPointer<BookTabLogic> self(this);
    const quint64 ticket = ++m_started;
    setLoading(true);
    loadStarted();
    const std::optional<QStringList> urls = co_await fetchUrls();
    if (!self || isClosed())
        co_return;
    QStringList missing;
    for (const QString &url : urls.value_or(QStringList()))
        if (!m_known.contains(url))
            missing << url;
    // No URL list, or too many unknown books: fall back to the full load, which takes a newer
    // ticket of its own.
    if (!urls || missing.size() > kMaxMissing) {
        co_await reloadBooks();
        co_return;
    }
    if (!missing.isEmpty()) {
        std::vector<Book> rows = co_await Dbm::book()->getUrls(missing);
        if (!self || isClosed())
            co_return;
        for (Book &row : rows) {
            auto book = std::make_shared<Book>(std::move(row));
            // Stored before the ticket test below, so the books read are there for later filters
            // even when this result is dropped.
            m_known.insert(book->bookUrl, std::move(book));
        }
    }
    if (ticket < m_shown)
        co_return;
    std::vector<BookPtr> ordered;
    ordered.reserve(size_t(urls->size()));
    for (const QString &url : *urls)
        if (BookPtr book = m_known.value(url))
            ordered.push_back(std::move(book));
    showBooks(ticket, std::move(ordered));
}

// The common end of both loads. The lookups are filled before the model changes, and the model
// before the selection, so code reacting to these signals finds the new books.
void BookTabLogic::showBooks(quint64 ticket, std::vector<BookPtr> ordered)
{
    m_shown = ticket;
    m_map.clear();
    m_map.reserve(qsizetype(ordered.size()));
    for (const BookPtr &book : ordered)
        m_map.insert(book->bookUrl, book);
    // Copied before the pinned books move to the front. The stable partition keeps the query's
    // order within both groups: A B C D with C pinned is shown as C A B D.
    m_queryOrder = ordered;
    std::stable_partition(ordered.begin(), ordered.end(), [](const BookPtr &b) { return BookProps::pin(*b); });
    m_model->setBooks(std::move(ordered));
    // Selected books that left the list stay out of the selection's count.
    QStringList kept;
    for (const QString &url : std::as_const(m_selected))
        if (m_map.contains(url))
            kept << url;
    setSelected(kept);
    setLoading(false);
    loadEnded();
    qCInfo(lcShelf).noquote() << QStringLiteral("--> books listed: %1 (%2)")
                                     .arg(m_model->count())
                                     .arg(m_model->recordKeys() ? QStringLiteral("history") : QStringLiteral("shelf"));
    // Logged once per controller, for the first shelf list that has books; an empty list leaves
    // the chance to a later one.
    if (!m_model->recordKeys() && !m_shownLogged && m_model->count() > 0) {
        m_shownLogged = true;
        logShownFrame(m_model->count());
    }
    Q_EMIT reloaded();
}

// The books come in the order they were selected; a URL that is no longer listed is skipped.
std::vector<BookTabLogic::BookPtr> BookTabLogic::selectedElements() const
{
    std::vector<BookPtr> out;
    for (const QString &url : m_selected)
        if (BookPtr b = m_map.value(url))
            out.push_back(b);
    return out;
}

// The one place where m_selected changes, which keeps the model's set and the signal in step with
// it. The comparison includes order, so the same URLs in another order still count as a change.
void BookTabLogic::setSelected(QStringList urls)
{
    if (urls == m_selected)
        return;
    m_selected = std::move(urls);
    m_model->setSelected(setOf(m_selected));
    Q_EMIT selectionChanged();
}

void BookTabLogic::toggleEdit()
{
    m_editing = !m_editing;
    setSelected({});
    Q_EMIT editingChanged();
}

// Leaves edit mode if it is on. The selection is cleared in either case.
void BookTabLogic::changeEdit()
{
    setSelected({});
    if (m_editing) {
        m_editing = false;
        Q_EMIT editingChanged();
    }
}

void BookTabLogic::toggleSelect(const QString &url)
{
    check(url, !m_selected.contains(url));
}

void BookTabLogic::check(const QString &url, bool on)
{
    QStringList next = m_selected;
    // Removing first prevents duplicates, which would spoil the count in toggleSelection. Checking
    // a book that is already selected moves it to the end.
    next.removeAll(url);
    if (on)
        next << url;
    setSelected(next);
}

void BookTabLogic::toggleSelection()
{
    // A partial selection becomes a full one: 3 of 5 selects all 5, and 5 of 5 selects none. The
    // count can be compared because showBooks and dropRows remove unlisted URLs from the
    // selection.
    if (m_selected.size() < int(m_model->books().size())) {
        QStringList all;
        // Selected in query order, so pinned books do not come first here as they do on screen.
        for (const BookPtr &b : m_queryOrder)
            all << b->bookUrl;
        setSelected(all);
    } else {
        setSelected({});
    }
}

// Takes books off the list without a new query. The model, m_map, m_queryOrder and the selection
// must all lose them, or actions and select-all would still reach books no longer shown. m_known
// keeps them for a later refilter.
void BookTabLogic::dropRows(const QStringList &urls)
{
    const QSet<QString> gone = setOf(urls);
    std::vector<BookPtr> kept;
    for (const BookPtr &b : m_model->books())
        if (!gone.contains(b->bookUrl))
            kept.push_back(b);
    std::erase_if(m_queryOrder, [&gone](const BookPtr &b) { return gone.contains(b->bookUrl); });
    for (const QString &url : urls)
        m_map.remove(url);
    m_model->setBooks(std::move(kept));
    QStringList selected = m_selected;
    for (const QString &url : urls)
        selected.removeAll(url);
    setSelected(selected);
}

void BookTabLogic::setRefreshing(bool on)
{
    if (m_refreshing == on)
        return;
    m_refreshing = on;
    Q_EMIT refreshingChanged();
}

// Queues a chapter update for each listed book that allows updates and is not being updated
// already. The refreshing state ends when the queue reports it has finished or when the timer
// fires, whichever comes first; the timer does not stop the updates.
void BookTabLogic::upgradeAll()
{
    m_queue->setConcurrency(PrefsNetwork::concurrency());
    std::vector<BookPtr> candidates;
    for (const BookPtr &b : m_model->books())
        if (!b->updating.value() && b->canUpdate > 0)
            candidates.push_back(b);
    // Nothing will be queued, so the refreshing state is ended here and not left to the queue.
    if (candidates.empty()) {
        setRefreshing(false);
        return;
    }
    setRefreshing(true);
    for (const BookPtr &book : candidates) {
        // The captured shared pointer keeps the book alive while its task waits, even if a reload
        // replaces the list meanwhile.
        std::function<QCoro::Task<int>()> run = [book]() -> QCoro::Task<int> {
            co_await BookOnRead::api_upgradeChapters(book, {}, false);
            co_return 0;
        };
        // The lambda captures nothing and gets its values as arguments, which live in the
        // coroutine frame. Captures would belong to the temporary lambda and be gone after the
        // first suspension.
        Async::detach([](ConcurrentQueue *queue, std::function<QCoro::Task<int>()> task) -> QCoro::Task<void> {
            co_await queue->add<int>(std::move(task));
        }(m_queue.get(), std::move(run)));
    }
    m_queue->start();
    QTimer::singleShot(refreshShown.get(), this, [this] { setRefreshing(false); });
}

void BookTabLogic::open(const QString &url)
{
    // Detached and not run through runFor, so opening a book is not tied to the life of this
    // controller.
    if (BookPtr b = m_map.value(url))
        Async::detach(BookExtra::toReadOrAction(*b));
}

void BookTabLogic::onAction(const QString &url, const QString &key)
{
    if (BookPtr b = m_map.value(url))
        runFor(this, runAction(b, key));
}

QCoro::Task<void> BookTabLogic::runAction(BookPtr book, QString key)
{
    // Not a coroutine: each key hands back the task of its operation.
    const QString url = book->bookUrl;
    // May be called long after the action began, so it holds a QPointer and the URL, not a row
    // number that a reload could change.
    std::function<void()> refreshRow = [self = QPointer<BookTabLogic>(this), url] {
        if (self)
            self->m_model->refresh(url);
    };
    if (key == QLatin1String("book_details"))
        return ignoreResult(Router::instance().push(QStringLiteral("/book"), BookExtra::routeArgument(*book)));
    if (key == QLatin1String("common_pin")) {
        // Changed in memory first, then written. The row moves to or from the front only when
        // showBooks next partitions the list.
        BookProps::setPin(*book, !BookProps::pin(*book));
        return ignoreResult(Dbm::book()->updateConfig(*book));
    }
    if (key == QLatin1String("book_speech"))
        return ignoreResult(Router::instance().push(QStringLiteral("/speech"), BookExtra::routeArgument(*book)));
    if (key == QLatin1String("shelf_update"))
        return ignoreResult(BookOnRead::api_upgradeChapters(book, {}, true));
    if (key == QLatin1String("book_canUpdate")) {
        // Stored with the book, so the choice outlives the next reload.
        book->canUpdate = book->canUpdate > 0 ? 0 : 1;
        refreshRow();
        ojson values = ojson::object();
        values["can_update"] = book->canUpdate;
        return ignoreResult(Dbm::book()->update(url, std::move(values)));
    }
    if (key == QLatin1String("book_rename"))
        return ignoreResult(BookUtils::rename(book));
    if (key == QLatin1String("book_cover"))
        return BookUtils::changeCover(book, refreshRow);
    if (key == QLatin1String("shelf_moveTo"))
        return BookUtils::moveBookToGroup(book);
    if (key == QLatin1String("book_cache"))
        return ignoreResult(BookUtils::cache(book, refreshRow));
    if (key == QLatin1String("common_delete"))
        return ignoreResult(removeBooks(std::vector<BookPtr>(1, book)));
    if (key == QLatin1String("shelf_shiftOut") || key == QLatin1String("shelf_shiftIn"))
        return shift(book, key == QLatin1String("shelf_shiftIn"));
    if (key == QLatin1String("common_export"))
        return BookOnRead::exportBook(book);
    if (key == QLatin1String("shelf_export"))
        return BookOnRead::shareList(QList<BookPtr>(1, book));
    // Reached only for a key that none of the tests above knows.
    Toast::instance()->info(AppTranslation::text(QStringLiteral("common_unsupported")));
    return done();
}

void BookTabLogic::removeSelection()
{
    // The controller is passed as an argument because a capture would not outlive the first
    // suspension of the coroutine.
    runFor(this,
        [](BookTabLogic *self) -> QCoro::Task<void> { co_await self->removeBooks(self->selectedElements()); }(this));
}

// Asks through BookUtils and, once confirmed, takes the books out of the selection. The rows and
// lookups are not touched here. Answers whether the removal was confirmed.
QCoro::Task<bool> BookTabLogic::removeBooks(std::vector<BookPtr> books)
{
    QPointer<BookTabLogic> self(this);
    const bool confirmed = co_await BookUtils::removeBooks(books);
    if (confirmed && self) {
        // Read after the await, so changes made to the selection while the question was open are
        // kept.
        QStringList kept = m_selected;
        for (const BookPtr &b : books)
            kept.removeAll(b->bookUrl);
        setSelected(kept);
    }
    co_return confirmed;
}

QCoro::Task<void> BookTabLogic::shift(BookPtr book, bool onShelf)
{
    co_await BookUtils::shift(book, onShelf);
}

void BookTabLogic::toSourcePage()
{
    runFor(this, [](BookTabLogic *self) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/source"));
        // Runs once the push task has completed, and reads the books whole because their data, not
        // only their choice, may have changed.
        co_await self->reloadBooks();
    }(this));
}
