#include "ui/read3rd/engine/ReaderPainter.h"

#include "ui/read3rd/engine/ChapterTextLayout.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include <QGlyphRun>
#include <QTextLine>

#include <algorithm>

namespace {

// Character edges of the line as laid out (no justification), from the line's left.
QList<double> laidOutEdges(const ReaderLine &line)
{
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
    return line.layout && line.layoutLine >= 0 && line.layoutLine < line.layout->layout.lineCount();
}

struct Piece {
    int from = 0; // character range within the line
    int to = 0;
    const ReaderSpan *span = nullptr;
};

void paintLine(QPainter &painter, const ReaderLine &line, const QList<Piece> &pieces, double top, double left,
    double right, const ReaderPaintOptions &options)
{
    const ChapterTextLayout &chapter = *line.layout;
    const QTextLine tl = chapter.layout.lineAt(line.layoutLine);
    const ChapterTextLayout::Line &geometry = chapter.lines.at(line.layoutLine);
    const int p1 = int(line.range.start - chapter.base);
    const double j = line.justifyLetter;

    const QList<double> raw = laidOutEdges(line);
    const auto shifted = [&](int k) { return raw.at(k) + k * j; };

    // The text sits at the foot of the line's box, in a band as tall as its line height plus
    // the line's share of the column's spare height; the baseline divides the band as the
    // font's ascent and descent do.
    const double bandTop = top + (line.height - geometry.textHeight);
    const double band = geometry.textHeight + line.justifyLine;
    const double metrics = tl.ascent() + tl.descent();
    const double baseline = bandTop + (metrics > 0 ? band * tl.ascent() / metrics : band);

    // Backgrounds stop at the column's edge, where spaces hanging after a soft break would go on.
    for (const Piece &piece : pieces) {
        if (!piece.span->style.backgroundColor)
            continue;
        const double from = left + shifted(piece.from);
        const double to = std::min(right, left + shifted(piece.to));
        if (to > from)
            painter.fillRect(QRectF(from, bandTop, to - from, band), *piece.span->style.backgroundColor);
    }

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
                pos = QPointF(left + x + k * j, baseline + (pos.y() - lineBaseline));
            }
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(), run);
        }
    }
}

} // namespace

namespace ReaderPainter {

void paintColumn(QPainter &painter, const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin,
    double width, const ReaderPaintOptions &options)
{
    SpanOptions spanOptions;
    spanOptions.highlight = options.highlight;
    spanOptions.isShow = true;
    spanOptions.keyword = options.keyword;
    const ReaderSpans spans = ReaderUtils::lines2SpanAndDimensions(column, theme, width, spanOptions);

    qsizetype s = 0;
    double top = origin.y();
    for (int i = 0; i < column.size(); ++i) {
        const ReaderLine &line = column.at(i);
        double lead = 0;
        QList<Piece> pieces;
        int at = 0;
        const int chars = int(line.range.length());
        for (; s < spans.spans.size() && spans.spans.at(s).line == i; ++s) {
            const ReaderSpan &span = spans.spans.at(s);
            if (span.isPlaceholder) {
                if (span.role == PlaceholderRole::lead)
                    lead = span.size.width();
                continue;
            }
            // The "\n" of a hard break lies past the line's characters and draws nothing.
            const int to = std::min(chars, at + int(span.text.size()));
            if (to > at)
                pieces.append({ at, to, &span });
            at += int(span.text.size());
        }
        if (!pieces.isEmpty() && hasLayout(line))
            paintLine(painter, line, pieces, top, origin.x() + lead, origin.x() + width, options);
        top += line.height + line.justifyLine;
    }
}

QList<double> characterEdges(const ReaderLine &line)
{
    if (!hasLayout(line))
        return {};
    QList<double> edges = laidOutEdges(line);
    for (qsizetype k = 0; k < edges.size(); ++k)
        edges[k] += double(k) * line.justifyLetter;
    return edges;
}

} // namespace ReaderPainter
