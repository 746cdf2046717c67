/*
 * Turns the raw JSON values of a theme into text styles, alignments, indents and column metrics
 * for the layout code. Nothing derived is kept: each call reads the shared document again, so an
 * edit to the theme shows only in results fetched after it. The single-section functions hold the
 * fallback rules, and the getAll functions run them over a fixed set of sections and key the
 * results by section name. A style carries only values; its font() turns them into a QFont when
 * text is measured or drawn.
 */
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include "common/ColorExt.h"
#include "common/Version.h"
#include "ui/read3rd/engine/ThemeValues.h"

#include <QGuiApplication>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace ThemeValues;

namespace {

const QString kGlobal = QStringLiteral("global");
// Fonts are made no larger than this, whatever a theme file says.
constexpr double kMaxPixelSize = 4096;

std::string key(const QString &section)
{
    return section.toStdString();
}

// The first filled text of `name` in the sections, in order; empty when none has one.
QString firstFilled(const json &doc, std::initializer_list<std::string> sections, const char *name)
{
    // List order is precedence: a missing or blank value falls through to the next section.
    for (const std::string &section : sections)
        if (auto value = filledText(doc, section, name))
            return *value;
    return {};
}

} // namespace

QFont ReaderTextStyle::font() const
{
    return font(QGuiApplication::font());
}

// Fields left unset keep what `base` has, except letter spacing.
QFont ReaderTextStyle::font(const QFont &base) const
{
    QFont f = base;
    const QStringList families = ReadFontFamily::families(fontFamily);
    if (!families.isEmpty())
        f.setFamilies(families);
    // Rounded, then at least 1, because QFont rejects pixel sizes of 0 or below: 17.5 becomes 18
    // and 0.2 becomes 1.
    if (fontSize)
        f.setPixelSize(int(std::lround(std::clamp(*fontSize, 1.0, kMaxPixelSize))));
    if (fontWeight)
        f.setWeight(QFont::Weight(*fontWeight));
    // Set even when the style has none, so spacing in `base` never leaks into the text.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing.value_or(0));
    return f;
}

namespace ReadFontFamily {

QStringList families(const QString &font)
{
    if (font.isEmpty() || font == QLatin1String("system"))
        return {};
    if (font == QLatin1String("kai"))
        return { QStringLiteral("AR PL KaitiM GB"), QStringLiteral("AR PL UKai CN") };
    if (font == QLatin1String("fangSong"))
        return { QStringLiteral("cwTeXFangSong") };
    if (font == QLatin1String("hei"))
        return { QStringLiteral("Noto Sans CJK SC") };
    if (font == QLatin1String("puHui"))
        return { QStringLiteral("WenQuanYi Zen Hei") };
    return { font };
}

} // namespace ReadFontFamily

