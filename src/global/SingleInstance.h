#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// One running app per data folder: the first start holds a lock in the app's runtime folder
// and listens on a local socket next to it; a later start asks it through the socket to
// bring its window to the front, and then ends once it answers. The lock is the kernel's (flock)
// on a file that stays: it goes with the process that holds it, so no lock is ever left stale,
// and taking it writes nothing to disk. The socket listens from the claim on, but its requests
// are read and answered only from serve() on (after the first frame); until then the kernel
// holds them, and the asking start waits for the answer (`kAnswerWait`).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `dataFolder` names the instance (its lock and socket names derive from it).
    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        ours, // this process is now the running instance, or runs unguarded (with a warning)
              // because the runtime folder holds no lock
        shown, // another instance holds the folder and answered: it shows its window
        unanswered, // another process holds the lock and does not answer (hung or stopped)
    };
    Claim claim();
    // After `unanswered`, when the user starts anyway: runs without the lock, with a warning.
    void runUnguarded();

    // How long a later start waits for the running instance's answer.
    static constexpr int kAnswerWait = 5000;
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
    // Whether the holder of the lock answered the request for its window.
    bool askRunningInstance();
    void releaseLock();

    QString m_folder;
    QString m_base;
    int m_lockFd = -1;
    int m_listenFd = -1; // listening, until serve() hands it to m_server
    std::unique_ptr<QLocalServer> m_server;
};
