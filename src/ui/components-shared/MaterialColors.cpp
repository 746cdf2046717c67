/*
 * Derives a full light or dark colour scheme from one seed colour. The seed goes from ARGB through
 * linear sRGB and XYZ to CAM16, whose hue and chroma set up the core palettes; the scheme then
 * picks each role as a fixed tone of one palette. In the other direction, Hct::solve finds the
 * sRGB colour for a hue, chroma and tone, going through HctSolver unless a grey will do. All
 * conversions share one set of viewing conditions, so the forward and inverse formulas, with their
 * constants, must change together. Linear components, XYZ and luminance run from 0 to 100
 * throughout.
 */
#include "ui/components-shared/MaterialColors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace MaterialColors {

namespace {

constexpr double kPi = std::numbers::pi;

// fmod keeps the sign of its input, so negatives are lifted by a turn: -30 becomes 330 and 400
// becomes 40.
double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

double signum(double x)
{
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

// Undoes the sRGB transfer curve for an 8-bit channel: a straight line near black, a power curve
// above it. 0 gives 0 and 255 gives 100.
double linearized(int channel)
{
    const double n = channel / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// Inverse of linearized, rounded to 8 bits. The clamp means a colour outside sRGB is cut off
// channel by channel, which can shift its hue.
int delinearized(double component)
{
    const double n = component / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

// Channels must already lie in 0 to 255, since they are not masked and a larger one would spill
// into its neighbour. Alpha is opaque.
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

// Alpha is ignored. The middle entry is the luminance Y, which lstarFromArgb uses alone.
std::array<double, 3> xyzFromArgb(quint32 argb)
{
    const double r = linearized(int((argb >> 16) & 0xFF));
    const double g = linearized(int((argb >> 8) & 0xFF));
    const double b = linearized(int(argb & 0xFF));
    return { 0.41233895 * r + 0.35762064 * g + 0.18051042 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
        0.01932141 * r + 0.11916382 * g + 0.95034478 * b };
}

// The L* curve: a cube root above e and a straight line below it, which avoids the root's infinite
// slope at 0. The two pieces meet at e, where both give 6 / 29.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Inverse of labF. The cube is compared with e because the branch is defined on t, not on its
// root.
double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

// L* 50 gives (66 / 116) cubed, about 0.184, so a luminance of 18.4.
double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

// The default viewing conditions of the method.
struct ViewingConditions {
    // Values that depend only on the surroundings and not on the colour: aw is the response to
    // white that lightness is measured against, rgbD the per-channel adaptation to white, fl the
    // luminance adaptation and fLRoot its fourth root. make() fills them by position, so this
    // order must match its return statement.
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
        // With the mid grey's luminance of 18.4 this comes to about 11.7.
        const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        // White goes through the same cone matrix as every colour in fromXyz; the coefficients
        // must agree or white would no longer come out neutral.
        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        // A surround of 2 gives f = 1, so the first branch applies and c is 0.69.
        const double c
            = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        // The degree of adaptation to white, about 0.85 here; 1 would discount the white fully and
        // 0 not at all.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // Blends between scaling the channel so that white becomes 100 (d = 1) and leaving it
        // alone (d = 0).
        const std::array<double, 3> rgbD { d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
            d * (100.0 / bW) + 1.0 - d };
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        // For the luminance of 11.7 k4 is almost 0, so the second term decides and fl is about
        // 0.39.
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / white[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        std::array<double, 3> rgbA {};
        const std::array<double, 3> rgbW { rW, gW, bW };
        for (int i = 0; i < 3; ++i) {
            // The compressive response that fromXyz applies to colours too; it rises towards 400
            // without reaching it.
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        // nbb fills both nbb and ncb, which are equal in this model, and f serves as nc.
        return { n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD };
    }
};

// The forward CAM16 model: cone responses, adaptation to white, compression, then opponent axes
// from which hue, lightness and chroma follow. Cam16::toArgb and HctSolver::byJ invert these
// steps.
Cam16 fromXyz(double x, double y, double z)
{
    const auto &vc = ViewingConditions::standard();
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC, gD = vc.rgbD[1] * gC, bD = vc.rgbD[2] * bC;
    // The sign is kept apart because a fractional power of a negative number is NaN, and saturated
    // colours can have negative cone responses.
    auto adapt = [&](double v) {
        const double af = std::pow(vc.fl * std::abs(v) / 100.0, 0.42);
        return signum(v) * 400.0 * af / (af + 27.13);
    };
    const double rA = adapt(rD), gA = adapt(gD), bA = adapt(bD);
    // a runs from green to red and b from blue to yellow. The angle between them is the hue, their
    // length the colourfulness before scaling.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double hueRadians = hue * kPi / 180.0;
    const double ac = p2 * vc.nbb;
    // Lightness relative to white: when ac equals aw, J is 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    // Adding a full turn leaves the cosine below unchanged, which is why the inverse formulas can
    // use the hue as it is.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where all responses are 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    // alpha is chroma without its dependence on lightness; the inverses recover it by dividing
    // chroma by sqrt(J / 100).
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    const double m = chroma * vc.fLRoot;
    const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    // Coordinates of the uniform space that distance() measures in. J keeps its end points, 0 and
    // 100, while colourfulness is compressed by a logarithm.
    const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
    return { hue, chroma, j, q, m, s, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians) };
}

// Solves hue, chroma and tone to sRGB directly: a few Newton steps on J for a colour inside the
// gamut, else a walk along the sRGB cube's edges and critical planes at the tone's luminance to the
// most chromatic colour of that hue.
class HctSolver
{
public:
    // Built on first use and constant afterwards, so the matrices and planes are computed once and
    // shared.
    static const HctSolver &instance()
    {
        static const HctSolver solver;
        return solver;
    }

    // Tries the exact colour first, then the most colourful one the gamut allows at that hue and
    // luminance, and last a grey. Hue and tone thus take precedence over chroma.
    quint32 solve(double hueDegrees, double chroma, double tone) const
    {
        const double hueRadians = sanitizeDegrees(hueDegrees) * kPi / 180.0;
        const double y = yFromLstar(tone);
        if (const auto exact = byJ(hueRadians, chroma, y))
            return *exact;
        const Vec limit = toLimit(y, hueRadians);
        // Next to black and white the neutral axis leaves the cube, and a small chroma can fall
        // short of the gamut rather than beyond it: the gamut's colour of that hue is then far
        // more colourful than asked, and the grey of that tone is nearer.
        const Vec xyz = times(m_xyzFromLinrgb, limit);
        // The limit should be less colourful than asked. If it exceeds the request by more than
        // 0.5, it does not stand for the wanted colour and the grey is returned.
        if (fromXyz(xyz[0], xyz[1], xyz[2]).chroma > chroma + 0.5)
            return argbFromLstar(tone);
        return argbFromLinrgb(limit);
    }

private:
    using Vec = std::array<double, 3>;
    using Mat = std::array<Vec, 3>;
    // Also the middle row of m_xyzFromLinrgb, so a luminance from this vector equals the Y of the
    // matrix.
    static constexpr Vec kYFromLinrgb { 0.2126, 0.7152, 0.0722 };

    HctSolver()
    {
        const auto &vc = ViewingConditions::standard();
        // Linear sRGB (0 to 100) to XYZ, XYZ to CAT16 cone responses, then the viewing conditions'
        // discount and luminance adaptation: what the adaptation's power law takes.
        m_xyzFromLinrgb
            = { { { 0.41233895, 0.35762064, 0.18051042 }, kYFromLinrgb, { 0.01932141, 0.11916382, 0.95034478 } } };
        const Mat cat16 { { { 0.401288, 0.650173, -0.051461 }, { -0.250268, 1.204414, 0.045854 },
            { -0.002079, 0.048952, 0.953127 } } };
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                for (int j = 0; j < 3; ++j)
                    sum += cat16[i][j] * m_xyzFromLinrgb[j][k];
                // Discount and luminance factor are folded into each row, so one multiplication
                // replaces three steps of fromXyz.
                m_scaledFromLinrgb[i][k] = sum * vc.rgbD[i] * vc.fl / 100.0;
            }
        // Needs the complete forward matrix, so it follows the loop.
        m_linrgbFromScaled = inverse(m_scaledFromLinrgb);
        // Linear values halfway between neighbouring 8-bit channel values.
        for (int i = 0; i < 255; ++i) {
            // Plane i lies between channel values i and i + 1, so 256 values have 255 planes.
            // Crossing one changes the rounded 8-bit result.
            const double n = (i + 0.5) / 255.0;
            m_criticalPlanes[size_t(i)] = (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
        }
        // The reciprocal of the factor in fromXyz's alpha, kept because byJ needs it every round.
        m_tInner = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    }

    // Inverts by cofactors. The matrix must not be singular, as the determinant is not checked.
    static Mat inverse(const Mat &m)
    {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Mat r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Cofactor of (j, i) over the determinant.
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                r[size_t(i)][size_t(j)] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
            }
        return r;
    }

    static Vec times(const Mat &m, const Vec &v)
    {
        return { m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2] };
    }

    static quint32 argbFromLinrgb(const Vec &v)
    {
        return argbFromRgb(delinearized(v[0]), delinearized(v[1]), delinearized(v[2]));
    }

    // Four turns are added first so that differences of hues, which may be negative, give a result
    // from 0 up to a full turn.
    static double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8.0, kPi * 2.0); }

