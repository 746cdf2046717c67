/*
 * Paints a column of visual lines from glyphs already laid out for the chapter, and tells where
 * characters sit and which offset a point hits. Spans built for the column give each line its
 * lead, colours and backgrounds; the chapter layout gives the glyphs and unjustified edges, to
 * which justification shifts are added. Painting and hit testing make their boxes with the same
 * helper and stack them the same way, so they agree when given the same column, theme, origin and
 * width. A line without a layout takes up height but draws nothing.
 */
#include "ui/read3rd/engine/ReaderPainter.h"

#include "ui/read3rd/engine/ChapterTextLayout.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include <QGlyphRun>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace {

// Character edges of the line as laid out (no justification), from the line's left.
QList<double> laidOutEdges(const ReaderLine &line)
{
    // Needs hasLayout(line) to hold, as the layout is dereferenced unchecked. The loop includes k
    // == n, so a line of three characters 10 wide gives the four edges 0, 10, 20, 30.
    const ChapterTextLayout &chapter = *line.layout;
    const QTextLine tl = chapter.layout.lineAt(line.layoutLine);
    const int p1 = int(line.range.start - chapter.base);
    const int n = int(line.range.length());
    QList<double> edges;
    edges.reserve(n + 1);
    for (int k = 0; k <= n; ++k)
        edges.append(tl.cursorToX(p1 + k) - tl.x());
    return edges;
}

bool hasLayout(const ReaderLine &line)
{
    // Also covers the default layoutLine of -1. boxOf uses the same index on
    // ChapterTextLayout::lines, so that list needs an entry for each line of the layout.
    return line.layout && line.layoutLine >= 0 && line.layoutLine < line.layout->layout.lineCount();
}

struct Piece {
    int from = 0; // character range within the line
    int to = 0;
    // Points into the ReaderSpans held by paintColumn, which must outlive the pieces.
    const ReaderSpan *span = nullptr;
};

// The line's box: the text sits at the foot of it, in a band as tall as its line height plus
// the line's share of the column's spare height.
ReaderLineBox boxOf(const ReaderLine &line, double top, double left)
{
    ReaderLineBox box;
    box.range = line.range;
    box.top = top;
    box.bottom = top + line.height + line.justifyLine;
    box.left = left;
    if (!hasLayout(line)) {
        box.bandTop = top;
        box.band = line.height + line.justifyLine;
        return box;
    }
    const double textHeight = line.layout->lines.at(line.layoutLine).textHeight;
    // With top 100, height 40, textHeight 30 and justifyLine 4, the band starts at 110, is 34 tall
    // and ends at 144, which is also the box's bottom.
    box.bandTop = top + (line.height - textHeight);
    box.band = textHeight + line.justifyLine;
    box.edges = ReaderPainter::characterEdges(line);
    return box;
}

void paintLine(QPainter &painter, const ReaderLine &line, const ReaderLineBox &box, const QList<Piece> &pieces,
    double right, const ReaderPaintOptions &options)
{
    const ChapterTextLayout &chapter = *line.layout;
    const QTextLine tl = chapter.layout.lineAt(line.layoutLine);
    const int p1 = int(line.range.start - chapter.base);
    const double left = box.left;

    const QList<double> raw = laidOutEdges(line);
    const QList<double> shifts = ReaderUtils::justifyShifts(line);
    // Both lists are read with at() up to the line's length, so each needs an entry for the end
    // edge too.
    const auto shifted = [&](int k) { return raw.at(k) + shifts.at(k); };

    // The baseline divides the band as the font's ascent and descent do.
    const double metrics = tl.ascent() + tl.descent();
    // A band of 34 with ascent 15 and descent 5 puts the baseline 34 * 15 / 20 = 25.5 below
    // bandTop. Without font metrics it falls to the foot of the band.
    const double baseline = box.bandTop + (metrics > 0 ? box.band * tl.ascent() / metrics : box.band);

    // Backgrounds stop at the column's edge, where spaces hanging after a soft break would go on.
    for (const Piece &piece : pieces) {
        if (!piece.span->style.backgroundColor)
            continue;
        const double from = left + shifted(piece.from);
        const double to = std::min(right, left + shifted(piece.to));
        if (to > from)
            painter.fillRect(QRectF(from, box.bandTop, to - from, box.band), *piece.span->style.backgroundColor);
    }
    // Filled after the span backgrounds and before the glyphs, so the selection covers the former
    // and leaves the text on top.
    if (options.selection)
        for (const QRectF &rect : ReaderPainter::rangeRects({ box }, *options.selection, right))
            painter.fillRect(rect, options.selectionColor);

    // Glyph positions are in layout coordinates; taking this off leaves just a glyph's own offset
    // from the baseline, which is kept.
    const double lineBaseline = tl.y() + tl.ascent();
    for (const Piece &piece : pieces) {
        painter.setPen(piece.span->style.color.value_or(options.defaultColor));
        for (QGlyphRun run : chapter.layout.glyphRuns(p1 + piece.from, piece.to - piece.from)) {
            QList<QPointF> positions = run.positions();
            for (QPointF &pos : positions) {
                const double x = pos.x() - tl.x();
                // The character a glyph draws is the last one starting at or before it.
                const auto it = std::upper_bound(raw.cbegin(), raw.cend() - 1, x + 0.01);
                const int k = std::max(0, int(it - raw.cbegin()) - 1);
                pos = QPointF(left + x + shifts.at(k), baseline + (pos.y() - lineBaseline));
            }
            run.setPositions(positions);
            // The origin is zero because the positions already are painter coordinates.
            painter.drawGlyphRun(QPointF(), run);
        }
    }
}

