#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <utility>
#include <vector>

// Colour science of the public Material 3 colour method: CAM16 appearance, the HCT colour
// space (hue, chroma, and the L* tone), tonal palettes and colour schemes built from a seed.
namespace MaterialColors {

// CAM16 appearance of a colour under the default viewing conditions (sRGB, D65, L* 50 background).
struct Cam16 {
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0, jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromArgb(quint32 argb);
    static Cam16 fromJch(double j, double chroma, double hue);
    quint32 toArgb() const;
    double distance(const Cam16 &other) const;
};

double lstarFromArgb(quint32 argb);
quint32 argbFromLstar(double lstar);

// A colour given by hue (degrees), chroma and tone (L*, 0 to 100).
struct Hct {
    double hue = 0, chroma = 0, tone = 0;

    static Hct fromArgb(quint32 argb);
    // The sRGB colour nearest to that hue, chroma and tone (chroma is reduced when out of gamut).
    static quint32 solve(double hue, double chroma, double tone);
};

// The colours of one hue and chroma at every tone.
class TonalPalette
{
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    {
    }
    quint32 tone(int t) const { return Hct::solve(m_hue, m_chroma, t); }
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue = 0, m_chroma = 0;
};

// How a seed becomes palettes.
enum class SchemeStyle {
    material, // the standard method: primary chroma at least 48, fixed low chromas elsewhere
    chroma, // palettes keep the seed's own chroma
};

struct CorePalettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
    static CorePalettes of(quint32 seedArgb, SchemeStyle style);
};

// The colour roles of a Material 3 scheme.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    // Accent for controls that draw white text on it (the toolkit's Material style): the primary
    // colour in light schemes, a mid tone of the primary palette in dark ones.
    QColor controlAccent;

    static ColorScheme fromSeed(quint32 seedArgb, bool dark, SchemeStyle style);
    // (role name, colour) pairs in declaration order.
    std::vector<std::pair<const char *, QColor>> roles() const;
};

} // namespace MaterialColors
