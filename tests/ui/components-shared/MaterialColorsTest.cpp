#include "ui/components-shared/MaterialColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace MaterialColors;

namespace {
// Largest channel difference of two ARGB colours.
int channelDistance(quint32 a, quint32 b)
{
    int d = 0;
    for (int shift : { 16, 8, 0 })
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The solver the app used before: a bisection on chroma around a bisection on J, each step
// checked through a full CAM16 round trip. Slow, but independent of the direct solver.
std::optional<Cam16> referenceCamByJ(double hue, double chroma, double tone)
{
    double low = 0.0, high = 100.0;
    double bestdL = 1000.0, bestdE = 1000.0;
    std::optional<Cam16> best;
    while (std::abs(low - high) > 0.01) {
        const double mid = low + (high - low) / 2.0;
        const quint32 clipped = Cam16::fromJch(mid, chroma, hue).toArgb();
        const double clippedLstar = lstarFromArgb(clipped);
        const double dL = std::abs(tone - clippedLstar);
        if (dL < 0.2) {
            const Cam16 camClipped = Cam16::fromArgb(clipped);
            const double dE = camClipped.distance(Cam16::fromJch(camClipped.j, camClipped.chroma, hue));
            if (dE <= 1.0 && dE <= bestdE) {
                bestdL = dL;
                bestdE = dE;
                best = camClipped;
            }
        }
        if (bestdL == 0 && bestdE == 0)
            break;
        if (clippedLstar < tone)
            low = mid;
        else
            high = mid;
    }
    return best;
}

quint32 referenceSolve(double hue, double chroma, double tone)
{
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    if (const auto exact = referenceCamByJ(hue, chroma, tone))
        return exact->toArgb();
    double high = chroma, low = 0.0, mid = chroma / 2.0;
    std::optional<Cam16> answer;
    while (std::abs(low - high) >= 0.4) {
        if (const auto possible = referenceCamByJ(hue, mid, tone)) {
            answer = possible;
            low = mid;
        } else {
            high = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    return answer ? answer->toArgb() : argbFromLstar(tone);
}

double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}
} // namespace

TEST(MaterialColors, Cam16MatchesPublishedValues)
{
    struct Row {
        const char *name;
        quint32 argb;
        double hue, chroma, j;
    };
    for (const Row &r : std::vector<Row> { { "red", 0xFFFF0000, 27.408, 113.357, 46.445 },
             { "green", 0xFF00FF00, 142.139, 108.410, 79.331 }, { "blue", 0xFF0000FF, 282.788, 87.230, 25.465 },
             { "white", 0xFFFFFFFF, 209.492, 2.869, 100.0 } }) {
        const Cam16 cam = Cam16::fromArgb(r.argb);
        EXPECT_NEAR(cam.hue, r.hue, 0.01) << r.name;
        EXPECT_NEAR(cam.chroma, r.chroma, 0.01) << r.name;
        EXPECT_NEAR(cam.j, r.j, 0.01) << r.name;
    }
    const Cam16 red = Cam16::fromArgb(0xFFFF0000);
    EXPECT_NEAR(red.m, 89.494, 0.01);
    EXPECT_NEAR(red.s, 91.889, 0.01);
    EXPECT_NEAR(red.q, 105.988, 0.01);
    EXPECT_EQ(Cam16::fromArgb(0xFF000000).chroma, 0.0);
}

TEST(MaterialColors, HctRoundTripsSrgbColours)
{
    int worst = 0;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const quint32 argb = 0xFF000000u | quint32(r << 16) | quint32(g << 8) | quint32(b);
                const Hct hct = Hct::fromArgb(argb);
                const quint32 back = Hct::solve(hct.hue, hct.chroma, hct.tone);
                worst = std::max(worst, channelDistance(argb, back));
                EXPECT_NEAR(lstarFromArgb(back), hct.tone, 0.5) << std::hex << argb;
            }
    EXPECT_LE(worst, 3);
}

// The direct solver against the bisection over hues, chromas from grey to far outside the gamut,
// and tones from black to white.
TEST(MaterialColors, SolveMatchesTheBisectionReference)
{
    for (double hue = 0; hue < 360; hue += 15)
        for (double chroma : { 0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 24.0, 48.0, 84.0, 120.0, 200.0 })
            for (double tone : { 0.0, 0.4, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 95.0,
                     98.0, 99.0, 99.6, 100.0 }) {
                const quint32 got = Hct::solve(hue, chroma, tone);
                const quint32 want = referenceSolve(hue, chroma, tone);
                const Hct gotHct = Hct::fromArgb(got), wantHct = Hct::fromArgb(want);
                const auto where = testing::Message() << "hue " << hue << " chroma " << chroma << " tone " << tone
                                                      << " got " << std::hex << got << " want " << want;
                if (chroma < 1.0 || tone < 0.5 || tone >= 99.5) {
                    // Greys, black and white are the grey of that tone.
                    EXPECT_EQ(got, argbFromLstar(tone)) << where;
                    continue;
                }
                EXPECT_NEAR(gotHct.tone, tone, 0.5) << where;
                if (tone < 5.0 || tone > 95.0) {
                    // Next to white nothing comes out more colourful than asked (8-bit steps
                    // next to black are too coarse to tell).
                    if (tone > 95.0 && got != argbFromLstar(tone))
                        EXPECT_LE(gotHct.chroma, chroma + 1.0) << where;
                    continue;
                }
                EXPECT_LE(gotHct.chroma, chroma + 1.0) << where;
                if (std::abs(gotHct.chroma - chroma) <= 1.0) {
                    // Inside the gamut both find the same colour.
                    if (std::abs(wantHct.chroma - chroma) <= 1.0)
                        EXPECT_LE(channelDistance(got, want), 2) << where;
                    continue;
                }
                // Outside it the answer is the most colourful of its hue and tone: on the cube's
                // surface and of the asked hue where the hue shows. (The bisection's answer may be
                // more colourful a degree off the hue, or stop short, so it is no measure here.)
                const int low = std::min({ qRed(got), qGreen(got), qBlue(got) });
                const int high = std::max({ qRed(got), qGreen(got), qBlue(got) });
                EXPECT_TRUE(low == 0 || high == 255) << where;
                if (gotHct.chroma > 20.0)
                    EXPECT_LT(hueDistance(gotHct.hue, hue), 2.0) << where;
            }
}

// The error palette (hue 25, chroma 84) is outside the gamut at most tones.
TEST(MaterialColors, ErrorPaletteMatchesPublishedTones)
{
    const TonalPalette error(25.0, 84.0);
    struct Row {
        int tone;
        quint32 argb;
    };
    for (const Row &r : std::vector<Row> { { 10, 0xFF410002 }, { 20, 0xFF690005 }, { 30, 0xFF93000A },
             { 40, 0xFFBA1A1A }, { 80, 0xFFFFB4AB }, { 90, 0xFFFFDAD6 }, { 95, 0xFFFFEDEA }, { 99, 0xFFFFFBFF } })
        EXPECT_LE(channelDistance(error.tone(r.tone), r.argb), 2)
            << "tone " << r.tone << " got " << std::hex << error.tone(r.tone);
}

TEST(MaterialColors, TonalPaletteOfBlueMatchesPublishedTones)
{
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    const TonalPalette palette(blue.hue, blue.chroma);
    struct Row {
        int tone;
        quint32 argb;
    };
    for (const Row &r : std::vector<Row> { { 100, 0xFFFFFFFF }, { 95, 0xFFF1EFFF }, { 90, 0xFFE0E0FF },
             { 80, 0xFFBEC2FF }, { 40, 0xFF343DFF }, { 10, 0xFF00006E }, { 0, 0xFF000000 } })
        EXPECT_LE(channelDistance(palette.tone(r.tone), r.argb), 2)
            << "tone " << r.tone << " got " << std::hex << palette.tone(r.tone);
    // Tones are L* values.
    for (int t : { 10, 30, 50, 70, 90 })
        EXPECT_NEAR(lstarFromArgb(palette.tone(t)), t, 0.5) << t;
}

TEST(MaterialColors, SchemesFollowBrightnessAndStyle)
{
    const auto light = ColorScheme::fromSeed(0xFF0000FF, false, SchemeStyle::material);
    const auto dark = ColorScheme::fromSeed(0xFF0000FF, true, SchemeStyle::material);
    EXPECT_LE(channelDistance(light.primary.rgba(), 0xFF343DFF), 2);
    EXPECT_LE(channelDistance(dark.primary.rgba(), 0xFFBEC2FF), 2);
    EXPECT_GT(lstarFromArgb(light.background.rgba()), 95);
    EXPECT_LT(lstarFromArgb(dark.background.rgba()), 15);
    // Text on its surface keeps a strong contrast both ways.
    EXPECT_GT(lstarFromArgb(light.surface.rgba()) - lstarFromArgb(light.onSurface.rgba()), 80);
    EXPECT_GT(lstarFromArgb(dark.onSurface.rgba()) - lstarFromArgb(dark.surface.rgba()), 70);

    // A grey seed stays grey with the chroma style; the standard style gives it colour.
    const auto greyChroma = ColorScheme::fromSeed(0xFF9E9E9E, false, SchemeStyle::chroma);
    const auto greyMaterial = ColorScheme::fromSeed(0xFF9E9E9E, false, SchemeStyle::material);
    EXPECT_LT(Hct::fromArgb(greyChroma.primary.rgba()).chroma, 3.0);
    EXPECT_GT(Hct::fromArgb(greyMaterial.primary.rgba()).chroma, 30.0);

    // The chroma style keeps more of a muted seed's colourfulness in the secondary roles.
    const quint32 muted = 0xFF6D8F7A;
    const double seedChroma = Hct::fromArgb(muted).chroma;
    const auto mutedChroma = ColorScheme::fromSeed(muted, false, SchemeStyle::chroma);
    EXPECT_NEAR(Hct::fromArgb(mutedChroma.primary.rgba()).chroma, seedChroma, 3.0);
    EXPECT_EQ(light.roles().size(), 30u);

    // White button text stays readable on the control accent, and the accent stands out from
    // the background, in both brightnesses.
    auto contrast = [](const QColor &a, const QColor &b) {
        auto y = [](const QColor &c) { return MaterialColors::lstarFromArgb(c.rgba()); };
        return std::abs(y(a) - y(b));
    };
    for (const auto &scheme : { light, dark }) {
        EXPECT_GT(contrast(scheme.controlAccent, Qt::white), 35) << scheme.dark;
        EXPECT_GT(contrast(scheme.controlAccent, scheme.background), 35) << scheme.dark;
    }
}
