#include "global/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    , m_folder(runtimeFolder())
{
    const QByteArray id
        = QCryptographicHash::hash(QDir::cleanPath(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_base = m_folder + QStringLiteral("/instance-") + QString::fromLatin1(id);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    releaseLock();
}

void SingleInstance::releaseLock()
{
    // The file stays: removing it would let a start that opened it just before lock a file
    // nobody else can see anymore.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    releaseLock();
    // Not inherited by the processes the app starts, which would hold it on after the app.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int locked = -1;
    int error = errno;
    if (fd >= 0) {
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        error = errno;
    }
    if (locked != 0) {
        if (fd >= 0)
            ::close(fd);
        if (error != EWOULDBLOCK) {
            // The runtime folder cannot hold a lock: run unguarded rather than not at all.
            qWarning().noquote() << "--> no instance lock at" << lockPath()
                                 << QStringLiteral("(%1); running without it").arg(qt_error_string(error));
            return true;
        }
        if (askRunningInstance())
            return false;
        qWarning().noquote() << "--> the instance lock" << lockPath()
                             << "is held by a process that does not answer; running without it";
        return true;
    }
    m_lockFd = fd;
    // The holder's process id, for whoever looks at the file; the lock does not depend on it.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0)
        qDebug().noquote() << "--> cannot write the instance lock's process id:" << qt_error_string(errno);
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