    // Whether b lies on the way from a to c, going round in the positive direction.
    static bool inCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

    // The 8-bit channel value of a linear component, not rounded.
    static double trueDelinearized(double component)
    {
        const double n = component / 100.0;
        return (n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055) * 255.0;
    }

    static double adapted(double scaled)
    {
        const double af = std::pow(std::abs(scaled), 0.42);
        return signum(scaled) * 400.0 * af / (af + 27.13);
    }

    // Inverse of adapted. The input's size must stay below 400, the limit of the forward curve;
    // the max keeps a negative base out of the fractional power.
    static double unadapted(double adapted)
    {
        const double abs = std::abs(adapted);
        return signum(adapted) * std::pow(std::max(0.0, 27.13 * abs / (400.0 - abs)), 1.0 / 0.42);
    }

    // CAM16 hue of a linear sRGB colour, in radians.
    double hueOf(const Vec &linrgb) const
    {
        const Vec scaled = times(m_scaledFromLinrgb, linrgb);
        const double rA = adapted(scaled[0]), gA = adapted(scaled[1]), bA = adapted(scaled[2]);
        return std::atan2((rA + gA - 2.0 * bA) / 9.0, (11.0 * rA - 12.0 * gA + bA) / 11.0);
    }

    // The colour of that J, hue and chroma when it lies inside the gamut and has luminance y.
    // Newton's method on J, starting near the J of a grey of that luminance.
    std::optional<quint32> byJ(double hueRadians, double chroma, double y) const
    {
        const auto &vc = ViewingConditions::standard();
        // Only a starting guess: luminance 18.4 begins at a J of about 47, and 100 at 110.
        double j = std::sqrt(y) * 11.0;
        const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
        for (int round = 0; round < 5; ++round) {
            const double jNormalized = j / 100.0;
            // A zero chroma or J would divide by zero or mean grey, so alpha is set to 0 directly.
            const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNormalized);
            const double t = std::pow(alpha * m_tInner, 1.0 / 0.9);
            const double p2 = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z) / vc.nbb;
            // Solves the forward formula for t backwards: with the hue fixed, a and b are one
            // length, gamma, times its cosine and sine.
            const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
            const double a = gamma * hCos, b = gamma * hSin;
            // Inverts the linear equations for p2, a and b in fromXyz to get the three compressed
            // responses back.
            const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
            const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
            const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
            const Vec linrgb = times(m_linrgbFromScaled, { unadapted(rA), unadapted(gA), unadapted(bA) });
            // A negative channel means this J and chroma lie outside sRGB, so the search is left
            // to toLimit.
            if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
                return std::nullopt;
            const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
            if (fnj <= 0)
                return std::nullopt;
            // The fifth round's estimate is accepted even when its luminance is not yet within
            // 0.002. The upper bound of 100.01 lets rounding noise at full channels pass;
            // delinearized clamps it.
            if (round == 4 || std::abs(fnj - y) < 0.002) {
                if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                    return std::nullopt;
                return argbFromLinrgb(linrgb);
            }
            // Luminance grows about as J squared.
            j -= (fnj - y) * j / (2.0 * fnj);
        }
        return std::nullopt;
    }

    // The n-th of the 12 cube edges' crossings with the plane of luminance y, or none when the
    // plane misses that edge.
    static std::optional<Vec> nthVertex(double y, int n)
    {
        const auto [kR, kG, kB] = kYFromLinrgb;
        // Edges 0 to 3 vary red, 4 to 7 green and 8 to 11 blue, while the other two channels stay
        // at 0 or 100 as chosen by n. For y = 50, edge 0 would need red at 235 and is missed; edge
        // 4 needs green at 69.9 and gives (0, 69.9, 0).
        const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
        const double coordB = n % 2 == 0 ? 0.0 : 100.0;
        Vec v;
        if (n < 4)
            v = { (y - coordA * kG - coordB * kB) / kR, coordA, coordB };
        else if (n < 8)
            v = { coordB, (y - coordB * kR - coordA * kB) / kG, coordA };
        else
            v = { coordA, coordB, (y - coordA * kR - coordB * kG) / kB };
        for (double c : v)
            if (c < 0.0 || c > 100.0)
                return std::nullopt;
        return v;
    }

    // Two neighbouring vertices of the luminance plane's polygon whose hues enclose the target.
    std::pair<Vec, Vec> segmentOf(double y, double targetHue) const
    {
        Vec left {}, right {};
        double leftHue = 0, rightHue = 0;
        bool initialized = false, uncut = true;
        for (int n = 0; n < 12; ++n) {
            const auto mid = nthVertex(y, n);
            if (!mid)
                continue;
            const double midHue = hueOf(*mid);
            // The first vertex stands for both ends, an arc with no inside yet. uncut lets the
            // next vertex split it without the order test, which no hue could pass.
            if (!initialized) {
                left = right = *mid;
                leftHue = rightHue = midHue;
                initialized = true;
                continue;
            }
            if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
                uncut = false;
                // Keeps the half of the arc that holds the target hue, so each vertex inside the
                // arc brings the ends closer.
                if (inCyclicOrder(leftHue, targetHue, midHue)) {
                    right = *mid;
                    rightHue = midHue;
                } else {
                    left = *mid;
                    leftHue = midHue;
                }
            }
        }
        return { left, right };
    }

    // The point on the line between two colours where one channel takes the given value. Both ends
    // must differ in that channel, or this divides by zero; toLimit skips a channel whose ends are
    // equal.
    static Vec alongTo(const Vec &source, double coordinate, const Vec &target, int axis)
    {
        const double t = (coordinate - source[size_t(axis)]) / (target[size_t(axis)] - source[size_t(axis)]);
        return { source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t };
    }

    // The most chromatic colour of the target hue at luminance y: narrows the polygon's segment
    // by bisection over the critical planes it crosses, one channel at a time.
    Vec toLimit(double y, double targetHue) const
    {
        auto [left, right] = segmentOf(y, targetHue);
        double leftHue = hueOf(left);
        for (int axis = 0; axis < 3; ++axis) {
            const size_t a = size_t(axis);
            if (left[a] == right[a])
                continue;
            // Channel value minus 0.5 is the plane's index, so 100.2 lies between planes 99 and
            // 100. Rounding goes outwards, away from the other end, so the planes enclose the
            // segment. The indices can therefore be -1 or 255, outside the table.
            int lPlane, rPlane;
            if (left[a] < right[a]) {
                lPlane = int(std::floor(trueDelinearized(left[a]) - 0.5));
                rPlane = int(std::ceil(trueDelinearized(right[a]) - 0.5));
            } else {
                lPlane = int(std::ceil(trueDelinearized(left[a]) - 0.5));
                rPlane = int(std::floor(trueDelinearized(right[a]) - 0.5));
            }
            // Stops once the planes are neighbours, so mPlane lies strictly between them and stays
            // within 0 to 254. Eight halvings are enough for the full range of 256 steps.
            for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
                const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
                const Vec mid = alongTo(left, m_criticalPlanes[size_t(mPlane)], right, axis);
                const double midHue = hueOf(mid);
                if (inCyclicOrder(leftHue, targetHue, midHue)) {
                    right = mid;
                    rPlane = mPlane;
                } else {
                    // The left hue has to follow its point, since the next test starts from it.
                    // The right hue is not needed, because the test compares only left, target and
                    // middle.
                    left = mid;
                    leftHue = midHue;
                    lPlane = mPlane;
                }
            }
        }
        // After narrowing, the ends are close together in each channel, so their midpoint stands
        // for both.
        return { (left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0 };
    }

    // Linear sRGB to XYZ, linear sRGB to the input of adapted(), and the inverse of the latter,
    // which byJ uses to return.
    Mat m_xyzFromLinrgb {}, m_scaledFromLinrgb {}, m_linrgbFromScaled {};
    std::array<double, 255> m_criticalPlanes {};
    double m_tInner = 0;
};

} // namespace

