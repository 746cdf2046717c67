/*
 * Turns a BookFetch into SQL over the books table and runs it. The condition, the order and the
 * page offset are built by separate functions, and bookFetchQuery joins them for the two readers
 * of rows. Counting uses the condition alone, so a count covers all pages. The shelf filters enter
 * as fixed SQL text picked from one static list, never as text from the caller.
 */
#include "business/table/BookFetch.h"

#include "business/table/Tables.h"

#include <deque>
#include <iterator>
#include <stdexcept>

const std::vector<ShelfFilterItem> &shelfFilterItems()
{
    // Times are stored in milliseconds, hence the division by 1000, and date() cuts them to whole
    // UTC days. On 10 May updateL3 therefore keeps everything from the start of 7 May. A time of 0
    // reads as 1970 and falls under the "G30" filters. The chapter filters overlap: with 100
    // chapters and index 95 the difference is 5, which meets L10, L50 and L100.
    static const std::vector<ShelfFilterItem> items {
        { ShelfFilter::updateL3, "shelf_filter_update", "shelf_filter_updateL3",
            "date('now', '-3 day') <= date(last_check_time / 1000, 'unixepoch')" },
        { ShelfFilter::updateL7, "shelf_filter_update", "shelf_filter_updateL7",
            "date('now', '-7 day') <= date(last_check_time / 1000, 'unixepoch')" },
        { ShelfFilter::updateL30, "shelf_filter_update", "shelf_filter_updateL30",
            "date('now', '-30 day') <= date(last_check_time / 1000, 'unixepoch')" },
        { ShelfFilter::updateG30, "shelf_filter_update", "shelf_filter_updateG30",
            "date('now', '-30 day') > date(last_check_time / 1000, 'unixepoch')" },
        { ShelfFilter::readE0, "shelf_filter_read", "shelf_filter_readE0", "\"dur_chapter_time\" == 0" },
        { ShelfFilter::readL1, "shelf_filter_read", "shelf_filter_readL1",
            "date('now', '-1 day') <= date(dur_chapter_time / 1000, 'unixepoch')" },
        { ShelfFilter::readL7, "shelf_filter_read", "shelf_filter_readL7",
            "date('now', '-7 day') <= date(dur_chapter_time / 1000, 'unixepoch')" },
        { ShelfFilter::readL30, "shelf_filter_read", "shelf_filter_readL30",
            "date('now', '-30 day') <= date(dur_chapter_time / 1000, 'unixepoch')" },
        { ShelfFilter::readG30, "shelf_filter_read", "shelf_filter_readG30",
            "date('now', '-30 day') > date(dur_chapter_time / 1000, 'unixepoch')" },
        { ShelfFilter::chapterL10, "shelf_filter_chapter", "shelf_filter_chapterL10",
            "total_chapter_num - dur_chapter_index <= 10" },
        { ShelfFilter::chapterL50, "shelf_filter_chapter", "shelf_filter_chapterL50",
            "total_chapter_num - dur_chapter_index <= 50" },
        { ShelfFilter::chapterL100, "shelf_filter_chapter", "shelf_filter_chapterL100",
            "total_chapter_num - dur_chapter_index <= 100" },
        { ShelfFilter::chapterG100, "shelf_filter_chapter", "shelf_filter_chapterG100",
            "total_chapter_num - dur_chapter_index > 100" },
        { ShelfFilter::chapterE0, "shelf_filter_chapter", "shelf_filter_chapterE0",
            "total_chapter_num - dur_chapter_index <= 0" },
    };
    return items;
}

// Returns a reference into the static list, valid for the whole run. A new enumerator needs a row
// in that list, or this throws.
const ShelfFilterItem &shelfFilterItem(ShelfFilter filter)
{
    for (const ShelfFilterItem &item : shelfFilterItems())
        if (item.filter == filter)
            return item;
    throw std::invalid_argument("unknown shelf filter");
}

// The match is exact and case-sensitive. Unlike shelfFilterItem, an unknown key is an ordinary
// result here, not an exception.
std::optional<ShelfFilter> shelfFilterOfKey(const QString &key)
{
    for (const ShelfFilterItem &item : shelfFilterItems())
        if (key == QLatin1String(item.key))
            return item.filter;
    return std::nullopt;
}

