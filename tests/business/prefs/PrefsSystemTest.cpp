/*
 * Checks how the system and network preferences turn stored JSON into typed values and back, and
 * what a write sets off in the running program. Most cases are table rows of keys, values and
 * lambdas handed to the fixture's helpers, with typed results reduced to QVariant so that one row
 * type fits enums, locales, colours and numbers. Two tests put their own callbacks into
 * PrefsSystem::host() and then call prefs(), which starts the listeners; the callbacks have to be
 * in place first, because starting already applies some settings. Both clear host() at the end,
 * since it is reached through the class and not through the fixture.
 */
#include "tests/business/prefs/PrefsTestFixture.h"

#include "business/prefs/LocaleChoice.h"
#include "business/prefs/PrefsSystem.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "tests/support/TestUtil.h"

#include <QColor>

namespace {

// The v() overloads reduce a typed setting to the text that names it, so a failed comparison
// prints a readable word and the expected column can hold plain strings.
QVariant v(const LocaleId &l)
{
    return l.name();
}
QVariant v(ThemeMode m)
{
    return QString::fromLatin1(enumName(m, PrefsEnums::themeModes()));
}
QVariant v(PksAlgorithm a)
{
    return QString::fromLatin1(enumName(a, PrefsEnums::algorithms()));
}
QVariant v(PksShelfBar b)
{
    return QString::fromLatin1(enumName(b, PrefsEnums::shelfBars()));
}
// Compares colours as one unsigned 32-bit number, alpha included. The expected side must be
// wrapped as quint32 too, so that both variants hold the same type.
QVariant argb(const QColor &c)
{
    return QVariant::fromValue<quint32>(argbOf(c));
}

// Records every ThemeEvent of the bus.
struct ThemeEventCounter {
    // Declared before sub, because members are initialised in declaration order and the handler
    // registered by sub increments it.
    int count = 0;
    // The handler captures this, so a counter has to stay where it was constructed; a copy would
    // not receive the increments.
    Subscription sub = Event::bus().on<ThemeEvent>([this](const ThemeEvent &) { ++count; });
};

} // namespace

TEST_F(PrefsTest, SystemAndNetworkKeysReadTheirDefaultsOnAnEmptyFile)
{
    // A row holds the key, a getter and the default expected while the key is absent. Changing a
    // default in the program means changing its row here.
    checkReads({
        { "locale", [] { return v(PrefsSystem::locale()); }, QStringLiteral("zh_CN") },
        { "themeMode", [] { return v(PrefsSystem::themeMode()); }, QStringLiteral("system") },
        { "lightSeedColor", [] { return argb(PrefsSystem::lightSeedColor()); },
            QVariant::fromValue<quint32>(0xFF9E9E9E) },
        { "darkSeedColor", [] { return argb(PrefsSystem::darkSeedColor()); },
            QVariant::fromValue<quint32>(0xFF9E9E9E) },
        { "algorithm", [] { return v(PrefsSystem::algorithm()); }, QStringLiteral("chroma") },
        { "globalFontName", [] { return QVariant(PrefsSystem::globalFontName()); }, QStringLiteral("system") },
        { "followReaderTheme", [] { return QVariant(PrefsSystem::followReaderTheme()); }, false },
        { "autoRotate", [] { return QVariant(PrefsSystem::autoRotate()); }, false },
        { "brightness", [] { return QVariant(PrefsSystem::brightness()); }, 1.0 },
        { "useSystemBrightness", [] { return QVariant(PrefsSystem::useSystemBrightness()); }, true },
        { "eyeProtectionMode", [] { return QVariant(PrefsSystem::eyeProtectionMode()); }, false },
        { "autoSync", [] { return QVariant(PrefsSystem::autoSync()); }, true },
        { "windowWidth", [] { return QVariant(PrefsSystem::windowWidth()); }, 375.0 },
        { "windowHeight", [] { return QVariant(PrefsSystem::windowHeight()); }, 667.0 },
        { "iconName", [] { return QVariant(PrefsSystem::iconName()); }, QString() },
        { "lastVersion", [] { return QVariant(PrefsSystem::lastVersion()); }, QString() },
        { "lastBuildNumber", [] { return QVariant(PrefsSystem::lastBuildNumber()); }, QStringLiteral("1") },
        { "shelfBar", [] { return v(PrefsSystem::shelfBar()); }, QStringLiteral("group") },
        { "lightGlobalBackdrop", [] { return QVariant(PrefsSystem::lightGlobalBackdrop()); }, QString() },
        { "darkGlobalBackdrop", [] { return QVariant(PrefsSystem::darkGlobalBackdrop()); }, QString() },
        { "concurrency", [] { return QVariant(PrefsNetwork::concurrency()); }, 8 },
        { "pauseCount", [] { return QVariant(PrefsNetwork::pauseCount()); }, 20 },
        { "searchCacheDay", [] { return QVariant(PrefsNetwork::searchCacheDay()); }, 5 },
    });
    // The boss key is a structure and not a single value, so it is checked field by field outside
    // the table. 113 is the character code of 'q', which makes the default Ctrl+Q.
    const HotKey boss = PrefsSystem::bossKey();
    EXPECT_EQ(boss.keyId, 113);
    EXPECT_EQ(boss.modifiers, QStringList { QStringLiteral("control") });
    EXPECT_EQ(boss.scope, HotKey::Scope::system);
    // Reading never writes.
    EXPECT_EQ(fileContent().dump(), "{}");
}

