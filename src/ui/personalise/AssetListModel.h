#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <vector>

// The rows of a font or image choice: each a key (a preset name or a file name of the folder)
// with its shown title, the font family or image URL that draws it, and whether it is chosen.
class AssetListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a page's list")
public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, FamilyRole, SourceRole, ImportedRole, ActiveRole };
    struct Row {
        QString key;
        QString title;
        QString family;
        QString source;
        bool imported = false;
    };

    explicit AssetListModel(QObject *parent = nullptr);

    // Tells whether a key is the chosen one; asked again by refreshActive().
    std::function<bool(const QString &)> isActive;

    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return m_rows; }
    void refreshActive();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> m_rows;
};
