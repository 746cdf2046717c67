/*
 * Checks how a theme document is turned into the values used for layout: column count and size,
 * text styles, alignment, indents, padding and fonts. Each test starts from a fresh preset,
 * overwrites single attributes and reads the result back through the getters, so later checks in a
 * test build on the edits made before them. Style lookups go from a section to the global section,
 * with dark sections consulted first for colours and fonts in dark mode.
 */
#include "tests/ui/read3rd/engine/EngineFixture.h"

#include <QFontDatabase>
#include <QFontInfo>

using json = nlohmann::ordered_json;

namespace {

// Indexing with [] creates a missing section or key, so a test can set attributes that the preset
// lacks. The const handle still allows writing to the document it shares.
void setAttr(const ReaderTheme &theme, const char *section, const char *key, json value)
{
    theme.doc()[section]["attributes"][key] = std::move(value);
}

} // namespace

using ReaderThemeStylesTest = EngineTest;

TEST_F(ReaderThemeStylesTest, ColumnCountAndSize)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    // The automatic split needs a width above 1200: exactly 1200 stays one column. At 1201 the
    // spacing of 16 is taken off first, so each column is (1201 - 16) / 2 = 592.5 wide.
    EXPECT_EQ(ReaderThemeExt::getColumns(theme, { 1200, 800 }), 1);
    EXPECT_EQ(ReaderThemeExt::getColumns(theme, { 1201, 800 }), 2);
    EXPECT_EQ(ReaderThemeExt::getColumnSize(theme, { 1201, 800 }), QSizeF(592.5, 800));
    EXPECT_EQ(ReaderThemeExt::getColumnSize(theme, { 600, 800 }), QSizeF(600, 800));

    // With automatic columns on, the width decides and the stored count of 1 did not prevent two
    // columns above. It has to be off for the cases below to count.
    setAttr(theme, "global", "autoColumn", false);
    struct Case {
        json columns;
        int expected;
    };
    // Zero, negative and null counts give one column. A count beyond the range of int ends at
    // 2000, the width passed in here, and does not overflow.
    const Case cases[] = { { 0, 1 }, { 9, 9 }, { -3, 1 }, { nullptr, 1 }, { 9000000000000000000LL, 2000 } };
    for (const Case &c : cases) {
        setAttr(theme, "global", "columns", c.columns);
        EXPECT_EQ(ReaderThemeExt::getColumns(theme, { 2000, 800 }), c.expected) << c.columns.dump();
    }
    setAttr(theme, "global", "columns", 3);
    setAttr(theme, "global", "columnSpacing", 10);
    // Two gaps of 10 lie between three columns: (320 - 20) / 3 = 100.
    EXPECT_EQ(ReaderThemeExt::getColumnSize(theme, { 320, 500 }), QSizeF(100, 500));

    setAttr(theme, "global", "columns", 2.5);
    EXPECT_THROW(ReaderThemeExt::getColumns(theme, { 800, 600 }), ReaderThemeError);
    setAttr(theme, "global", "autoColumn", "yes");
    EXPECT_THROW(ReaderThemeExt::getColumns(theme, { 800, 600 }), ReaderThemeError);
}

TEST_F(ReaderThemeStylesTest, LineHeightFactorAndWeight)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    ReaderTextStyle content = ReaderThemeExt::getTextStyle(theme, "content");
    // The factor is the font size plus the line spacing, divided by the font size: (20 + 8) / 20 =
    // 1.4, which gives a line height of 28.
    EXPECT_DOUBLE_EQ(*content.height, 1.4);
    EXPECT_DOUBLE_EQ(content.lineHeight(), 28);
    EXPECT_FALSE(content.fontWeight.has_value());
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "title").fontWeight, 700);

    theme.doc()["global"]["attributes"].erase("lineSpacing");
    // Without a line spacing the factor falls to 1.0, so a line is as high as its font size.
    EXPECT_DOUBLE_EQ(*ReaderThemeExt::getTextStyle(theme, "content").height, 1.0);
    // An unset size reads as 16.
    EXPECT_DOUBLE_EQ(*ReaderThemeExt::getTextStyle(theme, "talk").fontSize, 16);

    struct Case {
        json weight;
        std::optional<int> expected;
    };
    // Weights are stored in steps of 1 to 9 and multiplied by 100. They are clamped, so 12 gives
    // 900 and -4 gives 100, and fractions are cut off, so 7.6 gives 700. Null leaves the weight
    // unset.
    const Case cases[] = { { 0, 100 }, { 12, 900 }, { 7.6, 700 }, { 1, 100 }, { -4, 100 }, { nullptr, std::nullopt } };
    for (const Case &c : cases) {
        setAttr(theme, "content", "fontWeight", c.weight);
        EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "content").fontWeight, c.expected) << c.weight.dump();
    }
    // Letter spacing comes from global only.
    setAttr(theme, "content", "letterSpacing", 9);
    EXPECT_FALSE(ReaderThemeExt::getTextStyle(theme, "content").letterSpacing.has_value());
    setAttr(theme, "global", "letterSpacing", 2);
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "content").letterSpacing, 2.0);
}