// Two outcomes are told apart here: a number of the right kind but out of range moves to the
// nearest limit, while a value of the wrong kind is dropped for the default.
TEST_F(PrefsTest, SystemKeysClampAndFallBackWhenRead)
{
    // The expected values are picked to separate the two outcomes. Integer 0 for brightness gives
    // 1.0, the default; had it been converted and clamped, it would give 0.1. Likewise concurrency
    // "5" gives 8 and not 5. Enums are accepted by exact name or by index, so themeMode 2 is dark,
    // but algorithm 2 lies past its last index and gives chroma. A seed colour of -1 gives the
    // default grey; cut to 32 bits it would have been opaque white.
    checkStored(this,
        {
            { "brightness below range", "brightness", 0.05, [] { return QVariant(PrefsSystem::brightness()); }, 0.1 },
            { "brightness above range", "brightness", 3.5, [] { return QVariant(PrefsSystem::brightness()); }, 1.0 },
            { "brightness as integer is the wrong kind", "brightness", 1,
                [] { return QVariant(PrefsSystem::brightness()); }, 1.0 },
            { "brightness as integer 0", "brightness", 0, [] { return QVariant(PrefsSystem::brightness()); }, 1.0 },
            { "concurrency 0", "concurrency", 0, [] { return QVariant(PrefsNetwork::concurrency()); }, 1 },
            { "concurrency 99", "concurrency", 99, [] { return QVariant(PrefsNetwork::concurrency()); }, 20 },
            { "concurrency as text", "concurrency", "5", [] { return QVariant(PrefsNetwork::concurrency()); }, 8 },
            { "pauseCount -3", "pauseCount", -3, [] { return QVariant(PrefsNetwork::pauseCount()); }, 0 },
            { "pauseCount 500", "pauseCount", 500, [] { return QVariant(PrefsNetwork::pauseCount()); }, 100 },
            { "searchCacheDay 0", "searchCacheDay", 0, [] { return QVariant(PrefsNetwork::searchCacheDay()); }, 1 },
            { "searchCacheDay 31", "searchCacheDay", 31, [] { return QVariant(PrefsNetwork::searchCacheDay()); }, 30 },
            { "windowWidth 300.0", "windowWidth", 300.0, [] { return QVariant(PrefsSystem::windowWidth()); }, 375.0 },
            { "windowHeight 1000.5", "windowHeight", 1000.5, [] { return QVariant(PrefsSystem::windowHeight()); },
                1000.5 },
            { "themeMode wrong case", "themeMode", "Dark", [] { return v(PrefsSystem::themeMode()); },
                QStringLiteral("system") },
            { "themeMode by index", "themeMode", 2, [] { return v(PrefsSystem::themeMode()); },
                QStringLiteral("dark") },
            { "algorithm by name", "algorithm", "material", [] { return v(PrefsSystem::algorithm()); },
                QStringLiteral("material") },
            { "algorithm index out of range", "algorithm", 2, [] { return v(PrefsSystem::algorithm()); },
                QStringLiteral("chroma") },
            { "shelfBar -1", "shelfBar", -1, [] { return v(PrefsSystem::shelfBar()); }, QStringLiteral("group") },
            { "autoSync as text", "autoSync", "false", [] { return QVariant(PrefsSystem::autoSync()); }, true },
            { "seed colour keeps its alpha", "lightSeedColor", 0x7F112233LL,
                [] { return argb(PrefsSystem::lightSeedColor()); }, QVariant::fromValue<quint32>(0x7F112233) },
            { "seed colour as negative integer", "darkSeedColor", -1, [] { return argb(PrefsSystem::darkSeedColor()); },
                QVariant::fromValue<quint32>(0xFF9E9E9E) },
            { "lastBuildNumber as integer", "lastBuildNumber", 12,
                [] { return QVariant(PrefsSystem::lastBuildNumber()); }, QStringLiteral("1") },
        });
}

