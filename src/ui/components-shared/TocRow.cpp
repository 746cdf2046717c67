/*
 * Paints a contents row as a single item: title, optional mark at the right and a divider, instead
 * of a tree of QML items. Each setter ignores an equal value, otherwise stores it, schedules a
 * repaint and signals. Nothing measured is kept: paint() works out fonts, widths and line breaks
 * afresh from the current properties and size.
 */
#include "ui/components-shared/TocRow.h"

#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/IconFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

TocRowItem::TocRowItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TocRowItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    update();
    Q_EMIT textChanged();
}

void TocRowItem::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    update();
    Q_EMIT fontChanged();
}

void TocRowItem::setBold(bool bold)
{
    if (m_bold == bold)
        return;
    m_bold = bold;
    update();
    Q_EMIT boldChanged();
}

void TocRowItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void TocRowItem::setMark(const QString &mark)
{
    if (m_mark == mark)
        return;
    m_mark = mark;
    update();
    Q_EMIT markChanged();
}

void TocRowItem::setMarkColor(const QColor &color)
{
    if (m_markColor == color)
        return;
    m_markColor = color;
    update();
    Q_EMIT markColorChanged();
}

void TocRowItem::setDividerColor(const QColor &color)
{
    if (m_dividerColor == color)
        return;
    m_dividerColor = color;
    update();
    Q_EMIT dividerColorChanged();
}

void TocRowItem::setBackground(const QColor &color)
{
    if (m_background == color)
        return;
    m_background = color;
    setFillColor(color);
    // Only a fully opaque fill may promise opaque painting; with any transparency, what lies
    // behind the row must still be drawn.
    setOpaquePainting(color.alpha() == 255);
    update();
    Q_EMIT backgroundChanged();
}

void TocRowItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The layout depends on the size alone, so a row that merely moves, as in scrolling, is not
    // painted again.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QFont TocRowItem::titleFont() const
{
    QFont font = m_font;
    font.setWeight(m_bold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont TocRowItem::markFont()
{
    // The mark is a glyph of the icon font, so it is measured and drawn with that font and not the
    // title's.
    QFont font(IconFont::family());
    font.setPixelSize(AppTheme::iconMedium());
    return font;
}

// The room between the side margins, less the mark and its gap when there is one. If kSideMargin
// were 16 and kMarkGap 8, a row 300 wide with a mark of 20 would leave 300 - 16 - 28 - 16 = 240. A
// row too narrow gives 0, and then no title is drawn.
double TocRowItem::titleWidth() const
{
    double right = width() - kSideMargin;
    if (!m_mark.isEmpty())
        right -= QFontMetricsF(markFont()).horizontalAdvance(m_mark) + kMarkGap;
    return std::max(0.0, right - kSideMargin);
}

QStringList TocRowItem::titleLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // With two lines allowed and text for three, the second takes everything from its start
        // and is elided, so the cut shows as an ellipsis. Text that ends within the line takes the
        // normal path below.
        if (i == maxLines - 1 && end < text.size()) {
            // The last line takes what is left, cut to fit.
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // Spaces at a wrap point belong to the line before it and would only add width.
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

// Uses the same inputs as paint(), so it tells exactly which lines are drawn.
QStringList TocRowItem::lines() const
{
    return titleLines(m_text, titleFont(), titleWidth());
}

void TocRowItem::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    if (!m_mark.isEmpty()) {
        const QFont font = markFont();
        const QFontMetricsF markMetrics(font);
        const double markWidth = markMetrics.horizontalAdvance(m_mark);
        painter->setFont(font);
        painter->setPen(m_markColor);
        painter->drawText(
            QPointF(w - kSideMargin - markWidth, (h - markMetrics.height()) / 2 + markMetrics.ascent()), m_mark);
    }
    const QFont font = titleFont();
    const QStringList title = titleLines(m_text, font, titleWidth());
    if (!title.isEmpty()) {
        const QFontMetricsF metrics(font);
        const double step = metrics.lineSpacing();
        // Centres the block of lines: with a step of 20, a height of 18 and an ascent of 14, two
        // lines in a row 48 high start at (48 - 38) / 2 + 14 = 19, and the next baseline is 39.
        double baseline = (h - (step * double(title.size() - 1) + metrics.height())) / 2 + metrics.ascent();
        painter->setFont(font);
        painter->setPen(m_color);
        for (const QString &line : title) {
            painter->drawText(QPointF(kSideMargin, baseline), line);
            baseline += step;
        }
    }
    // Drawn last, over the bottom half pixel; a fully transparent colour turns the divider off.
    if (m_dividerColor.alpha() > 0)
        painter->fillRect(QRectF(0, h - 0.5, w, 0.5), m_dividerColor);
}
