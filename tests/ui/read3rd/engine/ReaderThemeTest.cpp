/*
 * Checks how theme documents are created, completed, edited and migrated. A theme is a handle to a
 * shared JSON document: assigning it shares the document, while the copy function builds an
 * independent one. Completion fills in missing defaults and keeps everything already present, and
 * the presets, spacing changes and migration of old keys are checked on top of that. Most edits
 * happen in place through the handle, so the order of steps within a test matters.
 */
#include "tests/ui/read3rd/engine/EngineFixture.h"

#include <QDateTime>

using json = nlohmann::ordered_json;

namespace {

// at() throws on a missing section or key, so an absent value fails the test and is not mistaken
// for null. The reference points into the theme's document and must not outlive it.
const json &attr(const ReaderTheme &theme, const char *section, const char *key)
{
    return theme.doc().at(section).at("attributes").at(key);
}

// Needed to check for absence, because attr() would throw.
bool hasAttr(const ReaderTheme &theme, const char *section, const char *key)
{
    return theme.doc().at(section).at("attributes").contains(key);
}

} // namespace

using ReaderThemeTest = EngineTest;

TEST_F(ReaderThemeTest, EstablishCompletesAnEmptyObject)
{
    // Taken before the theme is completed: the new id is a time in milliseconds and has to lie
    // between this moment and the check below.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ReaderTheme theme;
    ReaderThemeExt::establish(theme);
    const json &doc = theme.doc();

    for (const QString &section : ReaderThemeExt::sectionKeys())
        EXPECT_TRUE(doc.at(section.toStdString()).at("attributes").is_object()) << section.toStdString();
    EXPECT_EQ(doc.at("id"), doc.at("name"));
    const qint64 id = theme.id().toLongLong();
    EXPECT_GE(id, before);
    EXPECT_LE(id, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(doc.at("pin"), false);

    // The value is held as JSON so that numbers, booleans and strings can share one table and one
    // comparison.
    struct Default {
        const char *section, *key;
        json value;
    };
    const Default defaults[] = {
        { "global", "paddingLeft", 16 },
        { "global", "paddingRight", 16 },
        { "global", "paddingTop", 16 },
        { "global", "paddingBottom", 16 },
        { "global", "autoColumn", true },
        { "global", "columns", 1 },
        { "global", "columnSpacing", 16 },
        { "global", "lineSpacing", 8 },
        { "global", "paragraphSpacing", 12 },
        { "global", "fontSize", 20 },
        { "status", "paddingTop", 0 },
        { "status", "paddingBottom", 0 },
        { "title", "textAlign", "center" },
        { "title", "fontSize", 28 },
        { "title", "fontWeight", 7 },
        { "subTitle", "textAlign", "center" },
        { "subTitle", "fontSize", 24 },
        { "subTitle", "fontWeight", 7 },
        { "content", "textIndent", 2 },
        { "content", "fontSize", 20 },
    };
    for (const Default &d : defaults)
        EXPECT_EQ(attr(theme, d.section, d.key), d.value) << d.section << "." << d.key;
    // Talk gets an attributes object but no defaults, which leaves its values to the fallbacks
    // used when a style is read.
    EXPECT_EQ(doc.at("talk").at("attributes").size(), 0u);

    // A second run changes nothing.
    const json once = doc;
    ReaderThemeExt::establish(theme);
    EXPECT_EQ(theme.doc(), once);
}

TEST_F(ReaderThemeTest, EstablishKeepsPresentValuesAndUnknownKeys)
{
    // The input covers a present value, an unknown attribute, an unknown top-level key, a section
    // without attributes and an explicit null.
    ReaderTheme theme = ReaderTheme::fromJson(json::parse(R"({
        "id": "mine", "custom": {"deep": [1, 2]},
        "title": {"attributes": {"fontSize": 40, "shadow": "x"}},
        "content": {"note": 1},
        "global": {"attributes": {"paddingLeft": null}}
    })"));
    ReaderThemeExt::establish(theme);
    EXPECT_EQ(theme.id(), "mine");
    EXPECT_EQ(attr(theme, "title", "fontSize"), 40);
    EXPECT_EQ(attr(theme, "title", "shadow"), "x");
    EXPECT_EQ(theme.doc().at("custom").at("deep").size(), 2u);
    // A section without attributes gets them, with its defaults; null counts as missing.
    EXPECT_EQ(theme.doc().at("content").at("note"), 1);
    EXPECT_EQ(attr(theme, "content", "textIndent"), 2);
    EXPECT_EQ(attr(theme, "global", "paddingLeft"), 16);
}

TEST_F(ReaderThemeTest, WrongTypesAreRejectedNotCoerced)
{
    EXPECT_THROW(ReaderTheme::fromJson(json::array()), ReaderThemeError);
    // The nested braces form a JSON object with one key, so this is a document whose global
    // section is a number where an object is needed.
    EXPECT_THROW(ReaderThemeExt::establish(ReaderTheme::fromJson({ { "global", 5 } })), ReaderThemeError);
    EXPECT_THROW(ReaderTheme::fromJson({ { "id", 7 } }).id(), ReaderThemeError);
    ReaderTheme theme = ReaderThemeExt::normal();
    theme.doc()["content"]["attributes"]["fontSize"] = "big";
    // The new font sizes are worked out from the content size, so text in that place throws.
    EXPECT_THROW(ReaderThemeExt::plusFont(theme), ReaderThemeError);
}

TEST_F(ReaderThemeTest, Presets)
{
    struct Preset {
        ReaderTheme theme;
        const char *id, *name, *background, *color;
    };
    // The night preset has dark colours in its light sections too, so it looks dark in either
    // mode. The dark sections are the same for all four presets.
    const Preset presets[] = {
        { ReaderThemeExt::normal(), "default", "默认", "#F0DFBA", "#222222" },
        { ReaderThemeExt::white(), "white", "黑白", "#f5f5f5", "#222222" },
        { ReaderThemeExt::eye(), "eye", "护眼", "#E3EDCD", "#222222" },
        { ReaderThemeExt::night(), "night", "夜间", "#000000", "#aaaaaa" },
    };
    EXPECT_EQ(ReaderThemeExt::presets(), QStringList({ "default", "white", "eye", "night" }));
    for (const Preset &p : presets) {
        EXPECT_EQ(p.theme.id(), p.id);
        EXPECT_EQ(p.theme.name(), QString::fromUtf8(p.name));
        // The translation key is built from the id, for example typing_theme_eye.
        EXPECT_EQ(p.theme.doc().at("i18n"), std::string("typing_theme_") + p.id);
        EXPECT_EQ(p.theme.doc().at("pin"), true) << p.id;
        EXPECT_EQ(attr(p.theme, "global", "backgroundColor"), p.background);
        EXPECT_EQ(attr(p.theme, "global", "color"), p.color);
        EXPECT_EQ(attr(p.theme, "darkGlobal", "backgroundColor"), "#000000");
        EXPECT_EQ(attr(p.theme, "darkGlobal", "color"), "#aaaaaa");
        EXPECT_EQ(attr(p.theme, "content", "fontSize"), 20);
    }
    // Each call builds a fresh document.
    EXPECT_FALSE(ReaderThemeExt::normal().sameDocument(ReaderThemeExt::normal()));

    const ReaderTheme empty = ReaderThemeExt::empty();
    EXPECT_EQ(empty.id(), "empty");
    EXPECT_EQ(empty.name(), "");
    EXPECT_EQ(empty.doc().at("pin"), false);
    // The empty theme has no name and is not pinned, but it still carries the layout defaults.
    EXPECT_EQ(attr(empty, "global", "lineSpacing"), 8);
}

TEST_F(ReaderThemeTest, CopyIsIndependent)
{
    const ReaderTheme source = ReaderThemeExt::normal();
    source.doc()["extra"] = "kept";
    const ReaderTheme copy = ReaderThemeExt::copy(source);
    // A copy gets a new numeric id, loses its pin and its translation key, and is named after the
    // source. Keys unknown to the theme code are carried along.
    EXPECT_EQ(copy.name(), QString::fromUtf8("默认_copy"));
    EXPECT_EQ(copy.doc().at("i18n"), "");
    EXPECT_EQ(copy.doc().at("pin"), false);
    EXPECT_EQ(copy.doc().at("extra"), "kept");
    EXPECT_GT(copy.id().toLongLong(), 0);

    // The edit goes into a nested object, which shows that the copy is deep and shares no section
    // with its source.
    copy.doc()["content"]["attributes"]["fontSize"] = 30;
    EXPECT_EQ(attr(source, "content", "fontSize"), 20);

    // A handle shares its document.
    ReaderTheme alias = source;
    alias.doc()["name"] = "renamed";
    EXPECT_EQ(source.name(), "renamed");
}

TEST_F(ReaderThemeTest, ResetRestoresPresetsOnly)
{
    const ReaderTheme night = ReaderThemeExt::night();
    night.doc()["pin"] = false;
    night.doc()["global"]["attributes"]["backgroundColor"] = "#123456";
    night.doc()["global"]["attributes"]["letterSpacing"] = 3;
    night.doc()["mine"] = 1;
    ReaderThemeExt::reset(night);
    EXPECT_EQ(night.doc().at("pin"), true);
    EXPECT_EQ(attr(night, "global", "backgroundColor"), "#000000");
    // A reset replaces the preset's attributes and does not merge into them, so an attribute added
    // by the user disappears. Unknown top-level keys stay.
    EXPECT_FALSE(hasAttr(night, "global", "letterSpacing"));
    EXPECT_EQ(night.doc().at("mine"), 1);

    // A copy of a preset no longer counts as one: resetting it leaves the whole document
    // unchanged, edits included.
    const ReaderTheme copy = ReaderThemeExt::copy(ReaderThemeExt::night());
    copy.doc()["global"]["attributes"]["backgroundColor"] = "#123456";
    const json before = copy.doc();
    ReaderThemeExt::reset(copy);
    EXPECT_EQ(copy.doc(), before);
}

TEST_F(ReaderThemeTest, ChangeSpacing)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    // Sections may hold spacing values of their own. Choosing a preset sets these to 0 and puts
    // the chosen values in the global section only.
    theme.doc()["content"]["attributes"]["letterSpacing"] = 3;
    theme.doc()["title"]["attributes"]["lineSpacing"] = 9;
    ReaderThemeExt::changeSpacing(theme, "wide");
    EXPECT_EQ(attr(theme, "content", "letterSpacing"), 0);
    EXPECT_EQ(attr(theme, "title", "lineSpacing"), 0);
    EXPECT_EQ(attr(theme, "subTitle", "paragraphSpacing"), 0);
    EXPECT_EQ(attr(theme, "global", "letterSpacing"), 4);
    EXPECT_EQ(attr(theme, "global", "lineSpacing"), 8);
    EXPECT_EQ(attr(theme, "global", "paragraphSpacing"), 8);
    EXPECT_EQ(attr(theme, "global", "paddingBottom"), 20);

    struct Case {
        const char *preset;
        int padding, line, paragraph, letter;
    };
    // The cases run on one theme, so each must fully replace the one before. The unknown name
    // comes after ultra on purpose: it has to bring the padding from 24 back to 16, the regular
    // values, and not just leave things alone.
    const Case cases[] = { { "compact", 12, 2, 0, 0 }, { "regular", 16, 4, 0, 0 }, { "ultra", 24, 12, 12, 6 },
        { "bogus", 16, 4, 0, 0 } };
    for (const Case &c : cases) {
        ReaderThemeExt::changeSpacing(theme, c.preset);
        EXPECT_EQ(attr(theme, "global", "paddingLeft"), c.padding) << c.preset;
        EXPECT_EQ(attr(theme, "global", "lineSpacing"), c.line) << c.preset;
        EXPECT_EQ(attr(theme, "global", "paragraphSpacing"), c.paragraph) << c.preset;
        EXPECT_EQ(attr(theme, "global", "letterSpacing"), c.letter) << c.preset;
    }
    // A bare document is completed first.
    ReaderTheme bare;
    // The font size found afterwards comes from the completion step, not from the spacing preset.
    ReaderThemeExt::changeSpacing(bare, "compact");
    EXPECT_EQ(attr(bare, "content", "fontSize"), 20);
}