// Setters apply the same limits as getters, so an out-of-range value never reaches the file: 25
// for concurrency is stored as 20.
TEST_F(PrefsTest, SystemSettersClampAndStoreTheirForms)
{
    // A row holds a label, the setter call, the key and the JSON expected under it. Brightness 1.0
    // must be stored as a fraction because the getter treats an integer as the wrong kind. The
    // colour 2C2C2C gains an opaque alpha and becomes 0xFF2C2C2C, which is 4281084972; as a signed
    // 32-bit number it would be negative, and the getter refuses negative colours.
    checkWrites({
        { "brightness 2.0", [] { PrefsSystem::brightness(2.0); }, "brightness", 1.0 },
        { "brightness 0.0", [] { PrefsSystem::brightness(0.0); }, "brightness", 0.1 },
        { "brightness 1.0 keeps a fraction part", [] { PrefsSystem::brightness(1.0); }, "brightness", 1.0 },
        { "concurrency 0", [] { PrefsNetwork::concurrency(0); }, "concurrency", 1 },
        { "concurrency 25", [] { PrefsNetwork::concurrency(25); }, "concurrency", 20 },
        { "pauseCount 101", [] { PrefsNetwork::pauseCount(101); }, "pauseCount", 100 },
        { "searchCacheDay 40", [] { PrefsNetwork::searchCacheDay(40); }, "searchCacheDay", 30 },
        { "themeMode by name", [] { PrefsSystem::themeMode(ThemeMode::dark); }, "themeMode", "dark" },
        { "algorithm by name", [] { PrefsSystem::algorithm(PksAlgorithm::material); }, "algorithm", "material" },
        { "shelfBar by name", [] { PrefsSystem::shelfBar(PksShelfBar::manage); }, "shelfBar", "manage" },
        { "seed colour as unsigned ARGB", [] { PrefsSystem::lightSeedColor(QColor(0x2C, 0x2C, 0x2C)); },
            "lightSeedColor", 4281084972LL },
        { "locale zh_HK",
            [] {
                PrefsSystem::locale(LocaleId { "zh", "HK" });
            },
            "locale", "zh_HK" },
        { "locale with only a language",
            [] {
                // An empty region leaves out the separator as well, so the text is "en" and not
                // "en_".
                PrefsSystem::locale(LocaleId { "en", "" });
            },
            "locale", "en" },
        { "locale from a QLocale", [] { PrefsSystem::locale(QLocale(QLocale::English, QLocale::UnitedStates)); },
            "locale", "en_US" },
        { "deprecated language code",
            [] {
                // "iw" is the old ISO 639 code for Hebrew; the setter replaces it with "he" before
                // storing and keeps the region.
                PrefsSystem::locale(LocaleId { "iw", "IL" });
            },
            "locale", "he_IL" },
        { "lastBuildNumber", [] { PrefsSystem::lastBuildNumber(QStringLiteral("42")); }, "lastBuildNumber", "42" },
    });
    // A window resized below the minimum stores the minimum, width first.
    std::vector<std::string> order;
    // Notes the key of each change as it is announced, which makes the order of the two writes
    // below visible.
    prefs().box.listen([&] { order.push_back(prefs().box.lastChange().first); });
    // Both sides are too small, so each is raised on its own: 300 to 375 and 500 to 667.
    PrefsSystem::windowSize(QSizeF(300, 500));
    // Comparing the whole vector also proves that one resize announces exactly two changes, and
    // that they arrive before windowSize() returns, since no events are processed in between.
    EXPECT_EQ(order, (std::vector<std::string> { "windowWidth", "windowHeight" }));
    // The dump shows the number's kind: an integer would print as "375" without the fraction.
    EXPECT_EQ(stored("windowWidth")->dump(), "375.0");
    EXPECT_EQ(stored("windowHeight")->dump(), "667.0");
    EXPECT_EQ(PrefsSystem::windowSize(), QSizeF(375, 667));
}

