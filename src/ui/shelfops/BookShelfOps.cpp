/*
 * Carries out shelf actions as coroutines that await a dialog or a pushed page and hand the
 * resulting change to a Dbm manager. Where an answer is needed, a dismissal ends the coroutine
 * before anything is written. The group moves are layered: one book is wrapped into a list, the
 * list waits for chooseGroup, and moveBooksTo does the write. Books are reached through BookPtr,
 * so a new name or a moved row shows in the object the caller holds.
 */
#include "ui/shelfops/BookShelfOps.h"

#include "business/bookprops/BookProps.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "router/BookExtra.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QVariantList>

#include <QVariantMap>

namespace BookUtils {

QCoro::Task<CacheBookPtr> cache(BookPtr book, std::function<void()> onSuccess, bool showDialog, bool showToast)
{
    CacheBookService &service = CacheBookService::shared();
    CacheBookPtr record = co_await service.getOrAddCacheBook(book->bookUrl);
    // Detached because the toggle may wait on a dialog; onSuccess and the returned record must not
    // wait for it.
    Async::detach(service.toggleCache(record, showDialog, showToast));
    if (onSuccess)
        onSuccess();
    co_return record;
}

QCoro::Task<bool> removeBooks(std::vector<BookPtr> books)
{
    if (!co_await ShelfDialogs::instance()->ask(
            new DeleteAsk(QStringLiteral("common_confirmDelete"), QStringLiteral("book_removeTips"))))
        co_return false;
    QStringList urls;
    for (const auto &b : books)
        urls << b->bookUrl;
    Toast::instance()->progress(QString());
    // The progress toast has to go on failure too, so it is dismissed before the exception travels
    // on to the caller.
    try {
        co_await Dbm::bookRemoval()->deleteAll(urls);
    } catch (...) {
        Toast::instance()->dismissProgress();
        throw;
    }
    Toast::instance()->dismissProgress();
    co_return true;
}

QCoro::Task<std::optional<BookGroup>> chooseGroup()
{
    const std::optional<qint64> picked = co_await ShelfDialogs::instance()->ask(new GroupAsk);
    if (!picked)
        co_return std::nullopt;
    const qint64 id = *picked;
    // Ids -1 and 0 are built here under translated names instead of being looked up. Any other id
    // is read from the store, and an empty result makes moveBooksTo do nothing.
    if (id == -1)
        co_return BookGroup::empty().copyWith(-1, Tr::text(QStringLiteral("group_all")));
    if (id == 0)
        co_return BookGroup::empty().copyWith(0, Tr::text(QStringLiteral("group_ungrouped")));
    std::optional<BookGroup> stored = co_await Dbm::group()->getById(id);
    co_return stored;
}

QString moveToast(const BookGroup &group)
{
    if (group.groupId > 0) {
        return Tr::text(QStringLiteral("shelf_moveTo")) + QLatin1Char('<') + group.groupName + QLatin1Char('>')
            + Tr::text(QStringLiteral("common_success"));
    }
    return Tr::text(QStringLiteral("shelf_moveOut")) + Tr::text(QStringLiteral("common_success"));
}

QCoro::Task<void> moveBooksTo(std::vector<BookPtr> books, std::optional<BookGroup> group)
{
    if (!group)
        co_return;
    // The move works on copies that are written back after it succeeds; if it throws, the caller's
    // books keep their old state.
    std::vector<Book> rows;
    rows.reserve(books.size());
    for (const auto &b : books)
        rows.push_back(*b);
    // The pseudo-groups (all books, ungrouped) are no place of their own: their books leave
    // any group.
    BookGroup target = group->groupId > 0 ? *group : BookGroup::empty().copyWith(0, QString());
    co_await Dbm::book()->move(rows, target);
    for (size_t i = 0; i < books.size(); ++i)
        *books[i] = rows[i];
    Toast::instance()->success(moveToast(*group));
}

QCoro::Task<void> moveBooksToGroup(std::vector<BookPtr> books)
{
    auto group = co_await chooseGroup();
    co_await moveBooksTo(std::move(books), std::move(group));
}

QCoro::Task<void> moveBookToGroup(BookPtr book)
{
    std::vector<BookPtr> books;
    books.push_back(std::move(book));
    co_await moveBooksToGroup(std::move(books));
}

QCoro::Task<void> changeCover(BookPtr book, std::function<void()> onChanged)
{
    const QString cover = book->customCoverUrl.isEmpty() ? book->coverUrl : book->customCoverUrl;
    QVariantMap params;
    params.insert(QStringLiteral("book"), book->name);
    params.insert(QStringLiteral("cover"), cover);
    const QVariant result = co_await Router::instance().push(QStringLiteral("/changeCover"), QVariant(), params);
    // A result that is not a string means no cover was picked. An empty string still counts as an
    // answer and is stored.
    if (result.typeId() != QMetaType::QString)
        co_return;
    co_await Dbm::book()->changeCover(*book, result.toString());
    if (onChanged)
        onChanged();
}

QCoro::Task<bool> rename(BookPtr book, std::function<void()> onSuccess)
{
    const std::optional<QString> name = co_await ShelfDialogs::instance()->ask(new RenameAsk(book->name));
    if (!name)
        co_return false;
    // Not awaited, so onSuccess can run, and true be returned, before the database write has
    // finished.
    Async::detach(renameTo(book, *name));
    if (onSuccess)
        onSuccess();
    co_return true;
}

QCoro::Task<void> renameTo(BookPtr book, QString name)
{
    if (name == book->name)
        co_return;
    book->name = name;
    // The "renamed" setting keeps the name over later refreshes.
    BookProps::setRenamed(*book);
    co_await Dbm::book()->upgrade(*book);
}

} // namespace BookUtils
