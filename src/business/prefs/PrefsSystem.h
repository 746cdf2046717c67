#pragma once

#include "business/prefs/PrefsTypes.h"

#include <QColor>
#include <QSizeF>

#include <QCoroTask>

#include <functional>
#include <vector>

// Where the system preferences take effect: the running app installs these when it is built.
// Unset hooks do nothing (tests, tools without a window).
struct SystemHost {
    std::function<void(const LocaleId &)> setLocale;
    std::function<void(ThemeMode)> setThemeMode;
    // Replace the light and dark themes by PrefsSystem::lightTheme()/darkTheme() and restyle.
    std::function<void()> rebuildThemes;
    std::function<void(const std::vector<DeviceOrientation> &)> allowOrientations;
    // The app's own screen brightness (0.1 to 1.0), or none to give it back to the system.
    // Returns an error text when the platform refused, empty on success.
    std::function<QString(std::optional<double>)> setScreenBrightness;
};

// The data a theme is built from.
struct ThemeSpec {
    QColor seed;
    PksAlgorithm algorithm = PksAlgorithm::chroma;
    bool dark = false;
    QString fontFamily;
    bool operator==(const ThemeSpec &) const = default;
};

// App-wide settings: language, look, brightness, window, boss key, version, shelf toolbar.
class PrefsSystem
{
public:
    static LocaleId locale();
    static void locale(const LocaleId &value);
    static void locale(const QLocale &value);

    static ThemeMode themeMode();
    static void themeMode(ThemeMode value);
    // The one rule of the dark theme: mode dark, or mode system with a dark desktop.
    static bool isDark(ThemeMode mode, bool desktopDark);

    static QColor lightSeedColor();
    static void lightSeedColor(const QColor &value);
    static QColor darkSeedColor();
    static void darkSeedColor(const QColor &value);

    static PksAlgorithm algorithm();
    static void algorithm(PksAlgorithm value);

    static QString globalFontName();
    static void globalFontName(const QString &value);

    static bool followReaderTheme();
    static void followReaderTheme(bool value);
    static bool autoRotate();
    static void autoRotate(bool value);

    static double brightness();
    static void brightness(double value);
    static bool useSystemBrightness();
    static void useSystemBrightness(bool value);
    static bool eyeProtectionMode();
    static void eyeProtectionMode(bool value);
    static bool autoSync();
    static void autoSync(bool value);

    static HotKey bossKey();
    static void bossKey(const HotKey &value);

    static double windowWidth();
    static void windowWidth(double value);
    static double windowHeight();
    static void windowHeight(double value);
    static QSizeF windowSize();
    static void windowSize(const QSizeF &value);

    static QString iconName();
    static void iconName(const QString &value);
    static QString lastVersion();
    static void lastVersion(const QString &value);
    static QString lastBuildNumber();
    static void lastBuildNumber(const QString &value);

    static PksShelfBar shelfBar();
    static void shelfBar(PksShelfBar value);

    static QString lightGlobalBackdrop();
    static void lightGlobalBackdrop(const QString &value);
    static QString darkGlobalBackdrop();
    static void darkGlobalBackdrop(const QString &value);

    // Derived values.
    static QString globalFontFamily();
    static ThemeSpec lightTheme();
    static ThemeSpec darkTheme();
    static std::vector<DeviceOrientation> orientations();

    // Keeping the running app in step with the keys.
    static void listenSystem();
    static QCoro::Task<void> updateTheme();
    static QCoro::Task<void> listenBrightness();
    static QCoro::Task<void> changeBrightness();
    // Makes an imported global font known to the toolkit; presets load nothing.
    static QCoro::Task<void> loadFont();
    // The family the toolkit knows for the current global font, empty for the system font.
    static QString loadedFontFamily();

    // The host of the current application context.
    static SystemHost &host();
    // Starts the listeners above; the preferences call it when they open.
    static void startListening();
};

// Network limits.
class PrefsNetwork
{
public:
    static int concurrency();
    static void concurrency(int value);
    static int pauseCount();
    static void pauseCount(int value);
    static int searchCacheDay();
    static void searchCacheDay(int value);
};
