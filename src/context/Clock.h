#pragma once

#include <QDateTime>

#include <atomic>

// The time as the app sees it. The system clock by default; tests install a ManualClock
// so time stamps are fixed and waits need no real time.
class Clock
{
public:
    virtual ~Clock();
    // The wall-clock time.
    virtual QDateTime now() const;
    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 monotonicMs() const;
};

// A clock that moves only when told.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC));

    QDateTime now() const override;
    qint64 monotonicMs() const override;

    void advance(qint64 ms);
    void set(const QDateTime &time);

private:
    std::atomic<qint64> m_epochMs;
    std::atomic<qint64> m_monotonicMs { 0 };
};
