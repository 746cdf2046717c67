#pragma once

#include <QColor>
#include <QString>

#include <optional>

// A colour as four channels from 0 to 1 (double precision, sRGB).
struct Argb {
    double a = 1, r = 0, g = 0, b = 0;
    bool operator==(const Argb &) const = default;
    QColor toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
    static Argb fromQColor(const QColor &c) { return { c.alphaF(), c.redF(), c.greenF(), c.blueF() }; }
    static Argb fromInt(quint32 argb);
};

namespace ColorExt {

// 32-bit ARGB: each channel × 255, rounded, low 8 bits.
quint32 intValue(const Argb &c);
// Moves each colour channel 0.3 towards the far end (see shift()).
Argb stress(const Argb &c);
double shift(double x);
// Parses "#rgb", "#argb", "#rrggbb", "#aarrggbb", rgb()/rgba(), hsl()/hsla() and colour names.
std::optional<Argb> fromCss(const std::optional<QString> &text);

} // namespace ColorExt
