#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include <limits>

class BookListModel;

// The books of a BookListModel in rows of `columns` books, for a list view of rows that pools
// its row delegates. A row is a place, not a set of books: when the books change, the rows
// that stay say their data changed and only the rows past the new end come or go, so a filter
// or a reload rebinds the rows shown instead of making them again.
class BookRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BookListModel *books READ books WRITE setBooks NOTIFY booksChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    // "cells": one map per book of the row (book, bookUrl, selected, onShelf).
    enum Role { CellsRole = Qt::UserRole + 1, FirstRole };

    explicit BookRowsModel(QObject *parent = nullptr);
    ~BookRowsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    BookListModel *books() const;
    void setBooks(BookListModel *books);
    int columns() const { return m_columns; }
    void setColumns(int columns);

    // The row that holds book `book`, -1 outside.
    Q_INVOKABLE int rowOfBook(int book) const;

Q_SIGNALS:
    void booksChanged();
    void columnsChanged();
    void countChanged();

private:
    int rowsFor() const;
    // Follows the books from book `fromBook` on: rows past the new end come or go, the rows
    // from the one holding `fromBook` to the end say their data changed, `now` or soon.
    void follow(int fromBook, bool now = false);
    void flush();
    void cellsChanged(int firstBook, int lastBook, const QList<int> &roles);

    QPointer<BookListModel> m_books;
    QList<QMetaObject::Connection> m_connections;
    int m_columns = 1;
    int m_rows = 0;
    // The first row whose books moved and that has not said so yet.
    int m_dirtyFrom = std::numeric_limits<int>::max();
    bool m_flushQueued = false;
};
