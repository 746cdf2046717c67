/*
 * Paints a book-source row by hand and reports where its touch areas lie. A changed value
 * schedules a repaint; `paint` then asks `layout` for the fitted texts, which builds on `frames`
 * for the plain rectangles. The hit areas use the same geometry without shaping text, so drawing
 * and input agree only while both keep the same constants. Fonts, metrics and repeated texts sit
 * in a per-thread cache that is rebuilt when the application font changes.
 */
#include "ui/sources/SourceRowFace.h"

#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/IconFont.h"
#include "ui/components-shared/ImageExt.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kNamePixels = 14;
constexpr int kUrlPixels = 11;
constexpr int kTagPixels = 10;
constexpr int kMarkPixels = 12;
constexpr int kHealthPixels = 8;
constexpr int kHealthPixelsMin = 6;
constexpr int kLetterPixels = 20;

// Changes only the size: family, weight and the other attributes of the base font are kept.
QFont fontOf(const QFont &base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// The icon font at `pixels`: a named icon shapes to its one glyph.
QFont iconFont(int pixels)
{
    (void)IconFont::ensureLoaded();
    // The font has to be loaded first, as its family can only be found once it is registered.
    QFont font(IconFont::family());
    font.setPixelSize(pixels);
    return font;
}

using Text = SourceRowFace::Text;

// `text` in one line of `font`, cut with an ellipsis to `room`.
Text shape(const QString &text, const QFont &font, double room = std::numeric_limits<double>::infinity())
{
    Text shaped;
    shaped.text = text;
    // The first pass measures the whole text and usually ends the loop. With a room of 100 and a
    // text 130 wide, it stores the elided text instead, and the second pass shapes that. The
    // second result is kept even if it measures slightly over the room, so the loop cannot end
    // without glyphs for a text that is not empty.
    for (int pass = 0; pass < 2 && !shaped.text.isEmpty(); ++pass) {
        QTextLayout layout(shaped.text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        // Without the cache, the layout drops most of its shaping data at `endLayout`, and
        // `glyphRuns` would have to do that work again.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        shaped.width = line.naturalTextWidth();
        shaped.ascent = line.ascent();
        shaped.descent = line.descent();
        if (shaped.width <= room || pass > 0) {
            shaped.runs = layout.glyphRuns();
            break;
        }
        shaped.text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
    }
    // Eliding to a very small room can leave nothing. The width and ascent of the first pass are
    // still set then, so they are reset to keep an empty text at size zero.
    if (shaped.text.isEmpty())
        shaped = Text {};
    return shaped;
}

// Draws `text` with the left end of its base line at `baseline`.
void draw(QPainter *painter, const Text &text, QPointF baseline)
{
    // Glyph runs are placed from the line's top left corner, not its base line: a base line at 30
    // with an ascent of 11 gives a top of 19.
    const QPointF topLeft(baseline.x(), baseline.y() - text.ascent);
    for (const QGlyphRun &run : text.runs)
        painter->drawGlyphRun(topLeft, run);
}

// Draws `text` in the middle of `box`.
void drawCentred(QPainter *painter, const Text &text, const QRectF &box)
{
    // Centres the line's full height and then steps down to the base line. With the centre at 20,
    // ascent 11 and descent 3, the base line is 20 - 7 + 11 = 24, so the line spans 13 to 27.
    draw(painter, text,
        QPointF(box.center().x() - text.width / 2, box.center().y() - (text.ascent + text.descent) / 2 + text.ascent));
}

// Texts that many rows share (group tags, health labels, letters, marks), shaped once; bounded.
class TextCache
{
public:
    // Calls `make` only on a miss. The key is the text alone, so one cache must serve one font and
    // one room. The returned reference holds only until the next miss, which may move or clear the
    // entries.
    template <typename Make> const Text &get(const QString &key, Make make)
    {
        auto it = m_texts.constFind(key);
        if (it != m_texts.constEnd())
            return *it;
        // Drops everything at once when a new text arrives at 512 entries; no order of use is
        // tracked.
        if (m_texts.size() >= kMax)
            m_texts.clear();
        return *m_texts.insert(key, make());
    }

private:
    static constexpr qsizetype kMax = 512;
    QHash<QString, Text> m_texts;
};

// The fonts of a face with their metrics and shared texts, made once per application font: a font
// keeps the font engines it found, where a font made anew looks them up again.
struct Fonts {
    // Members are initialised in the order they are declared, not in the order of this list: the
    // metrics must stay declared after the fonts they are built from.
    explicit Fonts(const QFont &font)
        : base(font)
        , name(fontOf(font, kNamePixels))
        , url(fontOf(font, kUrlPixels))
        , tag(fontOf(font, kTagPixels))
        , mark(fontOf(font, kMarkPixels))
        , letter(fontOf(font, kLetterPixels))
        , nameMetrics(name)
        , urlMetrics(url)
        , tagMetrics(tag)
        , markMetrics(mark)
        , exploreOn(shape(QStringLiteral("explore"), iconFont(AppTheme::iconSmall())))
        , exploreOff(shape(QStringLiteral("explore_off"), iconFont(AppTheme::iconSmall())))
        , moreGlyph(shape(QStringLiteral("more_vert"), iconFont(AppTheme::iconMedium())))
    {
        // Gives the sizes 8, 7 and 6 in that order; `paint` takes the first that fits and falls
        // back on the last.
        for (int pixels = kHealthPixels; pixels >= kHealthPixelsMin; --pixels)
            health.push_back(fontOf(font, pixels));
    }
    QFont base;
    QFont name;
    QFont url;
    QFont tag;
    QFont mark;
    QFont letter;
    std::vector<QFont> health; // from the largest size down
    QFontMetricsF nameMetrics;
    QFontMetricsF urlMetrics;
    QFontMetricsF tagMetrics;
    QFontMetricsF markMetrics;
    Text exploreOn;
    Text exploreOff;
    Text moreGlyph;
    // Separate caches, because the same string is shaped in different fonts: "A" may be a group
    // tag at 10 pixels and a letter at 20. They live in this struct so that a font change discards
    // them too.
    TextCache groups;
    TextCache healthTexts;
    TextCache letters;
};

// Per thread: a font's engines belong to the thread that found them. The main thread's are let go
// before the application closes its font database.
Fonts &fonts()
{
    thread_local std::unique_ptr<Fonts> cached;
    const QFont base = QGuiApplication::font();
    if (!cached || cached->base != base) {
        // The clean-up is registered only when the main thread first fills the cache. A later font
        // change finds `cached` set and adds no second routine.
        if (!cached && QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { cached.reset(); });
        // Frees the previous object, so a reference from `fonts()` must not be kept across calls.
        cached = std::make_unique<Fonts>(base);
    }
    return *cached;
}

} // namespace

SourceRowFace::SourceRowFace(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Properties bound with MEMBER have no setter that could ask for a repaint, so this connection
    // does it. The inset and more-glyph setters emit `areasChanged` instead and call `update`
    // themselves.
    connect(this, &SourceRowFace::faceChanged, this, [this] { update(); });
}

void SourceRowFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The areas are in the item's own coordinates, so a mere move changes nothing.
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        Q_EMIT areasChanged();
    }
}

