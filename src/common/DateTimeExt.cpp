/*
 * Turns times and byte counts into short text, using whole-number division so that fractions of a
 * unit are dropped.
 */
#include "common/DateTimeExt.h"

#include "common/Tr.h"

namespace DateTimeExt {

QString toSerialString(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString ago(const QDateTime &time, const QDateTime &now)
{
    const qint64 t = time.toSecsSinceEpoch();
    if (t < _referEpoch)
        return {};
    // A time later than `now` gives a negative difference and so reads as "time_just".
    const qint64 d = now.toSecsSinceEpoch() - t;
    if (d < 60)
        return Tr::text(QStringLiteral("time_just"));
    if (d < _hour)
        return QString::number(d / 60) + Tr::text(QStringLiteral("time_minutesAgo"));
    if (d < _day)
        return QString::number(d / _hour) + Tr::text(QStringLiteral("time_hoursAgo"));
    // There is no week or month step: 364 days stays in days, and 400 days becomes 1 year.
    if (d < _year)
        return QString::number(d / _day) + Tr::text(QStringLiteral("time_daysAgo"));
    return QString::number(d / _year) + Tr::text(QStringLiteral("time_yearsAgo"));
}

} // namespace DateTimeExt

namespace IntExt {

QString byteDescription(qint64 n)
{
    if (n < 1024)
        return QString::number(n);
    // 1536 gives "1K", as the half is cut off.
    if (n < 1048576)
        return QString::number(n / 1024) + QLatin1Char('K');
    if (n < 1073741824)
        return QString::number(n / 1048576) + QLatin1Char('M');
    return QString::number(n / 1073741824) + QLatin1Char('G');
}

} // namespace IntExt
