/*
 * Checks that the theme's colours, brightness and dimming follow the preferences and the desktop's
 * colour scheme, and that text stays readable on its background. The fixture puts fakes in place
 * of the platform sources and installs the theme on top; tests then write preferences or change
 * the fake, and read the outcome from AppTheme or from a QML window bound to it. Seed and
 * algorithm writes reach the colours later and need a wait or an event drain, while mode,
 * brightness and desktop changes are read back at once. The contrast tests call static functions
 * and need no fixture.
 */
#include "ui/components-shared/AppTheme.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Version.h"
#include "fs/FsEntities.h"
#include "platform/ColorSchemeSource.h"
#include "platform/ScreenBrightness.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTranslation.h"

#include <QDir>
#include <QQuickWindow>

#include <algorithm>

using MaterialColors::Hct;

namespace {

class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        // Both fakes are set before AppTheme::install, so the theme meets them and not the real
        // desktop from its first read. The fixture keeps a raw pointer to this one and does not
        // delete it.
        fake = new FakeColorScheme;
        ColorSchemeSource::setInstance(fake);
        ScreenBrightness::setInstance(new DimmingBrightness);
        AppTheme::install();
        AppTranslation::install();
        Prefs::instance();
    }
    AppTheme *theme() { return AppTheme::instance(); }
    // Null until SetUp has run; kept so that a test can change the desktop's scheme while the
    // theme is live.
    FakeColorScheme *fake = nullptr;
};

// Hue is an angle in degrees. The tests compare hues by plain subtraction, with no wrap at 360, so
// 359 and 1 would count as 358 apart; a seed whose hue lies near 0 would not suit these checks.
double hueOf(const QColor &c)
{
    return Hct::fromArgb(c.rgba()).hue;
}

// The themed root window of the app, with a few controls, for looking at and grabbing.
const char *kThemedWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Reader.Shared