void SourceRowFace::setShowMore(bool showMore)
{
    if (showMore == m_showMore)
        return;
    m_showMore = showMore;
    update();
    Q_EMIT areasChanged();
}

void SourceRowFace::setLeftInset(qreal inset)
{
    // The comparison is relative: two zeros are equal, but zero against any other value counts as
    // a change.
    if (qFuzzyCompare(inset, m_leftInset))
        return;
    m_leftInset = inset;
    update();
    Q_EMIT areasChanged();
}

void SourceRowFace::setRightInset(qreal inset)
{
    if (qFuzzyCompare(inset, m_rightInset))
        return;
    m_rightInset = inset;
    update();
    Q_EMIT areasChanged();
}

QRectF SourceRowFace::moreRect() const
{
    if (!m_showMore)
        return {};
    // At width 360, height 56 and right inset 4 this is x 308, y 4, 48 by 48.
    return { width() - m_rightInset - kMore, (height() - kMore) / 2, kMore, kMore };
}

SourceRowFace::Layout SourceRowFace::frames() const
{
    Layout l;
    const double h = height();
    if (m_showIcon)
        l.icon = QRectF(m_leftInset, (h - kIcon) / 2, kIcon, kIcon);
    // Worked from the right edge inwards. At width 360 with the default insets, icon and more
    // glyph shown, the marks end at 300 and start at 270, the texts start at 56 and get 270 - 8 -
    // 56 = 206.
    const double marksRight = width() - m_rightInset - (m_showMore ? kMore + kGap : 0);
    const double marksHeight = fonts().markMetrics.height() + kSwitchHeight;
    l.marks = QRectF(marksRight - kMarksWidth, (h - marksHeight) / 2, kMarksWidth, marksHeight);
    const double textsLeft = m_leftInset + (m_showIcon ? kIcon + kGap : 0);
    // A row too narrow for its parts gives the texts a width of zero, never a negative one.
    l.texts = QRectF(textsLeft, 0, std::max(0.0, l.marks.left() - kGap - textsLeft), h);
    return l;
}

SourceRowFace::Layout SourceRowFace::layout() const
{
    Layout l = frames();
    Fonts &f = fonts();
    // The group tag is measured first and the name gets the rest. The 10 is the tag's padding, 5
    // on each side, and the 4 its gap to the name; `paint` uses the same numbers. With a room of
    // 206 and a tag text 30 wide, the name gets 162.
    double tagWidth = 0;
    if (!m_group.isEmpty()) {
        l.group = &f.groups.get(m_group, [&] { return shape(m_group, f.tag, kTagTextMax); });
        tagWidth = l.group->width + 10 + 4;
    }
    l.name = shape(m_name, f.name, std::max(0.0, l.texts.width() - tagWidth));
    return l;
}

