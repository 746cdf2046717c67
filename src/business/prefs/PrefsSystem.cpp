#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"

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

namespace {
// Imported font file name -> family the toolkit registered for it.
struct LoadedFonts {
    QHash<QString, QString> families;
};
QHash<QString, QString> &loadedFonts()
{
    return AppContext::current().get<LoadedFonts>().families;
}
} // namespace

// --- locale

void PrefsSystem::locale(const QLocale &value)
{
    locale(LocaleId::fromQLocale(value));
}

// --- look

bool PrefsSystem::isDark(ThemeMode mode, bool desktopDark)
{
    return mode == ThemeMode::dark || (mode == ThemeMode::system && desktopDark);
}

bool GetExt::isDarkMode()
{
    const ThemeMode mode = Prefs::isSetUp() ? PrefsSystem::themeMode() : ThemeMode::system;
    return PrefsSystem::isDark(mode, ColorSchemeSource::instance()->prefersDark());
}

// --- window

QSizeF PrefsSystem::windowSize()
{
    return { windowWidth(), windowHeight() };
}

void PrefsSystem::windowSize(const QSizeF &value)
{
    windowWidth(value.width());
    windowHeight(value.height());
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
    return { darkSeedColor(), algorithm(), true, globalFontFamily() };
}

std::vector<DeviceOrientation> PrefsSystem::orientations()
{
    if (autoRotate())
        return { DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight, DeviceOrientation::portraitUp,
            DeviceOrientation::portraitDown };
    return { DeviceOrientation::portraitUp, DeviceOrientation::portraitDown };
}

// --- keeping the app in step

SystemHost &PrefsSystem::host()
{
    return AppContext::current().get<SystemHost>();
}

void PrefsSystem::listenSystem()
{
    KeyValueBox &box = Prefs::instance().box;
    box.listenKey(Key::locale, [](const ordered_json &) {
        if (host().setLocale)
            host().setLocale(locale());
    });
    box.listenKey(Key::themeMode, [](const ordered_json &) {
        if (host().setThemeMode)
            host().setThemeMode(themeMode());
        Event::bus().fire(ThemeEvent());
    });
    for (const char *key : { Key::lightSeedColor, Key::darkSeedColor, Key::algorithm, Key::globalFontName })
        box.listenKey(key, [](const ordered_json &) { Async::detach(updateTheme()); });
    box.listenKey(Key::autoRotate, [](const ordered_json &) {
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
    co_await loadFont();
    if (host().rebuildThemes)
        host().rebuildThemes();
}

QCoro::Task<void> PrefsSystem::listenBrightness()
{
    KeyValueBox &box = Prefs::instance().box;
    for (const char *key : { Key::brightness, Key::useSystemBrightness })
        box.listenKey(key, [](const ordered_json &) { Async::detach(changeBrightness()); });
    co_await changeBrightness();
}

QCoro::Task<void> PrefsSystem::changeBrightness()
{
    if (!host().setScreenBrightness)
        co_return;
    const std::optional<double> level = useSystemBrightness() ? std::nullopt : std::optional<double>(brightness());
    const QString error = host().setScreenBrightness(level);
    if (!error.isEmpty())
        qDebug().noquote() << "--> changeBrightness:" << error;
}

QCoro::Task<void> PrefsSystem::loadFont()
{
    const QString name = globalFontName();
    if (ReadFont::isPreset(name) || loadedFonts().contains(name))
        co_return;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        co_return;
    try {
        // Only plain file names of the font folder are loaded.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            co_return;
        const auto path = PathGuard::inside(Folder::font().directory(), name);
        if (!path || !QFileInfo(*path).isFile())
            co_return;
        const int id = QFontDatabase::addApplicationFont(*path);
        if (id < 0)
            co_return;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            loadedFonts().insert(name, families.first());
    } catch (const std::exception &) {
        // A font that cannot be loaded leaves the system font in place.
    }
}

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
    Async::detach(loadFont());
}
