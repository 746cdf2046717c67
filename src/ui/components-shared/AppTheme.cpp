/*
 * Holds the light and the dark theme as small sources (seed, style, brightness) and builds a full
 * colour scheme from one when it is first asked for. install() hooks the theme to the preferences,
 * the desktop's colour scheme and the brightness layer. A change from any of the first two, or a
 * new mode, ends in select(), which compares the source shown before with the one now in use and
 * emits only the signals that differ. The static helpers work out blended colours and readable
 * text colours.
 */
#include "ui/components-shared/AppTheme.h"

#include "context/AppContext.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "common/Version.h"
#include "platform/ColorSchemeSource.h"
#include "platform/ScreenBrightness.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/IconFont.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using MaterialColors::ColorScheme;
using MaterialColors::SchemeStyle;

namespace {
// The default theme's seed, grey with the chroma style.
constexpr quint32 kDefaultSeed = 0xFF9E9E9E;
} // namespace

AppTheme *AppTheme::instance()
{
    return &AppContext::current().get<AppTheme>([] { return std::unique_ptr<AppTheme>(new AppTheme); });
}

AppTheme *AppTheme::create(QQmlEngine *engine, QJSEngine *)
{
    AppTheme *theme = instance();
    // The application context owns the theme, so the engine must not delete it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    // Pages that use the theme also show translated texts.
    AppTranslation::instance()->attachEngine(engine);
    return theme;
}

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
    , m_lightSource { kDefaultSeed, SchemeStyle::chroma, false }
    , m_darkSource { kDefaultSeed, SchemeStyle::chroma, true }
{
    // Every screen's icons draw from it; a start has added it on the thread pool by now.
    (void)IconFont::ensureLoaded();
}

// The scheme stays cached until rebuild() resets it, so a returned reference should not be kept
// across a rebuild.
const ColorScheme &AppTheme::built(std::optional<ColorScheme> &scheme, const Source &source)
{
    if (!scheme)
        scheme = ColorScheme::fromSeed(source.seed, source.dark, source.style);
    return *scheme;
}

const ColorScheme &AppTheme::lightScheme() const
{
    return built(m_light, m_lightSource);
}

const ColorScheme &AppTheme::darkScheme() const
{
    return built(m_dark, m_darkSource);
}

void AppTheme::install()
{
    AppTheme *theme = instance();
    // Comparing with the source connected last keeps a repeated install from connecting twice, yet
    // lets a replaced source be picked up.
    if (ColorSchemeSource *source = ColorSchemeSource::instance(); source != theme->m_connectedSource) {
        theme->m_connectedSource = source;
        QObject::connect(source, &ColorSchemeSource::schemeChanged, theme, [theme] {
            // A fixed light or dark mode ignores the desktop here, but platformBrightnessChanged
            // still goes out.
            if (theme->m_mode == ThemeMode::system)
                theme->select(theme->source());
            Q_EMIT theme->platformBrightnessChanged();
        });
    }
    if (ScreenBrightness *layer = ScreenBrightness::instance(); layer != theme->m_connectedLayer) {
        theme->m_connectedLayer = layer;
        // Only a dimming layer has an opacity to follow; with any other, dimOpacity() is 0.
        if (auto *dim = qobject_cast<DimmingBrightness *>(layer))
            QObject::connect(dim, &DimmingBrightness::dimOpacityChanged, theme, &AppTheme::dimOpacityChanged);
    }
    SystemHost &host = PrefsSystem::host();
    // The callbacks look the theme up when they run, so they reach the one of the context current
    // at that moment.
    host.setThemeMode = [](ThemeMode mode) { AppTheme::instance()->setThemeMode(mode); };
    host.rebuildThemes = [] { AppTheme::instance()->rebuild(); };
    host.setScreenBrightness = [](std::optional<double> level) {
        ScreenBrightness *layer = ScreenBrightness::instance();
        return level ? layer->setApplicationBrightness(*level) : layer->resetApplicationBrightness();
    };
    // Before the preferences are set up only the connections are made; a later call does this
    // part. The mode is written directly because rebuild() ends in select(), which applies it.
    if (Prefs::isSetUp()) {
        if (const ThemeMode mode = PrefsSystem::themeMode(); mode != theme->m_mode) {
            theme->m_mode = mode;
            Q_EMIT theme->themeModeChanged();
        }
        theme->rebuild();
        Async::detach(PrefsSystem::changeBrightness());
    }
}

