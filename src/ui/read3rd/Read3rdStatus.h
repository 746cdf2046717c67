#pragma once

#include "context/ContextSetting.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FlipTimer;
class Reader3rdLogic;
class ScreenSaverInhibitor;

// The status of the reading session: the clock and battery level the status bars show, and the
// lock that keeps the screen awake for the time the preferences give.
class Read3rdStatus : public QObject
{
    Q_OBJECT
public:
    // Reading the battery: the level from 0 to 1; throws when it cannot be read.
    static double readBatteryLevel();
    static inline ContextSetting<std::function<double()>> batteryLevelSource { &Read3rdStatus::readBatteryLevel };
    // The bus of the screen saver that the wake lock talks to; empty: the session bus.
    static inline ContextSetting<QString> wakeLockBus { QString() };

    explicit Read3rdStatus(Reader3rdLogic &reader);
    ~Read3rdStatus() override;

    QString clockText() const { return m_clockText; }
    double batteryLevel() const { return m_batteryLevel; }
    std::optional<int> lockMinutes() const { return m_lockMinutes; }
    ScreenSaverInhibitor &wakeLock() const { return *m_wakeLock; }
    // Reads the clock and the battery at the turn of a minute (at once with `force`) and counts
    // the minutes of the wake lock.
    void updateStatus(bool force = false);
    // Takes or drops the wake lock as the preference says.
    void setupLockTime();
    void updateLockTime();
    // Updates the status every second until close().
    void listen();
    void close();

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<ScreenSaverInhibitor> m_wakeLock;
    std::unique_ptr<FlipTimer> m_statusTimer;
    double m_batteryLevel = 0;
    QString m_clockText;
    std::optional<int> m_lockMinutes;
};
