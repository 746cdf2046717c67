/*
 * Loads the books of a discovery category page by page and drives the tabs that choose the
 * category. A tab change runs from changeTo or tabTo through switchBooks to changeChild, which
 * clears the list and goes on through doRefresh and onRefresh to doLoad, where a page is fetched,
 * stripped of repeats and matched with the stored books. These coroutines can overlap, so
 * onRefresh and onLoading remember m_generation and drop their books or error once it has moved
 * on. doLoad takes its source from the registered DiscoveryLogic, whose current discovery must
 * therefore be set before the tabs switch.
 */
#include "ui/discovery/ChildrenLogic.h"

#include "ui/discovery/DiscoveryLogic.h"

#include "business/book/BookUtils.h"
#include "business/book/SourceHttp.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "common/Async.h"
#include "event/AppEvents.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/BookItem.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)

// ---- books model ----

DiscoveryBooksModel::~DiscoveryBooksModel() = default;

int DiscoveryBooksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

QVariant DiscoveryBooksModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid));
    switch (role) {
    case BookRole:
        return QVariant::fromValue(m_items.at(index.row()));
    case OnShelfRole:
        return m_books.at(index.row())->order >= 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscoveryBooksModel::roleNames() const
{
    return { { BookRole, "book" }, { OnShelfRole, "onShelf" } };
}

void DiscoveryBooksModel::replace(const QList<std::shared_ptr<Book>> &books)
{
    // The views drop their rows first: the old items go afterwards.
    const QList<BookItem *> old = std::exchange(m_items, {});
    beginResetModel();
    m_books = books;
    for (const auto &b : books)
        m_items.append(new BookItem(b, this));
    endResetModel();
    // Delegates may still hold these items until they are destroyed, so the deletion waits for the
    // event loop.
    for (BookItem *item : old)
        item->deleteLater();
}

void DiscoveryBooksModel::append(const QList<std::shared_ptr<Book>> &books)
{
    if (books.isEmpty())
        return;
    // The last row is inclusive: with 20 books shown and 10 new ones, rows 20 to 29 are announced.
    beginInsertRows({}, int(m_books.size()), int(m_books.size() + books.size() - 1));
    for (const auto &b : books) {
        m_books.append(b);
        m_items.append(new BookItem(b, this));
    }
    endInsertRows();
}

// The rows must be valid indexes, as nothing here checks them. Each item is refreshed before
// dataChanged, so a view that reads it again gets the new state.
void DiscoveryBooksModel::refreshRows(const QList<int> &rows)
{
    for (int row : rows) {
        m_items.at(row)->refresh();
        Q_EMIT dataChanged(index(row), index(row), { OnShelfRole });
    }
}

// ---- books of a category ----

ChildBooksLogic::ChildBooksLogic(QObject *parent)
    : ScreenController(parent)
{
    m_changes.reset();
}

ChildBooksLogic::~ChildBooksLogic() = default;

void ChildBooksLogic::onReady()
{
    // The event is only borrowed for the call, while onShelfEvent goes on after a suspension, so
    // it takes its own copy of the URLs.
    m_subscriptions.push_back(
        Event::bus().on<ShelfEvent>([this](const ShelfEvent &e) { Async::detach(onShelfEvent(e.bookUrls)); }));
}

void ChildBooksLogic::onClose()
{
    m_subscriptions.clear();
}

ScreenTask ChildBooksLogic::run(QCoro::Task<void> task)
{
    co_await std::move(task);
}

QCoro::Task<void> ChildBooksLogic::changeChild(DiscoveryChild child)
{
    if (child.url == m_child.url)
        co_return;
    // The new category may belong to another source, so doLoad has to look it up again.
    m_source.reset();
    m_child = std::move(child);
    m_page = 0;
    // Loads of the old category become stale before the list is emptied, so none of them can fill
    // it again during the wait in doRefresh.
    ++m_generation;
    m_model.replace({});
    m_last = End::success;
    m_changes.update();
    PrefsOther::discoveryChild(m_child.url);
    co_await doRefresh();
}

QCoro::Task<void> ChildBooksLogic::doRefresh()
{
    QPointer<ChildBooksLogic> self(this);
    const std::chrono::milliseconds delay = refreshDelay;
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await qCoro(timer).waitForTimeout();
    }
    // The controller may be destroyed during the wait; the QPointer is null then and no member may
    // be touched.
    if (self)
        co_await onRefresh();
}

