/*
 * Holds the app-wide settings and carries their changes into the running app, with the network
 * limits at the end. Accessors read and write the preference store, and startListening() registers
 * listeners on its keys. A write to a watched key then leads to a listener, which reads the
 * setting again through its getter and passes the result to a hook in SystemHost. Hooks are
 * optional, so each is tested before it is called. Theme changes first register the chosen font
 * file and then rebuild the themes. The host and the table of loaded fonts both live in the
 * current AppContext.
 */
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"

#include "business/prefs/PrefsAccess.h"
#include "common/Async.h"
#include "common/Version.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "platform/ColorSchemeSource.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

using namespace PrefsAccess;

namespace {
constexpr quint32 kDefaultSeed = 0xFF9E9E9E;
// The window minimum does double duty: it is the default for a fresh store and the floor for
// stored and newly written sizes.
constexpr double kMinWindowWidth = 375.0;
constexpr double kMinWindowHeight = 667.0;

// Imported font file name -> family the toolkit registered for it.
struct LoadedFonts {
    QHash<QString, QString> families;
};
// Returns a reference into the current AppContext, so an insert is seen by later calls in the same
// context, and another context has its own table.
QHash<QString, QString> &loadedFonts()
{
    return AppContext::current().get<LoadedFonts>().families;
}
} // namespace

// --- locale

LocaleId PrefsSystem::locale()
{
    // Used when nothing is stored and also when the stored text has no language part.
    const LocaleId fallback { QStringLiteral("zh"), QStringLiteral("CN") };
    const auto stored = prefs().box_read<QString>("locale");
    if (!stored)
        return fallback;
    static const QRegularExpression sep(QStringLiteral("[,_]"));
    // Accepts a comma or an underscore as separator: "zh_CN" and "zh,CN" both give zh and CN, and
    // "en" gives en with an empty region. For "_CN" the first part is empty, so the fallback is
    // returned.
    const QStringList parts = stored->split(sep);
    if (parts.isEmpty() || parts.first().isEmpty())
        return fallback;
    return { parts.at(0), parts.size() >= 2 ? parts.at(1) : QString() };
}

void PrefsSystem::locale(const LocaleId &value)
{
    // Normalising before the write means that different spellings of a locale do not have to be
    // told apart in the store by later readers.
    setString("locale", value.normalized().name());
}

void PrefsSystem::locale(const QLocale &value)
{
    locale(LocaleId::fromQLocale(value));
}

// --- look

ThemeMode PrefsSystem::themeMode()
{
    return prefs().getEnumValue("themeMode", PrefsEnums::themeModes(), ThemeMode::system);
}

void PrefsSystem::themeMode(ThemeMode value)
{
    prefs().writeEnum("themeMode", value, PrefsEnums::themeModes());
}

QColor PrefsSystem::lightSeedColor()
{
    return colorOfArgb(getArgb("lightSeedColor", kDefaultSeed));
}

void PrefsSystem::lightSeedColor(const QColor &value)
{
    prefs().writeColor("lightSeedColor", argbOf(value));
}

QColor PrefsSystem::darkSeedColor()
{
    return colorOfArgb(getArgb("darkSeedColor", kDefaultSeed));
}

void PrefsSystem::darkSeedColor(const QColor &value)
{
    prefs().writeColor("darkSeedColor", argbOf(value));
}

PksAlgorithm PrefsSystem::algorithm()
{
    return prefs().getEnumValue("algorithm", PrefsEnums::algorithms(), PksAlgorithm::chroma);
}

void PrefsSystem::algorithm(PksAlgorithm value)
{
    prefs().writeEnum("algorithm", value, PrefsEnums::algorithms());
}

QString PrefsSystem::globalFontName()
{
    return getString("globalFontName", QStringLiteral("system"));
}

void PrefsSystem::globalFontName(const QString &value)
{
    setString("globalFontName", value);
}

