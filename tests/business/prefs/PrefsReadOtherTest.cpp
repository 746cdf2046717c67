/*
 * Checks the reader and library preference accessors against the JSON container behind them:
 * defaults, reads of odd stored values, bounds applied on write, key names, listener calls and
 * survival of a restart. Most tests are tables of rows whose lambdas call static accessors, either
 * handed to checkReads, checkStored and checkWrites or looped over in place. Results travel as
 * QVariant, with enums turned into names and colours into packed numbers, so one table can mix
 * types. The accessors and prefs().box work on the same container, so within a test a write stays
 * visible to the steps after it and row order can matter.
 */
#include "tests/business/prefs/PrefsTestFixture.h"

#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "common/Tr.h"
#include "tests/support/TestUtil.h"

namespace {

// Looks the enum value up in its member table and yields the name as text, so a failing row prints
// "scroll" rather than a number. The getters return enums whichever form the container holds,
// which lets a setting stored by name and one stored by index be compared the same way.
template <typename E> QVariant name(E value, const std::vector<EnumMember<E>> &members)
{
    return QString::fromLatin1(enumName(value, members));
}
// Short form for the page-turn rows. It serves both flip and flipAutoMode, which share the enum
// but have different defaults.
QVariant flip(FlipMode m)
{
    return name(m, PrefsEnums::flipModes());
}
QVariant status(ReadStatus s)
{
    return name(s, PrefsEnums::readStatuses());
}
// Gives the name for comparison only. Tap zones are stored as an index, so the text this returns
// is not what the container holds.
QVariant action(TapAreaAction a)
{
    return name(a, PrefsEnums::tapAreaActions());
}
// Packs the colour into one number so that the alpha byte takes part in the comparison. An opaque
// QColor(1, 2, 3) becomes 0xFF010203.
QVariant argb(const QColor &c)
{
    return QVariant::fromValue<quint32>(argbOf(c));
}
// Wraps the expected side in the same quint32 type as the overload above, so both variants compare
// like with like. A literal such as 0xFF2C2C2C does not fit an int and is therefore unsigned
// already, which makes this the exact match instead of the implicit conversion to QColor, where
// the alpha byte would be ignored.
QVariant argb(quint32 v)
{
    return QVariant::fromValue<quint32>(v);
}

} // namespace

// With nothing stored, a getter has to supply its own default, and these rows fix those values.
// The layout defaults are the same numbers layoutRegular applies: font size 18, letter spacing 0,
// line spacing 12, title spacing 30, paragraph spacing 18, column spacing 30 and margins of 16.
// Changing one side alone makes a fresh install differ from the regular preset.
TEST_F(PrefsTest, ReaderKeysReadTheirDefaultsOnAnEmptyFile)
{
    using L = PrefsReadLayout;
    using O = PrefsReadLayoutOld;
    using S = PrefsReadStatus;
    using T = PrefsReadTheme;
    using C = PrefsReadControl;
    using A = PrefsReadActioin;
    // Each row is a label, a getter and the expected value. The label follows the accessor and
    // need not be the stored key: lightBackgroundImage, for one, is kept under
    // lightContentBackdrop. The same defaults return in the next test as the fallback for unusable
    // stored values, so a changed default has to be changed there too.
    checkReads({
        { "theme", [] { return QVariant(L::theme()); }, QString() },
        { "flip", [] { return flip(L::flip()); }, QStringLiteral("simulation") },
        { "flipVertical", [] { return QVariant(L::flipVertical()); }, false },
        { "flipReverse", [] { return QVariant(L::flipReverse()); }, false },
        { "flipAutoMode", [] { return flip(L::flipAutoMode()); }, QStringLiteral("scroll") },
        { "flipAutoSpeed", [] { return QVariant(L::flipAutoSpeed()); }, 4 },
        { "cleanMode", [] { return QVariant(L::cleanMode()); }, false },
        { "cleanUseFullscreen", [] { return QVariant(L::cleanUseFullscreen()); }, false },
        { "disableMenu", [] { return QVariant(L::disableMenu()); }, false },
        { "systemStatusBar", [] { return QVariant(L::systemStatusBar()); }, false },
        { "lingdongIsland", [] { return QVariant(L::lingdongIsland()); }, false },
        { "leftHandMode", [] { return QVariant(L::leftHandMode()); }, false },
        { "splitChTitle", [] { return QVariant(L::splitChTitle()); }, true },
        { "highlightTalk", [] { return QVariant(L::highlightTalk()); }, false },
        { "narrationButton", [] { return QVariant(L::narrationButton()); }, true },
        { "fontName", [] { return QVariant(O::fontName()); }, QStringLiteral("system") },
        { "fontSize", [] { return QVariant(O::fontSize()); }, 18 },
        { "fontWeight", [] { return QVariant(O::fontWeight()); }, 3 },
        { "letterSpacing", [] { return QVariant(O::letterSpacing()); }, 0 },
        { "lineSpacing", [] { return QVariant(O::lineSpacing()); }, 12 },
        { "textIndent", [] { return QVariant(O::textIndent()); }, 2 },
        { "titleSpacing", [] { return QVariant(O::titleSpacing()); }, 30 },
        { "paragraphSpacing", [] { return QVariant(O::paragraphSpacing()); }, 18 },
        { "column", [] { return QVariant(O::column()); }, 0 },
        { "columnSpacing", [] { return QVariant(O::columnSpacing()); }, 30 },
        { "marginLeft", [] { return QVariant(O::marginLeft()); }, 16 },
        { "marginTop", [] { return QVariant(O::marginTop()); }, 16 },
        { "marginRight", [] { return QVariant(O::marginRight()); }, 16 },
        { "marginBottom", [] { return QVariant(O::marginBottom()); }, 16 },
        { "statusTop", [] { return QVariant(O::statusTop()); }, 0 },
        { "statusBottom", [] { return QVariant(O::statusBottom()); }, 0 },
        { "statusHeadLeft", [] { return status(S::statusHeadLeft()); }, QStringLiteral("chapter") },
        { "statusHeadRight", [] { return status(S::statusHeadRight()); }, QStringLiteral("book") },
        { "statusFootLeft", [] { return status(S::statusFootLeft()); }, QStringLiteral("progress") },
        { "statusFootRight", [] { return status(S::statusFootRight()); }, QStringLiteral("system") },
        { "showBatteryValue", [] { return QVariant(S::showBatteryValue()); }, false },
        { "lightForegroundColor", [] { return argb(T::lightForegroundColor()); }, argb(0xFF2C2C2C) },
        { "lightBackgroundColor", [] { return argb(T::lightBackgroundColor()); }, argb(0xFFC2C2C2) },
        { "darkForegroundColor", [] { return argb(T::darkForegroundColor()); }, argb(0xFFC2C2C2) },
        { "darkBackgroundColor", [] { return argb(T::darkBackgroundColor()); }, argb(0xFF565454) },
        { "lightBackgroundImage", [] { return QVariant(T::lightBackgroundImage()); }, QString() },
        { "darkBackgroundImage", [] { return QVariant(T::darkBackgroundImage()); }, QString() },
        { "lightChapterImage", [] { return QVariant(T::lightChapterImage()); }, QString() },
        { "darkChapterImage", [] { return QVariant(T::darkChapterImage()); }, QString() },
        { "reader3rd", [] { return QVariant(C::reader3rd()); }, false },
        { "cover", [] { return QVariant(C::cover()); }, true },
        { "slidePage", [] { return QVariant(C::slidePage()); }, true },
        { "edgePanBack", [] { return QVariant(C::edgePanBack()); }, false },
        { "volumeTurn", [] { return QVariant(C::volumeTurn()); }, false },
        { "overlap", [] { return QVariant(C::overlap()); }, false },
        { "tryWeb", [] { return QVariant(C::tryWeb()); }, true },
        { "lockTime", [] { return QVariant(C::lockTime()); }, 0 },
        { "openCC", [] { return QVariant(C::openCC()); }, QStringLiteral("none") },
        { "chapterMaxLen", [] { return QVariant(C::chapterMaxLen()); }, 10000 },
        { "areaShown", [] { return QVariant(C::areaShown()); }, false },
        { "speechEngine", [] { return name(C::speechEngine(), PrefsEnums::speechEngines()); },
            QStringLiteral("audio") },
        { "speechVoice", [] { return QVariant(C::speechVoice()); }, QString() },
        { "speechFloat", [] { return name(C::speechFloat(), PrefsEnums::speechFloats()); }, QStringLiteral("square") },
        { "speechPitch", [] { return QVariant(C::speechPitch()); }, 1.0 },
        { "speechSpeed", [] { return QVariant(C::speechSpeed()); }, 1.0 },
        { "speechExpansion", [] { return QVariant(C::speechExpansion()); }, true },
        { "speechSyncFlip", [] { return QVariant(C::speechSyncFlip()); }, false },
        { "useSpeaker", [] { return QVariant(C::useSpeaker()); }, false },
        { "actionTopLeft", [] { return action(A::actionTopLeft()); }, QStringLiteral("prevPage") },
        { "actionTopCenter", [] { return action(A::actionTopCenter()); }, QStringLiteral("prevPage") },
        { "actionTopRight", [] { return action(A::actionTopRight()); }, QStringLiteral("nextPage") },
        { "actionCenterLeft", [] { return action(A::actionCenterLeft()); }, QStringLiteral("prevPage") },
        { "actionCenter", [] { return action(A::actionCenter()); }, QStringLiteral("menu") },
        { "actionCenterRight", [] { return action(A::actionCenterRight()); }, QStringLiteral("nextPage") },
        { "actionBottomLeft", [] { return action(A::actionBottomLeft()); }, QStringLiteral("prevPage") },
        { "actionBottomCenter", [] { return action(A::actionBottomCenter()); }, QStringLiteral("nextPage") },
        { "actionBottomRight", [] { return action(A::actionBottomRight()); }, QStringLiteral("nextPage") },
    });
}

