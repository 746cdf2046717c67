/*
 * Keeps the rows of a results list in step with the searcher's latest vector. Each sync compares
 * the held shared pointers with the new ones: if elements were merely added, the new runs become
 * row inserts, so a view keeps its other rows; otherwise the model resets. Book items are created
 * on the first read of a row's item role and cached by book address in ResultItems, which a reset
 * prunes to the books still needed.
 */
#include "ui/library/ResultModels.h"

#include "core/StringExt.h"

#include "business/bookprops/BookProps.h"

#include <QSet>

BookItem *ResultItems::itemOf(const std::shared_ptr<Book> &book, QObject *parent)
{
    // A reference into the hash: a missing key inserts a null pointer, which the next lines fill
    // in place, so later reads of the same book give the same item.
    BookItem *&item = m_items[book.get()];
    if (!item)
        item = new BookItem(book, parent);
    return item;
}

void ResultItems::keepOnly(const std::vector<std::shared_ptr<Book>> &books)
{
    QSet<const Book *> kept;
    for (const auto &b : books)
        kept.insert(b.get());
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            // deleteLater lets bindings that still use the item finish before it goes; erase
            // returns the next iterator, so the loop must not step again.
            it.value()->deleteLater();
            it = m_items.erase(it);
        }
    }
}

void ResultItems::clear()
{
    for (BookItem *item : std::as_const(m_items))
        item->deleteLater();
    m_items.clear();
}

namespace {

// Whether `now` is `before` with elements inserted (none removed, order kept); the insert
// positions are collected into `inserts` (indexes of `now`).
template <typename T>
bool onlyInserted(const std::vector<T> &before, const std::vector<T> &now, std::vector<int> &inserts)
{
    if (now.size() < before.size())
        return false;
    // j counts the elements of `before` found so far. For before = A, C and now = A, B, C, D the
    // inserts are 1 and 3 and j ends at 2, so the answer is true. A removed or reordered element
    // leaves j short; `inserts` is then of no use to the caller.
    size_t j = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (j < before.size() && now[i] == before[j])
            ++j;
        else
            inserts.push_back(int(i));
    }
    return j == before.size();
}

// Calls `insert(first, last)` for each run of adjacent insert positions, in order.
template <typename F> void forEachRun(const std::vector<int> &at, F insert)
{
    // Positions 1, 2, 5 give the calls (1, 2) and (5, 5). Since they are indexes of the final
    // list, runs must be applied in ascending order: all rows before a run are then already in
    // place.
    size_t k = 0;
    while (k < at.size()) {
        size_t end = k + 1;
        while (end < at.size() && at[end] == at[end - 1] + 1)
            ++end;
        insert(at[k], at[end - 1]);
        k = end;
    }
}

} // namespace

ResultBookModel::ResultBookModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ResultBookModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

QVariant ResultBookModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const auto &book = m_books.at(size_t(index.row()));
    switch (role) {
    case ItemRole:
        // data() is const, but the item needs a mutable QObject parent; the model owns the items
        // it makes here.
        return QVariant::fromValue(m_items.itemOf(book, const_cast<ResultBookModel *>(this)));
    case VisitedRole:
        return BookProps::visited(*book);
    case UrlRole:
    case Qt::DisplayRole:
        return book->bookUrl;
    default:
        return {};
    }
}

QHash<int, QByteArray> ResultBookModel::roleNames() const
{
    return { { ItemRole, "book" }, { VisitedRole, "visited" }, { UrlRole, "bookUrl" } };
}

QString ResultBookModel::groupTitle() const
{
    const auto first = bookAt(0);
    return StringExt::ellipsis(first ? first->name : QString(), 10) + QStringLiteral("(%1)").arg(count());
}

void ResultBookModel::sync(const std::vector<std::shared_ptr<Book>> &books)
{
    const int before = count();
    std::vector<int> inserts;
    // No pruning on this path: every book listed before is still listed.
    if (onlyInserted(m_books, books, inserts)) {
        forEachRun(inserts, [&](int first, int last) {
            beginInsertRows({}, first, last);
            m_books.insert(m_books.begin() + first, books.begin() + first, books.begin() + last + 1);
            endInsertRows();
        });
    } else {
        beginResetModel();
        m_books = books;
        m_items.keepOnly(m_books);
        endResetModel();
    }
    // A reset to a list of equal length stays silent here.
    if (before != count())
        Q_EMIT countChanged();
}

std::shared_ptr<Book> ResultBookModel::bookAt(int row) const
{
    return row >= 0 && row < count() ? m_books.at(size_t(row)) : nullptr;
}

ResultGroupModel::ResultGroupModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ResultGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant ResultGroupModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const auto &group = m_groups.at(size_t(index.row()));
    switch (role) {
    case ItemRole:
        // front() on an empty vector is undefined, so a group without books gives an invalid
        // value.
        return group->books.empty()
            ? QVariant()
            : QVariant::fromValue(m_items.itemOf(group->books.front(), const_cast<ResultGroupModel *>(this)));
    case SizeRole:
        return int(group->books.size());
    case NameRole:
    case Qt::DisplayRole:
        return group->name;
    default:
        return {};
    }
}

QHash<int, QByteArray> ResultGroupModel::roleNames() const
{
    return { { ItemRole, "book" }, { SizeRole, "size" }, { NameRole, "name" } };
}

void ResultGroupModel::sync(const std::vector<Searcher::GroupPtr> &groups)
{
    const int before = count();
    std::vector<int> inserts;
    if (onlyInserted(m_groups, groups, inserts)) {
        forEachRun(inserts, [&](int first, int last) {
            beginInsertRows({}, first, last);
            m_groups.insert(m_groups.begin() + first, groups.begin() + first, groups.begin() + last + 1);
            // -1 marks a row just inserted, keeping m_sizes index for index with m_groups.
            m_sizes.insert(m_sizes.begin() + first, size_t(last - first + 1), -1);
            endInsertRows();
        });
        // Groups that grew: their count changed.
        for (size_t i = 0; i < m_groups.size(); ++i) {
            // A group can grow behind an unchanged pointer, which the comparison above can't see.
            // A remembered 2 against 3 books now sends dataChanged for the size; a remembered -1
            // is just filled in, as the insert already announced that row.
            const int size = int(m_groups[i]->books.size());
            if (m_sizes[i] != size) {
                const bool fresh = m_sizes[i] < 0;
                m_sizes[i] = size;
                if (!fresh)
                    Q_EMIT dataChanged(index(int(i)), index(int(i)), { SizeRole });
            }
        }
    } else {
        beginResetModel();
        m_groups = groups;
        m_sizes.clear();
        // Items are made for first books only, so those are the ones to keep.
        std::vector<std::shared_ptr<Book>> firsts;
        for (const auto &g : m_groups) {
            m_sizes.push_back(int(g->books.size()));
            if (!g->books.empty())
                firsts.push_back(g->books.front());
        }
        m_items.keepOnly(firsts);
        endResetModel();
    }
    if (before != count())
        Q_EMIT countChanged();
}

Searcher::GroupPtr ResultGroupModel::groupAt(int row) const
{
    return row >= 0 && row < count() ? m_groups.at(size_t(row)) : nullptr;
}