bool PrefsSystem::followReaderTheme()
{
    return getBool("followReaderTheme", false);
}
void PrefsSystem::followReaderTheme(bool value)
{
    setBool("followReaderTheme", value);
}
bool PrefsSystem::autoRotate()
{
    return getBool("autoRotate", false);
}
void PrefsSystem::autoRotate(bool value)
{
    setBool("autoRotate", value);
}

// --- brightness and small switches

double PrefsSystem::brightness()
{
    // Bounded here as well as in the setter, because the stored number may not have come through
    // it. A stored 0 reads as 0.1, so the screen does not go fully dark.
    return std::clamp(getReal("brightness", 1.0), 0.1, 1.0);
}

void PrefsSystem::brightness(double value)
{
    setReal("brightness", std::clamp(value, 0.1, 1.0));
}

bool PrefsSystem::useSystemBrightness()
{
    return getBool("useSystemBrightness", true);
}
void PrefsSystem::useSystemBrightness(bool value)
{
    setBool("useSystemBrightness", value);
}
bool PrefsSystem::eyeProtectionMode()
{
    return getBool("eyeProtectionMode", false);
}
void PrefsSystem::eyeProtectionMode(bool value)
{
    setBool("eyeProtectionMode", value);
}
bool PrefsSystem::autoSync()
{
    return getBool("autoSync", true);
}
void PrefsSystem::autoSync(bool value)
{
    setBool("autoSync", value);
}

bool PrefsSystem::isDark(ThemeMode mode, bool desktopDark)
{
    // An explicit dark or light choice ignores the desktop; only the system mode looks at
    // desktopDark.
    return mode == ThemeMode::dark || (mode == ThemeMode::system && desktopDark);
}

bool GetExt::isDarkMode()
{
    // This can be asked before the preferences are set up. Until then the store is not read and
    // the desktop's scheme decides.
    const ThemeMode mode = Prefs::isSetUp() ? PrefsSystem::themeMode() : ThemeMode::system;
    return PrefsSystem::isDark(mode, ColorSchemeSource::instance()->prefersDark());
}

// --- boss key

HotKey PrefsSystem::bossKey()
{
    const QString text = getString("bossKey");
    if (!text.isEmpty()) {
        try {
            const QByteArray bytes = text.toUtf8();
            // The last argument turns off parse exceptions, so malformed text yields a discarded
            // value. The try block is still needed for what the conversion in HotKeyJson may
            // throw. Empty text, bad JSON, a non-object and a failed conversion all end at the
            // default key.
            const auto json = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            if (!json.is_discarded() && json.is_object())
                return HotKeyJson::fromJson(json);
        } catch (const std::exception &) {
        }
    }
    return HotKeyJson::defaultBossKey();
}

void PrefsSystem::bossKey(const HotKey &value)
{
    setString("bossKey", QString::fromStdString(HotKeyJson::toJson(value).dump()));
}

// --- window

double PrefsSystem::windowWidth()
{
    // There is a floor but no upper limit: a stored 200 reads as 375, while 5000 stays 5000.
    return std::max(getReal("windowWidth", kMinWindowWidth), kMinWindowWidth);
}

void PrefsSystem::windowWidth(double value)
{
    setReal("windowWidth", std::max(value, kMinWindowWidth));
}

double PrefsSystem::windowHeight()
{
    return std::max(getReal("windowHeight", kMinWindowHeight), kMinWindowHeight);
}

void PrefsSystem::windowHeight(double value)
{
    setReal("windowHeight", std::max(value, kMinWindowHeight));
}

QSizeF PrefsSystem::windowSize()
{
    return { windowWidth(), windowHeight() };
}

void PrefsSystem::windowSize(const QSizeF &value)
{
    // Width and height are two separate writes, each raised to its own minimum, so a size of 300
    // by 900 is stored as 375 by 900.
    windowWidth(value.width());
    windowHeight(value.height());
}

// --- remembered texts

