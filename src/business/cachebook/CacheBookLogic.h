#pragma once

#include "business/cachebook/CacheBookService.h"

#include <QAbstractListModel>
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <vector>

// The rows of the cached-books page, newest first, grouped by the day they were created (the day a day delete removes).
// Each row carries its record's observable run state (`run`: isRunning, processed, progress, progressText) for
// bindings.
class CacheBookListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { BookUrlRole = Qt::UserRole + 1, BookNameRole, AuthorRole, SourceNameRole, RunRole, DayRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(std::vector<CacheBookPtr> rows);
    CacheBookPtr at(int row) const;

private:
    std::vector<CacheBookPtr> m_rows;
};

// The controller of the cached-books page: rebuilds its rows on every update tick of the
// service while the page is open.
class CacheBookLogic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CacheBookListModel *model READ model CONSTANT)
public:
    explicit CacheBookLogic(QObject *parent = nullptr);
    ~CacheBookLogic() override;

    CacheBookListModel *model() { return &m_model; }

    Q_INVOKABLE void onReady();
    Q_INVOKABLE void onClose();
    // The cache button of a row: pauses a running book, else asks for the range and caches.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void remove(int row);

private:
    void rebuild();

    CacheBookListModel m_model;
    QMetaObject::Connection m_sub;
};
