/*
 * Declares two flat list models for QML, each holding a vector of plain row structs. New rows come
 * in through setRows, which hands the stored vector and the new one to the base class's
 * replaceRows; the views then read them back by role.
 */
#pragma once

#include "ui/components-shared/RowListModel.h"

#include <QQmlEngine>
#include <QString>

#include <vector>

// The rows of the search page: the book types offered as chips and the web search engines.

struct TypeChoiceRow {
    int type = 0;
    bool checked = false;
    // Compares field by field: {3, false} and {3, true} are different rows, so a changed tick
    // alone makes a row unequal.
    bool operator==(const TypeChoiceRow &) const = default;
};

class TypeChoiceModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SearchLogic")
public:
    // Starts one above Qt::UserRole (256), clear of Qt's own roles: TypeRole is 257 and
    // CheckedRole 258.
    enum Role { TypeRole = Qt::UserRole + 1, CheckedRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<TypeChoiceRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<TypeChoiceRow> m_rows;
};

struct EngineRow {
    QString name;
    QString url;
    bool operator==(const EngineRow &) const = default;
};

class EngineModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SearchLogic")
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<EngineRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<EngineRow> m_rows;
};
