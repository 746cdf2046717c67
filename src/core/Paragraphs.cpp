// Paragraph splitting and the plain-text clean-up of chapter bodies.
#include "core/RegExps.h"
#include "core/StringExt.h"

#include "core/HtmlTree.h"

#include <optional>

namespace StringExt {

namespace {

// Matches a whole run of end marks, each with an optional closing quote, so "?!" ends one
// sentence, not two.
const QRegularExpression &sentencePattern()
{
    static const QRegularExpression re(QStringLiteral("([;.?!；。？！][\"”]?)+"));
    return re;
}

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Appends text[from, to) with each run of CR/LF as one "\n" and white space trimmed at both ends;
// appends nothing (and returns false) when nothing is left.
bool appendWrapped(QString &out, const QChar *text, qsizetype from, qsizetype to, bool separate)
{
    while (from < to && text[from].isSpace())
        ++from;
    while (to > from && text[to - 1].isSpace())
        --to;
    if (from == to)
        return false;
    // Comes after the empty check, so a blank range leaves no stray line break.
    if (separate)
        out += u'\n';
    qsizetype copied = from;
    for (qsizetype i = from; i < to; ++i) {
        if (!isBreak(text[i]))
            continue;
        out.append(text + copied, i - copied);
        out += u'\n';
        while (i + 1 < to && isBreak(text[i + 1]))
            ++i;
        copied = i + 1;
    }
    out.append(text + copied, to - copied);
    return true;
}

} // namespace

// Yields half-open ranges that follow each other without gaps, each separator belonging to the
// range it ends. The steps run in order on the previous step's result: cut, split long ranges,
// merge short ones, then absorb a short tail.
QList<TextRange> splitIntoParagraphs(
    const QString &text, bool splitLong, bool mergeShort, const QRegularExpression *pattern)
{
    QList<TextRange> ranges;
    if (text.isEmpty())
        return ranges;
    qsizetype from = 0;
    if (!pattern) {
        // The line-break pattern, scanned directly: each run of CR/LF ends a range.
        const QChar *d = text.constData();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n;) {
            if (isBreak(d[i])) {
                qsizetype j = i + 1;
                while (j < n && isBreak(d[j]))
                    ++j;
                ranges.append({ from, j });
                from = j;
                i = j;
            } else {
                ++i;
            }
        }
    } else {
        auto it = pattern->globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // An empty match separates nothing and would only add a cut in the middle of a
            // paragraph.
            if (m.capturedLength() == 0)
                continue;
            ranges.append({ from, m.capturedEnd() });
            from = m.capturedEnd();
        }
    }
    if (from < text.size())
        ranges.append({ from, text.size() });

    if (splitLong) {
        QList<TextRange> split;
        for (const TextRange &r : ranges) {
            if (r.length() <= 500) {
                split.append(r);
                continue;
            }
            // The inner call has splitLong off, so the recursion stops after one level. Its
            // offsets count from the slice: {0, 120} within a range starting at 700 becomes {700,
            // 820}.
            const auto inner = splitIntoParagraphs(text.mid(r.start, r.length()), false, true, &sentencePattern());
            for (const TextRange &i : inner)
                split.append({ i.start + r.start, i.end + r.start });
        }
        ranges = split;
    }

    if (mergeShort) {
        QList<TextRange> merged;
        // Start of a run of short ranges still to be joined. Lengths 40, 50 and 30 from 0 reach
        // 90, which is not enough, then 120, and become one range.
        std::optional<qsizetype> pending;
        for (const TextRange &r : ranges) {
            if (!pending) {
                if (r.length() >= 100)
                    merged.append(r);
                else
                    pending = r.start;
            } else if (r.end - *pending > 100) {
                merged.append({ *pending, r.end });
                pending.reset();
            }
        }
        // A run that never passed 100 characters is still kept, or its text would be lost.
        if (pending && !ranges.isEmpty() && *pending < ranges.last().end)
            merged.append({ *pending, ranges.last().end });
        ranges = merged;
    }

    // Applies even without mergeShort: ranges of 300 and 60 characters end up as one of 360.
    if (ranges.size() >= 2 && ranges.last().length() < 100) {
        const TextRange last = ranges.takeLast();
        ranges.last().end = last.end;
    }
    return ranges;
}

QString singleWrap(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendWrapped(out, text.constData(), 0, text.size(), false);
    return out;
}

QString pureText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QChar *d = text.constData();
    bool any = false;
    // The call stands left of ||, so it runs for each range; the other way round, nothing would be
    // appended after the first success.
    for (const TextRange &r : splitIntoParagraphs(text, true))
        any = appendWrapped(out, d, r.start, r.end, any) || any;
    return out;
}

QString pureContent(const QString &html)
{
    // Text without a tag skips the HTML parse and goes straight to the clean-up.
    if (!RegExps::htmlTag().match(html).hasMatch())
        return pureText(html);
    return pureText(HtmlTree::parseDivFragment(html)->root().text());
}

} // namespace StringExt