// Returns the new books of page m_page and then moves m_page on, so a refresh that starts at 1
// leaves 2 for the next load-more. A fetch that throws does not move it. With append, books
// already in the model are left out as well.
QCoro::Task<QList<std::shared_ptr<Book>>> ChildBooksLogic::doLoad(bool append)
{
    QPointer<ChildBooksLogic> self(this);
    if (!m_source) {
        DiscoveryLogic *page = ControllerRegistry::instance().find<DiscoveryLogic>();
        // Both callers catch this and turn it into End::failure.
        if (!page || !page->current()->source || page->current()->source->bookSourceUrl.isEmpty())
            throw std::runtime_error("the discovery has no source");
        m_source = page->current()->source;
    }
    // Every category loads through the discovery rule, a source without a search URL too.
    const QList<std::shared_ptr<Book>> found = co_await SourceHttp::discoveryBooks(m_source, m_child, m_page);
    if (!self)
        co_return {};
    if (DiscoveryLogic *page = ControllerRegistry::instance().find<DiscoveryLogic>())
        page->touch();
    QList<std::shared_ptr<Book>> books;
    QSet<QString> listed;
    if (append)
        for (const auto &b : m_model.books())
            listed.insert(b->bookUrl);
    QStringList urls;
    // With B already listed, a page of A, B, A, C yields A and C.
    for (const auto &b : found) {
        if (listed.contains(b->bookUrl))
            continue;
        listed.insert(b->bookUrl);
        books.append(b);
        urls << b->bookUrl;
    }
    if (!urls.isEmpty()) {
        const std::vector<Book> rows = co_await Dbm::book()->getUrls(urls);
        for (const auto &b : books)
            for (const Book &row : rows)
                if (row.bookUrl == b->bookUrl)
                    b->renewStatusFrom(row);
    }
    ++m_page;
    co_return books;
}

// Common finish of a refresh and a load-more. Both flags are cleared because a refresh can
// overtake a load-more, whose stale coroutine returns without coming here.
void ChildBooksLogic::end(End how)
{
    m_last = how;
    m_refreshing = false;
    m_loadingMore = false;
    m_changes.update();
}

QCoro::Task<void> ChildBooksLogic::onRefresh()
{
    QPointer<ChildBooksLogic> self(this);
    // Raising the number makes a load still under way stale; the local copy tells this run whether
    // it was overtaken itself.
    const int generation = ++m_generation;
    m_page = 1;
    m_refreshing = true;
    m_last = End::success;
    m_changes.update();
    QList<std::shared_ptr<Book>> books;
    if (!m_child.url.isEmpty()) {
        try {
            books = co_await doLoad(false);
        } catch (const std::exception &e) {
            // An overtaken run must not report its error, as the flags now belong to the newer
            // one.
            if (!self || generation != m_generation)
                co_return;
            qCWarning(lcDiscovery) << "--> discovery page failed:" << e.what();
            m_page += 1;
            end(End::failure);
            co_return;
        }
    }
    // A load of a category that is no longer shown is dropped.
    if (!self || generation != m_generation)
        co_return;
    m_model.replace(books);
    // Loading more is offered again after every refresh.
    end(End::success);
}

QCoro::Task<void> ChildBooksLogic::onLoading()
{
    QPointer<ChildBooksLogic> self(this);
    if (m_refreshing || m_loadingMore)
        co_return;
    // Read without being raised: a load-more never cancels a refresh, but a refresh started
    // meanwhile cancels this load.
    const int generation = m_generation;
    m_loadingMore = true;
    m_changes.update();
    QList<std::shared_ptr<Book>> books;
    if (!m_child.url.isEmpty()) {
        try {
            books = co_await doLoad(true);
        } catch (const std::exception &e) {
            if (!self || generation != m_generation)
                co_return;
            qCWarning(lcDiscovery) << "--> discovery page failed:" << e.what();
            end(End::failure);
            co_return;
        }
    }
    if (!self || generation != m_generation)
        co_return;
    m_model.append(books);
    // A page with nothing but books already listed counts as empty too, so a source that repeats
    // its last page ends the paging.
    end(books.isEmpty() ? End::noMore : End::success);
}

QCoro::Task<void> ChildBooksLogic::onShelfEvent(QStringList bookUrls)
{
    QPointer<ChildBooksLogic> self(this);
    if (bookUrls.isEmpty())
        co_return;
    const std::vector<Book> rows = co_await Dbm::book()->getUrls(bookUrls);
    if (!self)
        co_return;
    QList<int> touched;
    const auto &books = m_model.books();
    for (int i = 0; i < books.size(); ++i) {
        if (!bookUrls.contains(books.at(i)->bookUrl))
            continue;
        // Stays 0 when the event names a book without a stored row, which then shows as off the
        // shelf.
        qint64 order = 0;
        for (const Book &row : rows)
            if (row.bookUrl == books.at(i)->bookUrl)
                order = row.order;
        books.at(i)->order = order;
        touched << i;
    }
    m_model.refreshRows(touched);
}

