/*
 * Starts a dbus-daemon of its own and hands out named connections to it; the destructor closes
 * those connections before it stops the daemon.
 */
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

// A private session bus for one test (a unix socket, no network).
class PrivateBus
{
public:
    PrivateBus()
    {
        // A missing program, or a failed start or read below, leaves m_address empty, which is
        // what ok() reports.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(
            daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // kill() does not wait; the QProcess destructor does.
            if (!m_process.waitForFinished(3000))
                m_process.kill();
        }
    }
    bool ok() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        // Names must differ: Qt returns the existing connection for a name already in use.
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_process;
    QString m_address;
    QStringList m_names;
};

} // namespace testsupport
