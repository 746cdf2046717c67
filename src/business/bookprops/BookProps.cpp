/*
 * Reads and writes single keys of a book's JSON config and finds the book's file and source.
 * Getters parse the config text afresh at each call; setters parse it, change one key, store the
 * text on the book and, except for the creation time, send the column to the database without
 * waiting. The source lookup goes from the cheapest place to the database and leaves its find on
 * the book, so later calls on that object return at once.
 */
#include "business/bookprops/BookProps.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "common/Async.h"
#include "core/BoundedJson.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

namespace {

// Nesting limit handed to the parser; a config that it refuses reads as an empty object.
constexpr int kMaxConfigDepth = 64;

ojson readConfig(const Book &book)
{
    if (book.readConfig.isEmpty())
        return ojson::object();
    auto v = BoundedJson::parse(book.readConfig.toUtf8(), nullptr, kMaxConfigDepth);
    if (!v || !v->is_object())
        return ojson::object();
    return std::move(*v);
}

QString textOf(const Book &book, const char *key)
{
    const ojson config = readConfig(book);
    const auto it = config.find(key);
    return it != config.end() && it->is_string() ? jsonread::toQString(*it) : QString();
}

bool flagOf(const Book &book, const char *key)
{
    const ojson config = readConfig(book);
    const auto it = config.find(key);
    // A value of another type counts as missing: {"pin":1} reads as false, and only {"pin":true}
    // as true.
    return it != config.end() && it->is_boolean() && it->get<bool>();
}

void setKey(Book &book, const char *key, ojson value, bool write = true)
{
    // Starts from what readConfig accepts, so setting a key on a damaged config replaces the
    // damaged text with an object holding just that key.
    ojson config = readConfig(book);
    config[key] = std::move(value);
    book.readConfig = QString::fromStdString(config.dump());
    // The lambda turns the update's Task<qint64> into a Task<void> and drops the number. It
    // captures nothing and takes the task as a parameter, which lives in the coroutine's frame, so
    // the temporary lambda may be gone before the write ends.
    if (write)
        Async::detach(
            [](QCoro::Task<qint64> t) -> QCoro::Task<void> { co_await std::move(t); }(Dbm::book()->updateConfig(book)));
}

} // namespace

QString BookProps::theme(const Book &book)
{
    return textOf(book, "theme");
}
bool BookProps::pin(const Book &book)
{
    return flagOf(book, "pin");
}
bool BookProps::visited(const Book &book)
{
    return flagOf(book, "visited");
}
QString BookProps::opencc(const Book &book)
{
    return textOf(book, "opencc");
}
QString BookProps::replaceRuleIds(const Book &book)
{
    return textOf(book, "replaceRuleIds");
}
bool BookProps::renamed(const Book &book)
{
    return flagOf(book, "renamed");
}

void BookProps::setTheme(Book &book, const QString &value)
{
    setKey(book, "theme", jsonread::fromQString(value));
}
void BookProps::setPin(Book &book, bool value)
{
    setKey(book, "pin", value);
}
void BookProps::setOpencc(Book &book, const QString &value)
{
    setKey(book, "opencc", jsonread::fromQString(value));
}
void BookProps::setReplaceRuleIds(Book &book, const QString &value)
{
    setKey(book, "replaceRuleIds", jsonread::fromQString(value));
}
void BookProps::setVisited(Book &book)
{
    setKey(book, "visited", true);
}
void BookProps::setRenamed(Book &book)
{
    setKey(book, "renamed", true);
}
void BookProps::setCreateTime(Book &book, qint64 ms)
{
    setKey(book, "createTime", ms, false);
}

QString BookProps::file(const Book &book)
{
    return PathGuard::inside(Folder::book().directory(), book.bookUrl).value_or(QString());
}

QCoro::Task<std::shared_ptr<BookSource>> BookProps::bookSource(std::shared_ptr<Book> book)
{
    // Copies: QCoro moves from a non-const lvalue given to co_return.
    if (std::shared_ptr<BookSource> held = book->source)
        co_return held;
    if (!book->customIntro.isEmpty()) {
        // The field may also hold ordinary text; when no source can be parsed from it, the lookup
        // goes on to the database.
        if (auto parsed = BookSource::fromString(book->customIntro)) {
            book->source = parsed;
            co_return parsed;
        }
    }
    std::optional<BookSource> stored = co_await Dbm::source()->get(book->origin);
    if (!stored)
        co_return std::shared_ptr<BookSource>();
    book->source = std::make_shared<BookSource>(std::move(*stored));
    book->origin = book->source->bookSourceUrl;
    book->originName = book->source->bookSourceName;
    book->originOrder = book->source->customOrder;
    // Puts the whole source into the book's row, so a book loaded again later finds it in
    // customIntro without a lookup by origin.
    book->customIntro = jsonread::dumpCompact(book->source->toJson());
    // A reference of its own keeps the source alive through the write below, even if the book's is
    // replaced meanwhile.
    std::shared_ptr<BookSource> found = book->source;
    co_await Dbm::book()->saveSource(*book, *found);
    co_return found;
}
