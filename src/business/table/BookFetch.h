#pragma once

#include "business/db/Schema.h"
#include "business/model/Collation.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

// Shelf orders: `Collation` (readFirst, updateFirst, name) of the preferences.

// The fixed filters of the home shelf; each stands for one condition over the columns of "books".
enum class ShelfFilter {
    updateL3,
    updateL7,
    updateL30,
    updateG30,
    readE0,
    readL1,
    readL7,
    readL30,
    readG30,
    chapterL10,
    chapterL50,
    chapterL100,
    chapterG100,
    chapterE0,
};

struct ShelfFilterItem {
    ShelfFilter filter;
    const char *group; // title key of its group
    const char *key; // label key, such as "shelf_filter_updateL3"
    const char *condition; // the SQL condition
};
// Every filter, by group, in menu order.
const std::vector<ShelfFilterItem> &shelfFilterItems();
const ShelfFilterItem &shelfFilterItem(ShelfFilter filter);
// The filter of a label key; none for any other text.
std::optional<ShelfFilter> shelfFilterOfKey(const QString &key);

// One page of a list: page from 1, rows per page (the largest value means no limit), text filter.
struct Fetch {
    qint64 current = 1;
    qint64 size = std::numeric_limits<qint64>::max();
    std::optional<QString> name;
};

// The books query: a page with the shelf order and filters.
struct BookFetch : Fetch {
    BookFetch(qint64 current, qint64 size)
    {
        this->current = current;
        this->size = size;
    }

    std::optional<Collation> collation;
    bool onShelf = false;
    bool hasRead = false;
    std::optional<qint64> group;
    std::vector<qint64> hiddenGroups;
    // Extra conditions, chosen from the fixed shelf filters.
    std::vector<ShelfFilter> wheres;
};

namespace tables {

db::Cond bookFetchCondition(const BookFetch &fetch);
QStringList bookFetchOrder(const BookFetch &fetch);
// Condition, order and page; the offset saturates instead of overflowing.
db::Query bookFetchQuery(const BookFetch &fetch);
qint64 pageOffset(qint64 current, qint64 size);

} // namespace tables

class Book;
namespace db {
class Connection;
}
namespace tables {
// The books of a fetch (every row, unordered, without one) and their count; run on the worker.
std::vector<Book> selectBooks(db::Connection &c, const std::optional<BookFetch> &fetch);
// The URLs of the books of a fetch, in its order.
QStringList selectBookUrls(db::Connection &c, const BookFetch &fetch);
qint64 countBooks(db::Connection &c, const std::optional<BookFetch> &fetch);
} // namespace tables
