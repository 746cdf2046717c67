#pragma once

#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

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

    // Turns the sync on and runs a first one, not awaited.
    void start();
    // Turns the sync off: later sync() calls do nothing until the next start().
    void stop() { m_started = false; }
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
    bool m_started = false;
    bool m_running = false;
    std::optional<qint64> m_lastStartMs;
};

// The backup, restore and sync service, registered once by the home shell for the life of the
// process; here it holds the read-record sync only.
class SyncService : public QObject
{
    Q_OBJECT
public:
    explicit SyncService(QObject *parent = nullptr);

    AutoSynchro *readRecordSync() const { return m_readRecordSync; }

    // Called once it is registered: starts the read-record sync when the preference "autoSync" is on.
    void onRegistered();

private:
    AutoSynchro *m_readRecordSync;
};
