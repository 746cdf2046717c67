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
    // A toast and the busy notice: a dark card in both themes.
    Q_PROPERTY(QColor toastSurface READ toastSurface NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor toastError READ toastError NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor toastSuccess READ toastSuccess NOTIFY colorsChanged FINAL)
    // The wash under the busy notice.
    Q_PROPERTY(QColor busyScrim READ busyScrim NOTIFY colorsChanged FINAL)
    // Overlays on the reader and the web view: a dark panel, its badges, lines, zones and texts.
    Q_PROPERTY(QColor overlayPanel READ overlayPanel NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor overlayBadge READ overlayBadge NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor overlayLine READ overlayLine NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor overlayZone READ overlayZone NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor overlayZoneHover READ overlayZoneHover NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor overlayText READ overlayText NOTIFY colorsChanged FINAL)
    // The wash behind a dialog shown as a page.
    Q_PROPERTY(QColor dialogPageWash READ dialogPageWash NOTIFY colorsChanged FINAL)
    // The camera page, dark in both themes.
    Q_PROPERTY(QColor cameraBackground READ cameraBackground NOTIFY colorsChanged FINAL)
    // Status colours: done or working, remembered, unavailable, warnings, a favourite.
    Q_PROPERTY(QColor success READ success NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor info READ info NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor neutral READ neutral NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor warning READ warning NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor warningStrong READ warningStrong NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor warningBright READ warningBright NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor favorite READ favorite NOTIFY colorsChanged FINAL)
    // Texts of buttons that delete.
    Q_PROPERTY(QColor destructive READ destructive NOTIFY colorsChanged FINAL)
    // Notes under a setting or a section (an experimental feature, a tip).
    Q_PROPERTY(QColor note READ note NOTIFY colorsChanged FINAL)
    // The tile that shows more or fewer services.
    Q_PROPERTY(QColor moreTint READ moreTint NOTIFY colorsChanged FINAL)
    // Marks beside a search result: the book's current source, another source.
    Q_PROPERTY(QColor currentMark READ currentMark NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor otherMark READ otherMark NOTIFY colorsChanged FINAL)
    // A rating of good, fair and poor, readable on the page background of each theme.
    Q_PROPERTY(QColor levelGood READ levelGood NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor levelFair READ levelFair NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor levelPoor READ levelPoor NOTIFY colorsChanged FINAL)
    // The reader's cover page while its image loads, and the stand-in cover.
    Q_PROPERTY(QColor readerCoverBackground READ readerCoverBackground NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor readerCoverPlaceholder READ readerCoverPlaceholder NOTIFY colorsChanged FINAL)
    // The shade under the reader's head bar, the outline of its round buttons, the chapter tag's text.
    Q_PROPERTY(QColor readerBarShade READ readerBarShade NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor readerButtonOutline READ readerButtonOutline NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor readerTagText READ readerTagText NOTIFY colorsChanged FINAL)
    // The type scale, in pixels: every text of the screens takes one of these sizes.
    Q_PROPERTY(int fontMicro READ fontMicro CONSTANT FINAL)
    Q_PROPERTY(int fontLabelSmall READ fontLabelSmall CONSTANT FINAL)
    Q_PROPERTY(int fontLabel READ fontLabel CONSTANT FINAL)
    Q_PROPERTY(int fontSmall READ fontSmall CONSTANT FINAL)
    Q_PROPERTY(int fontBody READ fontBody CONSTANT FINAL)
    Q_PROPERTY(int fontBodyLarge READ fontBodyLarge CONSTANT FINAL)
    Q_PROPERTY(int fontSubtitle READ fontSubtitle CONSTANT FINAL)
    Q_PROPERTY(int fontTitle READ fontTitle CONSTANT FINAL)
    Q_PROPERTY(int fontTitleLarge READ fontTitleLarge CONSTANT FINAL)
    Q_PROPERTY(int fontHeadline READ fontHeadline CONSTANT FINAL)
    Q_PROPERTY(int fontHeadlineLarge READ fontHeadlineLarge CONSTANT FINAL)
    Q_PROPERTY(int fontDisplay READ fontDisplay CONSTANT FINAL)
    // The spacing scale, in pixels, for the gaps, margins and paddings of the screens.
    Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT FINAL)
    Q_PROPERTY(int spacing READ spacing CONSTANT FINAL)
    Q_PROPERTY(int spacingMedium READ spacingMedium CONSTANT FINAL)
    Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT FINAL)
    Q_PROPERTY(int spacingXLarge READ spacingXLarge CONSTANT FINAL)
    // The icon scale, in pixels: the glyph size of every `Icon`.
    Q_PROPERTY(int iconSmall READ iconSmall CONSTANT FINAL)
    Q_PROPERTY(int iconMedium READ iconMedium CONSTANT FINAL)
    Q_PROPERTY(int icon READ icon CONSTANT FINAL)
    Q_PROPERTY(int iconLarge READ iconLarge CONSTANT FINAL)
    Q_PROPERTY(int iconXLarge READ iconXLarge CONSTANT FINAL)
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

    // Roles of fixed meaning that the seed colour does not change.
    QColor toastSurface() const { return QColor::fromRgba(0xEE303030); }
    QColor toastError() const { return QColor::fromRgba(0xEEC62828); }
    QColor toastSuccess() const { return QColor::fromRgba(0xEE2E7D32); }
    QColor busyScrim() const { return QColor::fromRgba(0x66000000); }
    QColor overlayPanel() const { return QColor::fromRgbF(0, 0, 0, 0.66f); }
    QColor overlayBadge() const { return QColor::fromRgba(0x99000000); }
    QColor overlayLine() const { return QColor::fromRgbF(1, 1, 1, 0.3f); }
    QColor overlayZone() const { return QColor::fromRgbF(1, 1, 1, 0.08f); }
    QColor overlayZoneHover() const { return QColor::fromRgbF(1, 1, 1, 0.18f); }
    QColor overlayText() const { return QColor::fromRgba(0xFFBBBBBB); }
    QColor dialogPageWash() const { return QColor::fromRgbF(0, 0, 0, 0.32f); }
    QColor cameraBackground() const { return QColor::fromRgba(0xFF202020); }
    QColor success() const { return QColor::fromRgba(0xFF43A047); }
    QColor info() const { return QColor::fromRgba(0xFF1E88E5); }
    QColor neutral() const { return QColor::fromRgba(0xFF9E9E9E); }
    QColor warning() const { return QColor::fromRgba(0xFFFB8C00); }
    QColor warningStrong() const { return QColor::fromRgba(0xFFE65100); }
    QColor warningBright() const { return QColor::fromRgba(0xFFFF9800); }
    QColor favorite() const { return QColor::fromRgba(0xFFFFC107); }
    QColor destructive() const { return QColor::fromRgba(0xFFE53935); }
    QColor note() const { return QColor::fromRgba(0xFFE57373); }
    QColor moreTint() const { return QColor::fromRgba(0xFFEF9A9A); }
    QColor currentMark() const { return QColor::fromRgba(0x8000C853); }
    QColor otherMark() const { return QColor::fromRgba(0x802196F3); }
    QColor levelGood() const { return QColor::fromRgba(dark() ? 0xFF81C784 : 0xFF2E7D32); }
    QColor levelFair() const { return QColor::fromRgba(dark() ? 0xFFFFB74D : 0xFFEF6C00); }
    QColor levelPoor() const { return QColor::fromRgba(dark() ? 0xFFEF9A9A : 0xFFD32F2F); }
    QColor readerCoverBackground() const { return QColor::fromRgba(0xFF5D6D7E); }
    QColor readerCoverPlaceholder() const { return QColor::fromRgba(0xFF8D99AE); }
    QColor readerBarShade() const { return QColor::fromRgbF(0, 0, 0, 0.2f); }
    QColor readerButtonOutline() const { return QColor::fromRgbF(0, 0, 0, 0.12f); }
    QColor readerTagText() const { return QColor::fromRgba(0xFF616161); }

    static constexpr int fontMicro() { return 8; }
    static constexpr int fontLabelSmall() { return 10; }
    static constexpr int fontLabel() { return 11; }
    static constexpr int fontSmall() { return 12; }
    static constexpr int fontBody() { return 14; }
    static constexpr int fontBodyLarge() { return 16; }
    static constexpr int fontSubtitle() { return 18; }
    static constexpr int fontTitle() { return 20; }
    static constexpr int fontTitleLarge() { return 22; }
    static constexpr int fontHeadline() { return 24; }
    static constexpr int fontHeadlineLarge() { return 28; }
    static constexpr int fontDisplay() { return 32; }
    static constexpr int spacingSmall() { return 4; }
    static constexpr int spacing() { return 8; }
    static constexpr int spacingMedium() { return 12; }
    static constexpr int spacingLarge() { return 16; }
    static constexpr int spacingXLarge() { return 24; }
    static constexpr int iconSmall() { return 16; }
    static constexpr int iconMedium() { return 20; }
    static constexpr int icon() { return 24; }
    static constexpr int iconLarge() { return 48; }
    static constexpr int iconXLarge() { return 64; }

    // `color` with its alpha replaced (0 to 1): a translucent form of a role.
    Q_INVOKABLE static QColor withAlpha(const QColor &color, double alpha);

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
