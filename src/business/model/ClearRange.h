#pragma once

#include <QDateTime>
#include <QTime>

#include <optional>
#include <utility>

// The range of a clear dialog of the day-grouped lists; passed to the clear operations, never
// stored.
enum class ClearRange { today, monthAgo, all };

// The [start, end) creation-time bounds of a range at local time `now` (each bound optional;
// both empty for all): today from local midnight; monthAgo before local midnight of the same
// day number one month earlier, with the calendar's normal overflow (31 March gives 3 March).
inline std::pair<std::optional<QDateTime>, std::optional<QDateTime>> clearRangeBounds(
    ClearRange range, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    switch (range) {
    case ClearRange::today:
        return { QDateTime(today, QTime(0, 0)), std::nullopt };
    case ClearRange::monthAgo: {
        // Overflow as a calendar with day overflow does it: day 31 of a 28-day month is day 3 of
        // the next month.
        const QDate firstOfPrevious = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QDate day = firstOfPrevious.addDays(today.day() - 1);
        return { std::nullopt, QDateTime(day, QTime(0, 0)) };
    }
    case ClearRange::all:
        break;
    }
    return { std::nullopt, std::nullopt };
}
