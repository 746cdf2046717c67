/*
 * Moves a book to another source, or a text book to another rule for its table of contents. The
 * book's family picks the path: a text book opens the rule page, an epub only shows a notice and
 * comes back unchanged, and the rest open the "/change" route. The chosen book takes over the old
 * one's status and its place on the shelf, and its chapters are then fetched in the background. A
 * null result means that no change was made.
 */
#include "ui/bookops/ChangeSource.h"

#include "business/book/BookOnRead.h"
#include "business/bookprops/BookProps.h"
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "router/BookExtra.h"
#include "router/Router.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBookChange, "com.brevan.reader.book")

namespace BookOnRead {

namespace {

QCoro::Task<std::shared_ptr<Book>> changeTxtRule(std::shared_ptr<Book> book)
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("ruleId"), book->tocUrl);
    const QVariant picked = co_await Router::instance().push(QStringLiteral("/mine/txtTocRule"), {}, parameters);
    bool isInt = false;
    const qint64 id = picked.toLongLong(&isInt);
    // toLongLong also accepts text such as "5", so the type is checked as well: only a real
    // integer counts as a pick.
    if (!picked.isValid() || !isInt || (picked.typeId() != QMetaType::Int && picked.typeId() != QMetaType::LongLong))
        co_return std::shared_ptr<Book>();
    // A negative id selects the empty rule, while 7 becomes "7". Picking the rule already in use
    // ends here, before anything is deleted.
    const QString rule = id < 0 ? QString() : QString::number(id);
    if (rule == book->tocUrl)
        co_return std::shared_ptr<Book>();
    ServiceSignals::toast(Tr::text(QStringLiteral("mine_txtTocRule_applyTips")), 2000);
    co_await Dbm::book()->changeTocRule(*book, rule);
    // Stored chapters and their contents were cut by the old rule, so they go from the database
    // and from memory once the new rule is saved.
    co_await Dbm::chapter()->remove(book->bookUrl);
    co_await Dbm::_getContentDbm().content()->removeBook(book->bookUrl);
    book->chapters.clear();
    co_return book;
}

// The route may return a shared book, a plain Book or a map of its fields. The map goes through
// JSON text to reach Book::fromJson.
std::shared_ptr<Book> bookOfRouteResult(const QVariant &result)
{
    if (!result.isValid() || result.isNull())
        return nullptr;
    if (result.metaType() == QMetaType::fromType<std::shared_ptr<Book>>())
        return result.value<std::shared_ptr<Book>>();
    if (result.metaType() == QMetaType::fromType<Book>())
        return std::make_shared<Book>(result.value<Book>());
    const QVariantMap map = result.toMap();
    if (map.isEmpty())
        return nullptr;
    // Exceptions are switched off for this parse: bad input gives a discarded value, which fails
    // the object test below.
    const ojson json = ojson::parse(QJsonDocument::fromVariant(map).toJson().toStdString(), nullptr, false);
    if (!json.is_object())
        return nullptr;
    return std::make_shared<Book>(Book::fromJson(json));
}

} // namespace

QCoro::Task<std::shared_ptr<Book>> changeSource(std::shared_ptr<Book> book)
{
    const BookFamily fam = family(*book);
    if (fam == BookFamily::txt)
        co_return co_await changeTxtRule(book);
    if (fam == BookFamily::epub) {
        ServiceSignals::toast(Tr::text(QStringLiteral("book_changeEpubTips")), 2000);
        co_return book;
    }
    if (!book->changedUrls)
        book->changedUrls = std::make_shared<QSet<QString>>();
    // The set is shared by pointer with the chosen book further down, so it grows along a chain: A
    // to B holds both, and a later change to C adds the third.
    book->changedUrls->insert(book->bookUrl);
    std::shared_ptr<Book> chosen;
    try {
        const QVariant result
            = co_await Router::instance().push(QStringLiteral("/change"), BookExtra::routeArgument(*book), {});
        chosen = bookOfRouteResult(result);
    } catch (const std::exception &e) {
        qCWarning(lcBookChange) << "change of source failed:" << e.what();
        co_return std::shared_ptr<Book>();
    }
    // Choosing the same address again must stop here, or the removal below would hit the book just
    // added.
    if (!chosen || chosen->bookUrl == book->bookUrl)
        co_return std::shared_ptr<Book>();
    // The status is carried over before the insert, so that the stored record already contains it.
    chosen->renewStatusFrom(*book);
    co_await Dbm::book()->add(*chosen, false);
    co_await Dbm::bookRemoval()->removeShelf(*book, false);
    // The old copy became the new one: it leaves the history too, or the history lists both.
    co_await Dbm::bookRemoval()->removeHistory2(book->bookUrl);
    co_await ReadRecordFile::exportReadRecord();
    book->changedUrls->insert(chosen->bookUrl);
    chosen->changedUrls = book->changedUrls;
    // The book is a parameter and not a capture: the coroutine frame keeps its own shared pointer,
    // while captures would die with the lambda when this function returns.
    auto start = [](std::shared_ptr<Book> b) -> QCoro::Task<void> { co_await api_getChapters(b, true, {}); };
    Async::detach(start(chosen));
    co_return chosen;
}

} // namespace BookOnRead
