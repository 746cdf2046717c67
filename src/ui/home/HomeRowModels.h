/*
 * Defines the two row types and a list model for each. A model owns its vector, and setRows()
 * passes it with the complete new list to the shared base class, so callers build all rows anew
 * instead of editing single ones.
 */
#pragma once

#include "ui/components-shared/RowListModel.h"

#include <QQmlEngine>
#include <QString>

#include <vector>

// The rows of the home shell: its pages and the shelf's group tabs.

struct HomePageRow {
    // The translation key of the label, by which HomeLogic also tells the pages apart.
    QString key;
    QString label;
    int icon = 0;
    bool operator==(const HomePageRow &) const = default;
};

class HomePageModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeLogic")
public:
    // Starts above Qt::UserRole, the range Qt leaves to applications, so the roles cannot clash
    // with the built-in ones.
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, IconRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<HomePageRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<HomePageRow> m_rows;
};

struct GroupTabRow {
    // HomeShelfLogic gives -1 to the tab of all books and 0 to that of the ungrouped ones.
    qint64 groupId = 0;
    QString name;
    bool operator==(const GroupTabRow &) const = default;
};

class GroupTabModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeShelfLogic")
public:
    enum Role { GroupIdRole = Qt::UserRole + 1, NameRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<GroupTabRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<GroupTabRow> m_rows;
};