Cam16 Cam16::fromArgb(quint32 argb)
{
    const auto xyz = xyzFromArgb(argb);
    return fromXyz(xyz[0], xyz[1], xyz[2]);
}

// Fills in the remaining attributes with fromXyz's formulas. The result may describe a colour that
// sRGB cannot show, since nothing is checked here.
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

// Runs fromXyz backwards. A colour outside sRGB is clipped per channel and may change hue, whereas
// Hct::solve keeps the hue and gives up chroma.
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
        // The 100 / fl factor undoes the scaling inside fromXyz's adapt; HctSolver has it in its
        // matrix instead.
        return signum(v) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
    };
    const double rF = unadapt(rA) / vc.rgbD[0];
    const double gF = unadapt(gA) / vc.rgbD[1];
    const double bF = unadapt(bA) / vc.rgbD[2];
    // The inverse of the cone matrix in fromXyz.
    const double x = 1.86206786 * rF - 1.01125463 * gF + 0.14918677 * bF;
    const double y = 0.38752654 * rF + 0.62144744 * gF - 0.00897398 * bF;
    const double z = -0.01584150 * rF - 0.03412294 * gF + 1.04996444 * bF;
    return argbFromXyz(x, y, z);
}

// Straight-line distance in the uniform space, compressed so that large differences count for
// less: a length of 1 gives 1.41 and 10 about 6.0. Equal colours give 0.
double Cam16::distance(const Cam16 &other) const
{
    const double dJ = jstar - other.jstar, dA = astar - other.astar, dB = bstar - other.bstar;
    return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
}