ReaderSpans shownSpans(
    const QList<ReaderLine> &column, const ReaderTheme &theme, double width, const ReaderPaintOptions &options = {})
{
    SpanOptions spanOptions;
    spanOptions.highlight = options.highlight;
    spanOptions.isShow = true;
    spanOptions.keyword = options.keyword;
    return ReaderUtils::lines2SpanAndDimensions(column, theme, width, spanOptions);
}

// The shown lead of each line: the width of its lead placeholder.
QList<double> leadsOf(const ReaderSpans &spans, qsizetype lines)
{
    QList<double> leads(lines, 0.0);
    // Lines without a lead placeholder keep 0.
    for (const ReaderSpan &span : spans.spans)
        if (span.isPlaceholder && span.role == PlaceholderRole::lead && span.line >= 0 && span.line < lines)
            leads[span.line] = span.size.width();
    return leads;
}

} // namespace

namespace ReaderPainter {

void paintColumn(QPainter &painter, const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin,
    double width, const ReaderPaintOptions &options)
{
    const ReaderSpans spans = shownSpans(column, theme, width, options);
    const QList<double> leads = leadsOf(spans, column.size());

    // Runs once through the spans for the whole column, so they must be grouped by line in column
    // order; a span out of order would stop the matching for the lines after it.
    qsizetype s = 0;
    double top = origin.y();
    for (int i = 0; i < column.size(); ++i) {
        const ReaderLine &line = column.at(i);
        QList<Piece> pieces;
        int at = 0;
        const int chars = int(line.range.length());
        for (; s < spans.spans.size() && spans.spans.at(s).line == i; ++s) {
            const ReaderSpan &span = spans.spans.at(s);
            // A placeholder stands for no characters of the line, so `at` stays where it is.
            if (span.isPlaceholder)
                continue;
            // The "\n" of a hard break lies past the line's characters and draws nothing.
            const int to = std::min(chars, at + int(span.text.size()));
            if (to > at)
                pieces.append({ at, to, &span });
            // Advances by the full span, not the clipped one: for 5 characters, spans "abc" and
            // "de\n" give the pieces 0-3 and 3-5.
            at += int(span.text.size());
        }
        const ReaderLineBox box = boxOf(line, top, origin.x() + leads.at(i));
        if (!pieces.isEmpty() && hasLayout(line))
            paintLine(painter, line, box, pieces, origin.x() + width, options);
        top = box.bottom;
    }
}

QList<ReaderLineBox> lineBoxes(const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin, double width)
{
    const QList<double> leads = leadsOf(shownSpans(column, theme, width), column.size());
    QList<ReaderLineBox> boxes;
    boxes.reserve(column.size());
    double top = origin.y();
    for (int i = 0; i < column.size(); ++i) {
        boxes.append(boxOf(column.at(i), top, origin.x() + leads.at(i)));
        top = boxes.constLast().bottom;
    }
    return boxes;
}

std::optional<qsizetype> offsetAt(const QList<ReaderLineBox> &boxes, QPointF point)
{
    if (boxes.isEmpty())
        return std::nullopt;
    if (point.y() < boxes.constFirst().top)
        return boxes.constFirst().range.start;
    // Boxes run from top to bottom, so the first one whose bottom lies below the point is the line
    // under it.
    const auto below
        = std::find_if(boxes.cbegin(), boxes.cend(), [&](const ReaderLineBox &box) { return point.y() < box.bottom; });
    if (below == boxes.cend())
        return boxes.constLast().range.end;
    const ReaderLineBox &box = *below;
    if (box.edges.isEmpty())
        return box.range.start;
    const double x = point.x() - box.left;
    qsizetype best = 0;
    // The strict comparison leaves a tie with the earlier edge: for edges 0, 10, 20 and x = 15,
    // the result is range.start + 1.
    for (qsizetype k = 1; k < box.edges.size(); ++k)
        if (std::abs(box.edges.at(k) - x) < std::abs(box.edges.at(best) - x))
            best = k;
    return box.range.start + best;
}

QList<QRectF> rangeRects(const QList<ReaderLineBox> &boxes, TextRange range, double right)
{
    QList<QRectF> rects;
    for (const ReaderLineBox &box : boxes) {
        // Range 8-15 on a line covering 10-20 is cut to 10-15, that is edges 0 and 5 of the line.
        const qsizetype from = std::max(range.start, box.range.start);
        const qsizetype to = std::min(range.end, box.range.end);
        if (to <= from || box.edges.isEmpty())
            continue;
        const double x1 = box.left + box.edges.at(from - box.range.start);
        const double x2 = std::min(right, box.left + box.edges.at(to - box.range.start));
        // Fails when the covered part lies wholly past `right`, as hanging spaces can.
        if (x2 > x1)
            rects.append(QRectF(x1, box.bandTop, x2 - x1, box.band));
    }
    return rects;
}

QList<double> characterEdges(const ReaderLine &line)
{
    if (!hasLayout(line))
        return {};
    QList<double> edges = laidOutEdges(line);
    const QList<double> shifts = ReaderUtils::justifyShifts(line);
    for (qsizetype k = 0; k < edges.size() && k < shifts.size(); ++k)
        edges[k] += shifts.at(k);
    return edges;
}

} // namespace ReaderPainter
