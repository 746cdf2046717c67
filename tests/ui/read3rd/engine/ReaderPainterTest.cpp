/*
 * Renders laid-out chapters into off-screen images and checks the pixels for colours, margins and
 * line positions. A theme and a page size give one page geometry, which both the pagination and
 * the rendering take from the same helper, so the columns fit the boxes they are painted into.
 * Rendered images are then sampled with a colour tolerance, since antialiased glyph edges blend
 * with the background. Some images are also written to disk for viewing, which no check depends
 * on. Text colours follow the app-wide theme mode, so a dark page needs that mode set before
 * painting as well as the dark flag for the background.
 */
#include "ui/read3rd/engine/ReaderPainter.h"
#include "tests/ui/read3rd/engine/ChapterSamples.h"
#include "tests/ui/read3rd/engine/EngineFixture.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

// A page as the page view will compose it: background, margins, columns side by side.
struct PageLayout {
    QMarginsF padding;
    QSizeF column;
    int columns = 1;
    double spacing = 0;
};

// The column count and size are derived from the inner area, the page less its padding, never from
// the page itself. With paddings of 16, a 720 by 960 page has an inner area of 688 by 928.
PageLayout pageLayout(const ReaderTheme &theme, const QSize &page)
{
    PageLayout l;
    l.padding = ReaderThemeExt::getGlobalPadding(theme);
    const QSizeF inner(
        page.width() - l.padding.left() - l.padding.right(), page.height() - l.padding.top() - l.padding.bottom());
    l.columns = ReaderThemeExt::getColumns(theme, inner);
    l.column = ReaderThemeExt::getColumnSize(theme, inner);
    l.spacing = ReaderThemeExt::getColumnSpacing(theme);
    return l;
}

// The dark flag picks only the page background here. The text colours are chosen inside
// paintColumn, which is not told the flag, so the caller must keep the app's theme mode in step
// with it.
QImage renderPage(const ReaderTheme &theme, const ReaderColumns &columns, qsizetype first, const QSize &page, bool dark,
    const ReaderPaintOptions &options = {})
{
    const PageLayout l = pageLayout(theme, page);
    const auto &attrs = theme.doc().at(dark ? "darkGlobal" : "global").at("attributes");
    QImage image(page, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QString::fromStdString(attrs.at("backgroundColor").get<std::string>())));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A page past the end of the chapter leaves its remaining columns as plain background.
    for (int k = 0; k < l.columns && first + k < columns.size(); ++k) {
        // Each column starts one column width plus one spacing after the previous one. With a left
        // padding of 16, columns 616 wide and a spacing of 16, the second starts at 16 + 632 =
        // 648.
        const QPointF origin(l.padding.left() + k * (l.column.width() + l.spacing), l.padding.top());
        ReaderPainter::paintColumn(painter, columns.at(first + k), theme, origin, l.column.width(), options);
    }
    return image;
}

void save(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(READER_ENGINE_PICTURES));
    image.save(QStringLiteral(READER_ENGINE_PICTURES "/") + QLatin1String(name) + QStringLiteral(".png"));
}

// Each channel is compared on its own and alpha is ignored. For #222222, where each channel is 34,
// a tolerance of 24 accepts values from 10 to 58.
bool near(QRgb a, const QColor &b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, so the loops
    // include them. An area reaching outside the image would read invalid pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                ++n;
    return n;
}

// The rightmost column of the area holding a pixel unlike the background, or -1.
int inkRight(const QImage &image, const QRect &area, const QColor &background)
{
    // The scan runs from the right edge inwards, so the first hit is the answer. The tolerance of
    // 40 passes over faint antialiased fringes.
    for (int x = area.right(); x >= area.left(); --x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (!near(image.pixel(x, y), background, 40))
                return x;
    return -1;
}

} // namespace

