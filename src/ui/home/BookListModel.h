#pragma once

#include "models/Book.h"
#include "ui/components-shared/BookItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

// The books of one shelf tab as the grid or list shows them. A row's BookItem is made when the
// view first asks for it, so a long shelf costs one item per row on screen.
class BookListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shelf controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ItemRole = Qt::UserRole + 1, UrlRole, KeyRole, SelectedRole, OnShelfRole };
    using BookPtr = std::shared_ptr<Book>;

    explicit BookListModel(bool recordKeys, QObject *parent = nullptr);
    ~BookListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_books.size()); }
    // Rows of the reading history (keyed by their reading record) rather than of the shelf.
    bool recordKeys() const { return m_recordKeys; }
    const std::vector<BookPtr> &books() const { return m_books; }
    // A new list where the books of both keep their order updates the rows in place: the views
    // keep the rows and items of books that stay. Any other list resets the model.
    void setBooks(std::vector<BookPtr> books);
    // The rows whose URL is in `urls` show as selected.
    void setSelected(const QSet<QString> &urls);
    // Tells the views that the book of `url` changed in memory.
    void refresh(const QString &url);

    Q_INVOKABLE BookItem *itemAt(int row) const;
    Q_INVOKABLE QString urlAt(int row) const;
    Q_INVOKABLE int rowOf(const QString &url) const;

Q_SIGNALS:
    void countChanged();

private:
    BookItem *itemOf(int row) const;
    bool updateInPlace(std::vector<BookPtr> &books);
    void reindex();

    bool m_recordKeys;
    std::vector<BookPtr> m_books;
    QHash<QString, int> m_rows;
    mutable std::vector<BookItem *> m_items;
    QSet<QString> m_selected;
};
