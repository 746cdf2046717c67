/*
 * Runs lighttpd as a child process for a test: it writes a user file and a configuration into a
 * temporary folder, starts the program on a probed port and returns once a TCP connection
 * succeeds. The constructor keeps the result of start() in m_error, so a failure is a text to
 * check and not an exception. The destructor ends the process before the folder goes.
 */
#include "tests/support/WebDavServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the number for
    // lighttpd.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

WebDavServer::WebDavServer()
{
    m_error = start();
}

WebDavServer::~WebDavServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The wait matters: m_dir is removed after this body, and the server must not be using it
        // by then.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

QString WebDavServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QString WebDavServer::root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString WebDavServer::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    QString program = QStandardPaths::findExecutable(QStringLiteral("lighttpd"));
    // The sbin folders are often not on an ordinary user's PATH.
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("lighttpd"), { QStringLiteral("/usr/sbin") });
    if (program.isEmpty())
        return QStringLiteral("lighttpd is not installed (scripts/setup installs it)");
    QDir().mkpath(root());
    QFile users(m_dir.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly))
        return users.errorString();
    users.write(QByteArray(kUser) + ':' + kPassword + '\n');
    users.close();

    // A port taken between the probe and the start makes lighttpd exit: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        // A single arg() call fills each place of %3: the log, the property database and the user
        // file.
        const QString config = QStringLiteral(R"(server.document-root = "%1"
server.bind = "127.0.0.1"
server.port = %2
server.modules = ("mod_auth", "mod_authn_file", "mod_webdav")
server.errorlog = "%3/error.log"
server.max-request-size = 2097151
webdav.activate = "enable"
webdav.is-readonly = "disable"
webdav.sqlite-db-name = "%3/props.db"
auth.backend = "plain"
auth.backend.plain.userfile = "%3/users"
auth.require = ( "/" => ( "method" => "basic", "realm" => "dav", "require" => "valid-user" ) )
)")
                                   .arg(root())
                                   .arg(m_port)
                                   .arg(m_dir.path());
        QFile file(m_dir.filePath(QStringLiteral("lighttpd.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(config.toUtf8());
        file.close();
        m_process = std::make_unique<QProcess>();
        // One channel, so that readAll() below has both the output and the errors for the failure
        // text.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // With -D lighttpd stays in the foreground, so QProcess holds the server itself and
        // terminate() reaches it.
        m_process->start(program, { QStringLiteral("-D"), QStringLiteral("-f"), file.fileName() });
        if (!m_process->waitForStarted(5000))
            return QStringLiteral("lighttpd did not start: ") + m_process->errorString();
        for (int i = 0; i < 100 && m_process->state() == QProcess::Running; ++i) {
            // Started is not yet listening: only an accepted connection ends the wait with
            // success, the empty text.
            if (answers(m_port))
                return QString();
            QThread::msleep(50);
        }
        m_process->waitForFinished(1000);
    }
    QFile log(m_dir.filePath(QStringLiteral("error.log")));
    log.open(QIODevice::ReadOnly);
    return QStringLiteral("lighttpd did not answer: ") + QString::fromUtf8(m_process->readAll() + log.readAll());
}

} // namespace testsupport