class ReaderPainterTest : public EngineTest
{
protected:
    // Dialogue gets a different colour in each mode, so a pixel count can tell talk from body text
    // and the light look from the dark one.
    static ReaderTheme dialogueTheme()
    {
        ReaderTheme theme = heiTheme();
        theme.doc()["talk"]["attributes"]["color"] = "#b3261e";
        theme.doc()["darkTalk"]["attributes"]["color"] = "#e8a33d";
        return theme;
    }
    static ReaderColumns layOut(
        const ReaderTheme &theme, const QSize &page, const QString &title, const QString &content)
    {
        const QList<ReaderLine> lines = ReaderUtils::generateLines(title, content, true);
        return ReaderUtils::paginate(lines, theme, pageLayout(theme, page).column);
    }
};

TEST_F(ReaderPainterTest, LightChinesePageWithDialogue)
{
    const ReaderTheme theme = dialogueTheme();
    const QSize page(720, 960);
    const ReaderColumns columns = layOut(theme, page, QString::fromUtf8("第七章 夜行"), samples::chineseChapter(30));
    const QImage image = renderPage(theme, columns, 0, page, false);
    save(image, "light-chinese");

    const PageLayout l = pageLayout(theme, page);
    const QRect text = QRectF(QPointF(l.padding.left(), l.padding.top()), l.column).toRect();
    const QColor background("#F0DFBA");
    // Body text in its colour, dialogue in the talk colour.
    EXPECT_GT(countPixels(image, text, [](QRgb p) { return near(p, QColor("#222222"), 24); }), 2000);
    EXPECT_GT(countPixels(image, text, [](QRgb p) { return near(p, QColor("#b3261e"), 30); }), 200);
    // Nothing is painted in the margins: the column holds all its text.
    const QRect bottomMargin(0, text.bottom() + 2, page.width(), page.height() - text.bottom() - 2);
    EXPECT_EQ(countPixels(image, bottomMargin, [&](QRgb p) { return !near(p, background, 8); }), 0);
    const QRect rightMargin(text.right() + 2, 0, page.width() - text.right() - 2, page.height());
    EXPECT_EQ(countPixels(image, rightMargin, [&](QRgb p) { return !near(p, background, 8); }), 0);

    // Soft-wrapped lines reach the right edge of the column; each line's ink stays in its band.
    double top = l.padding.top();
    int checked = 0;
    // The running top adds up height plus justifyLine, the extra space that spreads a full column,
    // and so gives each line's place on the page.
    for (const ReaderLine &line : columns.at(0)) {
        const double bottom = top + line.height + line.justifyLine;
        // One row is dropped at each end of the band, so that ink touching a neighbouring line's
        // edge is not counted for this line.
        const QRect band(text.left(), int(top) + 1, text.width(), int(bottom - top) - 2);
        // Punctuation draws at the left of its box: lines ending in an ideograph are compared.
        if (!line.text.endsWith('\n') && !line.text.isEmpty() && line.text.back().isLetter()) {
            EXPECT_GE(inkRight(image, band, background), text.right() - 6) << line.toString().toStdString();
            ++checked;
        }
        top = bottom;
    }
    // Without this the loop could pass having compared no line at all.
    EXPECT_GT(checked, 5);
    EXPECT_NEAR(top, l.padding.top() + l.column.height(), 0.01);
}

TEST_F(ReaderPainterTest, DarkChinesePage)
{
    // Set before the theme is laid out and painted, because text styles follow this mode when no
    // mode is given.
    PrefsSystem::themeMode(ThemeMode::dark);
    const ReaderTheme theme = dialogueTheme();
    const QSize page(720, 960);
    const ReaderColumns columns = layOut(theme, page, QString::fromUtf8("第七章 夜行"), samples::chineseChapter(30));
    const QImage image = renderPage(theme, columns, 1, page, true);
    save(image, "dark-chinese");
    EXPECT_GT(countPixels(image, image.rect(), [](QRgb p) { return near(p, QColor("#aaaaaa"), 24); }), 2000);
    EXPECT_GT(countPixels(image, image.rect(), [](QRgb p) { return near(p, QColor("#e8a33d"), 30); }), 100);
    // Nothing of the light look: its page colour and its dialogue colour.
    EXPECT_EQ(countPixels(image, image.rect(), [](QRgb p) { return near(p, QColor("#F0DFBA"), 10); }), 0);
    EXPECT_EQ(countPixels(image, image.rect(), [](QRgb p) { return near(p, QColor("#b3261e"), 10); }), 0);
}

