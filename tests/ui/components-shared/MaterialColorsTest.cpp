#include "ui/components-shared/MaterialColors.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
