/*
 * Holds the two list models of the backup page: the WebDAV accounts with their live transfer
 * state, and the parts a backup may contain. The account model keeps items and synchros as
 * parallel lists that are replaced together, and turns the signals of each synchro into
 * dataChanged for its rows. Progress is not stored but read from the synchro when a view asks. The
 * choice model is a fixed table whose ticks are read back as names for the backup.
 */
#include "ui/backup/BackupModels.h"

#include "business/sync/NetSynchro.h"

int WebDavAccountModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WebDavAccountModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const WebDavItem &item = m_items[size_t(index.row())];
    // The row was checked against m_items alone: reset() must receive two lists of equal length.
    const NetSynchro *sync = m_synchros[size_t(index.row())];
    switch (role) {
    case AccountIdRole:
        return item.id;
    case NameRole:
        return item.name;
    case UrlRole:
        return item.url;
    case UserRole:
        return item.username;
    case InClearRole:
        return item.url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    case TransferringRole:
        // The pointer turns null when its synchro is destroyed, and the row then reads as idle
        // with progress 0.
        return sync && (sync->uploading() || sync->downloading());
    case ProgressRole:
        // An upload takes precedence. Otherwise the download progress is returned, even when
        // nothing is running.
        return !sync ? 0.0 : sync->uploading() ? sync->uploadProgress() : sync->downloadProgress();
    default:
        return {};
    }
}

QHash<int, QByteArray> WebDavAccountModel::roleNames() const
{
    return { { AccountIdRole, "accountId" }, { NameRole, "name" }, { UrlRole, "url" }, { UserRole, "user" },
        { InClearRole, "inClear" }, { TransferringRole, "transferring" }, { ProgressRole, "progress" } };
}

void WebDavAccountModel::reset(std::vector<WebDavItem> items, std::vector<NetSynchro *> synchros)
{
    // The old connections are cut first. A synchro that appears again in the new list would
    // otherwise report each change twice.
    for (const QMetaObject::Connection &c : std::exchange(m_connections, {}))
        disconnect(c);
    // Taken before the swap, so that replacing three accounts by three others resets the rows
    // without emitting countChanged.
    const int before = count();
    beginResetModel();
    m_items = std::move(items);
    m_synchros.assign(synchros.begin(), synchros.end());
    endResetModel();
    for (size_t i = 0; i < m_synchros.size(); ++i) {
        NetSynchro *sync = m_synchros[i];
        if (!sync)
            continue;
        // The rows are searched when the signal arrives, so every row that shares this synchro is
        // refreshed. The captured pointer is only compared, not dereferenced.
        const auto changed = [this, sync] {
            for (size_t row = 0; row < m_synchros.size(); ++row)
                if (m_synchros[row] == sync)
                    Q_EMIT dataChanged(index(int(row)), index(int(row)), { TransferringRole, ProgressRole });
        };
        for (auto signal : { &NetSynchro::uploadingChanged, &NetSynchro::downloadingChanged,
                 &NetSynchro::uploadProgressChanged, &NetSynchro::downloadProgressChanged })
            m_connections << connect(sync, signal, this, changed);
    }
    if (before != count())
        Q_EMIT countChanged();
}

// The pointer leads into m_items and is valid only until the next reset; a row such as -1 gives
// null.
const WebDavItem *WebDavAccountModel::item(int row) const
{
    return row >= 0 && row < int(m_items.size()) ? &m_items[size_t(row)] : nullptr;
}

NetSynchro *WebDavAccountModel::synchro(int row) const
{
    return row >= 0 && row < int(m_synchros.size()) ? m_synchros[size_t(row)].data() : nullptr;
}

BackupChoiceModel::BackupChoiceModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Cookies leave the computer only when the user ticks them.
    const auto row = [](const char *key, const char *name, bool locked, bool selected, const char *warning = "") {
        // The tip key derives from the title key: "backup_chosen_book" gives
        // "backup_chosen_bookTips".
        const QString k = QString::fromLatin1(key);
        return Choice { k, k + QStringLiteral("Tips"), QString::fromLatin1(name), locked, selected,
            QString::fromLatin1(warning) };
    };
    // The arguments after the name are locked and selected. The data row is locked and ticked, so
    // chosenNames() always includes it. Untouched, the table yields data, book, font, image, theme
    // and GetStorage.
    m_choices = { row("backup_chosen_data", "data", true, true), row("backup_chosen_book", "book", false, true),
        row("backup_chosen_content", "content", false, false), row("backup_chosen_font", "font", false, true),
        row("backup_chosen_image", "image", false, true), row("backup_chosen_theme", "theme", false, true),
        row("backup_chosen_cookies", ".cookies", false, false, "backup_chosen_cookiesWarning"),
        row("backup_chosen_settings", "GetStorage", false, true) };
}

int BackupChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_choices.size());
}

QVariant BackupChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_choices.size())
        return {};
    const Choice &c = m_choices[index.row()];
    switch (role) {
    case TitleRole:
        return c.title;
    case TipRole:
        return c.tip;
    case NameRole:
        return c.name;
    case LockedRole:
        return c.locked;
    case SelectedRole:
        return c.selected;
    case WarningRole:
        return c.warning;
    default:
        return {};
    }
}

QHash<int, QByteArray> BackupChoiceModel::roleNames() const
{
    return { { TitleRole, "title" }, { TipRole, "tip" }, { NameRole, "name" }, { LockedRole, "locked" },
        { SelectedRole, "selected" }, { WarningRole, "warning" } };
}

void BackupChoiceModel::setSelected(int row, bool on)
{
    // An unknown row, a locked one or an unchanged tick is ignored without a signal.
    if (row < 0 || row >= m_choices.size() || m_choices[row].locked || m_choices[row].selected == on)
        return;
    m_choices[row].selected = on;
    Q_EMIT dataChanged(index(row), index(row), { SelectedRole });
}

void BackupChoiceModel::setAll(bool on)
{
    // Locked rows keep their state in both directions, and only rows that really change are
    // announced.
    for (int row = 0; row < m_choices.size(); ++row)
        if (!m_choices[row].locked && m_choices[row].selected != on) {
            m_choices[row].selected = on;
            Q_EMIT dataChanged(index(row), index(row), { SelectedRole });
        }
}

QStringList BackupChoiceModel::chosenNames() const
{
    QStringList names;
    for (const Choice &c : m_choices)
        if (c.selected)
            names << c.name;
    return names;
}
