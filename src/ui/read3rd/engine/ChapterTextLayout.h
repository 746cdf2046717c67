#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// The one text layout of a chapter, kept by its visual lines so that painting draws the very
// glyphs that were measured. Layout positions plus `base` are chapter offsets.
class ChapterTextLayout
{
public:
    // Geometry of one laid-out line beyond what QTextLine knows.
    struct Line {
        double lead = 0; // left offset of the line (indent), its width reduced by it
        double extraTop = 0; // paragraph spacing above the text
        double textHeight = 0; // line height of the text part
    };

    QTextLayout layout;
    qsizetype base = 0;
    QList<Line> lines;
};