// Covers values that did not come through a setter, such as those in an edited or restored file. A
// getter answers in one of three ways: it bounds the number (60 reads as 50, 3 as 6, 999 as 200),
// hands it on untouched (flipAutoSpeed 20, chapterMaxLen 1000), or falls back to the default when
// the type is wrong. The type check is strict: fontSize rejects both the text "20" and the real
// 20.0 and reads 18, and speechPitch rejects the integer 2 and reads 1.0.
TEST_F(PrefsTest, ReaderKeysClampOrKeepWhatIsStored)
{
    // The two enum forms differ. flip accepts an exact, case-sensitive name or an index, so 4
    // reads as scroll, while "Scroll", -1 and 99 fall back to simulation. A tap zone accepts an
    // index only, so 6 is bookmark, but the text "menu" is ignored. The fallback belongs to the
    // key, not to the enum: a bad centre zone becomes menu, a bad top right zone nextPage. For the
    // text colour the alpha byte is forced to FF on reading, which turns 0x00123456 into
    // 0xFF123456.
    checkStored(this,
        {
            { "fontSize 60", "fontSize", 60, [] { return QVariant(PrefsReadLayoutOld::fontSize()); }, 50 },
            { "fontSize 3", "fontSize", 3, [] { return QVariant(PrefsReadLayoutOld::fontSize()); }, 6 },
            { "fontSize as text", "fontSize", "20", [] { return QVariant(PrefsReadLayoutOld::fontSize()); }, 18 },
            { "fontSize as real", "fontSize", 20.0, [] { return QVariant(PrefsReadLayoutOld::fontSize()); }, 18 },
            { "fontWeight 12", "fontWeight", 12, [] { return QVariant(PrefsReadLayoutOld::fontWeight()); }, 8 },
            { "column -1", "column", -1, [] { return QVariant(PrefsReadLayoutOld::column()); }, 0 },
            { "marginTop 999", "marginTop", 999, [] { return QVariant(PrefsReadLayoutOld::marginTop()); }, 200 },
            { "letterSpacing 11", "letterSpacing", 11, [] { return QVariant(PrefsReadLayoutOld::letterSpacing()); },
                10 },
            { "flipAutoSpeed kept as stored", "flipAutoSpeed", 20,
                [] { return QVariant(PrefsReadLayout::flipAutoSpeed()); }, 20 },
            { "flip unknown name", "flip", "curl", [] { return flip(PrefsReadLayout::flip()); },
                QStringLiteral("simulation") },
            { "flip wrong case", "flip", "Scroll", [] { return flip(PrefsReadLayout::flip()); },
                QStringLiteral("simulation") },
            { "flip by index", "flip", 4, [] { return flip(PrefsReadLayout::flip()); }, QStringLiteral("scroll") },
            { "flip index -1", "flip", -1, [] { return flip(PrefsReadLayout::flip()); }, QStringLiteral("simulation") },
            { "flip index 99", "flip", 99, [] { return flip(PrefsReadLayout::flip()); }, QStringLiteral("simulation") },
            { "status by name", "statusFootRight", "none", [] { return status(PrefsReadStatus::statusFootRight()); },
                QStringLiteral("none") },
            { "chapterMaxLen kept as stored", "chapterMaxLen", 1000,
                [] { return QVariant(PrefsReadControl::chapterMaxLen()); }, 1000 },
            { "transparent text colour reads opaque", "lightForegroundColor", 0x00123456LL,
                [] { return argb(PrefsReadTheme::lightForegroundColor()); }, argb(0xFF123456) },
            { "tap zone 6", "actionCenter", 6, [] { return action(PrefsReadActioin::actionCenter()); },
                QStringLiteral("bookmark") },
            { "tap zone 8 out of range", "actionCenter", 8, [] { return action(PrefsReadActioin::actionCenter()); },
                QStringLiteral("menu") },
            { "tap zone -1", "actionTopRight", -1, [] { return action(PrefsReadActioin::actionTopRight()); },
                QStringLiteral("nextPage") },
            { "tap zone by name is not the stored form", "actionTopLeft", "menu",
                [] { return action(PrefsReadActioin::actionTopLeft()); }, QStringLiteral("prevPage") },
            { "speechPitch as integer", "speechPitch", 2, [] { return QVariant(PrefsReadControl::speechPitch()); },
                1.0 },
        });
}

