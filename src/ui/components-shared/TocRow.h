#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One row of the chapter list drawn as a single picture: the title in up to two lines with an
// ellipsis, a mark at the end and a divider along the bottom edge. The picture is painted again
// only when a property changes, so a scrolled row costs one copy per frame instead of its glyphs.
class TocRowItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TocRow)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // A named icon of the icon font drawn at the end of the row (nothing when empty).
    Q_PROPERTY(QString mark READ mark WRITE setMark NOTIFY markChanged)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor NOTIFY markColorChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor WRITE setDividerColor NOTIFY dividerColorChanged)
    // The row's own background; an opaque one lets the picture be copied without blending.
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)

public:
    static constexpr double kSideMargin = 16;
    static constexpr double kMarkGap = 4;
    static constexpr int kMaxLines = 2;

    explicit TocRowItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString mark() const { return m_mark; }
    void setMark(const QString &mark);
    QColor markColor() const { return m_markColor; }
    void setMarkColor(const QColor &color);
    QColor dividerColor() const { return m_dividerColor; }
    void setDividerColor(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);

    void paint(QPainter *painter) override;

    // The title as drawn in `width`: wrapped at word boundaries (anywhere inside a word too long
    // for a line), at most `maxLines` lines, the last one cut with an ellipsis when text is left.
    static QStringList titleLines(const QString &text, const QFont &font, double width, int maxLines = kMaxLines);
    // The lines of this row's title, in the room its mark leaves.
    QStringList lines() const;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void boldChanged();
    void colorChanged();
    void markChanged();
    void markColorChanged();
    void dividerColorChanged();
    void backgroundChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QFont titleFont() const;
    static QFont markFont();
    double titleWidth() const;

    QString m_text;
    QFont m_font;
    bool m_bold = false;
    QColor m_color = Qt::black;
    QString m_mark;
    QColor m_markColor = Qt::gray;
    QColor m_dividerColor = Qt::transparent;
    QColor m_background = Qt::transparent;
};
