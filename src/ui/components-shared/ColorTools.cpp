/*
 * Does its sums without state: the one thing kept is the constant preset list, from which the
 * palette and the lists for QML are built. palette() takes hue and chroma from each preset but
 * black and varies the tone; presetList() and paletteList() wrap the results as variants. The rest
 * are pure functions of their arguments.
 */
#include "ui/components-shared/ColorTools.h"

#include "ui/components-shared/MaterialColors.h"

#include <QRegularExpression>

#include <cmath>

const QList<QColor> &ColorTools::presets()
{
    static const QList<QColor> list { QColor(0xF44336), QColor(0xE91E63), QColor(0x9C27B0), QColor(0x673AB7),
        QColor(0x3F51B5), QColor(0x2196F3), QColor(0x03A9F4), QColor(0x00BCD4), QColor(0x009688), QColor(0x4CAF50),
        QColor(0x8BC34A), QColor(0xCDDC39), QColor(0xFFEB3B), QColor(0xFFC107), QColor(0xFF9800), QColor(0xFF5722),
        QColor(0x795548), QColor(0x9E9E9E), QColor(0x607D8B), QColor(Qt::black) };
    return list;
}

QList<QList<QColor>> ColorTools::palette()
{
    QList<QList<QColor>> out;
    const auto &all = presets();
    // The bound leaves out the last entry, so black must stay last: 20 presets give 19 rows.
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        const auto hct = MaterialColors::Hct::fromArgb(all[i].rgba());
        QList<QColor> shades;
        for (double tone : { 95.0, 90.0, 80.0, 70.0, 60.0, 50.0, 40.0, 30.0, 20.0, 10.0 })
            shades << QColor::fromRgba(MaterialColors::Hct::solve(hct.hue, hct.chroma, tone));
        out << shades;
    }
    return out;
}

QVariantList ColorTools::presetList() const
{
    QVariantList out;
    for (const QColor &c : presets())
        out << c;
    return out;
}

QVariantList ColorTools::paletteList() const
{
    QVariantList out;
    for (const auto &shades : palette()) {
        QVariantList row;
        for (const QColor &c : shades)
            row << c;
        // Wrapped so that the row is added as one element; a bare list would be appended colour by
        // colour.
        out << QVariant(row);
    }
    return out;
}

int ColorTools::brightness(const QColor &color)
{
    const double r = color.red(), g = color.green(), b = color.blue();
    return int(std::lround(std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b)));
}

QColor ColorTools::checkColor(const QColor &color)
{
    // Pure red has brightness 139 and gets a black mark; pure blue has 86 and gets a white one.
    return brightness(color) < 130 ? QColor(Qt::white) : QColor(Qt::black);
}

int ColorTools::presetColumns(double width)
{
    // Each column takes 64 after 16 is set aside: a width of 400 gives 384 / 64 = 6. Narrower or
    // negative widths still give one column.
    return std::max(1, int(std::floor((width - 16) / 64)));
}

QColor ColorTools::fromHsv(double hue, double saturation, double value, double alpha)
{
    // fmod keeps the sign of its dividend, hence the added turn and the second fmod: -30 becomes
    // 330, and 360 becomes 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 360.0;
    return QColor::fromHsvF(float(h), float(std::clamp(saturation, 0.0, 1.0)), float(std::clamp(value, 0.0, 1.0)),
        float(std::clamp(alpha, 0.0, 1.0)));
}

QString ColorTools::hexOf(const QColor &color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toUpper();
}

QColor ColorTools::parseHex(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    const auto m = hex.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QColor(QLatin1Char('#') + m.captured(1));
}

QStringList ColorTools::describe(const QColor &color)
{
    const QColor hsv = color.toHsv();
    const QColor hsl = color.toHsl();
    // A grey has no hue and reports -1, shown as 0. The modulo catches a hue that rounds up to a
    // full turn: 0.999 gives 359.64, then 360, then 0.
    const auto degrees = [](float hue) { return hue < 0 ? 0 : int(std::lround(hue * 360)) % 360; };
    const auto percent = [](float v) { return int(std::lround(v * 100)); };
    return { QStringLiteral("RGB %1 %2 %3").arg(color.red()).arg(color.green()).arg(color.blue()),
        QStringLiteral("HSV %1° %2% %3%")
            .arg(degrees(hsv.hsvHueF()))
            .arg(percent(hsv.hsvSaturationF()))
            .arg(percent(hsv.valueF())),
        QStringLiteral("HSL %1° %2% %3%")
            .arg(degrees(hsl.hslHueF()))
            .arg(percent(hsl.hslSaturationF()))
            .arg(percent(hsl.lightnessF())) };
}