double lstarFromArgb(quint32 argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

// With equal channels luminance equals the channel's linear value, so one conversion serves all
// three. L* 50 gives 119 in each, or 0xFF777777.
quint32 argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

// Tone is L*, taken from luminance, and not CAM16's J.
Hct Hct::fromArgb(quint32 argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    return { cam.hue, cam.chroma, lstarFromArgb(argb) };
}

quint32 Hct::solve(double hue, double chroma, double tone)
{
    // Near black, white or grey the hue is barely visible and the solver has little room, so a
    // grey of the exact tone is returned. A tone of 99.6 rounds to 100 and takes this path, but is
    // still drawn as 99.6.
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    return HctSolver::instance().solve(hue, chroma, tone);
}

// The material style fixes every chroma but the primary's, which is at least 48. The other style
// scales them from the seed: a chroma of 30 gives 30, 10, 15, 2.5 and 5. Error is the same in
// both, independent of the seed.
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

// Picks tones so that text and its ground are far apart, such as 100 on 40 in light mode and 20 on
// 80 in dark mode. Hue and chroma come from the palettes and do not depend on the mode.
ColorScheme ColorScheme::fromSeed(quint32 seedArgb, bool dark, SchemeStyle style)
{
    const CorePalettes p = CorePalettes::of(seedArgb, style);
    auto c = [](const TonalPalette &palette, int tone) { return QColor::fromRgba(palette.tone(tone)); };
    ColorScheme s;
    s.dark = dark;
    // The chroma preset lifts light-mode accents a little so the seed's colour shows.
    const int accentLight = style == SchemeStyle::chroma ? 45 : 40;
    if (!dark) {
        // accentLight reaches the primary, secondary and tertiary accents only; error stays at 40
        // in either style.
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
        // Dark mode turns the tones round: light accents on dark containers. The style affects
        // only the palettes here, not the tones.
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
    // Follows the branches because it copies the primary they chose.
    s.surfaceTint = s.primary;
    // Dark mode takes tone 60, deeper than the primary's 80; light mode reuses the primary.
    s.controlAccent = dark ? c(p.primary, 60) : s.primary;
    return s;
}

// Pairs names with colours by hand, so a new role has to be added here as well. controlAccent and
// the dark flag are not among them.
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
