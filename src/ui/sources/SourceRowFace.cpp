#include "ui/sources/SourceRowFace.h"

#include "ui/components-shared/ImageExt.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QFont fontOf(int pixels)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    return font;
}

constexpr int kNamePixels = 14;
constexpr int kUrlPixels = 11;
constexpr int kTagPixels = 10;
constexpr int kMarkPixels = 12;
constexpr int kHealthPixels = 8;
constexpr int kLetterPixels = 20;
constexpr char16_t kExploreOn = 0x25C9;
constexpr char16_t kExploreOff = 0x2298;
constexpr char16_t kMoreGlyph = 0x22EE;

} // namespace

SourceRowFace::SourceRowFace(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &SourceRowFace::faceChanged, this, [this] { update(); });
}

void SourceRowFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        Q_EMIT faceChanged();
}

QRectF SourceRowFace::moreRect() const
{
    if (!m_showMore)
        return {};
    return { width() - m_rightInset - kMore, (height() - kMore) / 2, kMore, kMore };
}

SourceRowFace::Layout SourceRowFace::layout() const
{
    Layout l;
    const double h = height();
    if (m_showIcon)
        l.icon = QRectF(m_leftInset, (h - kIcon) / 2, kIcon, kIcon);
    const double marksRight = width() - m_rightInset - (m_showMore ? kMore + kGap : 0);
    const double markHeight = QFontMetricsF(fontOf(kMarkPixels)).height();
    const double marksHeight = markHeight + kSwitchHeight;
    l.marks = QRectF(marksRight - kMarksWidth, (h - marksHeight) / 2, kMarksWidth, marksHeight);
    const double textsLeft = m_leftInset + (m_showIcon ? kIcon + kGap : 0);
    l.texts = QRectF(textsLeft, 0, std::max(0.0, l.marks.left() - kGap - textsLeft), h);

    const QFontMetricsF tagMetrics(fontOf(kTagPixels));
    double tagWidth = 0;
    if (!m_group.isEmpty()) {
        l.group = tagMetrics.elidedText(m_group, Qt::ElideRight, kTagTextMax);
        l.tagTextWidth = tagMetrics.horizontalAdvance(l.group);
        tagWidth = l.tagTextWidth + 10 + 4;
    }
    const QFontMetricsF nameMetrics(fontOf(kNamePixels));
    const double room = std::max(0.0, l.texts.width() - tagWidth);
    l.name = nameMetrics.elidedText(m_name, Qt::ElideRight, room);
    l.nameWidth = nameMetrics.horizontalAdvance(l.name);
    return l;
}

QRectF SourceRowFace::switchRect() const
{
    const QRectF marks = layout().marks;
    return { marks.left(), marks.bottom() - kSwitchHeight, kMarksWidth, kSwitchHeight };
}

QString SourceRowFace::shownName() const
{
    return layout().name;
}

void SourceRowFace::paint(QPainter *painter)
{
    const Layout l = layout();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    // The letter icon and its health tag.
    if (m_showIcon) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ImageExt::textIconColorOf(m_name));
        painter->drawRoundedRect(l.icon, 5, 5);
        const QList<uint> points = (m_name.isEmpty() ? QStringLiteral("X") : m_name).toUcs4();
        const char32_t first = points.first();
        painter->setFont(fontOf(kLetterPixels));
        painter->setPen(Qt::white);
        painter->drawText(l.icon, Qt::AlignCenter, QString::fromUcs4(&first, 1));
        if (m_showHealth) {
            const QRectF tag(l.icon.left(), l.icon.bottom() - 13, kIcon, 13);
            QColor fill = m_healthColor;
            fill.setAlphaF(fill.alphaF() * 0.9f);
            painter->fillRect(tag, fill);
            // Shrunk to fit down to 6 px, then cut.
            QFont font = fontOf(kHealthPixels);
            for (int pixels = kHealthPixels - 1;
                 pixels >= 6 && QFontMetricsF(font).horizontalAdvance(m_healthText) > tag.width(); --pixels)
                font = fontOf(pixels);
            painter->setFont(font);
            painter->drawText(
                tag, Qt::AlignCenter, QFontMetricsF(font).elidedText(m_healthText, Qt::ElideRight, tag.width()));
        }
    }

    // The name with its group tag over the URL.
    const QFont nameFont = fontOf(kNamePixels);
    const QFont urlFont = fontOf(kUrlPixels);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF urlMetrics(urlFont);
    const double top = (height() - (nameMetrics.height() + 2 + urlMetrics.height())) / 2;
    const double x = l.texts.left();
    painter->setFont(nameFont);
    painter->setPen(m_textColor);
    painter->drawText(QPointF(x, top + nameMetrics.ascent()), l.name);
    if (!l.group.isEmpty()) {
        const QFont tagFont = fontOf(kTagPixels);
        const QFontMetricsF tagMetrics(tagFont);
        const QRectF tag(x + l.nameWidth + 4, top + (nameMetrics.height() - tagMetrics.height() - 4) / 2,
            l.tagTextWidth + 10, tagMetrics.height() + 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_tagColor);
        painter->drawRoundedRect(tag, 5, 5);
        painter->setFont(tagFont);
        painter->setPen(Qt::white);
        painter->drawText(QPointF(tag.left() + 5, tag.top() + 2 + tagMetrics.ascent()), l.group);
    }
    painter->setFont(urlFont);
    painter->setPen(m_subtleColor);
    painter->drawText(QPointF(x, top + nameMetrics.height() + 2 + urlMetrics.ascent()),
        urlMetrics.elidedText(m_url, Qt::ElideRight, l.texts.width()));

    // The discovery mark and the signal dot over the switch.
    const QFont markFont = fontOf(kMarkPixels);
    const QFontMetricsF markMetrics(markFont);
    const QString mark(QChar(m_exploreUsable ? kExploreOn : kExploreOff));
    const double markWidth = markMetrics.horizontalAdvance(mark);
    const double markX = l.marks.left() + (kMarksWidth - markWidth - 12) / 2;
    painter->setFont(markFont);
    painter->setPen(m_exploreUsable ? QColor(0x43, 0xa0, 0x47) : QColor(0x9e, 0x9e, 0x9e));
    painter->drawText(QPointF(markX, l.marks.top() + markMetrics.ascent()), mark);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_signalColor);
    painter->drawEllipse(QRectF(markX + markWidth + 4, l.marks.top() + (markMetrics.height() - 8) / 2, 8, 8));

    const QRectF toggle(l.marks.left(), l.marks.bottom() - kSwitchHeight, kMarksWidth, kSwitchHeight);
    painter->setBrush(m_on ? m_trackOnColor : m_trackOffColor);
    painter->drawRoundedRect(QRectF(toggle.left(), toggle.center().y() - 5, toggle.width(), 10), 5, 5);
    painter->setPen(QPen(QColor(0, 0, 0, 38), 1));
    painter->setBrush(m_on ? m_handleOnColor : m_handleOffColor);
    painter->drawEllipse(QRectF(m_on ? toggle.right() - 14 : toggle.left(), toggle.center().y() - 7, 14, 14));

    if (m_showMore) {
        painter->setFont(nameFont);
        painter->setPen(m_textColor);
        painter->drawText(moreRect(), Qt::AlignCenter, QString(QChar(kMoreGlyph)));
    }
}