namespace ReaderThemeExt {

// Size and weight come from the section alone, letter and line spacing from `global` alone. Only
// colour and font family fall back from the section to `global`.
ReaderTextStyle getTextStyle(const ReaderTheme &theme, const QString &section, std::optional<bool> dark)
{
    const json &doc = theme.doc();
    const std::string s = key(section);
    const std::string g = key(kGlobal);

    ReaderTextStyle style;
    const double fontSize = number(doc, s, "fontSize").value_or(16);
    style.fontSize = fontSize;
    // Theme weights are steps of 1 to 9 and fractions are dropped: 4.7 gives 400, 12 gives 900, 0
    // gives 100.
    if (const auto weight = number(doc, s, "fontWeight"))
        style.fontWeight = int(std::trunc(std::clamp(*weight, 1.0, 9.0))) * 100;
    style.letterSpacing = number(doc, g, "letterSpacing");
    // Extra pixels per line, turned into a factor below: size 16 with spacing 8 gives 24 / 16 =
    // 1.5, which lineHeight() multiplies back to 24.
    const double lineSpacing = number(doc, g, "lineSpacing").value_or(0);

    QString color = firstFilled(doc, { s, g }, "color");
    QString font = firstFilled(doc, { s, g }, "fontFamily");
    // The dark section wins over `darkGlobal`, and the light value found above stays when neither
    // is filled.
    if (dark ? *dark : GetExt::isDarkMode()) {
        const std::string d = key(darkKey(section));
        if (QString c = firstFilled(doc, { d, "darkGlobal" }, "color"); !c.isEmpty())
            color = c;
        if (QString f = firstFilled(doc, { d, "darkGlobal" }, "fontFamily"); !f.isEmpty())
            font = f;
    }

    // A colour that does not parse leaves the style without one; the fallback sections are not
    // tried again.
    if (const auto parsed = ColorExt::fromCss(color))
        style.color = parsed->toQColor();
    // A size of 0 or below has no usable line height: the factor stays unset.
    if (fontSize > 0)
        style.height = (fontSize + lineSpacing) / fontSize;
    style.fontFamily = font;
    return style;
}

QHash<QString, ReaderTextStyle> getAllTextStyle(const ReaderTheme &theme, std::optional<bool> dark)
{
    // Resolved once, so all sections of the result agree on the mode.
    const bool isDark = dark ? *dark : GetExt::isDarkMode();
    QHash<QString, ReaderTextStyle> styles;
    for (const char *section : { "global", "title", "subTitle", "content", "talk", "firstContent" })
        styles.insert(QLatin1String(section), getTextStyle(theme, QLatin1String(section), isDark));
    return styles;
}

ReaderTextAlign getTextAlign(const ReaderTheme &theme, const QString &section)
{
    static const std::pair<const char *, ReaderTextAlign> names[] = {
        { "left", ReaderTextAlign::left },
        { "right", ReaderTextAlign::right },
        { "center", ReaderTextAlign::center },
        { "justify", ReaderTextAlign::justify },
        { "start", ReaderTextAlign::start },
        { "end", ReaderTextAlign::end },
    };
    // A missing or unknown name gives justify; the alignment of `global` is not consulted.
    const auto value = text(theme.doc(), key(section), "textAlign");
    if (value)
        for (const auto &[name, align] : names)
            if (*value == QLatin1String(name))
                return align;
    return ReaderTextAlign::justify;
}

QHash<QString, ReaderTextAlign> getAllTextAlign(const ReaderTheme &theme)
{
    QHash<QString, ReaderTextAlign> aligns;
    for (const char *section : { "global", "title", "subTitle", "content" })
        aligns.insert(QLatin1String(section), getTextAlign(theme, QLatin1String(section)));
    return aligns;
}

// Uses the section's own letter spacing, whereas getTextStyle takes the one of `global`.
double getLeadingWidth(const ReaderTheme &theme, const QString &section, double count)
{
    const json &doc = theme.doc();
    const std::string s = key(section);
    return (number(doc, s, "fontSize").value_or(16) + number(doc, s, "letterSpacing").value_or(0)) * count;
}

double getIndentWidth(const ReaderTheme &theme, const QString &section)
{
    // `textIndent` counts characters: size 18, spacing 2 and indent 2 give (18 + 2) x 2 = 40
    // pixels.
    return getLeadingWidth(theme, section, number(theme.doc(), key(section), "textIndent").value_or(0));
}

QHash<QString, double> getAllIndentWidth(const ReaderTheme &theme)
{
    QHash<QString, double> widths;
    for (const char *section : { "global", "title", "subTitle", "content" })
        widths.insert(QLatin1String(section), getIndentWidth(theme, QLatin1String(section)));
    return widths;
}

// `autoColumn` overrides `columns`; a page exactly 1200 wide still gets one column.
int getColumns(const ReaderTheme &theme, const QSizeF &pageSize)
{
    const json &doc = theme.doc();
    if (flag(doc, "global", "autoColumn").value_or(false))
        return pageSize.width() > 1200 ? 2 : 1;
    // No more columns than the page has pixels, so a damaged theme cannot ask for billions.
    const long long columns = integer(doc, "global", "columns").value_or(1);
    // Kept within 1 to INT_MAX, so the bounds below stay ordered for an empty page and the result
    // fits an int. On a page 800 wide, 5000 columns become 800 and -3 becomes 1.
    const long long most = std::max(1LL, (long long)std::clamp(pageSize.width(), 1.0, double(INT_MAX)));
    return int(std::clamp<long long>(columns, 1, most));
}

double getColumnSpacing(const ReaderTheme &theme)
{
    return number(theme.doc(), "global", "columnSpacing").value_or(16);
}

QSizeF getColumnSize(const ReaderTheme &theme, const QSizeF &pageSize)
{
    const int n = getColumns(theme, pageSize);
    const double spacing = getColumnSpacing(theme);
    // n columns have n - 1 gaps: 1000 wide with 3 columns and spacing 20 gives (1000 - 40) / 3 =
    // 320. The global padding is not subtracted here.
    return { (pageSize.width() - spacing * (n - 1)) / n, pageSize.height() };
}

QMarginsF getGlobalPadding(const ReaderTheme &theme)
{
    const json &doc = theme.doc();
    return { number(doc, "global", "paddingLeft").value_or(0), number(doc, "global", "paddingTop").value_or(0),
        number(doc, "global", "paddingRight").value_or(0), number(doc, "global", "paddingBottom").value_or(0) };
}

double getParagraphSpacing(const ReaderTheme &theme)
{
    return number(theme.doc(), "global", "paragraphSpacing").value_or(0);
}

} // namespace ReaderThemeExt
