/*
 * Reads and writes the "books" table and announces changes on the event bus. Most single-book
 * writes build a set of column values and end in one shared update that fires a shelf event after
 * the write. Steps that must see a row and then change it run as one transaction unit on the
 * database side, working on copies. A row with an order above 0 is on the shelf; one with order 0
 * only records that the book was read.
 */
#include "business/dbm/BookDbm.h"

#include "business/table/Tables.h"
#include "common/WriteNotice.h"
#include "event/AppEvents.h"
#include "event/Event.h"

#include <QDateTime>

namespace {

const db::Table<Book> &table()
{
    return tables::book();
}

// Takes the declared handle, such as "bookUrl", not the SQL name "book_url". JSON maps in this
// class use the SQL names, so the two must not be mixed.
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// An empty list is also sent, by writes that do not name the books they touched.
void fireShelf(QStringList urls)
{
    Event::bus().fire(ShelfEvent(std::move(urls)));
}

// The SQL column of "books" named exactly `name` (handles and other spellings are refused).
const db::Column *bookColumn(const QString &name)
{
    for (const db::Column &c : table().def().columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// A JSON value bound with its own type; objects and lists are refused.
db::SqlValue boundOf(const QString &key, const ojson &v)
{
    switch (v.type()) {
    case ojson::value_t::null:
        return db::SqlValue();
    case ojson::value_t::string:
        return jsonread::toQString(v);
    case ojson::value_t::boolean:
        // SQLite has no boolean type, so true is bound as 1 and false as 0.
        return qint64(v.get<bool>() ? 1 : 0);
    case ojson::value_t::number_integer:
        return qint64(v.get<std::int64_t>());
    case ojson::value_t::number_unsigned:
        // SQLite integers are signed 64-bit. 9223372036854775807 still passes, one more throws
        // instead of wrapping to a negative number.
        if (v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw db::SqlError(QStringLiteral("the value of ") + key + QStringLiteral(" is out of range"));
        return qint64(v.get<std::uint64_t>());
    case ojson::value_t::number_float:
        return v.get<double>();
    default:
        throw db::SqlError(QStringLiteral("the value of ") + key + QStringLiteral(" is not a plain value"));
    }
}

// The value set of a map whose keys are all in `allowed` (SQL names of "books" columns).
db::Companion valuesOf(
    const ojson &map, const std::function<bool(const QString &)> &allowed, const char *skip = nullptr)
{
    if (!map.is_object())
        throw db::SqlError(QStringLiteral("a book update is not a JSON object"));
    db::Companion values = table().empty();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // One refused key throws and so rejects the whole map. The check comes before the skip, so
        // a skipped key must be allowed as well.
        if (!allowed(key))
            throw db::SqlError(QStringLiteral("not a column that may be updated in books: ") + key);
        if (skip && key == QLatin1String(skip))
            continue;
        values.set(key, boundOf(key, it.value()));
    }
    return values;
}

std::vector<db::SqlValue> urlValues(const QStringList &urls)
{
    std::vector<db::SqlValue> out;
    out.reserve(size_t(urls.size()));
    for (const QString &u : urls)
        out.emplace_back(u);
    return out;
}

// Yields an object in all cases: text that does not parse, is nested too deeply or holds something
// other than an object gives an empty one. Callers can set keys on the result without checking it.
ojson parseConfig(const QString &text)
{
    constexpr int kMaxDepth = 64;
    try {
        ojson v = ojson::parse(text.toStdString(), [](int depth, ojson::parse_event_t, ojson &) {
            // Throwing from the callback stops the parse at once; the handler below turns it into
            // the empty object.
            if (depth > kMaxDepth)
                throw std::runtime_error("too deep");
            return true;
        });
        if (v.is_object())
            return v;
    } catch (const std::exception &) {
    }
    return ojson::object();
}

} // namespace

// Changes only the Book in memory; the caller has to write it. Other keys of a readable config are
// kept and an earlier createTime is overwritten. If the config cannot be read, createTime becomes
// its only key.
void BookDbm::setCreateTime(Book &book, qint64 ms)
{
    ojson config = parseConfig(book.readConfig);
    config["createTime"] = ms;
    book.readConfig = QString::fromStdString(config.dump());
}

// These are SQL names, and together with "book_url" they are the only keys updateMulti accepts.
// The list is static, so the returned reference stays valid.
const QStringList &BookDbm::readRecordColumns()
{
    static const QStringList names { QStringLiteral("dur_chapter_title"), QStringLiteral("dur_chapter_index"),
        QStringLiteral("dur_chapter_pos"), QStringLiteral("dur_chapter_time") };
    return names;
}

QCoro::Task<std::vector<Book>> BookDbm::gets(std::optional<BookFetch> fetch)
{
    co_return co_await db().books(std::move(fetch));
}

QCoro::Task<QStringList> BookDbm::urls(BookFetch fetch)
{
    co_return co_await db().bookUrls(std::move(fetch));
}

QCoro::Task<qint64> BookDbm::total(std::optional<BookFetch> fetch)
{
    co_return co_await db().bookTotal(std::move(fetch));
}

// No row is a normal outcome and gives an empty optional, not an error.
QCoro::Task<std::optional<Book>> BookDbm::get(QString bookUrl)
{
    auto rows = co_await db().select(table(), dbm::query(col("bookUrl").eq(bookUrl), {}, 1));
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

QCoro::Task<std::vector<Book>> BookDbm::getsBy(QString name)
{
    co_return co_await db().select(table(), dbm::query(col("name").eq(name)));
}

// The result is not matched up with the input: unknown addresses are simply absent, and no order
// is requested. An empty list is answered without a query.
QCoro::Task<std::vector<Book>> BookDbm::getUrls(QStringList bookUrls)
{
    if (bookUrls.isEmpty())
        co_return std::vector<Book> {};
    co_return co_await db().select(table(), dbm::query(col("bookUrl").in(urlValues(bookUrls))));
}

// Having a row is not enough, since read() stores books that were merely opened with order 0.
QCoro::Task<bool> BookDbm::inShelf(QString bookUrl)
{
    const auto book = co_await get(std::move(bookUrl));
    co_return book && book->order > 0;
}

QCoro::Task<std::map<qint64, qint64>> BookDbm::getGroupedCount()
{
    // "group" and "order" are SQL keywords and must stay quoted. Groups without a book on the
    // shelf are absent from the map: three books in group 2 with orders 1, 0 and 3 give only 2 ->
    // 2.
    const auto rows = co_await db().customSelect(QStringLiteral(
        "SELECT \"group\", count(1) as \"count\" FROM \"books\" WHERE \"order\" > 0 GROUP BY \"group\";"));
    std::map<qint64, qint64> out;
    for (const db::SqlRow &r : rows)
        out[r.integer(QStringLiteral("group"))] = r.integer(QStringLiteral("count"));
    co_return out;
}

// Returns one JSON object per row, keyed by SQL column name, for the whole table including books
// that are not on the shelf.
QCoro::Task<std::vector<ojson>> BookDbm::getKeyValues(QStringList columns)
{
    QStringList quotedNames;
    for (const QString &name : columns) {
        // A column name cannot be bound as a parameter and goes into the SQL text, so each one
        // must match a declared column first. Handles such as "bookUrl" throw here.
        if (!bookColumn(name))
            throw db::SqlError(QStringLiteral("not a column of books: ") + name);
        quotedNames << db::quoted(name);
    }
    if (quotedNames.isEmpty())
        throw db::SqlError(QStringLiteral("no column of books named"));
    const auto rows = co_await db().customSelect(
        QStringLiteral("SELECT ") + quotedNames.join(QLatin1Char(',')) + QStringLiteral(" FROM \"books\";"));
    std::vector<ojson> out;
    out.reserve(rows.size());
    for (const db::SqlRow &r : rows) {
        ojson o = ojson::object();
        for (qsizetype i = 0; i < r.names.size(); ++i) {
            // The JSON type follows what SQLite stored, not the declared kind, so a boolean column
            // comes out as 0 or 1.
            const db::SqlValue &v = r.values[size_t(i)];
            const std::string key = r.names[i].toStdString();
            if (const auto *n = std::get_if<qint64>(&v))
                o[key] = *n;
            else if (const auto *d = std::get_if<double>(&v))
                o[key] = *d;
            else if (const auto *s = std::get_if<QString>(&v))
                o[key] = jsonread::fromQString(*s);
            else if (const auto *b = std::get_if<QByteArray>(&v))
                o[key] = b->toStdString();
            else
                o[key] = nullptr;
        }
        out.push_back(std::move(o));
    }
    co_return out;
}

// The event follows the insert, so a throwing insert announces nothing. The address is passed
// separately because only the event needs it.
QCoro::Task<qint64> BookDbm::upsertBook(db::Companion values, QString bookUrl, bool fire)
{
    const qint64 id = co_await db().insert(std::move(values), db::InsertMode::upsert);
    if (fire)
        fireShelf({ bookUrl });
    co_return id;
}

namespace {
// A book put on the shelf: stamped with the time, on the shelf, in the group when one is given.
void putOnShelf(Book &book, const std::optional<BookGroup> &group)
{
    const qint64 now = nowMs();
    BookDbm::setCreateTime(book, now);
    book.lastCheckTime = now;
    book.durChapterTime = now;
    // Raises order 0 to 1, which is what puts the book on the shelf; a book with order 5 keeps its
    // place.
    book.order = std::max<qint64>(book.order, 1);
    // Without a group the book keeps the group and tag it already has.
    if (group) {
        book.group = group->groupId;
        book.customTag = group->groupName;
    }
}
} // namespace

// This is a plain function, not a coroutine: the book is stamped and copied into a value set
// before the task is returned, so nothing refers to `book` while the write is pending.
QCoro::Task<qint64> BookDbm::add(Book &book, bool fire, std::optional<BookGroup> group)
{
    putOnShelf(book, group);
    return upsertBook(tables::companion(book), book.bookUrl, fire);
}

QCoro::Task<void> BookDbm::addAll(std::vector<Book> &books, std::optional<BookGroup> group)
{
    // Rows and addresses are copied out here, so the coroutine below does not depend on the
    // caller's vector. It also holds the database by shared pointer until it is done.
    std::vector<db::Companion> rows;
    QStringList urls;
    for (Book &b : books) {
        putOnShelf(b, group);
        rows.push_back(tables::companion(b));
        urls << b.bookUrl;
    }
    // One statement per book, no transaction, all sent as one unit of the worker.
    return [](std::vector<db::Companion> rows, QStringList urls,
               std::shared_ptr<ReaderDatabase> database) -> QCoro::Task<void> {
        // A row that throws ends the loop; the rows before it stay written, and the shelf event is
        // not fired.
        std::function<void(db::Connection &)> unit = [rows = std::move(rows)](db::Connection &c) {
            for (const db::Companion &row : rows)
                db::insertRow(c, row, db::InsertMode::upsert);
        };
        co_await database->run<void>(std::move(unit));
        fireShelf(std::move(urls));
    }(std::move(rows), std::move(urls), database());
}

// Rewrites the row stored under `oldUrl` with another book while keeping the stored status, as
// when a book moves to a new address. Returns 0, leaves `book` unchanged and fires nothing when
// that row does not exist.
QCoro::Task<qint64> BookDbm::replace(QString oldUrl, std::shared_ptr<Book> book)
{
    // The stored status and the rewrite are one unit, so nothing runs between them.
    const Book incoming = *book;
    const qint64 now = nowMs();
    // The unit captures copies, so the shared `book` is not touched from inside the transaction.
    std::function<std::optional<std::pair<qint64, Book>>(db::Connection &)> unit
        = [oldUrl, incoming, now](db::Connection &c) -> std::optional<std::pair<qint64, Book>> {
        const auto stored = table().selectOne(c, table().col(QStringLiteral("bookUrl")).eq(oldUrl));
        if (!stored)
            return std::nullopt;
        Book b = incoming;
        b.renewStatusFrom(*stored);
        setCreateTime(b, now);
        // The condition uses the old address while the values carry the new one, so the same row
        // changes its address.
        const qint64 n = db::updateRows(c, tables::companion(b), table().col(QStringLiteral("bookUrl")).eq(oldUrl));
        return std::make_pair(n, std::move(b));
    };
    auto outcome = co_await db().transaction<std::optional<std::pair<qint64, Book>>>(std::move(unit));
    if (!outcome)
        co_return 0;
    // Only now, with the transaction done, does the caller's book take over the status and the
    // config that were written.
    book->renewStatusFrom(outcome->second);
    book->readConfig = outcome->second.readConfig;
    // Both addresses are announced, since listeners may know the book by either one.
    fireShelf({ oldUrl, book->bookUrl });
    co_return outcome->first;
}

// The common end of the single-book updates. It fires the event even when no row matched and the
// count is 0; a throwing update fires none.
QCoro::Task<qint64> BookDbm::updateColumns(db::Companion values, QString bookUrl)
{
    const qint64 n = co_await db().update(std::move(values), col("bookUrl").eq(bookUrl));
    fireShelf({ bookUrl });
    co_return n;
}

QCoro::Task<qint64> BookDbm::update(QString bookUrl, ojson values)
{
    // Refused keys never reach SQL text: the value set names columns by declaration only.
    db::Companion set = valuesOf(values, [](const QString &key) { return bookColumn(key) != nullptr; });
    // An empty JSON object names no column, so there is nothing to write and no event is fired.
    if (!set.anyPresent())
        co_return 0;
    co_return co_await updateColumns(std::move(set), std::move(bookUrl));
}

// Applies many reading records in one transaction and returns the number of rows changed. All maps
// are checked before the first write, so one bad key or value throws with nothing written. Keys
// are SQL names.
QCoro::Task<qint64> BookDbm::updateMulti(std::vector<ojson> maps, bool onlyNewer)
{
    if (maps.empty())
        co_return 0;
    static const QString kUrl = QStringLiteral("book_url");
    auto allowed = [](const QString &key) { return key == kUrl || readRecordColumns().contains(key); };
    std::vector<std::pair<db::Cond, db::Companion>> writes;
    for (const ojson &m : maps) {
        // "book_url" is allowed but skipped: it selects the row and is not written.
        db::Companion set = valuesOf(m, allowed, "book_url");
        const auto url = m.find("book_url");
        if (url == m.end())
            continue;
        if (!url->is_string())
            throw db::SqlError(QStringLiteral("book_url is not a text"));
        db::Cond where = col("bookUrl").eq(jsonread::toQString(*url));
        // A record is applied only if strictly newer than the stored one. With 1000 stored, an
        // incoming 900 or 1000 changes nothing and 1001 is written. A map without a time cannot be
        // compared and is skipped; a null time matches no row, as SQL comparisons with NULL are
        // never true.
        if (onlyNewer) {
            const auto time = m.find("dur_chapter_time");
            if (time == m.end())
                continue;
            where = where && col("durChapterTime").lt(boundOf(QStringLiteral("dur_chapter_time"), *time));
        }
        writes.emplace_back(std::move(where), std::move(set));
    }
    std::function<qint64(db::Connection &)> unit = [writes = std::move(writes)](db::Connection &c) {
        qint64 changed = 0;
        for (const auto &[where, set] : writes)
            if (set.anyPresent())
                changed += db::updateRows(c, set, where);
        return changed;
    };
    const qint64 n = co_await db().transaction<qint64>(std::move(unit));
    // One event for the whole batch, without addresses, even when no row changed.
    fireShelf({});
    co_return n;
}

QCoro::Task<qint64> BookDbm::updateConfig(const Book &book)
{
    db::Companion set = table().empty();
    set.set(QStringLiteral("readConfig"), book.readConfig);
    return updateColumns(std::move(set), book.bookUrl);
}

// Writes what a refresh from the source can change. Reading position, group, order and the custom
// cover are not in the list and stay as stored. A name in the list must be a handle that the
// companion holds, as its entry is dereferenced unchecked.
QCoro::Task<qint64> BookDbm::updateBookInfo(const Book &book)
{
    db::Companion all = tables::companion(book);
    db::Companion set = table().empty();
    for (const char *handle : { "tocUrl", "name", "author", "kind", "coverUrl", "intro", "latestChapterTitle",
             "lastCheckTime", "lastCheckCount", "totalChapterNum", "wordCount" })
        set.set(QString::fromUtf8(handle), *all.entry(QString::fromUtf8(handle)));
    return updateColumns(std::move(set), book.bookUrl);
}

// Ties one book to a source. The whole source goes as compact JSON into customIntro, next to the
// three columns that identify it.
QCoro::Task<qint64> BookDbm::saveSource(const Book &book, const BookSource &source)
{
    db::Companion set = table().empty();
    set.set(QStringLiteral("origin"), source.bookSourceUrl);
    set.set(QStringLiteral("originName"), source.bookSourceName);
    set.set(QStringLiteral("originOrder"), source.customOrder);
    set.set(QStringLiteral("customIntro"), jsonread::dumpCompact(source.toJson()));
    return updateColumns(std::move(set), book.bookUrl);
}

// Follows a source whose address or name changed, in every book that has the old address as
// origin. Unlike saveSource it leaves customIntro alone. The books are not known by address here,
// so the event carries an empty list.
QCoro::Task<qint64> BookDbm::updateSource(const BookSource &source, QString oldSourceUrl)
{
    db::Companion set = table().empty();
    set.set(QStringLiteral("origin"), source.bookSourceUrl);
    set.set(QStringLiteral("originName"), source.bookSourceName);
    set.set(QStringLiteral("originOrder"), source.customOrder);
    const qint64 n = co_await db().update(std::move(set), col("origin").eq(oldSourceUrl));
    fireShelf({});
    co_return n;
}

// The book in memory is changed at once, before the write. Only the custom column is set, so the
// source's own coverUrl is kept.
QCoro::Task<qint64> BookDbm::changeCover(Book &book, QString coverUrl)
{
    book.customCoverUrl = coverUrl;
    db::Companion set = table().empty();
    set.set(QStringLiteral("customCoverUrl"), coverUrl);
    return updateColumns(std::move(set), book.bookUrl);
}

// The rule is stored in the tocUrl column. Unlike its neighbours this write bypasses
// updateColumns, so no shelf event is fired.
QCoro::Task<qint64> BookDbm::changeTocRule(Book &book, QString rule)
{
    book.tocUrl = rule;
    db::Companion set = table().empty();
    set.set(QStringLiteral("tocUrl"), rule);
    // The lambda captures nothing and takes all it needs as by-value parameters. These live in the
    // coroutine frame, whereas captures would be gone with the temporary lambda once the task
    // suspends.
    return [](std::shared_ptr<ReaderDatabase> database, db::Companion set, QString url) -> QCoro::Task<qint64> {
        co_return co_await database->update(std::move(set), table().col(QStringLiteral("bookUrl")).eq(url));
    }(database(), std::move(set), book.bookUrl);
}

QCoro::Task<qint64> BookDbm::move(std::vector<Book> &books, BookGroup &group)
{
    // An empty name stands for "no group", and id 0 is forced for it. The caller's group object is
    // changed too.
    if (group.groupName.isEmpty())
        group.groupId = 0;
    QStringList urls;
    for (Book &b : books) {
        b.group = group.groupId;
        b.customTag = group.groupName;
        urls << b.bookUrl;
    }
    db::Companion set = table().empty();
    set.set(QStringLiteral("group"), group.groupId);
    set.set(QStringLiteral("customTag"), group.groupName);
    return [](std::shared_ptr<ReaderDatabase> database, db::Companion set, QStringList urls) -> QCoro::Task<qint64> {
        // With no books the update is skipped, but both events are still fired.
        const qint64 n = urls.isEmpty()
            ? 0
            : co_await database->update(std::move(set), table().col(QStringLiteral("bookUrl")).in(urlValues(urls)));
        fireShelf(urls);
        Event::bus().fire(GroupEvent());
        co_return n;
    }(database(), std::move(set), std::move(urls));
}

// Writes the book's complete value set over its row, including reading position and shelf order,
// so the book passed in must be up to date. It does not insert a missing row.
QCoro::Task<qint64> BookDbm::upgrade(const Book &book)
{
    return updateColumns(tables::companion(book), book.bookUrl);
}

QCoro::Task<qint64> BookDbm::updateChapterNum(QString bookUrl, qint64 count)
{
    db::Companion set = table().empty();
    set.set(QStringLiteral("totalChapterNum"), count);
    return updateColumns(std::move(set), std::move(bookUrl));
}

// Saves the reading position. An unknown book is inserted with order 0, a known one gets only its
// position columns, check count and chapter total updated. The result is 0 when nothing was
// written, otherwise what the insert or the update returned.
QCoro::Task<qint64> BookDbm::read(std::shared_ptr<Book> book, qint64 index, qint64 pos)
{
    if (!book || book->bookUrl.isEmpty())
        co_return 0;
    const qint64 now = nowMs();
    const qsizetype count = book->chapters.size();
    // The title is empty when the index lies outside the loaded chapters or the slot holds no
    // chapter; with 10 chapters, index 10 already gives an empty title.
    const QString title
        = index >= 0 && index < count && book->chapters[index] ? book->chapters[index]->title : QString();
    // The book as it is written when no row exists yet.
    Book fresh = *book;
    fresh.durChapterIndex = index;
    fresh.durChapterPos = pos;
    fresh.durChapterTime = now;
    fresh.durChapterTitle = title;
    fresh.lastCheckCount = 0;
    // With no chapters loaded the book's known total is kept instead of being overwritten with 0.
    if (count > 0)
        fresh.totalChapterNum = count;
    // Reading alone must not put a book on the shelf.
    fresh.order = 0;
    const QString url = book->bookUrl;
    const qint64 total = fresh.totalChapterNum;
    // The look-up and the write are one unit: two quick first readings never collide.
    std::function<std::optional<std::pair<qint64, bool>>(db::Connection &)> unit
        = [url, index, pos, now, title, total, freshRow = tables::companion(fresh)](
              db::Connection &c) -> std::optional<std::pair<qint64, bool>> {
        const auto stored = table().selectOne(c, table().col(QStringLiteral("bookUrl")).eq(url));
        // The stored position is the same, so nothing is written: the time is not renewed, the
        // book in memory stays as it is and no event is fired.
        if (stored && stored->durChapterIndex == index && stored->durChapterPos == pos)
            return std::nullopt;
        if (!stored)
            return std::make_pair(db::insertRow(c, freshRow), true);
        // Order and group are left out on purpose of the set, so a book on the shelf stays where
        // it is.
        db::Companion set = table().empty();
        set.set(QStringLiteral("lastCheckCount"), qint64(0));
        set.set(QStringLiteral("totalChapterNum"), total);
        set.set(QStringLiteral("durChapterTitle"), title);
        set.set(QStringLiteral("durChapterIndex"), index);
        set.set(QStringLiteral("durChapterPos"), pos);
        set.set(QStringLiteral("durChapterTime"), now);
        return std::make_pair(db::updateRows(c, set, table().col(QStringLiteral("bookUrl")).eq(url)), false);
    };
    std::optional<std::pair<qint64, bool>> written;
    try {
        written = co_await db().transaction<std::optional<std::pair<qint64, bool>>>(std::move(unit));
    } catch (const std::exception &e) {
        // The failure is reported and then thrown on, so the caller's book keeps its old position.
        WriteNotice::failed(WriteNotice::Kind::position, QString::fromUtf8(e.what()));
        throw;
    }
    // Also reported when the position was unchanged, as the transaction itself went through.
    WriteNotice::succeeded(WriteNotice::Kind::position);
    if (!written)
        co_return 0;
    book->durChapterIndex = index;
    book->durChapterPos = pos;
    book->durChapterTime = now;
    book->durChapterTitle = title;
    book->lastCheckCount = 0;
    book->totalChapterNum = total;
    // An existing row keeps its own order, so the book in memory is set to 0 only after an insert.
    if (written->second)
        book->order = 0;
    fireShelf({ url });
    co_return written->first;
}