QString AppTheme::themeModeName() const
{
    return QString::fromLatin1(enumName(m_mode, PrefsEnums::themeModes()));
}

double AppTheme::dimOpacity() const
{
    if (auto *dim = qobject_cast<DimmingBrightness *>(ScreenBrightness::instance()))
        return dim->dimOpacity();
    return 0.0;
}

QColor AppTheme::modalScrim() const
{
    // Alpha 153 of 255 is 60 percent, 82 about 32 percent.
    return QColor(0, 0, 0, dark() ? 153 : 82);
}

QColor AppTheme::link() const
{
    return dark() ? QColor(0x90, 0xca, 0xf9) : QColor(0x15, 0x65, 0xc0);
}

QColor AppTheme::withAlpha(const QColor &color, double alpha)
{
    QColor result = color;
    result.setAlphaF(float(alpha));
    return result;
}

double AppTheme::relativeLuminance(const QColor &color)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double AppTheme::contrastRatio(const QColor &a, const QColor &b)
{
    const auto [dark, light] = std::minmax(relativeLuminance(a), relativeLuminance(b));
    return (light + 0.05) / (dark + 0.05);
}

// The result is opaque, and the alpha of the lower colour is not used. Black at alpha 0.25 over
// white gives 0 * 0.25 + 1 * 0.75 = 0.75 in each channel.
QColor AppTheme::over(const QColor &top, const QColor &under)
{
    const QColor t = top.toRgb();
    const QColor u = under.toRgb();
    const double a = t.alphaF();
    const auto mix = [a](double x, double y) { return x * a + y * (1 - a); };
    return QColor::fromRgbF(
        float(mix(t.redF(), u.redF())), float(mix(t.greenF(), u.greenF())), float(mix(t.blueF(), u.blueF())));
}

QColor AppTheme::textOn(const QColor &background, const QColor &under)
{
    QColor shown = background.toRgb();
    if (under.isValid())
        shown = over(shown, under);
    shown.setAlpha(255);
    const QColor white(Qt::white);
    // One of the two always reaches 4.5: white falls short only above a luminance of about 0.183,
    // where black already stands at (0.183 + 0.05) / 0.05, about 4.67.
    return contrastRatio(white, shown) >= 4.5 ? white : QColor(Qt::black);
}

bool AppTheme::platformDark() const
{
    return ColorSchemeSource::instance()->prefersDark();
}

// The new mode is stored before its signal, so listeners read the new name. select() runs even for
// an unchanged mode and so takes up the desktop's current preference.
void AppTheme::setThemeMode(ThemeMode mode)
{
    const Source before = source();
    const bool modeChanged = mode != m_mode;
    m_mode = mode;
    if (modeChanged)
        Q_EMIT themeModeChanged();
    select(before);
}

void AppTheme::rebuild()
{
    // A scheme whose seed, style and brightness stay is kept; a changed one is built again when
    // next asked for.
    const Source before = source();
    // The source shown before must be a copy, because this step overwrites the members that
    // source() refers to.
    auto update = [](Source &source, std::optional<ColorScheme> &scheme, const ThemeSpec &spec) {
        const SchemeStyle style
            = spec.algorithm == PksAlgorithm::material ? SchemeStyle::material : SchemeStyle::chroma;
        const Source next { argbOf(spec.seed), style, spec.dark };
        if (next != source) {
            source = next;
            scheme.reset();
        }
    };
    update(m_lightSource, m_light, PrefsSystem::lightTheme());
    update(m_darkSource, m_dark, PrefsSystem::darkTheme());
    // A preset name keeps the toolkit's font; an imported font uses the family it registered.
    if (const QString family = PrefsSystem::loadedFontFamily(); family != m_fontFamily) {
        m_fontFamily = family;
        Q_EMIT fontFamilyChanged();
    }
    select(before);
}

// A switch from the light to the dark source emits both signals. A new seed for the theme in use
// emits only colorsChanged, and a new seed for the other theme emits neither.
void AppTheme::select(const Source &shownBefore)
{
    m_useDark = PrefsSystem::isDark(m_mode, platformDark());
    if (source().dark != shownBefore.dark)
        Q_EMIT darkChanged();
    // Equal sources build equal schemes.
    if (source() != shownBefore)
        Q_EMIT colorsChanged();
}