QRectF SourceRowFace::switchRect() const
{
    // Has to match the `toggle` rectangle in `paint`, or taps would miss the drawn switch.
    const QRectF marks = frames().marks;
    return { marks.left(), marks.bottom() - kSwitchHeight, kMarksWidth, kSwitchHeight };
}

QString SourceRowFace::shownName() const
{
    return layout().name.text;
}

void SourceRowFace::paint(QPainter *painter)
{
    const Layout l = layout();
    Fonts &f = fonts();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    // The letter icon and its health tag.
    if (m_showIcon) {
        painter->setPen(Qt::NoPen);
        const QColor iconColor = ImageExt::textIconColorOf(m_name);
        painter->setBrush(iconColor);
        painter->drawRoundedRect(l.icon, 5, 5);
        // Splits by code point, so a first character outside the basic plane is not cut into half
        // a surrogate pair. The "X" for an empty name keeps `first()` valid.
        const QList<uint> points = (m_name.isEmpty() ? QStringLiteral("X") : m_name).toUcs4();
        const char32_t first = points.first();
        const QString letter = QString::fromUcs4(&first, 1);
        painter->setPen(AppTheme::textOn(iconColor));
        drawCentred(painter, f.letters.get(letter, [&] { return shape(letter, f.letter); }), l.icon);
        if (m_showHealth) {
            const QRectF tag(l.icon.left(), l.icon.bottom() - 13, kIcon, 13);
            QColor fill = m_healthColor;
            fill.setAlphaF(fill.alphaF() * 0.9f);
            painter->fillRect(tag, fill);
            painter->setPen(AppTheme::textOn(fill, iconColor));
            // Shrunk to fit down to the smallest size, then cut.
            const Text &health = f.healthTexts.get(m_healthText, [&] {
                // The text can be the whole cache key because the room is fixed: the tag is as
                // wide as the icon, 40.
                for (const QFont &font : f.health) {
                    Text shaped = shape(m_healthText, font);
                    if (shaped.width <= tag.width())
                        return shaped;
                }
                return shape(m_healthText, f.health.back(), tag.width());
            });
            drawCentred(painter, health, tag);
        }
    }

    // The name with its group tag over the URL.
    const QFontMetricsF &nameMetrics = f.nameMetrics;
    const QFontMetricsF &urlMetrics = f.urlMetrics;
    // Centres the two lines with their gap of 2 as one block: line heights of 17 and 14 in a row
    // of 56 start at 11.5.
    const double top = (height() - (nameMetrics.height() + 2 + urlMetrics.height())) / 2;
    const double x = l.texts.left();
    painter->setPen(m_textColor);
    draw(painter, l.name, QPointF(x, top + nameMetrics.ascent()));
    if (l.group) {
        const QFontMetricsF &tagMetrics = f.tagMetrics;
        const QRectF tag(x + l.name.width + 4, top + (nameMetrics.height() - tagMetrics.height() - 4) / 2,
            l.group->width + 10, tagMetrics.height() + 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_tagColor);
        painter->drawRoundedRect(tag, 5, 5);
        painter->setPen(AppTheme::textOn(m_tagColor));
        draw(painter, *l.group, QPointF(tag.left() + 5, tag.top() + 2 + tagMetrics.ascent()));
    }
    painter->setPen(m_subtleColor);
    draw(painter, shape(m_url, f.url, l.texts.width()),
        QPointF(x, top + nameMetrics.height() + 2 + urlMetrics.ascent()));

    // The discovery mark and the signal dot over the switch.
    const QFontMetricsF &markMetrics = f.markMetrics;
    const Text &mark = m_exploreUsable ? f.exploreOn : f.exploreOff;
    // The 12 is the gap of 4 plus the dot of 8, so mark and dot are centred together: a glyph 16
    // wide starts 1 pixel into the 30.
    const double markX = l.marks.left() + (kMarksWidth - mark.width - 12) / 2;
    painter->setPen(m_exploreUsable ? QColor(0x43, 0xa0, 0x47) : QColor(0x9e, 0x9e, 0x9e));
    drawCentred(painter, mark, QRectF(markX, l.marks.top(), mark.width, markMetrics.height()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_signalColor);
    painter->drawEllipse(QRectF(markX + mark.width + 4, l.marks.top() + (markMetrics.height() - 8) / 2, 8, 8));

    const QRectF toggle(l.marks.left(), l.marks.bottom() - kSwitchHeight, kMarksWidth, kSwitchHeight);
    painter->setBrush(m_on ? m_trackOnColor : m_trackOffColor);
    painter->drawRoundedRect(QRectF(toggle.left(), toggle.center().y() - 5, toggle.width(), 10), 5, 5);
    painter->setPen(QPen(QColor(0, 0, 0, 38), 1));
    painter->setBrush(m_on ? m_handleOnColor : m_handleOffColor);
    // The handle is 14 high on a track of 10, so it stands out by 2 above and below.
    painter->drawEllipse(QRectF(m_on ? toggle.right() - 14 : toggle.left(), toggle.center().y() - 7, 14, 14));

    if (m_showMore) {
        painter->setPen(m_textColor);
        drawCentred(painter, f.moreGlyph, moreRect());
    }
}