TEST_F(ReaderThemeTest, PlusAndMinusFontMoveAllFourSizesTogether)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    // The content size is the base for all four sections. From 99 the title goes to 100 as well,
    // not from its own 28 to 29, and 100 is the upper limit.
    theme.doc()["content"]["attributes"]["fontSize"] = 99;
    ReaderThemeExt::plusFont(theme);
    for (const char *section : { "global", "title", "subTitle", "content" })
        EXPECT_EQ(attr(theme, section, "fontSize"), 100) << section;
    ReaderThemeExt::plusFont(theme);
    EXPECT_EQ(attr(theme, "title", "fontSize"), 100);

    // Three steps down from 8 give 7, 6 and again 6, the lower limit.
    theme.doc()["content"]["attributes"]["fontSize"] = 8;
    ReaderThemeExt::minusFont(theme);
    ReaderThemeExt::minusFont(theme);
    ReaderThemeExt::minusFont(theme);
    EXPECT_EQ(attr(theme, "content", "fontSize"), 6);
    EXPECT_EQ(attr(theme, "title", "fontSize"), 6);

    // Fractions are kept: 20.5 becomes 21.5.
    theme.doc()["content"]["attributes"]["fontSize"] = 20.5;
    ReaderThemeExt::plusFont(theme);
    EXPECT_EQ(attr(theme, "global", "fontSize"), 21.5);
}

