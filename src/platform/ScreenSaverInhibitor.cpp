/*
 * Asks the desktop's screen saver to stay off through asynchronous bus calls. acquire and release
 * change the wanted state at once, while the cookie that ends the inhibition arrives later. When
 * the two cross, the answer's handler looks at the wanted state and keeps the cookie or gives it
 * straight back.
 */
#include "platform/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <utility>

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release();
}

void ScreenSaverInhibitor::acquire(const QString &reason)
{
    if (m_held)
        return;
    m_held = true;
    // A call still out is not doubled: after take, release and take, the first answer finds m_held
    // true and its cookie serves the second take.
    if (!m_bus.isConnected() || m_pending)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    const QString app = QCoreApplication::applicationName();
    call << (app.isEmpty() ? QStringLiteral("reader") : app) << reason;
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<quint32> reply = *w;
        // m_held stays true after a failure, so a new call needs a release first.
        if (reply.isError()) {
            qInfo().noquote() << "--> screen saver inhibit failed: " + reply.error().message();
        } else if (m_held) {
            m_cookie = reply.value();
        } else {
            unInhibit(reply.value()); // released while the answer was on its way
        }
        Q_EMIT answered();
    });
}

void ScreenSaverInhibitor::release()
{
    if (!m_held)
        return;
    m_held = false;
    // Emptied while being read, so a cookie is given back once.
    if (const auto cookie = std::exchange(m_cookie, std::nullopt))
        unInhibit(*cookie);
}

void ScreenSaverInhibitor::unInhibit(quint32 cookie)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        Q_EMIT answered();
    });
}