// Looks at what lands in the container rather than at what a getter returns. Some bounds exist on
// this side only: flipAutoSpeed is held to 0..9 and chapterMaxLen to 5000..50000 when written, yet
// the previous test shows both getters passing on numbers outside those ranges. Code that uses
// these two values can therefore not rely on the range.
TEST_F(PrefsTest, ReaderSettersClampAndStoreTheirForms)
{
    // Each row is a label, a write, the key to look under and the JSON expected there. These forms
    // are the file format, so changing a key or a form leaves values saved earlier unread.
    // Page-turn modes and speechFloat go in by name, tap zones by index (toc is 7), and
    // darkChapterImage under darkFirstBackdrop. lockTime has no lower bound, so -1 stays. A colour
    // is written with its alpha intact: 0x10203040 is not made opaque.
    checkWrites({
        { "fontSize 0", [] { PrefsReadLayoutOld::fontSize(0); }, "fontSize", 6 },
        { "fontSize 51", [] { PrefsReadLayoutOld::fontSize(51); }, "fontSize", 50 },
        { "statusBottom 201", [] { PrefsReadLayoutOld::statusBottom(201); }, "statusBottom", 200 },
        { "flipAutoSpeed 20", [] { PrefsReadLayout::flipAutoSpeed(20); }, "flipAutoSpeed", 9 },
        { "flipAutoSpeed -2", [] { PrefsReadLayout::flipAutoSpeed(-2); }, "flipAutoSpeed", 0 },
        { "flip by name", [] { PrefsReadLayout::flip(FlipMode::fade); }, "flip", "fade" },
        { "chapterMaxLen 1000", [] { PrefsReadControl::chapterMaxLen(1000); }, "chapterMaxLen", 5000 },
        { "chapterMaxLen 90000", [] { PrefsReadControl::chapterMaxLen(90000); }, "chapterMaxLen", 50000 },
        { "lockTime negative kept", [] { PrefsReadControl::lockTime(-1); }, "lockTime", -1 },
        { "areaShown", [] { PrefsReadControl::setAreaShown(); }, "areaShown", true },
        { "tap zone by index", [] { PrefsReadActioin::actionBottomRight(TapAreaAction::toc); }, "actionBottomRight",
            7 },
        { "speechSpeed keeps a fraction", [] { PrefsReadControl::speechSpeed(2.0); }, "speechSpeed", 2.0 },
        { "speechFloat by name", [] { PrefsReadControl::speechFloat(SpeechFloat::disabled); }, "speechFloat",
            "disabled" },
        { "image key of the background image", [] { PrefsReadTheme::darkChapterImage(QStringLiteral("a.png")); },
            "darkFirstBackdrop", "a.png" },
        { "colour keeps its alpha when written",
            [] { PrefsReadTheme::darkBackgroundColor(QColor::fromRgba(0x10203040)); }, "darkBackgroundColor",
            0x10203040 },
    });
}

// The flipAutoSpeed getter can return 20 or -5 as stored, so the name lookup has to bound the
// number itself before using it as an index. Here 20 becomes 9 and gives the fastest name, and -5
// becomes 0 and gives the slowest. Without that step the index would leave the table.
TEST_F(PrefsTest, AutoSpeedNameIsBoundedBeforeIndexing)
{
    // The last row is a type error rather than a range error: the text "x" makes the getter fall
    // back to its default 4, which is why the name is the normal one and not an end of the range.
    const std::vector<std::pair<ordered_json, QString>> cases {
        { 0, QStringLiteral("typing_speed_slowest") },
        { 4, QStringLiteral("typing_speed_normal") },
        { 9, QStringLiteral("typing_speed_fastest") },
        { 20, QStringLiteral("typing_speed_fastest") },
        { -5, QStringLiteral("typing_speed_slowest") },
        { "x", QStringLiteral("typing_speed_normal") },
    };
    for (const auto &[stored, key] : cases) {
        // Puts the raw value in place without the setter, which would turn 20 into 9 and -5 into 0
        // before the lookup ever saw them.
        store("flipAutoSpeed", stored);
        EXPECT_EQ(PrefsReadLayout::flipAutoSpeedKey(), key) << stored.dump();
    }
}