TEST_F(PrefsTest, LocaleTextsParse)
{
    // The text is split at "_" or "," and the first two parts are kept, so "zh_Hant_HK" becomes
    // "zh_Hant" with the script in the second place. Without a language the whole text is given up
    // for the default zh_CN, as is a value that is not text.
    checkStored(this,
        {
            { "language only", "locale", "en", [] { return v(PrefsSystem::locale()); }, QStringLiteral("en") },
            { "comma separated", "locale", "zh,HK", [] { return v(PrefsSystem::locale()); }, QStringLiteral("zh_HK") },
            { "empty language", "locale", "_CN", [] { return v(PrefsSystem::locale()); }, QStringLiteral("zh_CN") },
            { "empty text", "locale", "", [] { return v(PrefsSystem::locale()); }, QStringLiteral("zh_CN") },
            { "parts past the second are ignored", "locale", "zh_Hant_HK", [] { return v(PrefsSystem::locale()); },
                QStringLiteral("zh_Hant") },
            { "wrong kind", "locale", 7, [] { return v(PrefsSystem::locale()); }, QStringLiteral("zh_CN") },
        });
}

// With no stored choice the interface takes the supported locale nearest the system's.
TEST(LocaleChoice, SystemLocalesMapToTheNearestSupportedOne)
{
    struct Row {
        const char *system;
        const char *chosen;
    };
    // Chinese locales of Taiwan, Hong Kong and Macau, or with the Hant script, go to zh_HK, the
    // other Chinese ones to zh_CN, and the remaining languages to en_US. "C" is the exception and
    // goes to zh_CN. QLocale also falls back to "C" for a name it cannot parse, so a mistyped row
    // would quietly test that case.
    for (const Row &r : std::vector<Row> {
             { "en_US", "en_US" },
             { "en_GB", "en_US" },
             { "de_DE", "en_US" },
             { "ja_JP", "en_US" },
             { "zh_CN", "zh_CN" },
             { "zh_SG", "zh_CN" },
             { "zh", "zh_CN" },
             { "zh_TW", "zh_HK" },
             { "zh_HK", "zh_HK" },
             { "zh_MO", "zh_HK" },
             { "zh_Hant", "zh_HK" },
             { "C", "zh_CN" },
         }) {
        EXPECT_EQ(nearestSupportedLocale(QLocale(QString::fromLatin1(r.system))).name(), QString::fromLatin1(r.chosen))
            << r.system;
    }
}

