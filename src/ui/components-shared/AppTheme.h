#pragma once

#include "business/prefs/PrefsTypes.h"
#include "ui/components-shared/MaterialColors.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <optional>

class ColorSchemeSource;
class ScreenBrightness;

// The app's light and dark themes, built from the seed colour and algorithm preferences, and
// the one in use (theme mode, and the desktop's preference while the mode is "system").
// Its colour roles drive the Material style of the root window and the pages.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged FINAL)
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY themeModeChanged FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged FINAL)
    // The colour roles change together, when the scheme in use does.
    Q_PROPERTY(QColor appBarColor READ surface NOTIFY colorsChanged FINAL)
    // The accent to give the Material style (readable under white button text in dark mode too).
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged FINAL)
    Q_PROPERTY(double dimOpacity READ dimOpacity NOTIFY dimOpacityChanged FINAL)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged FINAL)
    // The wash behind a modal dialog: black in both themes, deeper in the dark one.
    Q_PROPERTY(QColor modalScrim READ modalScrim NOTIFY colorsChanged FINAL)
    // Links in text: blue, light on the dark theme.
    Q_PROPERTY(QColor link READ link NOTIFY colorsChanged FINAL)
public:
    // The theme of the current application context.
    static AppTheme *instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    // Follows the theme preferences, the desktop's colour scheme and the brightness layer.
    // Idempotent.
    static void install();

    bool dark() const { return source().dark; }
    ThemeMode themeMode() const { return m_mode; }
    QString themeModeName() const;
    QString fontFamily() const { return m_fontFamily; }
    double dimOpacity() const;

    // The scheme in use. Each brightness's scheme is built when first asked for.
    const MaterialColors::ColorScheme &scheme() const { return m_useDark ? darkScheme() : lightScheme(); }
    const MaterialColors::ColorScheme &lightScheme() const;
    const MaterialColors::ColorScheme &darkScheme() const;

    void setThemeMode(ThemeMode mode);
    // Takes both themes afresh from the preferences and restyles.
    void rebuild();

    QColor accent() const { return scheme().controlAccent; }
    QColor primary() const { return scheme().primary; }
    QColor onPrimary() const { return scheme().onPrimary; }
    QColor primaryContainer() const { return scheme().primaryContainer; }
    QColor onPrimaryContainer() const { return scheme().onPrimaryContainer; }
    QColor secondary() const { return scheme().secondary; }
    QColor onSecondary() const { return scheme().onSecondary; }
    QColor secondaryContainer() const { return scheme().secondaryContainer; }
    QColor onSecondaryContainer() const { return scheme().onSecondaryContainer; }
    QColor tertiary() const { return scheme().tertiary; }
    QColor onTertiary() const { return scheme().onTertiary; }
    QColor tertiaryContainer() const { return scheme().tertiaryContainer; }
    QColor onTertiaryContainer() const { return scheme().onTertiaryContainer; }
    QColor error() const { return scheme().error; }
    QColor onError() const { return scheme().onError; }
    QColor errorContainer() const { return scheme().errorContainer; }
    QColor onErrorContainer() const { return scheme().onErrorContainer; }
    QColor background() const { return scheme().background; }
    QColor onBackground() const { return scheme().onBackground; }
    QColor surface() const { return scheme().surface; }
    QColor onSurface() const { return scheme().onSurface; }
    QColor surfaceVariant() const { return scheme().surfaceVariant; }
    QColor onSurfaceVariant() const { return scheme().onSurfaceVariant; }
    QColor outline() const { return scheme().outline; }
    QColor outlineVariant() const { return scheme().outlineVariant; }
    QColor shadow() const { return scheme().shadow; }
    QColor scrim() const { return scheme().scrim; }
    QColor inverseSurface() const { return scheme().inverseSurface; }
    QColor onInverseSurface() const { return scheme().onInverseSurface; }
    QColor inversePrimary() const { return scheme().inversePrimary; }
    QColor surfaceTint() const { return scheme().surfaceTint; }
    QColor modalScrim() const;
    QColor link() const;

    // WCAG 2 contrast: the relative luminance of a colour (alpha ignored), 0 to 1, and the
    // contrast ratio of two colours, 1 to 21.
    static double relativeLuminance(const QColor &color);
    static double contrastRatio(const QColor &a, const QColor &b);
    // `top` laid over the opaque `under` by its alpha.
    static QColor over(const QColor &top, const QColor &under);
    // The text colour that reads on `background` at 4.5:1 or more: white where it reaches that,
    // else black (which then does). A translucent background is laid over `under` first; without
    // `under` its alpha is ignored.
    Q_INVOKABLE static QColor textOn(const QColor &background, const QColor &under = QColor());

Q_SIGNALS:
    void darkChanged();
    void themeModeChanged();
    void fontFamilyChanged();
    void colorsChanged();
    void dimOpacityChanged();
    // The desktop's light/dark preference changed (the app root fires its notice).
    void platformBrightnessChanged();

private:
    explicit AppTheme(QObject *parent = nullptr);
    bool platformDark() const;

    // What a scheme is built from.
    struct Source {
        quint32 seed = 0;
        MaterialColors::SchemeStyle style = MaterialColors::SchemeStyle::chroma;
        bool dark = false;
        bool operator==(const Source &) const = default;
    };
    // Picks the scheme for the mode and the desktop; `shownBefore` is what the colours were built from.
    void select(const Source &shownBefore);
    const Source &source() const { return m_useDark ? m_darkSource : m_lightSource; }
    static const MaterialColors::ColorScheme &built(
        std::optional<MaterialColors::ColorScheme> &scheme, const Source &source);

    ThemeMode m_mode = ThemeMode::system;
    Source m_lightSource, m_darkSource;
    mutable std::optional<MaterialColors::ColorScheme> m_light, m_dark;
    bool m_useDark = false;
    QString m_fontFamily;
    QPointer<ColorSchemeSource> m_connectedSource;
    QPointer<ScreenBrightness> m_connectedLayer;
};