// A preset changes ten keys, and the container announces each one but saves the file once. The
// first half checks the order of the announcements and the single save, the second half the
// numbers of the four presets.
TEST_F(PrefsTest, LayoutPresetsWriteTenKeysInOneFileWrite)
{
    // Values other than the defaults ("system" and 3), so that a preset that reset the font or its
    // weight would show in the checks at the end of the loop.
    PrefsReadLayoutOld::fontName(QStringLiteral("kai"));
    PrefsReadLayoutOld::fontWeight(6);
    // Gets the two writes above onto disk first. Left pending, they would be saved together with
    // the preset, and the count taken next would not start from a settled state.
    prefs().box.flush();
    const int fileWrites = prefs().box.fileWrites();
    std::vector<std::string> written;
    // Called once per changed key, with lastChange() naming the key just written. Collecting the
    // keys in a vector keeps both order and repeats, so a key written twice would fail the
    // comparison as well.
    prefs().box.listen([&] { written.push_back(prefs().box.lastChange().first); });
    PrefsReadLayoutOld::layoutUltra();
    // Compared before the event loop runs, which works because listeners are called during the
    // write itself. Only the saving of the file is deferred.
    EXPECT_EQ(written,
        (std::vector<std::string> { "fontSize", "letterSpacing", "lineSpacing", "titleSpacing", "paragraphSpacing",
            "columnSpacing", "marginLeft", "marginTop", "marginRight", "marginBottom" }));
    // The three steps belong together: a save is waiting, running the events carries it out, and
    // the counter has moved by exactly one. Ten separate saves would give fileWrites + 10, and a
    // save made at once would already fail this first line.
    EXPECT_TRUE(prefs().box.hasPendingWrite());
    testsupport::drainEvents();
    EXPECT_FALSE(prefs().box.hasPendingWrite());
    EXPECT_EQ(prefs().box.fileWrites(), fileWrites + 1);
    // marginBottom is the last key of the preset and fontSize the first, so finding both new
    // values in the file shows that the one save was made after the whole group and not partway
    // through it.
    EXPECT_EQ(fileContent()["marginBottom"], 40);
    EXPECT_EQ(fileContent()["fontSize"], 28);

    // The seven numbers cover ten keys: six have their own slot, and the last slot is shared by
    // the four margins. The presets take no argument, so a plain function pointer is enough.
    struct Row {
        const char *name;
        void (*apply)();
        std::array<int, 7> values; // fontSize, letter, line, title, paragraph, column spacing, margins
    };
    // The presets are applied on top of one another without clearing in between, so a key that one
    // of them forgot would still hold the number of the preset before. If plus left out the line
    // spacing, the check would find 28 from ultra instead of 20.
    for (const Row &r : std::vector<Row> { { "ultra", &PrefsReadLayoutOld::layoutUltra, { 28, 1, 28, 50, 40, 50, 40 } },
             { "plus", &PrefsReadLayoutOld::layoutPlus, { 24, 1, 20, 40, 30, 40, 24 } },
             { "regular", &PrefsReadLayoutOld::layoutRegular, { 18, 0, 12, 30, 18, 30, 16 } },
             { "compact", &PrefsReadLayoutOld::layoutCompact, { 18, 0, 6, 12, 12, 20, 12 } } }) {
        r.apply();
        EXPECT_EQ(PrefsReadLayoutOld::fontSize(), r.values[0]) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::letterSpacing(), r.values[1]) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::lineSpacing(), r.values[2]) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::titleSpacing(), r.values[3]) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::paragraphSpacing(), r.values[4]) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::columnSpacing(), r.values[5]) << r.name;
        // Checks the four sides one by one against the shared slot, since each side is a key of
        // its own and could be missed separately.
        for (int m : { PrefsReadLayoutOld::marginLeft(), PrefsReadLayoutOld::marginTop(),
                 PrefsReadLayoutOld::marginRight(), PrefsReadLayoutOld::marginBottom() })
            EXPECT_EQ(m, r.values[6]) << r.name;
        // Font name and weight stay as they are.
        EXPECT_EQ(PrefsReadLayoutOld::fontName(), QStringLiteral("kai")) << r.name;
        EXPECT_EQ(PrefsReadLayoutOld::fontWeight(), 6) << r.name;
    }
}

// Colour pairs are not stored as a preset name. Only the four colours are kept, and a preset is
// recognised by comparing them with the known pairs, so editing a preset's colours means that
// colours saved from it earlier no longer match it.
TEST_F(PrefsTest, ColourPresetsAreAppliedInOrderAndRecognised)
{
    // The defaults match no light preset.
    const auto lights = ColorPair::lights();
    // The pair is returned even when it belongs to no preset, so a caller has to search the list
    // and be ready for end().
    EXPECT_EQ(std::find(lights.begin(), lights.end(), PrefsReadTheme::lightColorPair()), lights.end());
    // The default dark colours, 0xFFC2C2C2 on 0xFF565454, equal a pair from the light family.
    // Recognition goes by the colours alone, not by the side they are used on.
    EXPECT_EQ(PrefsReadTheme::darkColorPair(), ColorPair::light_4);

    std::vector<std::string> written;
    // Registered after the default checks and before the preset is applied, so the list holds the
    // writes of the preset alone.
    prefs().box.listen([&] { written.push_back(prefs().box.lastChange().first); });
    PrefsReadTheme::readColorTuple(ColorPairTuple::values().at(2));
    // Light comes before dark and text before background. A listener runs after each single write,
    // so one that reads all four colours on lightBackgroundColor still sees the old dark pair; the
    // set is complete only at darkBackgroundColor.
    EXPECT_EQ(written,
        (std::vector<std::string> {
            "lightForegroundColor", "lightBackgroundColor", "darkForegroundColor", "darkBackgroundColor" }));
    EXPECT_EQ(PrefsReadTheme::lightColorPair(), ColorPair::light_2);
    // The position in lights() has to agree with the position of the tuple applied above: tuple 2
    // leads to light pair 2. Reordering one list without the other breaks this.
    EXPECT_EQ(std::find(lights.begin(), lights.end(), PrefsReadTheme::lightColorPair()) - lights.begin(), 2);
    // Without an argument the same name is the getter, which puts the tuple together from the
    // colours in the container. Both halves must match for the comparison to hold.
    EXPECT_EQ(PrefsReadTheme::readColorTuple(), (ColorPairTuple { ColorPair::light_2, ColorPair::dark_2 }));
    EXPECT_FALSE(ColorPair::light_0 == ColorPair::light_1);
    // Read as a 64-bit number because an opaque colour is too large for a signed 32-bit int:
    // 0xFFE8E2DB is 4293452507, while the int limit is 2147483647.
    EXPECT_EQ(stored("lightBackgroundColor")->get<long long>(), 0xFFE8E2DBLL);
}

// One accessor serves two keys and picks between them by asking accessibleNavigation. The test
// walks through both states and shows that a voice chosen in one never replaces the voice chosen
// in the other.
TEST_F(PrefsTest, VoiceKeyFollowsAccessibleNavigation)
{
    bool accessible = false;
    // The function is asked again on later accessor calls and reads the local variable by
    // reference, so changing accessible is enough to switch keys without installing a new
    // function.
    PrefsReadControl::accessibleNavigation = [&] { return accessible; };
    PrefsReadControl::speechVoice(QStringLiteral(R"({"name":"plain"})"));
    accessible = true;
    // The accessible slot has not been filled yet and reads as empty. It does not borrow the plain
    // voice stored a moment ago, so a caller must handle an unset voice in this mode.
    EXPECT_EQ(PrefsReadControl::speechVoice(), QString());
    PrefsReadControl::speechVoice(QStringLiteral(R"({"name":"screen reader"})"));
    // The second write happened in accessible mode, so it went to speechAccessibleVoice and left
    // speechVoice alone. Looking at the raw keys proves this without depending on the getter that
    // makes the same choice.
    EXPECT_EQ(stored("speechVoice")->get<std::string>(), R"({"name":"plain"})");
    EXPECT_EQ(stored("speechAccessibleVoice")->get<std::string>(), R"({"name":"screen reader"})");
    accessible = false;
    EXPECT_EQ(PrefsReadControl::speechVoice(), QStringLiteral(R"({"name":"plain"})"));
}