// The boss key is kept as JSON text inside a JSON string, so reading it has two stages that can
// fail: the stored value must be a string, and its content must parse into a valid key.
TEST_F(PrefsTest, BossKeyRoundTripsAndFallsBackToCtrlQ)
{
    HotKey k;
    k.identifier = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    k.keyId = 'q';
    k.modifiers = { QStringLiteral("control"), QStringLiteral("shift") };
    k.scope = HotKey::Scope::inapp;
    PrefsSystem::bossKey(k);
    // The file holds a string here, not a nested object; the raw texts stored further down rely on
    // this form.
    EXPECT_TRUE(stored("bossKey")->is_string());
    EXPECT_EQ(PrefsSystem::bossKey(), k);

    // A key given by usageCode alone must survive too. Comparing whole structures shows that the
    // round trip does not invent a keyId for it.
    HotKey physical;
    physical.identifier = QStringLiteral("id");
    physical.usageCode = 0x00070014;
    PrefsSystem::bossKey(physical);
    EXPECT_EQ(PrefsSystem::bossKey(), physical);

    struct Bad {
        const char *name;
        ordered_json stored;
    };
    // One bad part rejects the whole key instead of being patched. The row with an unknown scope
    // names no modifiers, yet the result has "control", which can only come from the default. The
    // row with an unknown modifier likewise ends up with "control" and not with an empty list.
    for (const Bad &c : std::vector<Bad> {
             { "empty object", "{}" },
             { "not JSON", "{key" },
             { "a list", "[1,2]" },
             { "key without id or usage", R"({"key":{}})" },
             { "unknown modifier", R"({"key":{"keyId":113},"modifiers":["hyper"]})" },
             { "unknown scope", R"({"key":{"keyId":113},"scope":"global"})" },
             { "not a text", 5 },
         }) {
        // The literals became JSON strings when the rows were built, so "{}" is stored as a text
        // of two characters and not as an object.
        store("bossKey", c.stored);
        const HotKey got = PrefsSystem::bossKey();
        EXPECT_EQ(got.keyId, 113) << c.name;
        EXPECT_EQ(got.modifiers, QStringList { QStringLiteral("control") }) << c.name;
        EXPECT_EQ(got.scope, HotKey::Scope::system) << c.name;
    }

    // keyId is tried before usageCode; a missing scope is "system".
    store("bossKey", R"({"identifier":"x","key":{"keyId":97,"usageCode":4}})");
    // With both codes present, 97 wins and the usage code 4 is discarded, not kept beside it.
    EXPECT_EQ(PrefsSystem::bossKey().keyId, 97);
    EXPECT_FALSE(PrefsSystem::bossKey().usageCode.has_value());
    EXPECT_EQ(PrefsSystem::bossKey().scope, HotKey::Scope::system);
    // The older form names the key.
    store("bossKey", R"({"keyCode":"keyH","identifier":"old","modifiers":["alt"],"scope":"inapp"})");
    // "keyH" turns into the lower-case character code, 104, the same form as the 'q' used above.
    EXPECT_EQ(PrefsSystem::bossKey().keyId, 'h');
    EXPECT_EQ(PrefsSystem::bossKey().identifier, QStringLiteral("old"));
    EXPECT_EQ(PrefsSystem::bossKey().scope, HotKey::Scope::inapp);
}

// Counts the calls to each host callback. Locale, theme mode and orientation are applied within
// the setter call, so they are checked right after it; theme rebuilds arrive later through the
// event loop and have to be waited for.
TEST_F(PrefsTest, SystemListenersApplyEachWriteOnce)
{
    int locales = 0, modes = 0, rebuilds = 0, orientations = 0;
    LocaleId lastLocale;
    ThemeMode lastMode = ThemeMode::system;
    std::vector<DeviceOrientation> lastOrientations;
    // Has to precede prefs(), or the calls made while the listeners start would miss these
    // counters.
    PrefsSystem::host() = SystemHost {
        [&](const LocaleId &l) { ++locales, lastLocale = l; },
        [&](ThemeMode m) { ++modes, lastMode = m; },
        [&] { ++rebuilds; },
        [&](const std::vector<DeviceOrientation> &o) { ++orientations, lastOrientations = o; },
        nullptr,
    };
    prefs(); // starts the listeners: orientations and theme mode are applied once
    EXPECT_EQ(orientations, 1);
    EXPECT_EQ(modes, 1);

    PrefsSystem::locale(LocaleId { "en", "US" });
    // The count started at zero, so 1 after the first write also shows that starting the listeners
    // applied no locale.
    EXPECT_EQ(locales, 1);
    EXPECT_EQ(lastLocale.name(), QStringLiteral("en_US"));

    PrefsSystem::themeMode(ThemeMode::dark);
    EXPECT_EQ(modes, 2);
    EXPECT_EQ(lastMode, ThemeMode::dark);

    PrefsSystem::algorithm(PksAlgorithm::material);
    PrefsSystem::lightSeedColor(Qt::red);
    PrefsSystem::darkSeedColor(Qt::blue);
    PrefsSystem::globalFontName(QStringLiteral("kai"));
    // Each of the four writes causes a rebuild of its own; if they were merged into fewer, the
    // count would not reach 4 and the wait would fail.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rebuilds == 4; }));
    EXPECT_EQ(PrefsSystem::lightTheme().algorithm, PksAlgorithm::material);
    EXPECT_EQ(PrefsSystem::darkTheme().seed, QColor(Qt::blue));
    EXPECT_TRUE(PrefsSystem::darkTheme().dark);

    // The second call after the one at start. Allowing rotation passes four orientations, with
    // landscapeLeft in front.
    PrefsSystem::autoRotate(true);
    EXPECT_EQ(orientations, 2);
    EXPECT_EQ(lastOrientations.size(), 4u);
    EXPECT_EQ(lastOrientations.front(), DeviceOrientation::landscapeLeft);

    // Writing an unrelated key applies nothing.
    PrefsSystem::iconName(QStringLiteral("icon_02"));
    // Gives a late rebuild the chance to arrive. Without it the check for an unchanged count could
    // pass too early.
    testsupport::drainEvents();
    EXPECT_EQ(locales, 1);
    EXPECT_EQ(rebuilds, 4);
    // The callbacks refer to local variables of this test and must not stay installed after it
    // returns.
    PrefsSystem::host() = {};
}

