/*
 * Turns CSS colour text into an Argb value and converts between Argb and packed 32-bit integers.
 * fromCss lowercases the text, tries the hex, rgb and hsl forms in turn, and looks up whatever is
 * left in the named colour table. The parse helpers throw on bad numbers and fromCss catches that,
 * so its callers see an empty optional instead. Hex digits and table entries both go through
 * Argb::fromInt, while rgb and hsl fill the channels directly.
 */
#include "common/ColorExt.h"

#include <QDebug>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <stdexcept>

// Dividing by 255 maps 0xFF to exactly 1.0; 0xFF2196F3 gives a = 1 and r = 33 / 255, about 0.129.
Argb Argb::fromInt(quint32 v)
{
    return { ((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0 };
}

namespace ColorExt {

namespace {

// Rounds to nearest, so 0.5 gives 127.5 and then 128. A result beyond 255 wraps instead of
// clamping: 256 would become 0.
int channel8(double v)
{
    return int(std::lround(v * 255.0)) & 0xFF;
}

// Named colours mapped to shades of the Material palette (2014).
const QHash<QString, quint32> &namedColors()
{
    // Built on the first call and shared afterwards. Keys must be lower case, because fromCss
    // lowercases its text before the lookup.
    static const QHash<QString, quint32> table = [] {
        QHash<QString, quint32> t;
        // The table lists plain RGB; the OR makes each entry opaque, so 0x2196F3 is stored as
        // 0xFF2196F3.
        auto add = [&t](std::initializer_list<const char *> names, quint32 rgb) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), 0xFF000000u | rgb);
        };
        // blue
        add({ "cornflowerblue", "deepskyblue", "lightsteelblue" }, 0x90CAF9);
        add({ "darkblue", "mediumblue" }, 0x1565C0);
        add({ "darkslateblue" }, 0x1976D2);
        add({ "dodgerblue", "steelblue" }, 0x42A5F5);
        add({ "lightblue", "lightskyblue", "powderblue", "skyblue" }, 0xBBDEFB);
        add({ "midnightblue", "navy" }, 0x0D47A1);
        add({ "royalblue", "slateblue" }, 0x1E88E5);
        add({ "blue" }, 0x2196F3);
        add({ "aliceblue" }, 0xE3F2FD);
        add({ "azure" }, 0xE0F7FA);
        add({ "cadetblue" }, 0x0097A7);
        // brown
        add({ "antiquewhite" }, 0xD7CCC8);
        add({ "beige", "linen", "oldlace", "wheat" }, 0xEFEBE9);
        add({ "burlywood" }, 0xBCAAA4);
        add({ "chocolate", "peru" }, 0x4E342E);
        add({ "darkkhaki", "tan" }, 0xA1887F);
        add({ "rosybrown" }, 0x6D4C41);
        add({ "saddlebrown", "sienna" }, 0x3E2723);
        add({ "brown" }, 0x795548);
        // cyan
        add({ "aquamarine", "lightcyan" }, 0xB2EBF2);
        add({ "darkcyan" }, 0x00838F);
        add({ "darkturquoise" }, 0x0097A7);
        add({ "mediumturquoise" }, 0x26C6DA);
        add({ "paleturquoise" }, 0x80DEEA);
        add({ "turquoise" }, 0x4DD0E1);
        add({ "aqua", "cyan" }, 0x00BCD4);
        // orange
        add({ "bisque" }, 0xFFCC80);
        add({ "blanchedalmond", "papayawhip", "peachpuff" }, 0xFFF3E0);
        add({ "coral", "lightcoral", "salmon" }, 0xF57C00);
        add({ "darkgoldenrod", "darkorange", "goldenrod", "orangered" }, 0xE65100);
        add({ "darksalmon", "sandybrown" }, 0xEF6C00);
        add({ "lightsalmon" }, 0xFFB74D);
        add({ "orange" }, 0xFF9800);
        // purple
        add({ "darkmagenta" }, 0x4A148C);
        add({ "darkorchid" }, 0x7B1FA2);
        add({ "darkviolet" }, 0x6A1B9A);
        add({ "lavender" }, 0xE1BEE7);
        add({ "mediumorchid", "mediumvioletred", "blueviolet" }, 0x8E24AA);
        add({ "mediumpurple" }, 0xAB47BC);
        add({ "mediumslateblue", "orchid", "palevioletred", "plum", "rebeccapurple", "violet" }, 0xBA68C8);
        add({ "thistle" }, 0xCE93D8);
        add({ "purple" }, 0x9C27B0);
        add({ "fuchsia", "magenta" }, 0xE040FB);
        // green
        add({ "chartreuse", "lawngreen", "lightgreen", "mediumaquamarine" }, 0x81C784);
        add({ "darkgreen", "darkseagreen", "olivedrab", "seagreen", "yellowgreen" }, 0x388E3C);
        add({ "darkolivegreen", "forestgreen", "olive" }, 0x2E7D32);
        add({ "greenyellow", "mediumseagreen" }, 0x43A047);
        add({ "limegreen", "mediumspringgreen", "springgreen" }, 0x66BB6A);
        add({ "palegreen" }, 0xA5D6A7);
        add({ "green", "lime" }, 0x4CAF50);
        // yellow
        add({ "cornsilk", "lemonchiffon", "moccasin", "navajowhite" }, 0xFFFDE7);
        add({ "gold", "khaki" }, 0xFBC02D);
        add({ "lightgoldenrodyellow", "lightyellow" }, 0xFFF9C4);
        add({ "palegoldenrod" }, 0xFFF59D);
        add({ "yellow" }, 0xFFEB3B);
        // red
        add({ "crimson", "darkred", "firebrick", "maroon" }, 0xB71C1C);
        add({ "indianred", "tomato" }, 0xC62828);
        add({ "red" }, 0xF44336);
        // pink
        add({ "deeppink" }, 0x880E4F);
        add({ "hotpink" }, 0xAD1457);
        add({ "lavenderblush", "mistyrose" }, 0xFCE4EC);
        add({ "lightpink" }, 0xF8BBD0);
        add({ "pink" }, 0xE91E63);
        // grey
        add({ "darkgray", "darkgrey" }, 0x757575);
        add({ "darkslategray", "darkslategrey", "slategray", "slategrey" }, 0x616161);
        add({ "dimgray", "dimgrey", "gray", "grey" }, 0x9E9E9E);
        add({ "gainsboro", "lightgray", "lightgrey", "silver" }, 0xE0E0E0);
        add({ "lightslategray", "lightslategrey" }, 0xBDBDBD);
        add({ "whitesmoke" }, 0xF5F5F5);
        // teal, indigo, black and white
        add({ "lightseagreen" }, 0x4DB6AC);
        add({ "teal" }, 0x009688);
        add({ "indigo" }, 0x3F51B5);
        add({ "black" }, 0x000000);
        add({ "white", "floralwhite", "ghostwhite", "honeydew", "ivory", "mintcream", "seashell", "snow" }, 0xFFFFFF);
        return t;
    }();
    return table;
}

// Throws on text that is not a whole decimal integer, such as "50%", "1.5" or an empty part, which
// makes fromCss give no colour.
int parseInt(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument("not an integer");
    return v;
}

double parseDouble(const QString &s)
{
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("not a number");
    return v;
}

// Deletes each character of `drop` wherever it occurs, so "rgba(1, 2, 3, 0.5)" becomes "1", "2",
// "3", "0.5". Empty parts are kept, so "rgb(1,,3)" still counts three and then fails in parseInt.
QStringList parts(QString text, const QString &drop)
{
    for (const QChar c : drop)
        text.remove(c);
    QStringList list = text.split(QLatin1Char(','));
    for (QString &p : list)
        p = p.trimmed();
    return list;
}

// Gives one channel of an HSL colour, where p is the lowest and q the highest channel value. As t
// goes round one turn, the result rises from p to q in the first sixth, stays at q until one half,
// falls back by two thirds, then stays at p.
double hueToRgb(double p, double q, double t)
{
    // Callers move the hue by a third either way, so t leaves 0 to 1 by less than one turn and a
    // single correction is enough.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

} // namespace

quint32 intValue(const Argb &c)
{
    // The casts come before the shifts because 255 << 24 does not fit in a signed 32-bit int.
    return quint32(channel8(c.a)) << 24 | quint32(channel8(c.r)) << 16 | quint32(channel8(c.g)) << 8
        | quint32(channel8(c.b));
}

double shift(double x)
{
    // Goes up by 0.3 when there is room, otherwise down: 0.2 becomes 0.5, while 0.9 is capped at
    // 1.0, has moved only 0.1, and so becomes 0.6.
    const double up = std::min(x + 0.3, 1.0);
    if (std::abs(up - x) >= 0.3)
        return up;
    return std::max(x - 0.3, 0.0);
}

Argb stress(const Argb &c)
{
    return { c.a, shift(c.r), shift(c.g), shift(c.b) };
}

std::optional<Argb> fromCss(const std::optional<QString> &input)
{
    const QString raw = input.value_or(QString());
    const QString text = raw.trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    try {
        if (text.startsWith(QLatin1Char('#'))) {
            QString hex = text.mid(1);
            // Short forms repeat each digit: "1af" becomes "11aaff", and the next step adds an
            // opaque alpha to give "ff11aaff".
            if (hex.size() == 3 || hex.size() == 4) {
                QString expanded;
                for (const QChar c : hex)
                    expanded += QString(2, c);
                hex = expanded;
            }
            if (hex.size() == 6)
                hex.prepend(QStringLiteral("ff"));
            bool ok = false;
            const qulonglong v = hex.toULongLong(&ok, 16);
            if (!ok)
                throw std::invalid_argument("not a hexadecimal number");
            return Argb::fromInt(quint32(v & 0xFFFFFFFFu));
        }
        if (text.startsWith(QLatin1String("rgb(")) || text.startsWith(QLatin1String("rgba("))) {
            const QStringList p = parts(text, QStringLiteral("rgba()"));
            if (p.size() != 3 && p.size() != 4)
                return std::nullopt;
            // Only the low 8 bits count, so 256 becomes 0 and 300 becomes 44.
            const int r = parseInt(p[0]) & 0xFF, g = parseInt(p[1]) & 0xFF, b = parseInt(p[2]) & 0xFF;
            const double a = p.size() == 4 ? parseDouble(p[3]) : 1.0;
            return Argb { a, r / 255.0, g / 255.0, b / 255.0 };
        }
        if (text.startsWith(QLatin1String("hsl(")) || text.startsWith(QLatin1String("hsla("))) {
            const QStringList p = parts(text, QStringLiteral("hsla()"));
            if (p.size() != 3 && p.size() != 4)
                return std::nullopt;
            const double h = parseDouble(p[0]);
            const double s = parseDouble(QString(p[1]).remove(QLatin1Char('%'))) / 100.0;
            const double l = parseDouble(QString(p[2]).remove(QLatin1Char('%'))) / 100.0;
            const double a = p.size() == 4 ? parseDouble(p[3]) : 1.0;
            // The inner fmod keeps the sign of h, so adding 360 and reducing again brings negative
            // hues into range: -90 becomes 270, then 0.75.
            const double hue = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 360.0;
            if (s == 0)
                return Argb { a, l, l, l };
            // q and pp are the highest and lowest channel values. For hsl(120, 100%, 50%), q is 1
            // and pp is 0, and green, at t = 1/3, gets q.
            const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
            const double pp = 2 * l - q;
            return Argb { a, hueToRgb(pp, q, hue + 1.0 / 3), hueToRgb(pp, q, hue), hueToRgb(pp, q, hue - 1.0 / 3) };
        }
    } catch (const std::exception &) {
        // Logs the text as it was given. A wrong number of parts or an unknown name gives no
        // colour without this log entry.
        qInfo().noquote() << QStringLiteral("无法解析的颜色字符串: ") + raw;
        return std::nullopt;
    }
    const auto it = namedColors().constFind(text);
    if (it == namedColors().constEnd())
        return std::nullopt;
    return Argb::fromInt(*it);
}

} // namespace ColorExt