TEST_F(ReaderPainterTest, EnglishPagesInTwoColumnsWithHighlightAndKeyword)
{
    const ReaderTheme theme = dialogueTheme();
    // The theme is const, yet its document can be changed: the handle is constant, not the shared
    // document behind it.
    theme.doc()["global"]["attributes"]["fontFamily"] = "puHui";
    const QSize page(1280, 800);
    const ReaderColumns columns = layOut(theme, page, "Chapter 3 The Inn", samples::englishChapter(30));
    // Both size checks stop the test before it indexes columns or relies on a gap that a single
    // column would not have.
    ASSERT_GE(columns.size(), 2);
    ASSERT_EQ(pageLayout(theme, page).columns, 2);

    ReaderPaintOptions options;
    options.keyword = "LANTERNS";
    // The highlight is given as a text position, here the start of the fifth line in the first
    // column.
    options.highlight = columns.at(0).at(4).range.start;
    const QImage light = renderPage(theme, columns, 0, page, false, options);
    save(light, "light-english");
    // The expected colour is 40% text colour over 60% page colour: red is 0.4 * 34 + 0.6 * 240 =
    // 157.6, green 147.4 and blue 125.2.
    const QColor highlight = QColor::fromRgbF(0.4f * 0x22 / 255.0f + 0.6f * 0xF0 / 255.0f,
        0.4f * 0x22 / 255.0f + 0.6f * 0xDF / 255.0f, 0.4f * 0x22 / 255.0f + 0.6f * 0xBA / 255.0f);
    EXPECT_GT(countPixels(light, light.rect(), [&](QRgb p) { return near(p, highlight, 6); }), 1000);
    EXPECT_GT(countPixels(light, light.rect(), [](QRgb p) { return near(p, QColor("#b3261e"), 30); }), 100);
    // Backgrounds stay inside their column: the gap between the columns is clear.
    const PageLayout l = pageLayout(theme, page);
    // The strip is narrowed by a pixel at each side to allow for fractional column edges. A column
    // ending at 632 with a spacing of 16 gives x from 633 to 646.
    const QRect gap(int(l.padding.left() + l.column.width()) + 1, 0, int(l.spacing) - 2, page.height());
    EXPECT_EQ(countPixels(light, gap, [](QRgb p) { return !near(p, QColor("#F0DFBA"), 8); }), 0);

    PrefsSystem::themeMode(ThemeMode::dark);
    // The columns laid out in light mode are painted again after the switch, starting from the
    // third column, which is the next spread.
    save(renderPage(theme, columns, 2, page, true), "dark-english");
}

TEST_F(ReaderPainterTest, SpreadColumnsKeepTheirLinesApart)
{
    // Painting a column adds up heights and spread height exactly to the column's height.
    const ReaderTheme theme = heiTheme();
    const QSize page(400, 500);
    const ReaderColumns columns = layOut(theme, page, QString::fromUtf8("第一章"), samples::chineseChapter(20));
    ASSERT_GT(columns.size(), 2);
    const PageLayout l = pageLayout(theme, page);
    // The last column is left out, since it holds whatever remains of the chapter and need not
    // fill the height.
    for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
        double used = 0;
        for (const ReaderLine &line : columns.at(c))
            used += line.height + line.justifyLine;
        EXPECT_NEAR(used, l.column.height(), 0.01);
    }
    // A column of lines without a layout paints nothing and does not fail.
    QImage image(page, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReaderLine bare;
    bare.text = "abc\n";
    bare.range = { 0, 3 };
    bare.scope = "content";
    bare.height = 28;
    ReaderPainter::paintColumn(painter, { bare }, theme, { 0, 0 }, 300);
    // Painting is ended before the pixels are read, so the image is complete and no longer in use
    // by the painter.
    painter.end();
    EXPECT_EQ(countPixels(image, image.rect(), [](QRgb p) { return p != qRgb(255, 255, 255); }), 0);
}