TEST_F(PrefsTest, EachThemeModeWriteFiresOneThemeEvent)
{
    // Starts the listeners before the counter subscribes, so that the count stands for the writes
    // below and not for the start.
    prefs();
    ThemeEventCounter counter;
    PrefsSystem::themeMode(ThemeMode::dark);
    PrefsSystem::themeMode(ThemeMode::dark); // the same value still counts
    PrefsSystem::brightness(0.5);
    // Waits for at least two events, then drains the queue before asking for exactly two, so that
    // a surplus one, for example from the brightness write, would still be noticed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return counter.count >= 2; }));
    testsupport::drainEvents();
    EXPECT_EQ(counter.count, 2);
}

TEST_F(PrefsTest, BrightnessFollowsItsTwoKeys)
{
    // Logs each level sent to the screen; an empty optional hands the brightness back to the
    // system.
    std::vector<std::optional<double>> applied;
    PrefsSystem::host().setScreenBrightness = [&](std::optional<double> level) {
        applied.push_back(level);
        return QString();
    };
    prefs();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied.back().has_value()); // the system's by default
    // Turning this off applies the brightness key at once. Nothing is stored under it yet, so its
    // default of 1.0 is sent.
    PrefsSystem::useSystemBrightness(false);
    ASSERT_TRUE(applied.back().has_value());
    EXPECT_DOUBLE_EQ(*applied.back(), 1.0);
    // The platform receives the clamped level, 0.1, and not the 0.01 that was asked for.
    PrefsSystem::brightness(0.01);
    EXPECT_DOUBLE_EQ(*applied.back(), 0.1);
    // A platform refusal is printed, not thrown.
    PrefsSystem::host().setScreenBrightness = [](std::optional<double>) { return QStringLiteral("denied"); };
    EXPECT_NO_THROW(PrefsSystem::brightness(0.4));
    PrefsSystem::host() = {};
}

