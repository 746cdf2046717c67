#pragma once

#include "business/search/Searcher.h"
#include "ui/components-shared/BookItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>

#include <memory>
#include <vector>

// The view items of a result list: one BookItem per book, kept while the book is listed.
class ResultItems
{
public:
    BookItem *itemOf(const std::shared_ptr<Book> &book, QObject *parent);
    // Drops the items of books no longer listed.
    void keepOnly(const std::vector<std::shared_ptr<Book>> &books);
    void clear();

private:
    QHash<const Book *, BookItem *> m_items;
};

// Search results one row per book, in the searcher's order. Follows a growing list with row
// inserts; any other change resets the model.
class ResultBookModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ItemRole = Qt::UserRole + 1, VisitedRole, UrlRole };
    explicit ResultBookModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const std::vector<std::shared_ptr<Book>> &books);
    int count() const { return int(m_books.size()); }
    std::shared_ptr<Book> bookAt(int row) const;
    const std::vector<std::shared_ptr<Book>> &books() const { return m_books; }
    // The first book's name cut to 10 characters and the number of books: "name(3)".
    QString groupTitle() const;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<std::shared_ptr<Book>> m_books;
    mutable ResultItems m_items;
};

// Search results one row per group of one cleaned name: the first book, the number of books.
// Groups are only ever inserted while a run lasts; they are followed with row inserts and the
// counts with data changes, anything else resets the model.
class ResultGroupModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ItemRole = Qt::UserRole + 1, SizeRole, NameRole };
    explicit ResultGroupModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const std::vector<Searcher::GroupPtr> &groups);
    int count() const { return int(m_groups.size()); }
    Searcher::GroupPtr groupAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Searcher::GroupPtr> m_groups;
    std::vector<int> m_sizes; // the group sizes last shown
    mutable ResultItems m_items;
};
