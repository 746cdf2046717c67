#pragma once

#include "business/model/PlainRecords.h"
#include "business/sync/NetSynchro.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

// The read-record sync: the local "read_record.json" against the same file under
// "com.brevan.reader/" of every enabled WebDAV account. Nothing runs until it is started.
class AutoSynchro : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMinIntervalMs = 60'000;
    // The file's path relative to an account's address.
    static const QString remotePath;
    // A remote record larger than this is refused.
    static inline ContextSetting<qint64> maxRecordBytes { qint64(64) << 20 };

    explicit AutoSynchro(QObject *parent = nullptr);

    // Time between two passes of a started sync.
    static inline ContextSetting<std::chrono::milliseconds> period { std::chrono::seconds(300) };

    // Turns the sync on, runs a first one (not awaited) and then one every period.
    void start();
    // Turns it off: the timer stops and later calls of sync() do nothing.
    void stop();
    // Runs sync(), not awaited.
    void syncDetached();
    bool started() const { return m_started; }
    bool running() const { return m_running; }

    // One sync: exports the local record, imports the newest remote one when it is newer than the
    // local one, uploads the local one to the accounts that hold an older one (or none). Does
    // nothing and answers false when not started, while a sync runs, or within 60 s (by the
    // context's clock) of the last one's start. Errors are logged, never thrown.
    QCoro::Task<bool> sync();

private:
    QTimer m_timer;
    bool m_started = false;
    bool m_running = false;
    std::optional<qint64> m_lastStartMs;
};

// The backup, restore and sync service, registered once by the home shell for the life of the
// process: the WebDAV accounts, the read-record sync, the backup archive and its restore, and the
// file sync of one account. Restore and file sync share one lock: neither runs alongside the
// other, nor twice at once.
class SyncService : public QObject
{
    Q_OBJECT
public:
    // The top-level names a backup may hold, in the order the backup page offers them.
    static const QStringList &backupNames();
    // The backup file's name for that moment: "BeiFen(ShuFan)-yyyyMMddHHmmss.zip".
    static QString backupFileName(const QDateTime &when);

    // At start-up, before the databases and preferences open: finishes a restore whose file swap
    // was cut short, or drops the staging folder of one that never got that far.
    static void finishPendingRestore();

    explicit SyncService(QObject *parent = nullptr);

    AutoSynchro *readRecordSync() const { return m_readRecordSync; }
    const std::vector<WebDavItem> &items() const { return m_items; }
    // Whether a restore or a file sync runs.
    bool busy() const { return m_busy; }

    // Called once it is registered: starts the read-record sync when the preference "autoSync" is on.
    void onRegistered();
    // The end of a reading or read-aloud session: starts a fresh write of the read record and one
    // read-record sync, neither awaited.
    void syncReadRecordNow();
    // Reads the accounts afresh (passwords open); an old row's plain password is sealed on the way.
    QCoro::Task<void> loadWebdav();

    // Writes a backup of the chosen top-level names to `target` (replaced as a whole) after
    // compacting the databases. The error text, empty on success.
    QCoro::Task<QString> backup(QStringList names, QString target);
    // Extracts the archive into a staging folder and, when all of it is good, closes the
    // databases and the preference store and moves its files over the data folder, all or none.
    // The error text, empty on success; on an error the data folder is as it was.
    QCoro::Task<QString> restore(QString zipPath);
    // A restore closed the databases and the stores: only a restart goes on from here.
    bool restartNeeded() const { return m_restartNeeded; }

    // One file sync of the account under the lock; `busy` in the result when the lock is taken.
    QCoro::Task<NetSynchro::Result> upload(NetSynchro *synchro);
    QCoro::Task<NetSynchro::Result> download(NetSynchro *synchro);

Q_SIGNALS:
    void itemsChanged();
    void busyChanged();

private:
    QCoro::Task<NetSynchro::Result> runLocked(NetSynchro *synchro, bool up);
    void setBusy(bool on);

    AutoSynchro *m_readRecordSync;
    std::vector<WebDavItem> m_items;
    bool m_busy = false;
    bool m_restartNeeded = false;
};