QString PrefsSystem::iconName()
{
    return getString("iconName");
}
void PrefsSystem::iconName(const QString &value)
{
    setString("iconName", value);
}
QString PrefsSystem::lastVersion()
{
    return getString("lastVersion");
}
void PrefsSystem::lastVersion(const QString &value)
{
    setString("lastVersion", value);
}
QString PrefsSystem::lastBuildNumber()
{
    return getString("lastBuildNumber", QStringLiteral("1"));
}
void PrefsSystem::lastBuildNumber(const QString &value)
{
    setString("lastBuildNumber", value);
}

PksShelfBar PrefsSystem::shelfBar()
{
    return prefs().getEnumValue("shelfBar", PrefsEnums::shelfBars(), PksShelfBar::group);
}

void PrefsSystem::shelfBar(PksShelfBar value)
{
    prefs().writeEnum("shelfBar", value, PrefsEnums::shelfBars());
}

QString PrefsSystem::lightGlobalBackdrop()
{
    return getString("lightGlobalBackdrop");
}
void PrefsSystem::lightGlobalBackdrop(const QString &value)
{
    setString("lightGlobalBackdrop", value);
}
QString PrefsSystem::darkGlobalBackdrop()
{
    return getString("darkGlobalBackdrop");
}
void PrefsSystem::darkGlobalBackdrop(const QString &value)
{
    setString("darkGlobalBackdrop", value);
}

// --- derived

QString PrefsSystem::globalFontFamily()
{
    return globalFontName();
}

ThemeSpec PrefsSystem::lightTheme()
{
    return { lightSeedColor(), algorithm(), false, globalFontFamily() };
}

ThemeSpec PrefsSystem::darkTheme()
{
    // Differs from lightTheme() in the seed colour and the dark flag only; algorithm and font are
    // shared.
    return { darkSeedColor(), algorithm(), true, globalFontFamily() };
}

std::vector<DeviceOrientation> PrefsSystem::orientations()
{
    // Without auto-rotation both portrait directions remain allowed, so the screen can still turn
    // upside down but not sideways.
    if (autoRotate())
        return { DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight, DeviceOrientation::portraitUp,
            DeviceOrientation::portraitDown };
    return { DeviceOrientation::portraitUp, DeviceOrientation::portraitDown };
}

// --- keeping the app in step

SystemHost &PrefsSystem::host()
{
    // Looked up at each use and not kept by the listeners, so hooks that are set or replaced after
    // registration still take effect.
    return AppContext::current().get<SystemHost>();
}

// Registers the listeners and then applies orientation and theme mode once, so that stored values
// count from the start and not only after the next change. The locale is not pushed here; it
// reaches its hook when its key changes.
void PrefsSystem::listenSystem()
{
    KeyValueBox &box = prefs().box;
    // The handlers ignore the raw JSON they are given and call the getter, so the same defaults
    // and parsing apply as everywhere else.
    box.listenKey("locale", [](const ordered_json &) {
        if (host().setLocale)
            host().setLocale(locale());
    });
    box.listenKey("themeMode", [](const ordered_json &) {
        if (host().setThemeMode)
            host().setThemeMode(themeMode());
        // Fired whether or not the host has a theme hook, so subscribers on the bus hear about the
        // change either way.
        Event::bus().fire(ThemeEvent());
    });
    // These four keys all feed the theme, so they share one reaction. The listener is an ordinary
    // function that cannot wait for a coroutine, hence the detached task.
    for (const char *key : { "lightSeedColor", "darkSeedColor", "algorithm", "globalFontName" })
        box.listenKey(key, [](const ordered_json &) { Async::detach(updateTheme()); });
    box.listenKey("autoRotate", [](const ordered_json &) {
        if (host().allowOrientations)
            host().allowOrientations(orientations());
    });
    if (host().allowOrientations)
        host().allowOrientations(orientations());
    if (host().setThemeMode)
        host().setThemeMode(themeMode());
}

