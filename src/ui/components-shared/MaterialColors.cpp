#include "ui/components-shared/MaterialColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace MaterialColors {

namespace {

constexpr double kPi = std::numbers::pi;

double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

double signum(double x)
{
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

double linearized(int channel)
{
    const double n = channel / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

int delinearized(double component)
{
    const double n = component / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

quint32 argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
}

quint32 argbFromXyz(double x, double y, double z)
{
    const double r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    return argbFromRgb(delinearized(r), delinearized(g), delinearized(b));
}

std::array<double, 3> xyzFromArgb(quint32 argb)
{
    const double r = linearized(int((argb >> 16) & 0xFF));
    const double g = linearized(int((argb >> 8) & 0xFF));
    const double b = linearized(int(argb & 0xFF));
    return { 0.41233895 * r + 0.35762064 * g + 0.18051042 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
        0.01932141 * r + 0.11916382 * g + 0.95034478 * b };
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

// The default viewing conditions of the method.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    std::array<double, 3> rgbD;

    static const ViewingConditions &standard()
    {
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        const std::array<double, 3> white { 95.047, 100.0, 108.883 };
        const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        const double c
            = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        const std::array<double, 3> rgbD { d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
            d * (100.0 / bW) + 1.0 - d };
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / white[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        std::array<double, 3> rgbA {};
        const std::array<double, 3> rgbW { rW, gW, bW };
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return { n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD };
    }
};

Cam16 fromXyz(double x, double y, double z)
{
    const auto &vc = ViewingConditions::standard();
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC, gD = vc.rgbD[1] * gC, bD = vc.rgbD[2] * bC;
    auto adapt = [&](double v) {
        const double af = std::pow(vc.fl * std::abs(v) / 100.0, 0.42);
        return signum(v) * 400.0 * af / (af + 27.13);
    };
    const double rA = adapt(rD), gA = adapt(gD), bA = adapt(bD);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double hueRadians = hue * kPi / 180.0;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    const double m = chroma * vc.fLRoot;
    const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
    return { hue, chroma, j, q, m, s, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians) };
}

// Searches the lightness J that gives `tone` for that hue and chroma; none when out of gamut.
std::optional<Cam16> findCamByJ(double hue, double chroma, double tone)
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

} // namespace

Cam16 Cam16::fromArgb(quint32 argb)
{
    const auto xyz = xyzFromArgb(argb);
    return fromXyz(xyz[0], xyz[1], xyz[2]);
}

Cam16 Cam16::fromJch(double j, double chroma, double hue)
{
    const auto &vc = ViewingConditions::standard();
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    const double m = chroma * vc.fLRoot;
    const double alpha = j == 0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    const double hueRadians = hue * kPi / 180.0;
    const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
    return { hue, chroma, j, q, m, s, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians) };
}

quint32 Cam16::toArgb() const
{
    const auto &vc = ViewingConditions::standard();
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    auto unadapt = [&](double v) {
        const double base = std::max(0.0, 27.13 * std::abs(v) / (400.0 - std::abs(v)));
        return signum(v) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
    };
    const double rF = unadapt(rA) / vc.rgbD[0];
    const double gF = unadapt(gA) / vc.rgbD[1];
    const double bF = unadapt(bA) / vc.rgbD[2];
    const double x = 1.86206786 * rF - 1.01125463 * gF + 0.14918677 * bF;
    const double y = 0.38752654 * rF + 0.62144744 * gF - 0.00897398 * bF;
    const double z = -0.01584150 * rF - 0.03412294 * gF + 1.04996444 * bF;
    return argbFromXyz(x, y, z);
}

double Cam16::distance(const Cam16 &other) const
{
    const double dJ = jstar - other.jstar, dA = astar - other.astar, dB = bstar - other.bstar;
    return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
}

double lstarFromArgb(quint32 argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

quint32 argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

Hct Hct::fromArgb(quint32 argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    return { cam.hue, cam.chroma, lstarFromArgb(argb) };
}

quint32 Hct::solve(double hue, double chroma, double tone)
{
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    double high = chroma, mid = chroma, low = 0.0;
    bool firstLoop = true;
    std::optional<Cam16> answer;
    while (std::abs(low - high) >= 0.4) {
        const auto possible = findCamByJ(hue, mid, tone);
        if (firstLoop) {
            if (possible)
                return possible->toArgb();
            firstLoop = false;
            mid = low + (high - low) / 2.0;
            continue;
        }
        if (!possible) {
            high = mid;
        } else {
            answer = possible;
            low = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    return answer ? answer->toArgb() : argbFromLstar(tone);
}

CorePalettes CorePalettes::of(quint32 seedArgb, SchemeStyle style)
{
    const Cam16 cam = Cam16::fromArgb(seedArgb | 0xFF000000u);
    const double hue = cam.hue;
    const double chroma = cam.chroma;
    if (style == SchemeStyle::material) {
        return { TonalPalette(hue, std::max(48.0, chroma)), TonalPalette(hue, 16.0), TonalPalette(hue + 60.0, 24.0),
            TonalPalette(hue, 4.0), TonalPalette(hue, 8.0), TonalPalette(25.0, 84.0) };
    }
    // The seed's own chroma carries into every palette.
    return { TonalPalette(hue, chroma), TonalPalette(hue, chroma / 3.0), TonalPalette(hue + 60.0, chroma / 2.0),
        TonalPalette(hue, std::min(chroma / 12.0, 6.0)), TonalPalette(hue, std::min(chroma / 6.0, 12.0)),
        TonalPalette(25.0, 84.0) };
}

ColorScheme ColorScheme::fromSeed(quint32 seedArgb, bool dark, SchemeStyle style)
{
    const CorePalettes p = CorePalettes::of(seedArgb, style);
    auto c = [](const TonalPalette &palette, int tone) { return QColor::fromRgba(palette.tone(tone)); };
    ColorScheme s;
    s.dark = dark;
    // The chroma preset lifts light-mode accents a little so the seed's colour shows.
    const int accentLight = style == SchemeStyle::chroma ? 45 : 40;
    if (!dark) {
        s.primary = c(p.primary, accentLight);
        s.onPrimary = c(p.primary, 100);
        s.primaryContainer = c(p.primary, 90);
        s.onPrimaryContainer = c(p.primary, 10);
        s.secondary = c(p.secondary, accentLight);
        s.onSecondary = c(p.secondary, 100);
        s.secondaryContainer = c(p.secondary, 90);
        s.onSecondaryContainer = c(p.secondary, 10);
        s.tertiary = c(p.tertiary, accentLight);
        s.onTertiary = c(p.tertiary, 100);
        s.tertiaryContainer = c(p.tertiary, 90);
        s.onTertiaryContainer = c(p.tertiary, 10);
        s.error = c(p.error, 40);
        s.onError = c(p.error, 100);
        s.errorContainer = c(p.error, 90);
        s.onErrorContainer = c(p.error, 10);
        s.background = c(p.neutral, 99);
        s.onBackground = c(p.neutral, 10);
        s.surface = c(p.neutral, 99);
        s.onSurface = c(p.neutral, 10);
        s.surfaceVariant = c(p.neutralVariant, 90);
        s.onSurfaceVariant = c(p.neutralVariant, 30);
        s.outline = c(p.neutralVariant, 50);
        s.outlineVariant = c(p.neutralVariant, 80);
        s.inverseSurface = c(p.neutral, 20);
        s.onInverseSurface = c(p.neutral, 95);
        s.inversePrimary = c(p.primary, 80);
    } else {
        s.primary = c(p.primary, 80);
        s.onPrimary = c(p.primary, 20);
        s.primaryContainer = c(p.primary, 30);
        s.onPrimaryContainer = c(p.primary, 90);
        s.secondary = c(p.secondary, 80);
        s.onSecondary = c(p.secondary, 20);
        s.secondaryContainer = c(p.secondary, 30);
        s.onSecondaryContainer = c(p.secondary, 90);
        s.tertiary = c(p.tertiary, 80);
        s.onTertiary = c(p.tertiary, 20);
        s.tertiaryContainer = c(p.tertiary, 30);
        s.onTertiaryContainer = c(p.tertiary, 90);
        s.error = c(p.error, 80);
        s.onError = c(p.error, 20);
        s.errorContainer = c(p.error, 30);
        s.onErrorContainer = c(p.error, 90);
        s.background = c(p.neutral, 10);
        s.onBackground = c(p.neutral, 90);
        s.surface = c(p.neutral, 10);
        s.onSurface = c(p.neutral, 90);
        s.surfaceVariant = c(p.neutralVariant, 30);
        s.onSurfaceVariant = c(p.neutralVariant, 80);
        s.outline = c(p.neutralVariant, 60);
        s.outlineVariant = c(p.neutralVariant, 30);
        s.inverseSurface = c(p.neutral, 90);
        s.onInverseSurface = c(p.neutral, 20);
        s.inversePrimary = c(p.primary, 40);
    }
    s.shadow = c(p.neutral, 0);
    s.scrim = c(p.neutral, 0);
    s.surfaceTint = s.primary;
    s.controlAccent = dark ? c(p.primary, 60) : s.primary;
    return s;
}

std::vector<std::pair<const char *, QColor>> ColorScheme::roles() const
{
    return { { "primary", primary }, { "onPrimary", onPrimary }, { "primaryContainer", primaryContainer },
        { "onPrimaryContainer", onPrimaryContainer }, { "secondary", secondary }, { "onSecondary", onSecondary },
        { "secondaryContainer", secondaryContainer }, { "onSecondaryContainer", onSecondaryContainer },
        { "tertiary", tertiary }, { "onTertiary", onTertiary }, { "tertiaryContainer", tertiaryContainer },
        { "onTertiaryContainer", onTertiaryContainer }, { "error", error }, { "onError", onError },
        { "errorContainer", errorContainer }, { "onErrorContainer", onErrorContainer }, { "background", background },
        { "onBackground", onBackground }, { "surface", surface }, { "onSurface", onSurface },
        { "surfaceVariant", surfaceVariant }, { "onSurfaceVariant", onSurfaceVariant }, { "outline", outline },
        { "outlineVariant", outlineVariant }, { "shadow", shadow }, { "scrim", scrim },
        { "inverseSurface", inverseSurface }, { "onInverseSurface", onInverseSurface },
        { "inversePrimary", inversePrimary }, { "surfaceTint", surfaceTint } };
}

} // namespace MaterialColors
