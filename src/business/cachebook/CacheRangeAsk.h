#pragma once

#include "common/DialogRequest.h"

#include <optional>

// The chapters chosen in the range dialog: positions from `start` to `end`, both included
// (truncated to integers). An end of 0 or below means every chapter not cached yet.
struct ChapterRange {
    double start = 0;
    double end = 0;
};

// Asks which chapters of a book to cache (`total` chapters, the slider starting at `start`);
// answers the range, start -1 for every chapter not cached yet, none when dismissed.
class CacheRangeAsk : public DialogRequest, public DialogAnswer<std::optional<ChapterRange>>
{
    Q_OBJECT
    Q_PROPERTY(int total READ total CONSTANT FINAL)
    Q_PROPERTY(int start READ start CONSTANT FINAL)
public:
    CacheRangeAsk(int total, int start)
        : DialogRequest(QStringLiteral("cacheRange"))
        , m_total(total)
        , m_start(start)
    {
    }
    int total() const { return m_total; }
    int start() const { return m_start; }
    Q_INVOKABLE void choose(double start, double end) { give(*this, ChapterRange { start, end }); }

private:
    int m_total;
    int m_start;
};
