#pragma once

#include "JsEngine.h"
#include "models/BookSource.h"

#include <QDateTime>
#include <QString>

// The host channels a book source's scripts call as methods of the global `java` object.
namespace SourceJsEngine {

// The working channels, then the unsupported ones, on the source's engine (nothing without one).
void setupChannels(BookSource &source);
// The same channels on a given engine of that source.
void setupChannels(BookSource &source, JsEngine &engine);
void setupSyncChannels(BookSource &source, JsEngine &engine);
void setupUnsupportedChannels(JsEngine &engine);

// "java_timeFormat": the date-time text (slashed date, ISO 8601, or date and hours with optional
// minutes, seconds, fraction and "Z") formatted by an ICU pattern, without time-zone conversion.
// Throws for a time of another form or a blank pattern.
QString timeFormat(const QString &time, const QString &pattern);
inline const QString kDefaultTimePattern = QStringLiteral("yyyy/MM/dd HH:mm");

} // namespace SourceJsEngine
