#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running app per data folder: the first start holds a lock in the app's runtime folder
// and listens on a local socket next to it; a later start asks it through the socket to
// bring its window to the front, and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `dataFolder` names the instance (its lock and socket names derive from it).
    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance, or runs unguarded (with a warning)
    // because the lock cannot be had; false only when another instance holds the folder and
    // answered (it has been asked to show its window). A lock whose holder does not answer
    // and no longer runs is taken over.
    bool claim();

    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

    // The app's runtime folder: the platform's per-user runtime location.
    static QString runtimeFolder();

Q_SIGNALS:
    // Another start asked this instance to show its window.
    void activationRequested();

private:
    bool askRunningInstance();
    // After an unanswered ask: takes a stale lock over; refused while its owner still runs,
    // failed when no new lock can be written (a full folder).
    enum class TakeOver { taken, ownerRuns, failed };
    TakeOver takeOverSilentLock();

    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
