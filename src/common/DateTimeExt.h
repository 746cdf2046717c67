#pragma once

#include <QDateTime>
#include <QString>

namespace DateTimeExt {

constexpr qint64 _hour = 3600;
constexpr qint64 _day = _hour * 24;
constexpr qint64 _year = _day * 365;
constexpr qint64 _referEpoch = 946684800; // 2000-01-01 00:00 UTC

// Local time as "yyyyMMddHHmmss".
QString toSerialString(const QDateTime &time);
// "just now", "5 minutes ago" … in the current language; empty before 2000.
QString ago(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

} // namespace DateTimeExt

namespace IntExt {
// 1023 → "1023", 1024 → "1K", 1048576 → "1M", 1073741824 → "1G".
QString byteDescription(qint64 bytes);
} // namespace IntExt