QCoro::Task<void> ChildBooksLogic::shiftIn(std::shared_ptr<Book> book)
{
    QPointer<ChildBooksLogic> self(this);
    if (book->order >= 1)
        co_return;
    co_await BookUtils::shift(book, true);
    const std::optional<Book> row = co_await Dbm::book()->get(book->bookUrl);
    if (!self)
        co_return;
    // Without a stored row the fallback 1 still counts as on the shelf, which starts at order 1.
    book->order = row ? row->order : 1;
    // Found by pointer, not by URL: once a refresh has replaced the list this gives -1 and no row
    // is refreshed.
    const int at = int(m_model.books().indexOf(book));
    if (at >= 0)
        m_model.refreshRows({ at });
}

void ChildBooksLogic::refresh()
{
    run(onRefresh());
}

void ChildBooksLogic::loadMore()
{
    if (m_last != End::noMore)
        run(onLoading());
}

void ChildBooksLogic::refreshDiscovery()
{
    m_last = End::success;
    run(doRefresh());
}

void ChildBooksLogic::disableDiscovery()
{
    auto *children = ControllerRegistry::instance().find<ChildrenLogic>();
    if (!children || !children->discovery())
        return;
    // The URL is a parameter and not a capture: a coroutine keeps its parameters in its own frame,
    // while captures would die with this temporary lambda at the end of the statement.
    Async::detach([](QString url) -> QCoro::Task<void> { co_await Dbm::source()->toggleExplore(url, false); }(
                                      children->discovery()->url));
}

void ChildBooksLogic::shiftInRow(int row)
{
    if (row >= 0 && row < m_model.books().size())
        run(shiftIn(m_model.books().at(row)));
}

void ChildBooksLogic::openRow(int row)
{
    if (row >= 0 && row < m_model.books().size())
        Router::instance().push(QStringLiteral("/book"), BookExtra::routeArgument(*m_model.books().at(row)));
}

// ---- categories ----

ChildrenLogic::ChildrenLogic(QObject *parent)
    : ScreenController(parent)
    , m_discovery(std::make_shared<Discovery>(Discovery::empty()))
{
    auto &registry = ControllerRegistry::instance();
    m_books = registry.find<ChildBooksLogic>();
    if (!m_books) {
        m_books = new ChildBooksLogic;
        registry.put(m_books.data());
    }
    m_books->ready();
    m_changes.reset();
}

ChildrenLogic::~ChildrenLogic() = default;

ChildrenLogic *ChildrenLogic::shared()
{
    auto &registry = ControllerRegistry::instance();
    if (auto *found = registry.find<ChildrenLogic>())
        return found;
    auto *made = new ChildrenLogic;
    registry.put(made);
    return made;
}

void ChildrenLogic::onReady()
{
    // After the view that made this controller is built.
    QMetaObject::invokeMethod(
        this,
        [] {
            // A choice made before these tabs existed found no ChildrenLogic to hand its result
            // to, so it is made again now. The queued call is dropped if this controller is
            // destroyed first.
            if (DiscoveryLogic *page = ControllerRegistry::instance().find<DiscoveryLogic>())
                Async::detach(page->changeDiscovery());
        },
        Qt::QueuedConnection);
}

QStringList ChildrenLogic::titles() const
{
    QStringList list;
    for (const DiscoveryChild &c : std::as_const(m_discovery->children))
        list << c.title;
    return list;
}

void ChildrenLogic::changeDiscovery(std::shared_ptr<Discovery> discovery, std::optional<DiscoveryChild> child)
{
    m_discovery = std::move(discovery);
    int index = 0;
    if (child) {
        // A category that this discovery lacks leaves -1, which changeTo clamps to 0, the first
        // tab.
        index = -1;
        for (int i = 0; i < m_discovery->children.size(); ++i) {
            if (m_discovery->children.at(i).url == child->url) {
                index = i;
                break;
            }
        }
    }
    // The tabs are rebuilt before the index moves.
    m_changes.update();
    changeTo(index);
}

void ChildrenLogic::changeTo(int index)
{
    // With no categories the range is 0 to 0, which keeps the bounds of std::clamp in order;
    // switchBooks then finds no category at that index and does nothing.
    m_index = std::clamp(index, 0, int(m_discovery->children.size()));
    m_panelOpen = false;
    m_changes.update();
    switchBooks(m_index);
}

void ChildrenLogic::tabTo(int index)
{
    if (index < 0 || index >= m_discovery->children.size())
        return;
    m_index = index;
    m_changes.update();
    switchBooks(index);
}

void ChildrenLogic::switchBooks(int index)
{
    if (m_books && index < m_discovery->children.size())
        m_books->switchTo(m_discovery->children.at(index));
}

void ChildrenLogic::togglePanel()
{
    m_panelOpen = !m_panelOpen;
    m_changes.update();
}