ApplicationWindow {
    id: root
    width: 420
    height: 560
    visible: true
    title: qsTr("common_appName")
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.surface
    Material.accent: AppTheme.accent
    Material.background: AppTheme.background
    Material.foreground: AppTheme.onBackground
    color: AppTheme.background

    header: ToolBar {
        objectName: "appBar"
        background: Rectangle { color: AppTheme.appBarColor }
        Label {
            anchors.centerIn: parent
            text: qsTr("common_appName")
            font.pixelSize: 18
            color: AppTheme.onSurface
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        SectionHeader { title: qsTr("home_shelf"); note: qsTr("common_prompt"); Layout.fillWidth: true }
        RowLayout {
            Layout.leftMargin: 16
            Label { text: qsTr("home_discovery") }
            Dot {}
            Label { text: qsTr("home_source") }
        }
        Switch { text: qsTr("home_mine"); checked: true; Layout.leftMargin: 16 }
        RowLayout {
            Layout.leftMargin: 16
            Button { text: qsTr("common_iSee"); highlighted: true }
            Button { text: qsTr("common_prompt"); flat: true }
        }
        Slider { value: 0.6; Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16 }
        Rectangle {
            objectName: "container"
            Layout.fillWidth: true
            Layout.margins: 16
            implicitHeight: 64
            radius: 12
            color: AppTheme.primaryContainer
            Label {
                anchors.centerIn: parent
                text: AppTranslation.fill(qsTr("book_tocHead"), { n: 120 })
                color: AppTheme.onPrimaryContainer
            }
        }
        Row {
            Layout.leftMargin: 16
            spacing: 6
            Repeater {
                model: [AppTheme.primary, AppTheme.secondary, AppTheme.tertiary, AppTheme.surfaceVariant,
                        AppTheme.outline, AppTheme.error]
                Rectangle {
                    required property color modelData
                    width: 40; height: 40; radius: 20
                    color: modelData
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
    HelpDialog { objectName: "help"; message: qsTr("home_shelf") + " / " + qsTr("home_discovery") }
    DimLayer {}
}
)";

} // namespace

TEST_F(ThemeTest, ThemeModeAndDesktopSchemeChooseTheBrightness)
{
    // Counts desktop changes, not changes of the theme: one for the first preferDark, then two
    // more under the fixed light mode, which makes the 3 expected below. The themeMode writes add
    // nothing to it.
    int notices = 0;
    QObject::connect(theme(), &AppTheme::platformBrightnessChanged, [&notices] { ++notices; });
    EXPECT_FALSE(theme()->dark());
    fake->setScheme(ColorSchemeSource::Scheme::preferDark);
    EXPECT_TRUE(theme()->dark());
    EXPECT_EQ(notices, 1);
    PrefsSystem::themeMode(ThemeMode::light);
    EXPECT_FALSE(theme()->dark());
    EXPECT_EQ(theme()->themeModeName(), QStringLiteral("light"));
    // A fixed mode ignores the desktop, but the notice still reaches the app root.
    fake->setScheme(ColorSchemeSource::Scheme::noPreference);
    fake->setScheme(ColorSchemeSource::Scheme::preferDark);
    EXPECT_FALSE(theme()->dark());
    EXPECT_EQ(notices, 3);
    PrefsSystem::themeMode(ThemeMode::dark);
    EXPECT_TRUE(theme()->dark());
    // L* runs from 0 for black to 100 for white, so this asks for a nearly black background.
    EXPECT_LT(MaterialColors::lstarFromArgb(theme()->background().rgba()), 15);
    PrefsSystem::themeMode(ThemeMode::system);
    // The fake was last set to preferDark, so handing the choice back to the desktop keeps the
    // theme dark.
    EXPECT_TRUE(theme()->dark());
}

TEST_F(ThemeTest, SeedAndAlgorithmWritesRestyleTheRunningApp)
{
    // Used both as the signal to wait for and, at the end, as proof that nothing extra was
    // announced.
    int changes = 0;
    QObject::connect(theme(), &AppTheme::colorsChanged, [&] { ++changes; });
    // The default grey seed with the chroma algorithm gives a grey scheme.
    EXPECT_LT(Hct::fromArgb(theme()->primary().rgba()).chroma, 3.0);

    PrefsSystem::lightSeedColor(QColor(0x1E, 0x88, 0xE5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes >= 1; }));
    // Hue is compared rather than the colour itself, because the algorithm chooses its own tone
    // and chroma for the primary role and keeps only the seed's hue, within 5 degrees.
    EXPECT_NEAR(hueOf(theme()->primary()), hueOf(QColor(0x1E, 0x88, 0xE5)), 5.0);
    // Kept so that the next step can show that the other algorithm gives a different primary from
    // the same seed.
    const QColor chromaPrimary = theme()->primary();

    PrefsSystem::algorithm(PksAlgorithm::material);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes >= 2; }));
    EXPECT_NE(theme()->primary(), chromaPrimary);
    EXPECT_NEAR(hueOf(theme()->primary()), hueOf(QColor(0x1E, 0x88, 0xE5)), 5.0);

    // The dark seed drives only the dark theme: the light one in use keeps its colours.
    PrefsSystem::darkSeedColor(QColor(0xE5, 0x39, 0x35));
    // The wait watches the dark scheme's own value, since a dark seed raises no colorsChanged
    // while the light theme is in use and the counter would stay at 2.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return std::abs(hueOf(theme()->darkScheme().primary) - hueOf(QColor(0xE5, 0x39, 0x35))) < 8.0; }));
    EXPECT_NEAR(hueOf(theme()->lightScheme().primary), hueOf(QColor(0x1E, 0x88, 0xE5)), 5.0);
    EXPECT_EQ(changes, 2);
}

