#pragma once

#include "Collation.h"
#include "Schema.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

// Shelf orders: `Collation` (readFirst, updateFirst, name) of the preferences.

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
    // Conditions over the columns of "books": only the fixed filter texts written in the code
    // (string literals), never text from outside.
    std::vector<const char *> wheres;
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
qint64 countBooks(db::Connection &c, const std::optional<BookFetch> &fetch);
} // namespace tables
