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
    return parent.isValid() ? 0 : int(m_books.size());
}

QVariant BookListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid));
    const Book &book = *m_books[size_t(index.row())];
    switch (role) {
    case ItemRole:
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
    beginResetModel();
    std::vector<BookItem *> old;
    old.swap(m_items);
    m_books = std::move(books);
    m_rows.clear();
    m_rows.reserve(qsizetype(m_books.size()));
    for (size_t i = 0; i < m_books.size(); ++i)
        m_rows.insert(m_books[i]->bookUrl, int(i));
    m_items.assign(m_books.size(), nullptr);
    endResetModel();
    // The views let go of the old items during the reset; delete them after it.
    for (BookItem *item : old)
        if (item)
            item->deleteLater();
    if (before != count())
        Q_EMIT countChanged();
}

void BookListModel::setSelected(const QSet<QString> &urls)
{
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
    BookItem *&item = m_items[size_t(row)];
    if (!item) {
        item = new BookItem(m_books[size_t(row)], const_cast<BookListModel *>(this));
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    }
    return item;
}
