#pragma once

#include <QString>

// One playlist entry of a speech player: one text fragment of a chapter. Offsets count
// UTF-16 units of the chapter's spoken text.
struct MediaEntry {
    QString uri; // the loopback address of its audio; empty for a voice spoken directly
    QString text;
    qint64 start = 0, end = 0, total = 0;
    QString voiceId;
    int retry = 0; // failed attempts so far
};

// The duration estimate shared by the players and the handler: the time to speak `count`
// characters at `rate`, in whole milliseconds.
inline qint64 textTtsMS(qint64 count, double rate = 1.0)
{
    return qint64(double(count) * (46.097 * rate * rate - 218.67 * rate + 421.96));
}