// Separates names that are translated from names of font files, which are shown without their
// extension.
TEST_F(PrefsTest, FontDisplayNames)
{
    // Marks whatever passes through translation with "T:", so the expected texts depend on the
    // lookup key alone and not on an installed language. The explicit QString makes the lambda
    // return a finished string even where + on strings builds a lazy expression.
    Tr::setResolver([](const QString &key) { return QString("T:" + key); });
    // An empty name counts as the system font. Known names become a lookup key, kai giving
    // pref_read_font_kai, and anything else is treated as a file name that loses only its last
    // extension: "a.b.otf" becomes "a.b", not "a".
    const std::vector<std::pair<QString, QString>> cases {
        { QString(), QStringLiteral("T:pref_read_font_system") },
        { QStringLiteral("kai"), QStringLiteral("T:pref_read_font_kai") },
        { QStringLiteral("inherit"), QStringLiteral("T:pref_read_font_inherit") },
        { QStringLiteral("My Font.ttf"), QStringLiteral("My Font") },
        { QStringLiteral("a.b.otf"), QStringLiteral("a.b") },
    };
    for (const auto &[font, shown] : cases)
        EXPECT_EQ(ReadFont::getName(font), shown) << font.toStdString();
    // The resolver is shared by the whole process, so it is taken out again before later tests ask
    // for a translation.
    Tr::setResolver(nullptr);
    EXPECT_TRUE(ReadFont::isPreset(QString()));
    EXPECT_TRUE(ReadFont::isPreset(QStringLiteral("puHui")));
    // Having a translated name does not make a font a preset: inherit is looked up like kai above,
    // yet it is not one of the presets.
    EXPECT_FALSE(ReadFont::isPreset(QStringLiteral("inherit")));
}

// Goes through the library settings in three passes: defaults, unusual stored forms, and the forms
// the setters write. Several of these settings are optional, where "never set" is a state of its
// own, and several are sets packed into one string.
TEST_F(PrefsTest, OtherKeysReadTheirDefaultsAndStoredForms)
{
    using P = PrefsOther;
    // Optional settings are checked through has_value(), because a fallback value would hide the
    // difference between unset and set to false or 0. The plain ones return a usable default, such
    // as -1 for shelfGroup and 3 for shelfGridCount.
    checkReads({
        { "drawer", [] { return QVariant(P::drawer()); }, false },
        { "hideDiscovery", [] { return QVariant(P::hideDiscovery()); }, false },
        { "bootReadLast", [] { return QVariant(P::bootReadLast()); }, false },
        { "lastRead", [] { return QVariant(P::lastRead()); }, QString() },
        { "bootListenLast", [] { return QVariant(P::bootListenLast()); }, false },
        { "lastListen", [] { return QVariant(P::lastListen()); }, QString() },
        { "shelfGroup", [] { return QVariant(P::shelfGroup()); }, -1 },
        { "defaultLastGroup", [] { return QVariant(P::defaultLastGroup()); }, false },
        { "addToGroup unset", [] { return QVariant(P::addToGroup().has_value()); }, false },
        { "collation unset", [] { return QVariant(P::collation().has_value()); }, false },
        { "shelfGrid", [] { return QVariant(P::shelfGrid()); }, false },
        { "shelfGridCount", [] { return QVariant(P::shelfGridCount()); }, 3 },
        { "bookHideSource", [] { return QVariant(P::bookHideSource()); }, false },
        { "onlySearchShelf", [] { return QVariant(P::onlySearchShelf()); }, false },
        { "discovery", [] { return QVariant(P::discovery()); }, QString() },
        { "discoveryChild", [] { return QVariant(P::discoveryChild()); }, QString() },
        { "defaultEngine", [] { return QVariant(P::defaultEngine()); }, QString() },
        { "defaultCover", [] { return QVariant(P::defaultCover()); }, QString() },
        { "selectedSources", [] { return QVariant(P::selectedSources()); }, QStringList() },
        { "selectedSourceGroups", [] { return QVariant(P::selectedSourceGroups()); }, QStringList() },
        { "interception", [] { return QVariant(P::interception()); }, false },
        { "lastBackup unset", [] { return QVariant(P::lastBackup().has_value()); }, false },
        { "lastSync", [] { return QVariant(P::lastSync()); }, 0 },
        { "mayCrashOnnx", [] { return QVariant(P::mayCrashOnnx()); }, QStringList() },
    });
    // Folds the optional into one comparable value: the index when there is one, otherwise the
    // text "default". The text cannot be mistaken for index 0, which is a valid order (readFirst).
    auto collation = [] {
        const auto c = P::collation();
        return c ? QVariant(int(*c)) : QVariant(QStringLiteral("default"));
    };
    // Orders run from 0 to 2, so 3, -1 and text all read as unset. A source set is split at commas
    // first and percent-decoded afterwards, which is why "b%2Cc" stays one member, "b,c". Empty
    // pieces are dropped, a repeated member keeps its first place, and "a%zz" is left as it is
    // because it is no valid escape. The addToGroup row uses true as its fallback, so a stored
    // false that was taken for unset would fail. lastBackup needs 64 bits.
    checkStored(this,
        {
            { "collation 3", "collation", 3, collation, QStringLiteral("default") },
            { "collation -1", "collation", -1, collation, QStringLiteral("default") },
            { "collation text", "collation", "name", collation, QStringLiteral("default") },
            { "collation 1", "collation", 1, collation, int(Collation::updateFirst) },
            { "shelfGridCount 12 kept", "shelfGridCount", 12, [] { return QVariant(P::shelfGridCount()); }, 12 },
            { "single member between commas", "selectedSources", ",,a,,", [] { return QVariant(P::selectedSources()); },
                QStringList { QStringLiteral("a") } },
            { "bad escape stays undecoded", "selectedSourceGroups", "a%zz,b%2Cc",
                [] { return QVariant(P::selectedSourceGroups()); },
                QStringList { QStringLiteral("a%zz"), QStringLiteral("b,c") } },
            { "repeated member kept once", "selectedSources", "x,y,x", [] { return QVariant(P::selectedSources()); },
                QStringList { QStringLiteral("x"), QStringLiteral("y") } },
            { "onnx set with empty pieces", "mayCrashOnnx", "a||b|", [] { return QVariant(P::mayCrashOnnx()); },
                QStringList { QStringLiteral("a"), QStringLiteral("b") } },
            { "addToGroup false", "addToGroup", false, [] { return QVariant(P::addToGroup().value_or(true)); }, false },
            { "lastBackup moment", "lastBackup", 1700000000000LL, [] { return QVariant(P::lastBackup().value_or(0)); },
                QVariant(qint64(1700000000000LL)) },
        });
    // Clearing an optional setting is stored in different ways: collation becomes -1, which the
    // table above shows reading as unset, and addToGroup becomes a JSON null. The column count is
    // bounded to 3..8 on writing only, since a stored 12 was returned unchanged above.
    checkWrites({
        { "shelfGridCount 12", [] { P::shelfGridCount(12); }, "shelfGridCount", 8 },
        { "shelfGridCount 1", [] { P::shelfGridCount(1); }, "shelfGridCount", 3 },
        { "collation none", [] { P::collation(std::nullopt); }, "collation", -1 },
        { "collation name", [] { P::collation(Collation::name); }, "collation", 2 },
        { "sources percent-encoded",
            [] {
                // The comma inside the first member is encoded before the members are joined.
                // Joined as they are, "a,b" and "c" would come back as three members.
                P::selectedSources({ QStringLiteral("a,b"), QStringLiteral("c") });
            },
            "selectedSources", "a%2Cb,c" },
        { "onnx joined with bars",
            [] {
                // This set uses a bar as its separator, not the comma of the source sets, so the
                // two formats need their own reading and writing code.
                P::mayCrashOnnx({ QStringLiteral("m1"), QStringLiteral("m2") });
            },
            "mayCrashOnnx", "m1|m2" },
        { "addToGroup cleared", [] { P::addToGroup(std::nullopt); }, "addToGroup", nullptr },
    });
}