TEST_F(ReaderThemeTest, CompatibleWithOldMigratesOldKeys)
{
    ReaderTheme theme = ReaderTheme::fromJson(json::parse(R"({
        "id": "old",
        "content": {"attributes": {"talkColor": "#ff0000", "talkFont": "kai"}},
        "global": {"attributes": {"chapterImage": "first.png"}}
    })"));
    ReaderThemeExt::establish(theme);
    // Runs on a completed document, so the sections that receive the old values already exist.
    ReaderThemeExt::compatibleWithOld(theme);
    EXPECT_EQ(attr(theme, "talk", "color"), "#ff0000");
    EXPECT_EQ(attr(theme, "talk", "fontFamily"), "kai");
    EXPECT_EQ(attr(theme, "darkGlobal", "color"), "#aaaaaa");
    EXPECT_EQ(attr(theme, "darkGlobal", "backgroundColor"), "#000000");
    EXPECT_EQ(attr(theme, "firstContent", "backgroundImage"), "first.png");
    // The old key is copied, not moved, and stays in the document.
    EXPECT_EQ(attr(theme, "content", "talkColor"), "#ff0000");
    // Reading the style shows that the migrated colour is really used, not merely stored.
    const ReaderTextStyle talk = ReaderThemeExt::getTextStyle(theme, "talk", false);
    EXPECT_EQ(talk.color, QColor(255, 0, 0));

    // Own values win; missing old keys are written back as null.
    ReaderTheme current = ReaderThemeExt::normal();
    current.doc()["talk"]["attributes"]["color"] = "#00ff00";
    ReaderThemeExt::compatibleWithOld(current);
    EXPECT_EQ(attr(current, "talk", "color"), "#00ff00");
    // The key has to exist for attr() to return at all, so this tells a stored null from a missing
    // key.
    EXPECT_TRUE(attr(current, "talk", "fontFamily").is_null());
    EXPECT_TRUE(attr(current, "firstContent", "backgroundImage").is_null());
}