TEST_F(ReaderThemeStylesTest, ColoursAndFontsInLightAndDarkMode)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    setAttr(theme, "content", "color", "#336699");
    setAttr(theme, "title", "fontFamily", "");
    setAttr(theme, "global", "fontFamily", "kai");

    const ReaderTextStyle lightContent = ReaderThemeExt::getTextStyle(theme, "content", false);
    EXPECT_EQ(lightContent.color, QColor("#336699"));
    // The subtitle has no colour of its own and takes the global one.
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "subTitle", false).color, QColor("#222222"));
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "title", false).fontFamily, "kai");

    const ReaderTextStyle darkContent = ReaderThemeExt::getTextStyle(theme, "content", true);
    // The dark global colour goes before the content's own light colour, so #336699 is not used in
    // dark mode.
    EXPECT_EQ(darkContent.color, QColor("#aaaaaa"));
    // With no font in the dark sections, the lookup falls back to the light ones. A dark global
    // font, set next, then takes precedence.
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "title", true).fontFamily, "kai");
    setAttr(theme, "darkGlobal", "fontFamily", "fangSong");
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "title", true).fontFamily, "fangSong");
    setAttr(theme, "darkContent", "color", "#010203");
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "content", true).color, QColor(1, 2, 3));
    // Sizes always come from the light sections.
    setAttr(theme, "darkContent", "fontSize", 50);
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "content", true).fontSize, 20.0);

    // Dark mode follows the app's theme mode when not given.
    PrefsSystem::themeMode(ThemeMode::dark);
    EXPECT_EQ(ReaderThemeExt::getTextStyle(theme, "content").color, QColor(1, 2, 3));

    // A colour that does not parse leaves the style without colour.
    setAttr(theme, "talk", "color", "not a colour");
    setAttr(theme, "global", "color", "");
    EXPECT_FALSE(ReaderThemeExt::getTextStyle(theme, "talk", false).color.has_value());
    // A string that is no colour is tolerated, but a value of the wrong type throws.
    setAttr(theme, "talk", "color", 12);
    EXPECT_THROW(ReaderThemeExt::getTextStyle(theme, "talk", false), ReaderThemeError);
}

TEST_F(ReaderThemeStylesTest, AlignmentIndentAndPadding)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    EXPECT_EQ(ReaderThemeExt::getTextAlign(theme, "title"), ReaderTextAlign::center);
    EXPECT_EQ(ReaderThemeExt::getTextAlign(theme, "content"), ReaderTextAlign::justify);
    setAttr(theme, "content", "textAlign", "end");
    EXPECT_EQ(ReaderThemeExt::getTextAlign(theme, "content"), ReaderTextAlign::end);
    // An unknown alignment name falls back to justify and does not throw.
    setAttr(theme, "content", "textAlign", "middle");
    EXPECT_EQ(ReaderThemeExt::getTextAlign(theme, "content"), ReaderTextAlign::justify);
    EXPECT_EQ(ReaderThemeExt::getAllTextAlign(theme).size(), 4);

    setAttr(theme, "global", "letterSpacing", 4);
    // An indent of 2 characters at size 20 is 40, so the global letter spacing of 4 is not
    // counted. The content's own spacing is: 2 * (20 + 1) = 42. Text styles do the reverse and
    // read letter spacing from global only.
    EXPECT_DOUBLE_EQ(ReaderThemeExt::getIndentWidth(theme, "content"), 40);
    setAttr(theme, "content", "letterSpacing", 1);
    EXPECT_DOUBLE_EQ(ReaderThemeExt::getIndentWidth(theme, "content"), 42);
    EXPECT_DOUBLE_EQ(ReaderThemeExt::getIndentWidth(theme, "title"), 0);
    // Talk has no font size and reads as 16, so three characters take 3 * 16 = 48.
    EXPECT_DOUBLE_EQ(ReaderThemeExt::getLeadingWidth(theme, "talk", 3), 48);

    EXPECT_EQ(ReaderThemeExt::getGlobalPadding(theme), QMarginsF(16, 16, 16, 16));
    theme.doc()["global"]["attributes"].erase("paddingTop");
    setAttr(theme, "global", "paddingLeft", 5.5);
    // A missing padding reads as 0 here. The default of 16 is only present because building the
    // theme writes it into the document. QMarginsF takes left, top, right, bottom.
    EXPECT_EQ(ReaderThemeExt::getGlobalPadding(theme), QMarginsF(5.5, 0, 16, 16));
    EXPECT_DOUBLE_EQ(ReaderThemeExt::getColumnSpacing(theme), 16);
}

TEST_F(ReaderThemeStylesTest, BuiltInFontKeysNameInstalledFonts)
{
    EXPECT_TRUE(ReadFont::isPreset(""));
    EXPECT_TRUE(ReadFont::isPreset("puHui"));
    EXPECT_FALSE(ReadFont::isPreset("MyFont.ttf"));
    EXPECT_TRUE(ReadFontFamily::families("system").isEmpty());
    EXPECT_EQ(ReadFontFamily::families("MyFont.ttf"), QStringList { "MyFont.ttf" });

    // The test depends on the machine: the first family listed for each key must be installed.
    const QStringList installed = QFontDatabase::families();
    for (const char *key : { "kai", "fangSong", "hei", "puHui" }) {
        ReaderTextStyle style;
        style.fontFamily = key;
        style.fontSize = 20;
        const QFont font = style.font();
        const QString family = ReadFontFamily::families(key).constFirst();
        EXPECT_TRUE(installed.contains(family)) << key << " needs " << family.toStdString();
        // QFontInfo reports the font that was really matched, so a silent substitution shows up
        // here, which QFont's own family name would hide.
        EXPECT_EQ(QFontInfo(font).family(), family) << key;
        EXPECT_EQ(QFontInfo(font).pixelSize(), 20) << key;
    }
}