// Writing and reading must cancel out for members that contain the separator, the escape sign or
// letters beyond ASCII.
TEST_F(PrefsTest, SourceSetsRoundTripAwkwardUrls)
{
    // The percent sign has to be encoded too. If only commas were, the "%41" in the first address
    // would come back as "A" and the address would no longer match its source. "100%" checks a
    // percent sign with no digits after it.
    const QStringList urls { QStringLiteral("https://a.example/s?x=1,2&y=%41"), QStringLiteral("书源,一"),
        QStringLiteral("plain"), QStringLiteral("100%") };
    PrefsOther::selectedSources(urls);
    EXPECT_EQ(PrefsOther::selectedSources(), urls);
    // An empty set must come back with no members. Splitting an empty string gives one empty
    // piece, which the reader has to drop.
    PrefsOther::selectedSourceGroups({});
    EXPECT_EQ(PrefsOther::selectedSourceGroups(), QStringList());
}

// Screens that follow a single key depend on this: a setter must announce its key, and do so once.
TEST_F(PrefsTest, EverySetterFiresItsKeyListenerOncePerWrite)
{
    struct Row {
        const char *key;
        std::function<void()> set;
    };
    // The key is the stored one, so the image row listens to lightContentBackdrop although its
    // setter is lightBackgroundImage. The last row repeats the first with the same number and
    // therefore has to stay after it. The container does not filter out equal values, so a
    // listener that does costly work has to compare for itself.
    const std::vector<Row> rows {
        { "fontSize", [] { PrefsReadLayoutOld::fontSize(20); } },
        { "flip", [] { PrefsReadLayout::flip(FlipMode::cover); } },
        { "statusHeadLeft", [] { PrefsReadStatus::statusHeadLeft(ReadStatus::none); } },
        { "lightContentBackdrop", [] { PrefsReadTheme::lightBackgroundImage(QStringLiteral("x")); } },
        { "openCC", [] { PrefsReadControl::openCC(QStringLiteral("s2t")); } },
        { "actionCenter", [] { PrefsReadActioin::actionCenter(TapAreaAction::toc); } },
        { "drawer", [] { PrefsOther::drawer(true); } }, { "collation", [] { PrefsOther::collation(Collation::name); } },
        { "lastSync", [] { PrefsOther::lastSync(5); } },
        { "chapterMaxLen", [] { PrefsReadControl::chapterMaxLen(6000); } },
        { "fontSize", [] { PrefsReadLayoutOld::fontSize(20); } }, // the same value again still notifies
    };
    for (const Row &r : rows) {
        int calls = 0;
        // A fresh listener and counter for each row. Zero calls means that the setter wrote
        // another key, two that it wrote the key twice.
        const int id = prefs().box.listenKey(r.key, [&](const ordered_json &) { ++calls; });
        r.set();
        EXPECT_EQ(calls, 1) << r.key;
        // Needed because the lambda refers to calls, which ends with this turn of the loop.
        // fontSize appears twice, so a listener left over from the first row would be called again
        // by the last one and touch a counter that is gone.
        prefs().box.removeListener(id);
    }
}

