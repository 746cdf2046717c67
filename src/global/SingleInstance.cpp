#include "global/SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace {
constexpr int kAskTimeoutMs = 3000;
const QByteArray kActivate = "activate\n";
} // namespace

QString SingleInstance::runtimeFolder()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (root.isEmpty())
        root = QDir::tempPath();
    return root + QStringLiteral("/com.brevan.reader");
}

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
{
    const QByteArray id
        = QCryptographicHash::hash(QDir::cleanPath(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_base = runtimeFolder() + QStringLiteral("/instance-") + QString::fromLatin1(id);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    QDir().mkpath(runtimeFolder());
    QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock left by a process that no longer runs is taken over at once.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            if (askRunningInstance()) {
                m_lock.reset();
                return false;
            }
            // Nobody answers: the lock is stale (an empty or cut lock file names no owner to
            // test) or its owner hangs. A stale lock is taken over; else the app runs unguarded.
            const TakeOver taken = takeOverSilentLock();
            if (taken != TakeOver::taken) {
                qWarning().noquote() << "--> the instance lock" << lockPath()
                                     << (taken == TakeOver::ownerRuns
                                                ? "is held by a process that does not answer; running without it"
                                                : "cannot be taken over; running without it");
                m_lock.reset();
                return true;
            }
        } else {
            // The runtime folder cannot hold a lock: run unguarded rather than not at all.
            qWarning().noquote() << "--> no instance lock at" << lockPath() << "; running without it";
            return true;
        }
    }
    QLocalServer::removeServer(socketPath()); // a socket left by a killed run
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qWarning().noquote() << "--> cannot listen on" << socketPath() << ":" << m_server->errorString();
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                const QByteArray line = peer->readAll();
                if (line.startsWith(kActivate.trimmed())) {
                    qInfo().noquote() << "--> another start asked for the window";
                    Q_EMIT activationRequested();
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

SingleInstance::TakeOver SingleInstance::takeOverSilentLock()
{
    qint64 pid = 0;
    QString host;
    QString app;
    const bool named = m_lock->getLockInfo(&pid, &host, &app);
    const bool ownerRuns = named && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        && (host.isEmpty() || host == QSysInfo::machineHostName());
    if (ownerRuns)
        return TakeOver::ownerRuns;
    qWarning().noquote() << "--> taking over the stale instance lock" << lockPath();
    m_lock->removeStaleLockFile();
    return m_lock->tryLock(0) ? TakeOver::taken : TakeOver::failed;
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kAskTimeoutMs)) {
        qWarning().noquote() << "--> the running instance does not answer:" << socket.errorString();
        return false;
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(kAskTimeoutMs);
    socket.waitForDisconnected(kAskTimeoutMs);
    return true;
}
