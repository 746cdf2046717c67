#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A real WebDAV server (lighttpd with mod_webdav) on 127.0.0.1, serving a private folder with
// Basic authentication; started by the constructor, stopped by the destructor. A server that
// cannot start fails the test (start() gives the reason).
class WebDavServer
{
public:
    static constexpr const char *kUser = "reader";
    static constexpr const char *kPassword = "pa55-w0rd!";

    WebDavServer();
    ~WebDavServer();
    WebDavServer(const WebDavServer &) = delete;
    WebDavServer &operator=(const WebDavServer &) = delete;

    // Empty when it runs; else why it does not.
    QString error() const { return m_error; }
    // "http://127.0.0.1:<port>/"
    QString url() const;
    // The served folder: what the server holds, for checks and for setting up.
    QString root() const;
    quint16 port() const { return m_port; }

private:
    QString start();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace testsupport