QCoro::Task<void> PrefsSystem::updateTheme()
{
    // The font has to come first: the rebuild should find the family already registered.
    co_await loadFont();
    if (host().rebuildThemes)
        host().rebuildThemes();
}

QCoro::Task<void> PrefsSystem::listenBrightness()
{
    KeyValueBox &box = prefs().box;
    // Either key can change the effective level, so both lead to the same recalculation. Listening
    // starts before the first application, so a later write is not missed.
    for (const char *key : { "brightness", "useSystemBrightness" })
        box.listenKey(key, [](const ordered_json &) { Async::detach(changeBrightness()); });
    co_await changeBrightness();
}

QCoro::Task<void> PrefsSystem::changeBrightness()
{
    if (!host().setScreenBrightness)
        co_return;
    // An empty optional stands for following the system. With the switch off and a stored 0.4, the
    // hook receives 0.4.
    const std::optional<double> level = useSystemBrightness() ? std::nullopt : std::optional<double>(brightness());
    // A failure comes back as text and is only logged; the setting stays stored and the caller is
    // not told.
    const QString error = host().setScreenBrightness(level);
    if (!error.isEmpty())
        qDebug().noquote() << "--> changeBrightness:" << error;
}

// Registers the chosen font file with Qt and remembers its family name. Each check that fails ends
// the task quietly without an entry in the table, so a later call tries again.
QCoro::Task<void> PrefsSystem::loadFont()
{
    const QString name = globalFontName();
    // Presets have no file to load, and a name already in the table would otherwise be registered
    // with Qt a second time.
    if (ReadFont::isPreset(name) || loadedFonts().contains(name))
        co_return;
    // The font database needs a GUI application, so console programs and tests without one stop
    // here.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        co_return;
    try {
        // Only plain file names of the font folder are loaded.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            co_return;
        // An empty result means that the name does not resolve to a place inside the font folder,
        // and it is handled like a missing file.
        const auto path = PathGuard::inside(Folder::font().directory(), name);
        if (!path || !QFileInfo(*path).isFile())
            co_return;
        const int id = QFontDatabase::addApplicationFont(*path);
        if (id < 0)
            co_return;
        // A font file can contain several families; only the first is remembered. If Qt reports
        // none, no entry is made.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            loadedFonts().insert(name, families.first());
    } catch (const std::exception &) {
        // A font that cannot be loaded leaves the system font in place.
    }
}

// An empty result covers two cases: a preset font, which needs no file, and an imported font that
// has not been loaded, or could not be.
QString PrefsSystem::loadedFontFamily()
{
    const QString name = globalFontName();
    if (ReadFont::isPreset(name))
        return {};
    return loadedFonts().value(name);
}

void PrefsSystem::startListening()
{
    Async::detach(listenBrightness());
    listenSystem();
    // The theme listeners react to changes only, so the font chosen in an earlier run needs this
    // load of its own.
    Async::detach(loadFont());
}

// --- network

int PrefsNetwork::concurrency()
{
    // The lower limit of 1 keeps a stored 0 from meaning that no request may run at all.
    return int(getIntClamped("concurrency", 8, 1, 20));
}
void PrefsNetwork::concurrency(int value)
{
    setIntClamped("concurrency", value, 1, 20);
}
int PrefsNetwork::pauseCount()
{
    // Here 0 is a valid value, unlike for concurrency(), so callers must be ready for it.
    return int(getIntClamped("pauseCount", 20, 0, 100));
}
void PrefsNetwork::pauseCount(int value)
{
    setIntClamped("pauseCount", value, 0, 100);
}
int PrefsNetwork::searchCacheDay()
{
    // Both directions use the limits 1 to 30: a stored 45 reads as 30, and 0 reads as 1.
    return int(getIntClamped("searchCacheDay", 5, 1, 30));
}
void PrefsNetwork::searchCacheDay(int value)
{
    setIntClamped("searchCacheDay", value, 1, 30);
}