// The font setting is a file name looked up in the font folder. loadFont() is asynchronous, so
// each case awaits it before reading the family; a failed load leaves the family empty and raises
// no error.
TEST_F(PrefsTest, GlobalFontIsLoadedFromTheFontFolderOnly)
{
    // A name that climbs out of the font folder loads nothing.
    PrefsSystem::globalFontName(QStringLiteral("../../../../usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    testsupport::await(PrefsSystem::loadFont());
    EXPECT_TRUE(PrefsSystem::loadedFontFamily().isEmpty());
    PrefsSystem::globalFontName(QStringLiteral("missing.ttf"));
    testsupport::await(PrefsSystem::loadFont());
    EXPECT_TRUE(PrefsSystem::loadedFontFamily().isEmpty());
    PrefsSystem::globalFontName(QStringLiteral("kai"));
    testsupport::await(PrefsSystem::loadFont());
    EXPECT_TRUE(PrefsSystem::loadedFontFamily().isEmpty());

    // The same file that the climbing name above points at. It loads once it is copied into the
    // font folder, so the location decides and not the file.
    const QString system = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Systems without this font end the test here as skipped; the cases above have already run by
    // then.
    if (!QFile::exists(system))
        GTEST_SKIP() << "no font file to import";
    ASSERT_TRUE(QFile::copy(system, Folder::font().filePath(QStringLiteral("Imported.ttf"))));
    PrefsSystem::globalFontName(QStringLiteral("Imported.ttf"));
    testsupport::await(PrefsSystem::loadFont());
    // The family comes from inside the font file, which is why it differs from the name
    // "Imported.ttf".
    EXPECT_EQ(PrefsSystem::loadedFontFamily(), QStringLiteral("DejaVu Sans"));
}

TEST_F(PrefsTest, EverySystemAndNetworkKeyRoundTrips)
{
    // Setter and getter are kept apart so that the second pass can read without writing again.
    struct Row {
        const char *name;
        std::function<void()> set;
        std::function<QVariant()> get;
        QVariant expected;
    };
    using S = PrefsSystem;
    // Each expected value differs from the key's default, so a lost write shows up as the default.
    // Values must also lie within the limits, or clamping would change them; pauseCount 0 and
    // searchCacheDay 30 sit exactly on theirs. A new key needs a row that meets both conditions.
    const std::vector<Row> rows {
        { "locale",
            [] {
                S::locale(LocaleId { "en", "US" });
            },
            [] { return v(S::locale()); }, "en_US" },
        { "themeMode", [] { S::themeMode(ThemeMode::light); }, [] { return v(S::themeMode()); }, "light" },
        { "lightSeedColor", [] { S::lightSeedColor(QColor(1, 2, 3)); }, [] { return argb(S::lightSeedColor()); },
            QVariant::fromValue<quint32>(0xFF010203) },
        { "darkSeedColor", [] { S::darkSeedColor(QColor(4, 5, 6)); }, [] { return argb(S::darkSeedColor()); },
            QVariant::fromValue<quint32>(0xFF040506) },
        { "algorithm", [] { S::algorithm(PksAlgorithm::material); }, [] { return v(S::algorithm()); }, "material" },
        { "globalFontName", [] { S::globalFontName("hei"); }, [] { return QVariant(S::globalFontName()); }, "hei" },
        { "followReaderTheme", [] { S::followReaderTheme(true); }, [] { return QVariant(S::followReaderTheme()); },
            true },
        { "autoRotate", [] { S::autoRotate(true); }, [] { return QVariant(S::autoRotate()); }, true },
        { "brightness", [] { S::brightness(0.5); }, [] { return QVariant(S::brightness()); }, 0.5 },
        { "useSystemBrightness", [] { S::useSystemBrightness(false); },
            [] { return QVariant(S::useSystemBrightness()); }, false },
        { "eyeProtectionMode", [] { S::eyeProtectionMode(true); }, [] { return QVariant(S::eyeProtectionMode()); },
            true },
        { "autoSync", [] { S::autoSync(false); }, [] { return QVariant(S::autoSync()); }, false },
        { "windowWidth", [] { S::windowWidth(800.5); }, [] { return QVariant(S::windowWidth()); }, 800.5 },
        { "windowHeight", [] { S::windowHeight(900.0); }, [] { return QVariant(S::windowHeight()); }, 900.0 },
        { "iconName", [] { S::iconName("icon_05"); }, [] { return QVariant(S::iconName()); }, "icon_05" },
        { "lastVersion", [] { S::lastVersion("2.1.0"); }, [] { return QVariant(S::lastVersion()); }, "2.1.0" },
        { "lastBuildNumber", [] { S::lastBuildNumber("210"); }, [] { return QVariant(S::lastBuildNumber()); }, "210" },
        { "shelfBar", [] { S::shelfBar(PksShelfBar::none); }, [] { return v(S::shelfBar()); }, "none" },
        { "lightGlobalBackdrop", [] { S::lightGlobalBackdrop("l.png"); },
            [] { return QVariant(S::lightGlobalBackdrop()); }, "l.png" },
        { "darkGlobalBackdrop", [] { S::darkGlobalBackdrop("d.png"); },
            [] { return QVariant(S::darkGlobalBackdrop()); }, "d.png" },
        { "concurrency", [] { PrefsNetwork::concurrency(3); }, [] { return QVariant(PrefsNetwork::concurrency()); },
            3 },
        { "pauseCount", [] { PrefsNetwork::pauseCount(0); }, [] { return QVariant(PrefsNetwork::pauseCount()); }, 0 },
        { "searchCacheDay", [] { PrefsNetwork::searchCacheDay(30); },
            [] { return QVariant(PrefsNetwork::searchCacheDay()); }, 30 },
    };
    for (const Row &r : rows) {
        r.set();
        EXPECT_EQ(r.get(), r.expected) << r.name;
    }
    // Flushing comes first so that pending changes are in the file before reset() drops the loaded
    // preferences; the getters below then have to read them back.
    prefs().box.flush();
    Prefs::reset();
    // Runs after all the rows were written, so it also catches a setter that overwrites another
    // row's key.
    for (const Row &r : rows)
        EXPECT_EQ(r.get(), r.expected) << r.name << " after a restart";
}
