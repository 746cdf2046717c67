/*
 * Serves one list of books to QML views and swaps in new lists with as little disturbance as it
 * can. m_books and m_items are parallel vectors, one entry per row, while m_rows maps a book URL
 * back to its row. setBooks first tries to edit the rows in place and otherwise resets the model;
 * either way reindex rebuilds m_rows from the final order. Selection is kept apart as a set of
 * URLs, so it survives both paths.
 */
#include "ui/home/BookListModel.h"

#include "business/book/BookOnRead.h"
#include "ui/components-shared/BookItem.h"

BookListModel::BookListModel(bool recordKeys, QObject *parent)
    : QAbstractListModel(parent)
    , m_recordKeys(recordKeys)
{
}

BookListModel::~BookListModel() = default;

int BookListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : int(m_books.size());
}

QVariant BookListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid));
    const Book &book = *m_books[size_t(index.row())];
    switch (role) {
    case ItemRole:
        // This read is what creates the row's item when the row has none yet.
        return QVariant::fromValue(itemOf(index.row()));
    case UrlRole:
        return book.bookUrl;
    case KeyRole:
        return m_recordKeys ? BookOnRead::recordKey(book) : BookOnRead::shelfKey(book);
    case SelectedRole:
        return m_selected.contains(book.bookUrl);
    case OnShelfRole:
        return book.order >= 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> BookListModel::roleNames() const
{
    return { { ItemRole, "book" }, { UrlRole, "bookUrl" }, { KeyRole, "bookKey" }, { SelectedRole, "selected" },
        { OnShelfRole, "onShelf" } };
}

void BookListModel::setBooks(std::vector<BookPtr> books)
{
    const int before = count();
    // updateInPlace takes the vector by reference and answers false only before it has changed any
    // row, so the reset below still finds both lists intact.
    if (!updateInPlace(books)) {
        beginResetModel();
        std::vector<BookItem *> old;
        old.swap(m_items);
        m_books = std::move(books);
        m_items.assign(m_books.size(), nullptr);
        reindex();
        endResetModel();
        // The views let go of the old items during the reset; delete them after it.
        for (BookItem *item : old)
            if (item)
                item->deleteLater();
    }
    if (before != count())
        Q_EMIT countChanged();
}

// Turns the current rows into `books` by removing runs of rows and then inserting runs, and
// answers false when a reset is needed. From A B C D to A X C E it counts four runs: B and D
// removed, X and E inserted. Rows 3 and 1 go first, leaving A C; X then enters at row 1 and E at
// row 3.
bool BookListModel::updateInPlace(std::vector<BookPtr> &books)
{
    // Up to this many removed or inserted runs are told one by one; more reset the list.
    constexpr int kMaxRuns = 256;
    // Fewer entries in m_rows than books means a URL occurs twice, and rows could not be matched
    // by URL. The same test is made on the incoming list below.
    if (m_books.empty() || books.empty() || m_rows.size() != qsizetype(m_books.size()))
        return false;
    QHash<QString, int> incoming;
    incoming.reserve(qsizetype(books.size()));
    for (size_t i = 0; i < books.size(); ++i)
        incoming.insert(books[i]->bookUrl, int(i));
    if (incoming.size() != qsizetype(books.size()))
        return false;
    // The books in both lists keep their order, or the list is reset; count the runs meanwhile.
    int runs = 0;
    int lastKept = -1;
    bool inRemoved = false;
    for (const BookPtr &book : m_books) {
        const int at = incoming.value(book->bookUrl, -1);
        if (at < 0) {
            runs += inRemoved ? 0 : 1;
            inRemoved = true;
            continue;
        }
        inRemoved = false;
        // A kept book now stands before one it used to follow. With A B C becoming B A C, A is
        // found at 1 and then B at 0, so the list resets.
        if (at < lastKept)
            return false;
        lastKept = at;
    }
    bool inInserted = false;
    for (const BookPtr &book : books) {
        const bool known = m_rows.contains(book->bookUrl);
        runs += !known && !inInserted ? 1 : 0;
        inInserted = !known;
    }
    if (runs > kMaxRuns)
        return false;

    // Rows that left, last run first so the earlier rows keep their numbers.
    for (int row = count() - 1; row >= 0;) {
        if (incoming.contains(m_books[size_t(row)]->bookUrl)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !incoming.contains(m_books[size_t(first - 1)]->bookUrl))
            --first;
        beginRemoveRows({}, first, row);
        for (int r = first; r <= row; ++r)
            if (BookItem *item = m_items[size_t(r)])
                item->deleteLater();
        // Both vectors must lose the same range between the begin and end calls, or later rows
        // would pair a book with another book's item.
        m_books.erase(m_books.begin() + first, m_books.begin() + row + 1);
        m_items.erase(m_items.begin() + first, m_items.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // The kept rows take the new books (their items follow them); the new rows come in runs.
    for (int row = 0; row < int(books.size());) {
        // The kept books have the same relative order in both lists, so a mismatch here can only
        // mean that books[row] is new and starts an inserted run.
        if (row < count() && m_books[size_t(row)]->bookUrl == books[size_t(row)]->bookUrl) {
            m_books[size_t(row)] = books[size_t(row)];
            if (BookItem *item = m_items[size_t(row)])
                item->setBook(books[size_t(row)]);
            ++row;
            continue;
        }
        int last = row;
        // m_rows still describes the list from before the update, which makes it the test for
        // which books are new. It must not be rebuilt until this loop is done.
        while (last + 1 < int(books.size()) && !m_rows.contains(books[size_t(last + 1)]->bookUrl))
            ++last;
        beginInsertRows({}, row, last);
        m_books.insert(m_books.begin() + row, books.begin() + row, books.begin() + last + 1);
        m_items.insert(m_items.begin() + row, size_t(last - row + 1), nullptr);
        endInsertRows();
        row = last + 1;
    }
    reindex();
    if (!m_books.empty())
        Q_EMIT dataChanged(index(0), index(count() - 1));
    return true;
}

void BookListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(qsizetype(m_books.size()));
    for (size_t i = 0; i < m_books.size(); ++i)
        m_rows.insert(m_books[i]->bookUrl, int(i));
}

void BookListModel::setSelected(const QSet<QString> &urls)
{
    // The symmetric difference: going from {A, B} to {B, C} touches only A and C. URLs without a
    // row are remembered in m_selected but signal nothing.
    const QSet<QString> changed = (urls - m_selected) + (m_selected - urls);
    m_selected = urls;
    for (const QString &url : changed) {
        const int row = m_rows.value(url, -1);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), { SelectedRole });
    }
}

void BookListModel::refresh(const QString &url)
{
    const int row = m_rows.value(url, -1);
    if (row < 0)
        return;
    // A null item means no view has asked for this row yet; it will be built from the current book
    // when one does.
    if (BookItem *item = m_items[size_t(row)])
        item->refresh();
    Q_EMIT dataChanged(index(row), index(row));
}

BookItem *BookListModel::itemAt(int row) const
{
    return row >= 0 && row < count() ? itemOf(row) : nullptr;
}

QString BookListModel::urlAt(int row) const
{
    return row >= 0 && row < count() ? m_books[size_t(row)]->bookUrl : QString();
}

int BookListModel::rowOf(const QString &url) const
{
    return m_rows.value(url, -1);
}

BookItem *BookListModel::itemOf(int row) const
{
    // A reference into the mutable vector, so the new item is stored for the next call even though
    // the method is const.
    BookItem *&item = m_items[size_t(row)];
    if (!item) {
        item = new BookItem(m_books[size_t(row)], const_cast<BookListModel *>(this));
        // The model keeps the raw pointer in m_items, so the QML engine must not garbage-collect
        // the item.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    }
    return item;
}