// Each setter writes the key its getter reads: a value other than the default comes back.
TEST_F(PrefsTest, EveryReaderAndLibraryKeyRoundTrips)
{
    // set and get are kept apart so that the getters can be run a second time, after the restart,
    // without writing again.
    struct Row {
        const char *name;
        std::function<void()> set;
        std::function<QVariant()> get;
        QVariant expected;
    };
    using L = PrefsReadLayout;
    using O = PrefsReadLayoutOld;
    using S = PrefsReadStatus;
    using T = PrefsReadTheme;
    using C = PrefsReadControl;
    using A = PrefsReadActioin;
    using P = PrefsOther;
    // The values are chosen to differ from the defaults, since a setter that did nothing would
    // otherwise pass, and to lie within the bounds, so that nothing is altered on the way: 20000
    // for chapterMaxLen, 5 for shelfGridCount, 7 for flipAutoSpeed. Similar settings get different
    // values, such as margins 1 to 4, so swapped keys show up. The optional rows use a fallback
    // unlike the expected value for the same reason. A new setting needs a row here; speechVoice
    // is covered by its own test because its key depends on the mode.
    const std::vector<Row> rows {
        { "theme", [] { L::theme("t1"); }, [] { return QVariant(L::theme()); }, "t1" },
        { "flip", [] { L::flip(FlipMode::direct); }, [] { return flip(L::flip()); }, "direct" },
        { "flipVertical", [] { L::flipVertical(true); }, [] { return QVariant(L::flipVertical()); }, true },
        { "flipReverse", [] { L::flipReverse(true); }, [] { return QVariant(L::flipReverse()); }, true },
        { "flipAutoMode", [] { L::flipAutoMode(FlipMode::pan); }, [] { return flip(L::flipAutoMode()); }, "pan" },
        { "flipAutoSpeed", [] { L::flipAutoSpeed(7); }, [] { return QVariant(L::flipAutoSpeed()); }, 7 },
        { "cleanMode", [] { L::cleanMode(true); }, [] { return QVariant(L::cleanMode()); }, true },
        { "cleanUseFullscreen", [] { L::cleanUseFullscreen(true); }, [] { return QVariant(L::cleanUseFullscreen()); },
            true },
        { "disableMenu", [] { L::disableMenu(true); }, [] { return QVariant(L::disableMenu()); }, true },
        { "systemStatusBar", [] { L::systemStatusBar(true); }, [] { return QVariant(L::systemStatusBar()); }, true },
        { "lingdongIsland", [] { L::lingdongIsland(true); }, [] { return QVariant(L::lingdongIsland()); }, true },
        { "leftHandMode", [] { L::leftHandMode(true); }, [] { return QVariant(L::leftHandMode()); }, true },
        { "splitChTitle", [] { L::splitChTitle(false); }, [] { return QVariant(L::splitChTitle()); }, false },
        { "highlightTalk", [] { L::highlightTalk(true); }, [] { return QVariant(L::highlightTalk()); }, true },
        { "narrationButton", [] { L::narrationButton(false); }, [] { return QVariant(L::narrationButton()); }, false },
        { "fontName", [] { O::fontName("a.ttf"); }, [] { return QVariant(O::fontName()); }, "a.ttf" },
        { "fontSize", [] { O::fontSize(22); }, [] { return QVariant(O::fontSize()); }, 22 },
        { "fontWeight", [] { O::fontWeight(5); }, [] { return QVariant(O::fontWeight()); }, 5 },
        { "letterSpacing", [] { O::letterSpacing(3); }, [] { return QVariant(O::letterSpacing()); }, 3 },
        { "lineSpacing", [] { O::lineSpacing(40); }, [] { return QVariant(O::lineSpacing()); }, 40 },
        { "textIndent", [] { O::textIndent(4); }, [] { return QVariant(O::textIndent()); }, 4 },
        { "titleSpacing", [] { O::titleSpacing(44); }, [] { return QVariant(O::titleSpacing()); }, 44 },
        { "paragraphSpacing", [] { O::paragraphSpacing(9); }, [] { return QVariant(O::paragraphSpacing()); }, 9 },
        { "column", [] { O::column(2); }, [] { return QVariant(O::column()); }, 2 },
        { "columnSpacing", [] { O::columnSpacing(11); }, [] { return QVariant(O::columnSpacing()); }, 11 },
        { "marginLeft", [] { O::marginLeft(1); }, [] { return QVariant(O::marginLeft()); }, 1 },
        { "marginTop", [] { O::marginTop(2); }, [] { return QVariant(O::marginTop()); }, 2 },
        { "marginRight", [] { O::marginRight(3); }, [] { return QVariant(O::marginRight()); }, 3 },
        { "marginBottom", [] { O::marginBottom(4); }, [] { return QVariant(O::marginBottom()); }, 4 },
        { "statusTop", [] { O::statusTop(5); }, [] { return QVariant(O::statusTop()); }, 5 },
        { "statusBottom", [] { O::statusBottom(6); }, [] { return QVariant(O::statusBottom()); }, 6 },
        { "statusHeadLeft", [] { S::statusHeadLeft(ReadStatus::system); }, [] { return status(S::statusHeadLeft()); },
            "system" },
        { "statusHeadRight", [] { S::statusHeadRight(ReadStatus::none); }, [] { return status(S::statusHeadRight()); },
            "none" },
        { "statusFootLeft", [] { S::statusFootLeft(ReadStatus::book); }, [] { return status(S::statusFootLeft()); },
            "book" },
        { "statusFootRight", [] { S::statusFootRight(ReadStatus::chapter); },
            [] { return status(S::statusFootRight()); }, "chapter" },
        { "showBatteryValue", [] { S::showBatteryValue(true); }, [] { return QVariant(S::showBatteryValue()); }, true },
        { "lightForegroundColor", [] { T::lightForegroundColor(QColor(1, 2, 3)); },
            [] { return argb(T::lightForegroundColor()); }, argb(0xFF010203) },
        { "lightBackgroundColor", [] { T::lightBackgroundColor(QColor(4, 5, 6)); },
            [] { return argb(T::lightBackgroundColor()); }, argb(0xFF040506) },
        { "darkForegroundColor", [] { T::darkForegroundColor(QColor(7, 8, 9)); },
            [] { return argb(T::darkForegroundColor()); }, argb(0xFF070809) },
        { "darkBackgroundColor", [] { T::darkBackgroundColor(QColor(10, 11, 12)); },
            [] { return argb(T::darkBackgroundColor()); }, argb(0xFF0A0B0C) },
        { "lightBackgroundImage", [] { T::lightBackgroundImage("a.png"); },
            [] { return QVariant(T::lightBackgroundImage()); }, "a.png" },
        { "darkBackgroundImage", [] { T::darkBackgroundImage("b.png"); },
            [] { return QVariant(T::darkBackgroundImage()); }, "b.png" },
        { "lightChapterImage", [] { T::lightChapterImage("c.png"); }, [] { return QVariant(T::lightChapterImage()); },
            "c.png" },
        { "darkChapterImage", [] { T::darkChapterImage("d.png"); }, [] { return QVariant(T::darkChapterImage()); },
            "d.png" },
        { "reader3rd", [] { C::reader3rd(true); }, [] { return QVariant(C::reader3rd()); }, true },
        { "cover", [] { C::cover(false); }, [] { return QVariant(C::cover()); }, false },
        { "slidePage", [] { C::slidePage(false); }, [] { return QVariant(C::slidePage()); }, false },
        { "edgePanBack", [] { C::edgePanBack(true); }, [] { return QVariant(C::edgePanBack()); }, true },
        { "volumeTurn", [] { C::volumeTurn(true); }, [] { return QVariant(C::volumeTurn()); }, true },
        { "overlap", [] { C::overlap(true); }, [] { return QVariant(C::overlap()); }, true },
        { "tryWeb", [] { C::tryWeb(false); }, [] { return QVariant(C::tryWeb()); }, false },
        { "lockTime", [] { C::lockTime(15); }, [] { return QVariant(C::lockTime()); }, 15 },
        { "openCC", [] { C::openCC("t2s"); }, [] { return QVariant(C::openCC()); }, "t2s" },
        { "chapterMaxLen", [] { C::chapterMaxLen(20000); }, [] { return QVariant(C::chapterMaxLen()); }, 20000 },
        { "areaShown", [] { C::setAreaShown(); }, [] { return QVariant(C::areaShown()); }, true },
        { "speechEngine", [] { C::speechEngine(SpeechEngine::segmented); },
            [] { return name(C::speechEngine(), PrefsEnums::speechEngines()); }, "segmented" },
        { "speechFloat", [] { C::speechFloat(SpeechFloat::bar); },
            [] { return name(C::speechFloat(), PrefsEnums::speechFloats()); }, "bar" },
        { "speechPitch", [] { C::speechPitch(1.5); }, [] { return QVariant(C::speechPitch()); }, 1.5 },
        { "speechSpeed", [] { C::speechSpeed(0.75); }, [] { return QVariant(C::speechSpeed()); }, 0.75 },
        { "speechExpansion", [] { C::speechExpansion(false); }, [] { return QVariant(C::speechExpansion()); }, false },
        { "speechSyncFlip", [] { C::speechSyncFlip(true); }, [] { return QVariant(C::speechSyncFlip()); }, true },
        { "useSpeaker", [] { C::useSpeaker(true); }, [] { return QVariant(C::useSpeaker()); }, true },
        { "actionTopLeft", [] { A::actionTopLeft(TapAreaAction::none); }, [] { return action(A::actionTopLeft()); },
            "none" },
        { "actionTopCenter", [] { A::actionTopCenter(TapAreaAction::menu); },
            [] { return action(A::actionTopCenter()); }, "menu" },
        { "actionTopRight", [] { A::actionTopRight(TapAreaAction::prevChapter); },
            [] { return action(A::actionTopRight()); }, "prevChapter" },
        { "actionCenterLeft", [] { A::actionCenterLeft(TapAreaAction::nextChapter); },
            [] { return action(A::actionCenterLeft()); }, "nextChapter" },
        { "actionCenter", [] { A::actionCenter(TapAreaAction::bookmark); }, [] { return action(A::actionCenter()); },
            "bookmark" },
        { "actionCenterRight", [] { A::actionCenterRight(TapAreaAction::toc); },
            [] { return action(A::actionCenterRight()); }, "toc" },
        { "actionBottomLeft", [] { A::actionBottomLeft(TapAreaAction::nextPage); },
            [] { return action(A::actionBottomLeft()); }, "nextPage" },
        { "actionBottomCenter", [] { A::actionBottomCenter(TapAreaAction::prevPage); },
            [] { return action(A::actionBottomCenter()); }, "prevPage" },
        { "actionBottomRight", [] { A::actionBottomRight(TapAreaAction::menu); },
            [] { return action(A::actionBottomRight()); }, "menu" },
        { "drawer", [] { P::drawer(true); }, [] { return QVariant(P::drawer()); }, true },
        { "hideDiscovery", [] { P::hideDiscovery(true); }, [] { return QVariant(P::hideDiscovery()); }, true },
        { "bootReadLast", [] { P::bootReadLast(true); }, [] { return QVariant(P::bootReadLast()); }, true },
        { "lastRead", [] { P::lastRead("book://1"); }, [] { return QVariant(P::lastRead()); }, "book://1" },
        { "bootListenLast", [] { P::bootListenLast(true); }, [] { return QVariant(P::bootListenLast()); }, true },
        { "lastListen", [] { P::lastListen("book://2"); }, [] { return QVariant(P::lastListen()); }, "book://2" },
        { "shelfGroup", [] { P::shelfGroup(12); }, [] { return QVariant(P::shelfGroup()); }, 12 },
        { "defaultLastGroup", [] { P::defaultLastGroup(true); }, [] { return QVariant(P::defaultLastGroup()); }, true },
        { "addToGroup", [] { P::addToGroup(true); }, [] { return QVariant(P::addToGroup().value_or(false)); }, true },
        { "collation", [] { P::collation(Collation::readFirst); },
            [] { return QVariant(int(P::collation().value_or(Collation::name))); }, 0 },
        { "shelfGrid", [] { P::shelfGrid(true); }, [] { return QVariant(P::shelfGrid()); }, true },
        { "shelfGridCount", [] { P::shelfGridCount(5); }, [] { return QVariant(P::shelfGridCount()); }, 5 },
        { "bookHideSource", [] { P::bookHideSource(true); }, [] { return QVariant(P::bookHideSource()); }, true },
        { "onlySearchShelf", [] { P::onlySearchShelf(true); }, [] { return QVariant(P::onlySearchShelf()); }, true },
        { "discovery", [] { P::discovery("src"); }, [] { return QVariant(P::discovery()); }, "src" },
        { "discoveryChild", [] { P::discoveryChild("cat"); }, [] { return QVariant(P::discoveryChild()); }, "cat" },
        { "defaultEngine", [] { P::defaultEngine("e1"); }, [] { return QVariant(P::defaultEngine()); }, "e1" },
        { "defaultCover", [] { P::defaultCover("c.jpg"); }, [] { return QVariant(P::defaultCover()); }, "c.jpg" },
        { "selectedSources",
            [] {
                P::selectedSources({ "a", "b" });
            },
            [] { return QVariant(P::selectedSources()); }, QStringList { "a", "b" } },
        { "selectedSourceGroups", [] { P::selectedSourceGroups({ "g" }); },
            [] { return QVariant(P::selectedSourceGroups()); }, QStringList { "g" } },
        { "interception", [] { P::interception(true); }, [] { return QVariant(P::interception()); }, true },
        { "lastBackup", [] { P::lastBackup(1234); }, [] { return QVariant(P::lastBackup().value_or(0)); },
            QVariant(qint64(1234)) },
        { "lastSync", [] { P::lastSync(99); }, [] { return QVariant(P::lastSync()); }, QVariant(qint64(99)) },
        { "mayCrashOnnx", [] { P::mayCrashOnnx({ "m" }); }, [] { return QVariant(P::mayCrashOnnx()); },
            QStringList { "m" } },
    };
    // Each value is read straight after its own write, so this pass shows that a setter and its
    // getter agree on key and form. It cannot show that a later row overwrote an earlier one.
    for (const Row &r : rows) {
        r.set();
        EXPECT_EQ(r.get(), r.expected) << r.name;
    }
    // And the values survive a restart (the file is read back).
    prefs().box.flush();
    // The flush above has to come first, because saving is otherwise left to the event loop and
    // the values could still be waiting when the container is closed. After this the getters work
    // from what was in the file.
    Prefs::reset();
    // Reads only, with no setter called again. As the rows have all been written by now, this pass
    // also catches two settings that share a key: the earlier one would return the value of the
    // later one, for example 2 instead of 1 if marginLeft and marginTop were mixed up.
    for (const Row &r : rows)
        EXPECT_EQ(r.get(), r.expected) << r.name << " after a restart";
}
