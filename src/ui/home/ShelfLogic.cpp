/*
 * Loads the books of the two home tabs and carries out the actions on their selections. Both tabs
 * turn the parent's filter conditions into a BookFetch; the shelf adds its group and the stored
 * order, the history a fixed order and size. The shelf also keeps the notices and a timer that
 * raises the slow flag while a load runs. Actions run as coroutines, and those that touch their
 * tab after waiting for the user mostly hold it through a QPointer, since it may be gone by then.
 */
#include "ui/home/ShelfLogic.h"

#include "business/book/BookOnRead.h"
#include "business/book/BookUtils.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsOther.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ExportOps.h"
#include "ui/home/HomeShelfLogic.h"
#include "ui/home/RemoteFeeds.h"
#include "ui/shelfops/BookShelfOps.h"

#include <QCollator>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// The task is taken by value, so the coroutine frame owns it until it ends. The body has no use
// for self, but C++ lets the promise of the return type see a coroutine's parameters.
ScreenTask runFor(BookTabLogic *self, QCoro::Task<void> task)
{
    co_await std::move(task);
    Q_UNUSED(self);
}

qint64 nowMs()
{
    return AppContext::current().clock().now().toMSecsSinceEpoch();
}

QList<std::shared_ptr<Book>> listOf(const std::vector<std::shared_ptr<Book>> &books)
{
    return QList<std::shared_ptr<Book>>(books.cbegin(), books.cend());
}

// Names in the collation of the app's language, ascending; equal names keep their order.
void sortByName(std::vector<Book> &rows)
{
    QCollator collator(QLocale(AppTranslation::instance()->localeName()));
    // Digits compare as numbers: "Vol 2" comes before "Vol 10".
    collator.setNumericMode(true);
    std::stable_sort(
        rows.begin(), rows.end(), [&collator](const Book &a, const Book &b) { return collator(a.name, b.name); });
}

} // namespace

ShelfLogic::ShelfLogic(HomeShelfLogic *parent)
    : BookTabLogic(parent, false)
{
    m_slowTimer.setInterval(slowAfter.get());
    // The timer repeats, but setSlowLoad ignores a value already set, so later ticks emit nothing.
    connect(&m_slowTimer, &QTimer::timeout, this, [this] { setSlowLoad(true); });
}

void ShelfLogic::onReady()
{
    BookTabLogic::onReady();
    runFor(this, loadNotices());
}

void ShelfLogic::onClose()
{
    BookTabLogic::onClose();
    m_slowTimer.stop();
}

void ShelfLogic::setGroup(std::optional<BookGroup> group)
{
    m_group = std::move(group);
    Q_EMIT groupChanged();
}

void ShelfLogic::setSlowLoad(bool on)
{
    if (m_slowLoad == on)
        return;
    m_slowLoad = on;
    Q_EMIT slowLoadChanged();
}

void ShelfLogic::loadStarted()
{
    // Read again for each load, so a changed slowAfter counts from the next one; start() on a
    // running timer begins the wait anew.
    m_slowTimer.setInterval(slowAfter.get());
    m_slowTimer.start();
}

void ShelfLogic::loadEnded()
{
    m_slowTimer.stop();
    setSlowLoad(false);
}

QCoro::Task<std::vector<qint64>> ShelfLogic::hiddenGroups()
{
    const std::vector<BookGroup> hidden = co_await Dbm::group()->gets(false);
    std::vector<qint64> ids;
    for (const BookGroup &g : hidden)
        ids.push_back(g.groupId);
    co_return ids;
}

QCoro::Task<BookFetch> ShelfLogic::shelfFetch()
{
    // The largest qint64 as the size leaves the shelf practically unlimited, where the history
    // stops at kPageSize.
    BookFetch fetch(1, std::numeric_limits<qint64>::max());
    fetch.collation = PrefsOther::collation();
    fetch.wheres = m_parent->wheres();
    fetch.onShelf = true;
    const std::optional<BookGroup> group = m_group;
    if (group)
        fetch.group = group->groupId;
    // A negative id stands for no single group. With id 5 the query keeps group 5 and gets no list
    // of hidden groups; with -1, or no group at all, the group is cleared and the hidden ones are
    // listed instead.
    if (!group || group->groupId < 0) {
        fetch.group.reset();
        fetch.hiddenGroups = co_await hiddenGroups();
    }
    co_return fetch;
}

