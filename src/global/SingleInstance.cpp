#include "global/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kShown = "shown\n";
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
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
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

SingleInstance::Claim SingleInstance::claim()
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
            return Claim::ours;
        }
        if (askRunningInstance())
            return Claim::shown;
        qWarning().noquote() << "--> the instance lock" << lockPath() << "is held by a process that does not answer";
        return Claim::unanswered;
    }
    m_lockFd = fd;
    // The holder's process id, for whoever looks at the file; the lock does not depend on it.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0)
        qDebug().noquote() << "--> cannot write the instance lock's process id:" << qt_error_string(errno);
    // The socket is made with the system's calls: Qt's local server, and the network library's
    // code with it, waits for serve().
    const QByteArray socketName = QFile::encodeName(socketPath());
    ::unlink(socketName.constData()); // a socket left by a killed run
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QString failed;
    if (size_t(socketName.size()) >= sizeof(address.sun_path)) {
        failed = QStringLiteral("the path is too long");
    } else if (listenFd < 0) {
        failed = qt_error_string(errno);
    } else {
        std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
        if (::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
            || ::chmod(socketName.constData(), 0600) != 0 || ::listen(listenFd, SOMAXCONN) != 0)
            failed = qt_error_string(errno);
    }
    if (!failed.isEmpty()) {
        qWarning().noquote() << "--> cannot listen on" << socketPath() << ":" << failed;
        if (listenFd >= 0)
            ::close(listenFd);
        return Claim::ours;
    }
    m_listenFd = listenFd;
    return Claim::ours;
}

void SingleInstance::runUnguarded()
{
    qWarning().noquote() << "--> the instance lock" << lockPath()
                         << "is held by a process that does not answer; running without it";
}

void SingleInstance::serve()
{
    if (m_listenFd < 0)
        return;
    m_server = std::make_unique<QLocalServer>();
    if (!m_server->listen(qintptr(m_listenFd))) {
        qWarning().noquote() << "--> cannot serve" << socketPath() << ":" << m_server->errorString();
        return;
    }
    m_listenFd = -1;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                const QByteArray line = peer->readAll();
                if (line.startsWith(kActivate.trimmed())) {
                    qInfo().noquote() << "--> another start asked for the window";
                    Q_EMIT activationRequested();
                    // The answer tells the asking start that this instance is alive.
                    peer->write(kShown);
                    peer->flush();
                }
                peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askRunningInstance()
{
    // The kernel accepts the connection and takes the request for a stopped or hung process
    // too: only its answer tells that it runs.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    QDeadlineTimer deadline(kAnswerWait);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        qWarning().noquote() << "--> the running instance does not answer:" << socket.errorString();
        return false;
    }
    socket.write(kActivate);
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    answer += socket.readAll();
    if (answer.startsWith(kShown))
        return true;
    qWarning().noquote() << "--> the running instance took the request for its window but did not answer";
    return false;
}
