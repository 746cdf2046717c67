#pragma once

#include "business/prefs/PrefsTypes.h"
#include "ui/components-shared/MaterialColors.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>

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
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeModeName NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QColor appBarColor READ surface NOTIFY changed)
    // The accent to give the Material style (readable under white button text in dark mode too).
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(double dimOpacity READ dimOpacity NOTIFY dimOpacityChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
public:
    // The theme of the current application context.
    static AppTheme *instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    // Follows the theme preferences, the desktop's colour scheme and the brightness layer.
    // Idempotent.
    static void install();

    bool dark() const { return m_scheme.dark; }
    ThemeMode themeMode() const { return m_mode; }
    QString themeModeName() const;
    QString fontFamily() const { return m_fontFamily; }
    int revision() const { return m_revision; }
    double dimOpacity() const;

    const MaterialColors::ColorScheme &scheme() const { return m_scheme; }
    const MaterialColors::ColorScheme &lightScheme() const { return m_light; }
    const MaterialColors::ColorScheme &darkScheme() const { return m_dark; }

    void setThemeMode(ThemeMode mode);
    // Builds both themes afresh from the preferences and restyles.
    void rebuild();

    QColor accent() const { return m_scheme.controlAccent; }
    QColor primary() const { return m_scheme.primary; }
    QColor onPrimary() const { return m_scheme.onPrimary; }
    QColor primaryContainer() const { return m_scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return m_scheme.onPrimaryContainer; }
    QColor secondary() const { return m_scheme.secondary; }
    QColor onSecondary() const { return m_scheme.onSecondary; }
    QColor secondaryContainer() const { return m_scheme.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_scheme.onSecondaryContainer; }
    QColor tertiary() const { return m_scheme.tertiary; }
    QColor onTertiary() const { return m_scheme.onTertiary; }
    QColor tertiaryContainer() const { return m_scheme.tertiaryContainer; }
    QColor onTertiaryContainer() const { return m_scheme.onTertiaryContainer; }
    QColor error() const { return m_scheme.error; }
    QColor onError() const { return m_scheme.onError; }
    QColor errorContainer() const { return m_scheme.errorContainer; }
    QColor onErrorContainer() const { return m_scheme.onErrorContainer; }
    QColor background() const { return m_scheme.background; }
    QColor onBackground() const { return m_scheme.onBackground; }
    QColor surface() const { return m_scheme.surface; }
    QColor onSurface() const { return m_scheme.onSurface; }
    QColor surfaceVariant() const { return m_scheme.surfaceVariant; }
    QColor onSurfaceVariant() const { return m_scheme.onSurfaceVariant; }
    QColor outline() const { return m_scheme.outline; }
    QColor outlineVariant() const { return m_scheme.outlineVariant; }
    QColor shadow() const { return m_scheme.shadow; }
    QColor scrim() const { return m_scheme.scrim; }
    QColor inverseSurface() const { return m_scheme.inverseSurface; }
    QColor onInverseSurface() const { return m_scheme.onInverseSurface; }
    QColor inversePrimary() const { return m_scheme.inversePrimary; }
    QColor surfaceTint() const { return m_scheme.surfaceTint; }

Q_SIGNALS:
    void changed();
    void dimOpacityChanged();
    // The desktop's light/dark preference changed (the app root fires its notice).
    void platformBrightnessChanged();

private:
    explicit AppTheme(QObject *parent = nullptr);
    void select();
    bool platformDark() const;

    ThemeMode m_mode = ThemeMode::system;
    MaterialColors::ColorScheme m_light;
    MaterialColors::ColorScheme m_dark;
    MaterialColors::ColorScheme m_scheme;
    QString m_fontFamily;
    int m_revision = 0;
    QPointer<ColorSchemeSource> m_connectedSource;
    QPointer<ScreenBrightness> m_connectedLayer;
};