QCoro::Task<std::vector<Book>> ShelfLogic::fetchBooks()
{
    const BookFetch fetch = co_await shelfFetch();
    std::vector<Book> rows = co_await Dbm::book()->gets(fetch);
    // Tests the fetch's own collation, not the preference again, which may have changed during the
    // awaits; the sort thus matches the query that was run.
    if (fetch.collation == Collation::name)
        sortByName(rows);
    co_return rows;
}

QCoro::Task<std::optional<QStringList>> ShelfLogic::fetchUrls()
{
    // Names are ordered in the app's collation, which the query does not know.
    if (PrefsOther::collation() == Collation::name)
        co_return std::nullopt;
    // The same shelfFetch as in fetchBooks, so both work with one group, filter and order.
    const BookFetch fetch = co_await shelfFetch();
    co_return co_await Dbm::book()->urls(fetch);
}

QString ShelfLogic::noticeLine() const
{
    QStringList messages;
    for (const DialogOptions &n : m_notices)
        messages << n.message;
    return messages.join(QStringLiteral("  "));
}

QCoro::Task<void> ShelfLogic::loadNotices()
{
    QPointer<ShelfLogic> self(this);
    const QString url = noticesUrl.get().isEmpty() ? NetLink::notices().url : noticesUrl.get();
    std::optional<QList<DialogOptions>> feed = co_await RemoteFeeds::fetch(url, QStringLiteral("loadNotices"));
    // A failed request leaves the present notices in place, while an empty feed goes on and
    // replaces them.
    if (!feed || !self)
        co_return;
    QList<DialogOptions> notices = std::move(*feed);
    QStringList ids;
    for (const DialogOptions &n : notices)
        ids << n.id;
    const std::vector<DialogRecord> stored = co_await Dbm::noticeRecord()->getByIds(ids);
    if (!self)
        co_return;
    // closeNotices hands this time to recordClose together with the time of closing.
    m_noticeShownAt = nowMs();
    m_notices = filterDialogOptionsByRecords(notices, QList<DialogRecord>(stored.cbegin(), stored.cend()));
    Q_EMIT noticesChanged();
}

void ShelfLogic::closeNotices()
{
    const qint64 shownAt = m_noticeShownAt;
    for (const DialogOptions &n : std::as_const(m_notices)) {
        // A notice without a record has nothing to update; it just goes with the list below.
        if (!n.record)
            continue;
        DialogRecord record = *n.record;
        record.recordClose(shownAt, nowMs());
        // The record goes in as a parameter, not a capture: the lambda object dies at the end of
        // this statement, while parameters are kept in the coroutine frame. The other coroutine
        // lambdas here follow the same rule.
        Async::detach([](DialogRecord r) -> QCoro::Task<void> { co_await Dbm::dialogRecord()->update(r); }(record));
    }
    m_notices.clear();
    Q_EMIT noticesChanged();
}

void ShelfLogic::onClickNotice(int index)
{
    // The bounds are tested first because the last test indexes the list.
    if (index < 0 || index >= m_notices.size() || m_notices[index].messageUrl.isEmpty())
        return;
    Router::instance().pushNamed(QStringLiteral("/web"), { { QStringLiteral("url"), m_notices[index].messageUrl } });
}

void ShelfLogic::shareSelection()
{
    Async::detach(BookOnRead::shareList(listOf(selectedElements())));
}

void ShelfLogic::exportSelection()
{
    const auto books = selectedElements();
    if (books.empty()) {
        Toast::instance()->info(AppTranslation::text(QStringLiteral("shelf_exportTips")));
        return;
    }
    Async::detach([](QList<std::shared_ptr<Book>> list) -> QCoro::Task<void> {
        co_await BookOnRead::exports(std::move(list));
    }(listOf(books)));
}

void ShelfLogic::shiftOutSelection()
{
    // Taken before the coroutine empties the selection, which would leave nothing to remove.
    const auto books = listOf(selectedElements());
    runFor(this, [](ShelfLogic *self, QList<std::shared_ptr<Book>> list) -> QCoro::Task<void> {
        self->setSelected({});
        co_await Dbm::bookRemoval()->removeShelves(std::move(list));
    }(this, books));
}

