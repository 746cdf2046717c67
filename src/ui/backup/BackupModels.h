#pragma once

#include "business/model/PlainRecords.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlEngine>

#include <vector>

class NetSynchro;

// The WebDAV accounts of the backup page with the state of their transfers.
class WebDavAccountModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BackupLogic")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        AccountIdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        UserRole,
        InClearRole, // an http:// address: the password travels unencrypted
        TransferringRole,
        ProgressRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }

    // The accounts and the synchro of each (same order).
    void reset(std::vector<WebDavItem> items, std::vector<NetSynchro *> synchros);
    const WebDavItem *item(int row) const;
    NetSynchro *synchro(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    std::vector<WebDavItem> m_items;
    std::vector<QPointer<NetSynchro>> m_synchros;
    QList<QMetaObject::Connection> m_connections;
};

// The parts a backup may hold, ticked or not; locked rows cannot be unticked.
class BackupChoiceModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BackupLogic")
public:
    enum Role { TitleRole = Qt::UserRole + 1, TipRole, NameRole, LockedRole, SelectedRole, WarningRole };

    struct Choice {
        QString title, tip, name;
        bool locked;
        bool selected;
        QString warning; // shown when ticked
    };

    explicit BackupChoiceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setSelected(int row, bool on);
    // Ticks every row, or unticks every row that is not locked.
    Q_INVOKABLE void setAll(bool on);
    // The names of the ticked rows, in table order.
    QStringList chosenNames() const;

private:
    QList<Choice> m_choices;
};