// Each brightness's scheme is built when first read; one read before a preference change is
// never served stale afterwards.
TEST_F(ThemeTest, SchemesReadEarlyFollowLaterPreferenceChanges)
{
    int changes = 0;
    QObject::connect(theme(), &AppTheme::colorsChanged, [&] { ++changes; });
    // Rebuilds both schemes directly from the seed, brightness and algorithm now in the
    // preferences, and compares every role with what the theme serves. The step name tells which
    // change left a scheme behind.
    auto expectFromPreferences = [&](const char *step) {
        for (const ThemeSpec &spec : { PrefsSystem::lightTheme(), PrefsSystem::darkTheme() }) {
            const auto style = spec.algorithm == PksAlgorithm::material ? MaterialColors::SchemeStyle::material
                                                                        : MaterialColors::SchemeStyle::chroma;
            const auto &scheme = spec.dark ? theme()->darkScheme() : theme()->lightScheme();
            EXPECT_EQ(scheme.dark, spec.dark) << step;
            EXPECT_EQ(
                scheme.roles(), MaterialColors::ColorScheme::fromSeed(argbOf(spec.seed), spec.dark, style).roles())
                << step << (spec.dark ? " dark" : " light");
        }
    };
    // Besides checking the defaults, this call makes the theme build both schemes, so the changes
    // that follow meet schemes that have already been read.
    expectFromPreferences("defaults");
    PrefsSystem::algorithm(PksAlgorithm::material);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes >= 1; }));
    expectFromPreferences("algorithm");
    PrefsSystem::darkSeedColor(QColor(0x43, 0xA0, 0x47));
    // Waits in two stages: first until the preference itself holds the new seed, then until the
    // theme serves the scheme made from it. 0xFF43A047 is the seed with an opaque alpha byte in
    // front.
    ASSERT_TRUE(testsupport::waitUntil([&] { return argbOf(PrefsSystem::darkTheme().seed) == 0xFF43A047u; }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return theme()->darkScheme().roles()
            == MaterialColors::ColorScheme::fromSeed(0xFF43A047u, true, MaterialColors::SchemeStyle::material).roles();
    }));
    expectFromPreferences("dark seed");
    PrefsSystem::themeMode(ThemeMode::dark);
    // The mode write only switches which scheme is in use, so the background must come from the
    // dark scheme checked just above.
    EXPECT_EQ(theme()->background(), theme()->darkScheme().background);
}

