#pragma once

#include "models/BookSource.h"

#include <QColor>
#include <QString>

#include <map>

// How a book source's health shows: texts and colours of its weight code, the colour of its
// response time.
namespace SourceExt {

// By response time in milliseconds: grey below 1, then green, orange 300, orange, orange 900
// and from 30 s red 900.
QColor getSignalColor(qint64 ms);
QColor signalColor(const BookSource &source);

// By weight code 0 to -6 (1, 2 and 9 have no entry). The texts are translated in the
// language current when the tables are first used in this context.
const std::map<qint64, QString> &SourceWeightShortDescriptions();
const std::map<qint64, QString> &SourceWeightLongDescriptions();
const std::map<qint64, QColor> &SourceWeightColors();

} // namespace SourceExt