void ShelfLogic::moveSelection()
{
    runFor(this, [](ShelfLogic *self) -> QCoro::Task<void> {
        QPointer<ShelfLogic> guard(self);
        co_await BookUtils::moveBooksToGroup(self->selectedElements());
        // The selection is emptied once the move returns, whatever came of it, as no result is
        // looked at.
        if (guard)
            guard->setSelected({});
    }(this));
}

void ShelfLogic::toggleGroupShow()
{
    runFor(this, [](ShelfLogic *self) -> QCoro::Task<void> {
        QPointer<ShelfLogic> guard(self);
        std::optional<BookGroup> picked = co_await BookUtils::chooseGroup();
        // Without a pick the current group stays.
        if (guard && picked)
            co_await guard->m_parent->changeGroup(std::move(picked));
    }(this));
}

void ShelfLogic::removeCurrentGroup()
{
    if (!m_group)
        return;
    const qint64 id = m_group->groupId;
    runFor(this, [](ShelfLogic *self, qint64 groupId) -> QCoro::Task<void> {
        QPointer<ShelfLogic> guard(self);
        co_await Dbm::group()->removeById(groupId);
        if (!guard)
            co_return;
        const auto &groups = guard->m_parent->groups();
        // The first of the parent's groups becomes current, or none when the list is empty. This
        // comes before changeGroup, whose argument is read back from group().
        guard->setGroup(groups.empty() ? std::nullopt : std::optional<BookGroup>(groups.front()));
        co_await guard->m_parent->changeGroup(guard->group());
    }(this, id));
}

void ShelfLogic::repair()
{
    // Takes the repair offer down before the work starts; the reload afterwards can start the wait
    // again through loadStarted.
    m_slowTimer.stop();
    setSlowLoad(false);
    runFor(this, [](ShelfLogic *self) -> QCoro::Task<void> {
        co_await Dbm::repairAll();
        co_await self->reloadBooks();
    }(this));
}

RecordLogic::RecordLogic(HomeShelfLogic *parent)
    : BookTabLogic(parent, true)
{
}

QCoro::Task<std::vector<Book>> RecordLogic::fetchBooks()
{
    // Neither a group nor onShelf is set, so books off the shelf are included, while hidden groups
    // are still passed on.
    BookFetch fetch(1, kPageSize);
    fetch.collation = Collation::readFirst;
    fetch.wheres = m_parent->wheres();
    fetch.hasRead = true;
    fetch.hiddenGroups = co_await ShelfLogic::hiddenGroups();
    co_return co_await Dbm::book()->gets(fetch);
}

// An order below 1 means off the shelf. Orders 3 and 0 give true, 3 and 5 give false, and so does
// an empty selection.
bool RecordLogic::isShiftIn() const
{
    const auto books = selectedElements();
    return std::any_of(books.cbegin(), books.cend(), [](const BookPtr &b) { return b->order < 1; });
}

void RecordLogic::shiftSelection()
{
    // One direction for the whole selection, fixed before any wait: with orders 3 and 0 both books
    // are passed with onShelf true, and only when none is off the shelf is it false.
    const bool in = isShiftIn();
    runFor(this, [](RecordLogic *self, bool onShelf) -> QCoro::Task<void> {
        QPointer<RecordLogic> guard(self);
        co_await BookUtils::shifts(self->selectedElements(), onShelf);
        if (guard) {
            guard->setSelected({});
            co_await guard->reloadBooks();
        }
    }(this, in));
}

QCoro::Task<bool> RecordLogic::removeBooks(std::vector<BookPtr> books)
{
    QPointer<RecordLogic> self(this);
    const bool confirmed = co_await BookUtils::removeBooks(books);
    // The removed books are dropped from the rows by url, without the reload that shift does. The
    // answer goes back to the caller even if the tab is gone.
    if (confirmed && self) {
        QStringList urls;
        for (const BookPtr &b : books)
            urls << b->bookUrl;
        dropRows(urls);
    }
    co_return confirmed;
}

QCoro::Task<void> RecordLogic::shift(BookPtr book, bool onShelf)
{
    // A book already on the shelf stays as it is (its times and group are kept).
    if (onShelf && book->order >= 1)
        co_return;
    QPointer<RecordLogic> self(this);
    co_await BookUtils::shift(book, onShelf);
    if (self)
        co_await self->reloadBooks();
}
