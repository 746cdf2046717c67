/*
 * Supplies the reader's clock text and battery level and holds the wake lock. A one-second timer
 * calls updateStatus(), which lets through the ticks at second 0, counts a lock minute, rereads
 * both values and emits changed(). setupLockTime() decides whether minutes are counted at all.
 */
#include "ui/read3rd/Read3rdStatus.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"

#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "platform/ScreenSaverInhibitor.h"

#include <QDir>
#include <QFile>

#include <algorithm>

Read3rdStatus::Read3rdStatus(Reader3rdLogic &reader)
    : QObject(&reader)
{
    const QString bus = wakeLockBus;
    // The bus is chosen once, at construction.
    m_wakeLock = std::make_unique<ScreenSaverInhibitor>(bus.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(bus, QStringLiteral("reader-wake")));
}

Read3rdStatus::~Read3rdStatus() = default;

double Read3rdStatus::readBatteryLevel()
{
    const QDir supplies(QStringLiteral("/sys/class/power_supply"));
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile type(supplies.filePath(name + QStringLiteral("/type")));
        if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() != "Battery")
            continue;
        QFile capacity(supplies.filePath(name + QStringLiteral("/capacity")));
        bool ok = false;
        const int percent = capacity.open(QIODevice::ReadOnly) ? capacity.readAll().trimmed().toInt(&ok) : 0;
        // The first battery with a readable number wins, so 87 gives 0.87; otherwise the next
        // supply is tried.
        if (ok)
            return std::clamp(percent, 0, 100) / 100.0;
    }
    throw std::runtime_error("no battery");
}

void Read3rdStatus::updateStatus(bool force)
{
    const QDateTime now = AppContext::current().clock().now().toLocalTime();
    if (!force && now.time().second() != 0)
        return;
    updateLockTime();
    m_clockText = now.toString(QStringLiteral("HH:mm"));
    try {
        m_batteryLevel = batteryLevelSource();
    } catch (const std::exception &e) {
        // A failed reading keeps the last level, and the clock still updates.
        qInfo().noquote() << "--> battery: " + QString::fromUtf8(e.what());
    }
    Q_EMIT changed();
}

void Read3rdStatus::setupLockTime()
{
    const qint64 minutes = PrefsReadControl::lockTime();
    // Above zero the lock is held and counted, below zero it is held without a count, and at zero
    // it is released.
    if (minutes > 0) {
        m_wakeLock->acquire(QStringLiteral("reading"));
        m_lockMinutes = 0;
    } else if (minutes < 0) {
        m_wakeLock->acquire(QStringLiteral("reading"));
        m_lockMinutes.reset();
    } else {
        m_wakeLock->release();
        m_lockMinutes.reset();
    }
}

void Read3rdStatus::updateLockTime()
{
    if (!m_lockMinutes)
        return;
    ++*m_lockMinutes;
    // With a preference of 5, counts 1 to 5 keep the lock and the sixth releases it. Emptying the
    // count makes later calls return at once.
    if (PrefsReadControl::lockTime() < *m_lockMinutes) {
        m_lockMinutes.reset();
        m_wakeLock->release();
    }
}

void Read3rdStatus::listen()
{
    m_statusTimer = ReaderTimers::make([this] { updateStatus(); });
    m_statusTimer->start(1000, true);
}

void Read3rdStatus::close()
{
    // The lock object itself stays, so wakeLock() remains usable after closing.
    m_wakeLock->release();
    m_statusTimer.reset();
}