// Each step announces exactly the concerns whose values it changed: the colour roles with the
// scheme in use, the brightness with the mode's choice, the dim layer on its own.
TEST_F(ThemeTest, EachChangeNotifiesOnlyItsConcern)
{
    const QColor lightSeed(0x1E, 0x88, 0xE5), darkSeed(0xE5, 0x39, 0x35);
    struct Step {
        const char *name;
        std::function<void()> change;
        // Holds once the change has reached the theme.
        std::function<bool()> applied;
        // Properties that must have announced a change in this step, and those that must not have.
        // A property may stand in neither list, as link does in the light seed step.
        QStringList changed, quiet;
    };
    const QStringList colours { "primary", "surface", "accent", "appBarColor", "link", "modalScrim" };
    // The steps build on one another and cannot be reordered. The desktop turns dark while the
    // mode is fixed to dark, so nothing is announced; when the mode then returns to system, the
    // theme is dark already and only themeMode changes. That in turn lets the step after it turn
    // the theme light from the desktop alone.
    const std::vector<Step> steps {
        { "dark seed while light", [&] { PrefsSystem::darkSeedColor(darkSeed); },
            [&] { return std::abs(hueOf(theme()->darkScheme().primary) - hueOf(darkSeed)) < 8.0; }, {},
            colours + QStringList { "dark", "themeMode", "fontFamily", "dimOpacity" } },
        { "light seed", [&] { PrefsSystem::lightSeedColor(lightSeed); },
            [&] { return std::abs(hueOf(theme()->primary()) - hueOf(lightSeed)) < 5.0; },
            { "primary", "surface", "accent", "appBarColor" }, { "dark", "themeMode", "fontFamily", "dimOpacity" } },
        { "dark mode", [] { PrefsSystem::themeMode(ThemeMode::dark); }, [] { return true; },
            { "dark", "themeMode", "primary", "background", "link", "modalScrim" }, { "fontFamily", "dimOpacity" } },
        { "desktop turns dark under a fixed mode", [&] { fake->setScheme(ColorSchemeSource::Scheme::preferDark); },
            [] { return true; }, {}, colours + QStringList { "dark", "themeMode" } },
        { "system mode on a dark desktop", [] { PrefsSystem::themeMode(ThemeMode::system); }, [] { return true; },
            { "themeMode" }, colours + QStringList { "dark" } },
        { "desktop turns light", [&] { fake->setScheme(ColorSchemeSource::Scheme::noPreference); }, [] { return true; },
            { "dark", "primary", "link" }, { "themeMode", "fontFamily", "dimOpacity" } },
        { "own brightness",
            [] {
                // The level has no effect while the system's brightness applies; the second write
                // brings it into force, and dimOpacity goes from 0 to 0.6.
                PrefsSystem::brightness(0.4);
                PrefsSystem::useSystemBrightness(false);
            },
            [] { return true; }, { "dimOpacity" }, colours + QStringList { "dark", "themeMode" } },
    };
    // One watch serves all steps, so each check has to cover only what happened since the one
    // before: "dark" changes in the third step and must be quiet in the fourth.
    testsupport::NotifyWatch watch(theme());
    for (const Step &step : steps) {
        step.change();
        // Steps whose change takes effect at once pass here immediately. A step that never arrives
        // ends the test, because the later ones start from its state.
        ASSERT_TRUE(testsupport::waitUntil(step.applied)) << step.name;
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
}

TEST_F(ThemeTest, OwnBrightnessDimsTheWindow)
{
    EXPECT_DOUBLE_EQ(theme()->dimOpacity(), 0.0);
    PrefsSystem::brightness(0.4);
    EXPECT_DOUBLE_EQ(theme()->dimOpacity(), 0.0); // the system's brightness still applies
    PrefsSystem::useSystemBrightness(false);
    // The layer's opacity is what the brightness leaves over: 1 - 0.4 = 0.6.
    EXPECT_NEAR(theme()->dimOpacity(), 0.6, 1e-9);
    PrefsSystem::brightness(0.01);
    // 1 - 0.01 would be 0.99, but the opacity stops at 0.9, so the window stays faintly visible at
    // the lowest setting.
    EXPECT_NEAR(theme()->dimOpacity(), 0.9, 1e-9);
    // The stored 0.01 remains but no longer counts, so the layer clears completely.
    PrefsSystem::useSystemBrightness(true);
    EXPECT_DOUBLE_EQ(theme()->dimOpacity(), 0.0);
}

TEST_F(ThemeTest, RootWindowFollowsTheThemeAndLocale)
{
    // Created before the engine so that warnings raised while the QML loads are collected as well
    // as those from later changes.
    WarningCollector warnings;
    auto engine = makeEngine();
    auto object = createFromText(*engine, kThemedWindow);
    // A borrowed pointer: the window lives as long as object does.
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->color(), theme()->background());
    PrefsSystem::themeMode(ThemeMode::dark);
    // Read without a wait: the mode write has to run through the QML binding before it returns.
    EXPECT_EQ(window->color(), theme()->darkScheme().background);
    auto *container = findNamed(object.get(), "container");
    ASSERT_TRUE(container);
    // The window is dark by now, so the dark seed is the one that shows. The container's colour is
    // bound in QML, so the wait covers the whole way from preference to item.
    PrefsSystem::darkSeedColor(QColor(0x43, 0xA0, 0x47));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return container->property("color").value<QColor>() == theme()->darkScheme().primaryContainer; }));
    PrefsSystem::locale(LocaleId { "en", "US" });
    // The app's name is expected in Chinese under the English locale too.
    EXPECT_EQ(window->title(), QStringLiteral("书帆"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Writes PNGs of the themed window (light and dark, two seeds, three locales) into the folder
// named by READER_GRAB_DIR; nothing to do without it.
TEST_F(ThemeTest, GrabThemedWindow)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    auto engine = makeEngine();
    auto object = createFromText(*engine, kThemedWindow);
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_TRUE(window);
    // One mean grey level per shot, in the order of the list below.
    std::vector<double> lightness;
    struct Shot {
        const char *name;
        QColor seed;
        PksAlgorithm algorithm;
        ThemeMode mode;
        LocaleId locale;
    };
    // The list must stay in pairs, a light shot followed by the dark one with the same seed,
    // algorithm and locale, because the comparison after the loop goes by index.
    for (const Shot &s : std::vector<Shot> {
             { "grey-chroma-light-zh_CN", QColor(0x9E, 0x9E, 0x9E), PksAlgorithm::chroma, ThemeMode::light,
                 { "zh", "CN" } },
             { "grey-chroma-dark-zh_CN", QColor(0x9E, 0x9E, 0x9E), PksAlgorithm::chroma, ThemeMode::dark,
                 { "zh", "CN" } },
             { "blue-chroma-light-en_US", QColor(0x1E, 0x88, 0xE5), PksAlgorithm::chroma, ThemeMode::light,
                 { "en", "US" } },
             { "blue-chroma-dark-en_US", QColor(0x1E, 0x88, 0xE5), PksAlgorithm::chroma, ThemeMode::dark,
                 { "en", "US" } },
             { "green-material-light-zh_HK", QColor(0x43, 0xA0, 0x47), PksAlgorithm::material, ThemeMode::light,
                 { "zh", "HK" } },
             { "green-material-dark-zh_HK", QColor(0x43, 0xA0, 0x47), PksAlgorithm::material, ThemeMode::dark,
                 { "zh", "HK" } },
         }) {
        // Both seeds are written, so the shot shows this colour whichever mode it uses.
        PrefsSystem::lightSeedColor(s.seed);
        PrefsSystem::darkSeedColor(s.seed);
        PrefsSystem::algorithm(s.algorithm);
        PrefsSystem::themeMode(s.mode);
        PrefsSystem::locale(s.locale);
        // Lets the delayed colour updates run before the window is grabbed; without it a shot
        // could still show the colours of the one before.
        testsupport::drainEvents(10);
        QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png")));
        // The mean grey level of the shot: dark shots must come out darker than light ones.
        qint64 sum = 0, count = 0;
        // Takes every fourth pixel in both directions, a sixteenth of the image. A 420 x 560 grab
        // gives 105 x 140 = 14700 samples.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4, ++count)
                sum += qGray(image.pixel(x, y));
        lightness.push_back(count ? double(sum) / double(count) : 0.0);
    }
    ASSERT_EQ(lightness.size(), 6u);
    // Compares 0 with 1, 2 with 3 and 4 with 5. The light shot must lead by more than 40 of the
    // 255 grey levels, so a shot that kept the wrong theme fails. The size check above keeps i + 1
    // in range.
    for (size_t i = 0; i < lightness.size(); i += 2)
        EXPECT_GT(lightness[i], lightness[i + 1] + 40) << "light shot " << i << " vs its dark one";
    // The help dialog over the dark window, dimmed to 70 %.
    PrefsSystem::useSystemBrightness(false);
    // A brightness of 0.7 puts the dim layer at an opacity of 0.3.
    PrefsSystem::brightness(0.7);
    QObject *help = findNamed(object.get(), "help");
    QMetaObject::invokeMethod(help, "open");
    // A Qt Quick popup reports opened only once its enter transition has ended, so the grab does
    // not catch a half-faded dialog.
    ASSERT_TRUE(testsupport::waitUntil([&] { return help->property("opened").toBool(); }));
    testsupport::drainEvents(10);
    EXPECT_TRUE(window->grabWindow().save(dir + QStringLiteral("/help-dialog-dimmed.png")));
}

TEST_F(ThemeTest, IsDarkModeAnswersLikeTheTheme)
{
    // Regression: in "system" mode on a dark desktop the answer was false.
    using S = ColorSchemeSource::Scheme;
    // In system mode only preferDark gives dark, and no preference counts as light; a fixed mode
    // wins over the opposite desktop setting.
    const struct {
        const char *name;
        ThemeMode mode;
        S desktop;
        bool dark;
    } cases[] = { { "system on dark", ThemeMode::system, S::preferDark, true },
        { "system on light", ThemeMode::system, S::preferLight, false },
        { "system, no preference", ThemeMode::system, S::noPreference, false },
        { "dark on light", ThemeMode::dark, S::preferLight, true },
        { "light on dark", ThemeMode::light, S::preferDark, false } };
    for (const auto &c : cases) {
        // Each case sets both the mode and the desktop, so no row depends on the one before it.
        PrefsSystem::themeMode(c.mode);
        fake->setScheme(c.desktop);
        // Two separate entry points answer the same question and have to agree in every case.
        EXPECT_EQ(GetExt::isDarkMode(), c.dark) << c.name;
        EXPECT_EQ(theme()->dark(), c.dark) << c.name;
    }
}

TEST(ContrastTest, TextOnPicksAReadableColourForEachBackground)
{
    const QColor white(Qt::white), black(Qt::black);
    // An empty under is an invalid QColor and means that nothing is known to lie beneath the
    // background.
    const struct {
        const char *name;
        QColor background;
        QColor under;
        QColor text;
    } cases[] = {
        { "white", white, {}, black },
        { "black", black, {}, white },
        // #767676 is the lightest grey white text reaches 4.5:1 on; #777777 misses it.
        { "grey at the limit", QColor(0x76, 0x76, 0x76), {}, white },
        { "grey past the limit", QColor(0x77, 0x77, 0x77), {}, black },
        { "light grey default cover", QColor(0xC6, 0xC6, 0xC6), {}, black },
        { "bright green avatar", QColor(0x4C, 0xAF, 0x50), {}, black },
        { "pure green", QColor(0x00, 0xFF, 0x00), {}, black },
        { "pure blue", QColor(0x00, 0x00, 0xFF), {}, white },
        { "dark red", QColor(0xB7, 0x1C, 0x1C), {}, white },
        { "yellow", QColor(0xFF, 0xEB, 0x3B), {}, black },
        // Translucent: laid over what is under it, or read opaque without it.
        { "half black over white", QColor(0, 0, 0, 128), white, black },
        { "half black over black", QColor(0, 0, 0, 128), black, white },
        { "half black alone", QColor(0, 0, 0, 128), {}, white },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // White is taken as soon as it reaches 4.5:1, even where black would score higher: on
        // #767676 white has about 4.54 and black about 4.62, yet white is expected. On #777777
        // white drops to about 4.48 and black takes over.
        const QColor text = AppTheme::textOn(c.background, c.under);
        EXPECT_EQ(text, c.text) << text.name().toStdString();
        // Contrast is measured on the colour actually seen. Half black over white comes out near
        // #7F7F7F, where black text reaches about 5.2. With nothing beneath, rgb() drops the
        // alpha, so half black counts as plain black.
        const QColor shown = c.under.isValid() ? AppTheme::over(c.background, c.under) : c.background.rgb();
        EXPECT_GE(AppTheme::contrastRatio(text, shown), 4.5);
    }
}

TEST(ContrastTest, LuminanceAndRatioFollowTheFormula)
{
    EXPECT_DOUBLE_EQ(AppTheme::relativeLuminance(Qt::black), 0.0);
    EXPECT_NEAR(AppTheme::relativeLuminance(Qt::white), 1.0, 1e-12);
    // Channels are made linear before they are weighted, so a middle grey of 128/255 has a
    // luminance of about 0.216 and not 0.5.
    EXPECT_NEAR(AppTheme::relativeLuminance(QColor(0x80, 0x80, 0x80)), 0.2159, 1e-4);
    // Green weighs most, blue least.
    EXPECT_NEAR(AppTheme::relativeLuminance(QColor(0, 0xFF, 0)), 0.7152, 1e-12);
    EXPECT_NEAR(AppTheme::relativeLuminance(QColor(0, 0, 0xFF)), 0.0722, 1e-12);
    // (1.0 + 0.05) / (0.0 + 0.05) = 21, the largest ratio there can be. The swapped call shows
    // that the order of the arguments does not matter.
    EXPECT_NEAR(AppTheme::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(AppTheme::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(AppTheme::contrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0);
}

// Every opaque background of a coarse walk through the colour cube gets text at 4.5:1 or more.
TEST(ContrastTest, EveryBackgroundGetsReadableText)
{
    // Starts at the highest possible ratio, so the first background already replaces or equals it.
    double worst = 21;
    // 255 is 17 x 15, so each channel takes 18 values including both ends, which makes 5832
    // backgrounds in all.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                const QColor background(r, g, b);
                worst = std::min(worst, AppTheme::contrastRatio(AppTheme::textOn(background), background));
            }
    // The limit can be met everywhere: at the luminance where black and white text do equally
    // well, both still reach the square root of 21, about 4.58.
    EXPECT_GE(worst, 4.5);
}

// The wash behind a modal dialog darkens what it covers in both themes (the style's own wash
// lightens a dark window).
TEST_F(ThemeTest, ModalScrimDarkensTheWindowInBothThemes)
{
    for (ThemeMode mode : { ThemeMode::light, ThemeMode::dark }) {
        PrefsSystem::themeMode(mode);
        SCOPED_TRACE(theme()->themeModeName().toStdString());
        const QColor background = theme()->background();
        // The scrim is translucent, so it is laid over the background first; luminance and
        // contrast are then taken from the resulting colour.
        const QColor washed = AppTheme::over(theme()->modalScrim(), background);
        // The comparison is strict, so the dark theme's background must itself be lighter than
        // pure black, or no wash could darken it.
        EXPECT_LT(AppTheme::relativeLuminance(washed), AppTheme::relativeLuminance(background));
        // A dialog's surface stands out from the washed window.
        EXPECT_GT(AppTheme::contrastRatio(theme()->surface(), washed), mode == ThemeMode::dark ? 1.1 : 1.5);
    }
}
