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
#include "ui/shelfops/ShelfDialogs.h"

#include <QVariantList>

#include <QVariantMap>

namespace BookUtils {

QCoro::Task<CacheBookPtr> cache(BookPtr book, std::function<void()> onSuccess, bool showDialog, bool showToast)
{
    CacheBookService &service = CacheBookService::shared();
    CacheBookPtr record = co_await service.getOrAddCacheBook(book->bookUrl);
    Async::detach(service.toggleCache(record, showDialog, showToast));
    if (onSuccess)
        onSuccess();
    co_return record;
}

QCoro::Task<std::optional<ChapterRange>> askCacheRange(BookPtr book)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), QStringLiteral("book_cacheRange"));
    args.insert(QStringLiteral("total"), book->totalChapterNum);
    args.insert(QStringLiteral("start"), book->durChapterIndex);
    const QVariant answer = co_await ShelfDialogs::instance()->ask(QStringLiteral("cacheRange"), args);
    // {start, end} on confirm, false on cancel, null when dismissed.
    const QVariantMap range = answer.toMap();
    if (answer.typeId() == QMetaType::Bool || !range.contains(QStringLiteral("end")))
        co_return std::nullopt;
    co_return ChapterRange { range.value(QStringLiteral("start")).toDouble(),
        range.value(QStringLiteral("end")).toDouble() };
}

void connectCacheBookService()
{
    CacheBookService::askRange = [](std::shared_ptr<Book> book) { return askCacheRange(std::move(book)); };
    CacheBookService::openReader
        = [](std::shared_ptr<Book> book) { Async::detach(BookExtra::toReadOrAction(*book, {})); };
    CacheBookService::toast = [](const QString &text, std::chrono::milliseconds duration) {
        Toast::instance()->setDuration(int(duration.count()));
        Toast::instance()->toast(text);
    };
}

QCoro::Task<bool> removeBooks(std::vector<BookPtr> books)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), QStringLiteral("common_confirmDelete"));
    args.insert(QStringLiteral("text"), QStringLiteral("book_removeTips"));
    const QVariant answer = co_await ShelfDialogs::instance()->ask(QStringLiteral("confirmDelete"), args);
    if (!answer.toBool())
        co_return false;
    QStringList urls;
    for (const auto &b : books)
        urls << b->bookUrl;
    Toast::instance()->progress(QString());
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
    const QVariant answer = co_await ShelfDialogs::instance()->ask(QStringLiteral("chooseGroup"), {});
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    bool ok = false;
    const qint64 id = answer.toLongLong(&ok);
    if (!ok)
        co_return std::nullopt;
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
    if (result.typeId() != QMetaType::QString)
        co_return;
    co_await Dbm::book()->changeCover(*book, result.toString());
    if (onChanged)
        onChanged();
}

QCoro::Task<bool> rename(BookPtr book, std::function<void()> onSuccess)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), QStringLiteral("book_rename"));
    args.insert(QStringLiteral("name"), book->name);
    const QVariant answer = co_await ShelfDialogs::instance()->ask(QStringLiteral("rename"), args);
    // The dialog answers the new text on confirm, false on cancel, null when dismissed.
    if (answer.typeId() != QMetaType::QString)
        co_return false;
    Async::detach(renameTo(book, answer.toString()));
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