namespace tables {

db::Cond bookFetchCondition(const BookFetch &f)
{
    const auto &t = book();
    db::Cond c;
    // An empty search text counts as no search. The brackets around the name and author tests
    // matter: && binds tighter than ||, so without them an author match would bypass the
    // conditions gathered so far.
    if (f.name && !f.name->isEmpty()) {
        const QString pattern = QLatin1Char('%') + *f.name + QLatin1Char('%');
        c = c && (t.col(QStringLiteral("name")).like(pattern) || t.col(QStringLiteral("author")).like(pattern));
    }
    // No group, or a negative one, means all groups except the hidden ones. A group from 0 up is
    // taken literally and the hidden list is ignored, so a hidden group can still be opened by its
    // number.
    if (!f.group || *f.group < 0) {
        if (!f.hiddenGroups.empty()) {
            std::vector<db::SqlValue> ids;
            for (qint64 g : f.hiddenGroups)
                ids.emplace_back(g);
            c = c && t.col(QStringLiteral("group")).notIn(ids);
        }
    } else {
        c = c && t.col(QStringLiteral("group")).eq(*f.group);
    }
    // Filters narrow each other: choosing updateL3 together with updateG30 matches no book.
    for (ShelfFilter w : f.wheres)
        c = c && db::Cond::fixed(shelfFilterItem(w).condition);
    if (f.onShelf)
        c = c && t.col(QStringLiteral("order")).gt(qint64(0));
    if (f.hasRead)
        c = c && t.col(QStringLiteral("durChapterTime")).gt(qint64(0));
    // With nothing chosen, a test on the key column stands in, so the returned condition is never
    // empty.
    if (c.empty())
        c = t.col(QStringLiteral("bookUrl")).isNotNull();
    return c;
}

QStringList bookFetchOrder(const BookFetch &f)
{
    const auto &t = book();
    // Without a chosen order the latest read comes first, and books with equal read times are
    // sorted by their last check.
    if (!f.collation)
        return { t.col(QStringLiteral("durChapterTime")).desc(), t.col(QStringLiteral("lastCheckTime")).desc() };
    switch (*f.collation) {
    case Collation::readFirst:
        return { t.col(QStringLiteral("durChapterTime")).desc() };
    case Collation::updateFirst:
        return { t.col(QStringLiteral("lastCheckTime")).desc() };
    case Collation::name:
        return { t.col(QStringLiteral("name")).desc() };
    }
    return {};
}

qint64 pageOffset(qint64 current, qint64 size)
{
    // Page 3 with 20 rows gives 40; page 1 and anything below start at 0.
    if (current <= 1 || size <= 0)
        return 0;
    qint64 out = 0;
    // The default size is the largest qint64, so page 3 of it would overflow; the largest offset
    // is returned instead.
    if (__builtin_mul_overflow(size, current - 1, &out))
        return std::numeric_limits<qint64>::max();
    return out;
}

db::Query bookFetchQuery(const BookFetch &f)
{
    db::Query q;
    q.where = bookFetchCondition(f);
    q.orderBy = bookFetchOrder(f);
    q.limit = f.size;
    q.offset = pageOffset(f.current, f.size);
    return q;
}

} // namespace tables

namespace tables {

std::vector<Book> selectBooks(db::Connection &c, const std::optional<BookFetch> &fetch)
{
    // A shelf holds thousands of books. A growing vector would copy every book at each
    // reallocation (a book's move is not noexcept); a deque keeps them in place, and the answer
    // is allocated once and moved into.
    const auto &table = book();
    // No fetch means a plain query over the whole table, without condition, order or page.
    const db::Query query = fetch ? bookFetchQuery(*fetch) : db::Query {};
    std::deque<Book> rows;
    c.forEach(db::selectSql(table.def(), query), db::selectBinds(query),
        [&](const db::SqlRow &row) { rows.push_back(table.map(row)); });
    return { std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()) };
}

QStringList selectBookUrls(db::Connection &c, const BookFetch &fetch)
{
    // Uses the same query as selectBooks, so the URLs come in the same order and page, but only
    // one column is read. The row is read by the SQL name book_url, while col() takes the JSON key
    // bookUrl.
    const db::Query query = bookFetchQuery(fetch);
    QStringList urls;
    c.forEach(db::selectSql(book().def(), query, book().col(QStringLiteral("bookUrl")).qualified),
        db::selectBinds(query), [&](const db::SqlRow &row) { urls.push_back(row.text(QStringLiteral("book_url"))); });
    return urls;
}

qint64 countBooks(db::Connection &c, const std::optional<BookFetch> &fetch)
{
    // The page is left out on purpose: 45 matching books count as 45 even when a page holds 20.
    return db::countRows(c, book().def(), fetch ? bookFetchCondition(*fetch) : db::Cond {});
}

} // namespace tables