TEST_F(ReaderThemeTest, BasicThemeFollowsTheOldPreferences)
{
    using Old = PrefsReadLayoutOld;
    // These setters change app-wide preferences, which the basic theme reads when it is built. A
    // column count of 0 stands for automatic columns.
    Old::column(0);
    Old::fontSize(22);
    Old::fontWeight(5);
    Old::fontName("kai");
    Old::marginLeft(30);
    Old::statusTop(7);
    PrefsReadTheme::lightForegroundColor(QColor(0x11, 0x22, 0x33));
    PrefsReadTheme::darkChapterImage("dark.png");

    ReaderTheme basic = ReaderThemeExt::basic();
    EXPECT_EQ(basic.id(), "basic");
    EXPECT_EQ(basic.name(), QString::fromUtf8("基础版"));
    EXPECT_EQ(basic.doc().at("pin"), false);
    EXPECT_EQ(attr(basic, "global", "columns"), 0);
    EXPECT_EQ(attr(basic, "global", "autoColumn"), true);
    EXPECT_EQ(attr(basic, "global", "fontSize"), 22);
    // Heading sizes follow the body size: 22 + 5 = 27 for the title and 22 + 3 = 25 for the
    // subtitle. The title keeps weight 7 whatever the weight preference says.
    EXPECT_EQ(attr(basic, "title", "fontSize"), 27);
    EXPECT_EQ(attr(basic, "subTitle", "fontSize"), 25);
    EXPECT_EQ(attr(basic, "content", "fontWeight"), 5);
    EXPECT_EQ(attr(basic, "title", "fontWeight"), 7);
    EXPECT_EQ(attr(basic, "content", "fontFamily"), "kai");
    EXPECT_EQ(attr(basic, "global", "paddingLeft"), 30);
    // This and the other values not set above come from the defaults of the preferences.
    EXPECT_EQ(attr(basic, "global", "paddingTop"), 16);
    EXPECT_EQ(attr(basic, "global", "lineSpacing"), 12);
    EXPECT_EQ(attr(basic, "status", "paddingTop"), 7);
    // Colours are written with alpha first, as #AARRGGBB, so an opaque 11 22 33 gains a leading
    // ff.
    EXPECT_EQ(attr(basic, "global", "color"), "#ff112233");
    EXPECT_EQ(attr(basic, "global", "backgroundColor"), "#ffc2c2c2");
    EXPECT_EQ(attr(basic, "darkGlobal", "backgroundColor"), "#ff565454");
    EXPECT_EQ(attr(basic, "darkFirstContent", "backgroundImage"), "dark.png");
    EXPECT_EQ(attr(basic, "firstContent", "backgroundImage"), "");

    Old::column(3);
    // The theme is a snapshot of the preferences and has to be built again to see the new column
    // count. A fixed count turns automatic columns off, so even a width of 800 gives three
    // columns.
    basic = ReaderThemeExt::basic();
    EXPECT_EQ(attr(basic, "global", "columns"), 3);
    EXPECT_EQ(attr(basic, "global", "autoColumn"), false);
    EXPECT_EQ(ReaderThemeExt::getColumns(basic, { 800, 600 }), 3);
}

TEST_F(ReaderThemeTest, SpacingChoices)
{
    const auto &choices = ReaderThemeExt::kSpacing();
    // Stops the test here on a wrong size, since the lines below index up to entry 3.
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].value, 20);
    EXPECT_EQ(choices[0].icon, u'\ue643');
    EXPECT_EQ(choices[3].value, 10);
    EXPECT_EQ(choices[3].icon, u'\ue646');
}
