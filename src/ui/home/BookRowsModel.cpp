/*
 * Groups the books of a BookListModel into rows of m_columns and translates the source's signals
 * into row signals. Row r covers the books from r * m_columns on, and nothing about them is stored
 * here: data reads the source each time. Changes to the number of books or columns go through
 * follow, which fits the row count and notes in m_dirtyFrom the first row whose content moved.
 * That note is cleared by flush or by cellsChanged, whichever announces it first.
 */
#include "ui/home/BookRowsModel.h"

#include "ui/home/BookListModel.h"

#include <QVariantMap>

#include <limits>
#include <utility>

BookRowsModel::BookRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

BookRowsModel::~BookRowsModel() = default;

int BookRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant BookRowsModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid));
    const int first = index.row() * m_columns;
    if (role == FirstRole)
        return first;
    if (role != CellsRole || !m_books)
        return {};
    // The last row may be short: with 3 columns and 8 books, row 2 starts at book 6 and ends at 8,
    // giving two cells.
    const int end = std::min(first + m_columns, m_books->count());
    QVariantList cells;
    // The source can already be shorter than the rows still listed here, which makes end - first
    // negative.
    cells.reserve(std::max(0, end - first));
    for (int i = first; i < end; ++i) {
        const QModelIndex at = m_books->index(i);
        cells.append(QVariantMap { { QStringLiteral("book"), m_books->data(at, BookListModel::ItemRole) },
            { QStringLiteral("bookUrl"), m_books->data(at, BookListModel::UrlRole) },
            { QStringLiteral("selected"), m_books->data(at, BookListModel::SelectedRole) },
            { QStringLiteral("onShelf"), m_books->data(at, BookListModel::OnShelfRole) } });
    }
    return cells;
}

QHash<int, QByteArray> BookRowsModel::roleNames() const
{
    return { { CellsRole, "cells" }, { FirstRole, "first" } };
}

BookListModel *BookRowsModel::books() const
{
    return m_books;
}

void BookRowsModel::setBooks(BookListModel *books)
{
    if (m_books == books)
        return;
    // The old source's connections go first, or its later signals would still change rows that now
    // show another source.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_books = books;
    if (books) {
        const auto all = [this] { follow(0, true); };
        m_connections = {
            connect(books, &QAbstractItemModel::modelReset, this, all),
            connect(books, &QAbstractItemModel::layoutChanged, this, all),
            connect(books, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int) { follow(first); }),
            connect(books, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int) { follow(first); }),
            connect(books, &QAbstractItemModel::rowsMoved, this, all),
            connect(books, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                    cellsChanged(top.row(), bottom.row(), roles);
                }),
            connect(books, &QObject::destroyed, this,
                [this] {
                    // With no source rowsFor gives 0, so the follow below removes all rows.
                    m_books = nullptr;
                    follow(0, true);
                }),
        };
    }
    follow(0, true);
    Q_EMIT booksChanged();
}

void BookRowsModel::setColumns(int columns)
{
    // At least one column, because the row arithmetic divides by this number.
    columns = std::max(1, columns);
    if (m_columns == columns)
        return;
    m_columns = columns;
    follow(0, true);
    Q_EMIT columnsChanged();
}

int BookRowsModel::rowOfBook(int book) const
{
    return m_books && book >= 0 && book < m_books->count() ? book / m_columns : -1;
}

int BookRowsModel::rowsFor() const
{
    const int books = m_books ? m_books->count() : 0;
    // Division rounded up: 8 books in 3 columns give (8 + 2) / 3 = 3 rows, and no books give 2 / 3
    // = 0.
    return (books + m_columns - 1) / m_columns;
}

void BookRowsModel::follow(int fromBook, bool now)
{
    const int rows = rowsFor();
    const int before = m_rows;
    // Rows are added or removed at the end wherever the books changed, since a row is only a
    // position.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // Rows that were there before and still are show other books from `fromBook` on. A reload
    // in place moves books in many runs: the rows say so once, at its closing data change or
    // when the event loop comes back, not once per run.
    const int from = fromBook / m_columns;
    // Rows just inserted are read fresh by the views, so only rows that existed before and remain
    // can be stale. With 3 columns, a book appended to 8 dirties row 2, while one appended to 9
    // only adds row 3.
    if (from < std::min(before, rows))
        m_dirtyFrom = std::min(m_dirtyFrom, from);
    if (now)
        flush();
    else if (m_dirtyFrom < m_rows && !m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &BookRowsModel::flush, Qt::QueuedConnection);
    }
    if (before != rows)
        Q_EMIT countChanged();
}

void BookRowsModel::flush()
{
    m_flushQueued = false;
    // Taking the value and resetting it in one step lets a queued call that arrives after the note
    // was cleared find the maximum and emit nothing.
    const int from = std::exchange(m_dirtyFrom, std::numeric_limits<int>::max());
    if (from < m_rows)
        Q_EMIT dataChanged(index(from), index(m_rows - 1), { CellsRole, FirstRole });
}

// Maps a range of books to the rows holding them: with 3 columns, books 4 to 7 touch rows 1 and 2.
// The changed roles are ignored, because each book role lives inside the one cells value.
void BookRowsModel::cellsChanged(int firstBook, int lastBook, const QList<int> &)
{
    int first = firstBook / m_columns;
    int last = std::min(lastBook / m_columns, m_rows - 1);
    // Moved rows are still waiting to be announced, so this signal widens to the end and takes
    // them along. CellsRole is enough here, as a row's first book depends only on the column
    // count, and setColumns flushes at once.
    if (m_dirtyFrom < m_rows) {
        first = std::min(first, m_dirtyFrom);
        last = m_rows - 1;
        m_dirtyFrom = std::numeric_limits<int>::max();
    }
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last), { CellsRole });
}
