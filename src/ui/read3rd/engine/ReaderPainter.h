#pragma once

#include "ui/read3rd/engine/ReaderModels.h"
#include "ui/read3rd/engine/ReaderTheme.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>

#include <optional>

struct ReaderPaintOptions {
    std::optional<qsizetype> highlight {}; // an offset in the line text: its line gets a background
    QString keyword {}; // hits get a stronger background
    QColor defaultColor = Qt::black; // for text whose style has no colour
};

// Paints columns of visual lines made by ReaderUtils::paginate, drawing the glyphs of the
// chapter layout at the measured line heights, letter- and line-justified.
namespace ReaderPainter {

// One column, its top-left corner at `origin`, `width` being the column width it was laid out at.
void paintColumn(QPainter &painter, const QList<ReaderLine> &column, const ReaderTheme &theme, QPointF origin,
    double width, const ReaderPaintOptions &options = {});

// Where each character of a visual line begins as painted, measured from the left edge of its
// first character (the line's lead comes on top), followed by where its last character ends,
// letter spacing included. Empty for a line without a layout.
QList<double> characterEdges(const ReaderLine &line);

} // namespace ReaderPainter
