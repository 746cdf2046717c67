#pragma once

#include "ui/read3rd/engine/ReaderTheme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <optional>

// A text style derived from a theme section, in logical pixels.
struct ReaderTextStyle {
    std::optional<QColor> color {};
    std::optional<double> fontSize {};
    std::optional<int> fontWeight {}; // 100 to 900; none: the toolkit's normal weight
    std::optional<double> letterSpacing {};
    std::optional<double> height {}; // line height as a multiple of the font size
    QString fontFamily {}; // "", a ReadFont key or a font file name
    std::optional<QColor> backgroundColor {};

    // Font size x line-height factor (size 0 and factor 1 when unset).
    double lineHeight() const { return fontSize.value_or(0) * height.value_or(1); }
    // The font on top of `base` (the application font when omitted). Sizes are whole pixels.
    QFont font() const;
    QFont font(const QFont &base) const;
    bool operator==(const ReaderTextStyle &) const = default;
};

enum class ReaderTextAlign { left, right, center, justify, start, end };

// The installed families behind the built-in reading fonts.
namespace ReadFontFamily {
// "kai", "fangSong", "hei", "puHui": their installed families; "" and "system": none (the
// desktop's default font applies); a font file name: that name, under which the font's loader
// registers the file's family (QFont::insertSubstitution).
QStringList families(const QString &font);
} // namespace ReadFontFamily

// Styles and page metrics derived from a theme at the moment of the call. Sections are light
// section keys; in dark mode colours and fonts come from the dark twins first. `dark` defaults
// to the app's dark mode. Wrong-typed values throw ReaderThemeError.
namespace ReaderThemeExt {

ReaderTextStyle getTextStyle(const ReaderTheme &theme, const QString &section, std::optional<bool> dark = std::nullopt);
// global, title, subTitle, content, talk and firstContent.
QHash<QString, ReaderTextStyle> getAllTextStyle(const ReaderTheme &theme, std::optional<bool> dark = std::nullopt);

ReaderTextAlign getTextAlign(const ReaderTheme &theme, const QString &section);
// global, title, subTitle and content.
QHash<QString, ReaderTextAlign> getAllTextAlign(const ReaderTheme &theme);

// The advance of `count` characters of the section: (font size + its own letter spacing) x count.
double getLeadingWidth(const ReaderTheme &theme, const QString &section, double count);
double getIndentWidth(const ReaderTheme &theme, const QString &section);
// global, title, subTitle and content.
QHash<QString, double> getAllIndentWidth(const ReaderTheme &theme);

// At least 1.
int getColumns(const ReaderTheme &theme, const QSizeF &pageSize);
double getColumnSpacing(const ReaderTheme &theme);
QSizeF getColumnSize(const ReaderTheme &theme, const QSizeF &pageSize);
// Left, top, right, bottom; 0 where missing.
QMarginsF getGlobalPadding(const ReaderTheme &theme);
// `global` `paragraphSpacing`, 0 when missing.
double getParagraphSpacing(const ReaderTheme &theme);

} // namespace ReaderThemeExt
