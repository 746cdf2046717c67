#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// One running app per data folder: the first start holds a lock in the app's runtime folder
// and listens on a local socket next to it; a later start asks it through the socket to
// bring its window to the front, and then ends. The lock is the kernel's (flock) on a file that
// stays: it goes with the process that holds it, so no lock is ever left stale, and taking it
// writes nothing to disk. The socket listens from the claim on, but its requests are read only
// from serve() on (after the first frame); until then the kernel holds them.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `dataFolder` names the instance (its lock and socket names derive from it).
    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance, or runs unguarded (with a warning)
    // because the lock cannot be had or its holder does not answer; false only when another
    // instance holds the folder and answered (it has been asked to show its window).
    bool claim();
    // Reads the requests of later starts, those that came since the claim first.
    void serve();

    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

    // The app's runtime folder: the platform's per-user runtime location.
    static QString runtimeFolder();

Q_SIGNALS:
    // Another start asked this instance to show its window.
    void activationRequested();

private:
    bool askRunningInstance();
    void releaseLock();

    QString m_folder;
    QString m_base;
    int m_lockFd = -1;
    int m_listenFd = -1; // listening, until serve() hands it to m_server
    std::unique_ptr<QLocalServer> m_server;
};
