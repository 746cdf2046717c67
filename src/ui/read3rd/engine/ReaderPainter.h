#pragma once

#include "ui/read3rd/engine/ReaderModels.h"
#include "ui/read3rd/engine/ReaderTheme.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <optional>

struct ReaderPaintOptions {
    std::optional<qsizetype> highlight {}; // an offset in the line text: its line gets a background
    QString keyword {}; // hits get a stronger background
    QColor defaultColor = Qt::black; // for text whose style has no colour
    std::optional<TextRange> selection {}; // chapter offsets: filled behind the glyphs
    QColor selectionColor {};
};

// Where one visual line of a column is painted: its text band and the left edge of each
// character followed by the end of its last (empty without a layout).
struct ReaderLineBox {
    TextRange range {};
    double top = 0; // the line's box, paragraph spacing included
    double bottom = 0;
    double bandTop = 0; // the text band
    double band = 0;
    double left = 0; // where the first character begins (the lead included)
    QList<double> edges {};
};

// Paints columns of visual lines made by ReaderUtils::paginate, drawing the glyphs of the
// chapter layout at the measured line heights, justified by word spaces, CJK gaps and line height.
namespace ReaderPainter {

// One column, its top-left corner at `origin`, `width` being the column width it was laid out at.
void paintColumn(QPainter &painter, const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin,
    double width, const ReaderPaintOptions &options = {});

// Where each character of a visual line begins as painted, measured from the left edge of its
// first character (the line's lead comes on top), followed by where its last character ends,
// justification included. Empty for a line without a layout.
QList<double> characterEdges(const ReaderLine &line);

// The painted geometry of a column's lines, in the same frame as paintColumn.
QList<ReaderLineBox> lineBoxes(const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin, double width);

// The chapter offset of the character boundary nearest to a point: the line under it (the
// first or last line above or below the column), then the nearest edge in that line.
std::optional<qsizetype> offsetAt(const QList<ReaderLineBox> &boxes, QPointF point);

// The text bands covered by a range of chapter offsets, one rectangle per line touched.
QList<QRectF> rangeRects(const QList<ReaderLineBox> &boxes, TextRange range, double right);

} // namespace ReaderPainter
