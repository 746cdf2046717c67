/*
 * Turns flip modes and positions into text, and stored mode names back into modes. The switch in
 * flipModeName() is the one table of names: the reverse lookup and the qualified text both go
 * through it, so a name it wrote reads back as the same mode.
 */
#include "FlipModels.h"

#include <QLocale>

namespace {

// Shortest round-trip form with a decimal point kept on whole numbers ("0.0", "3.25").
QString numberText(double v)
{
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // The letters n and i catch "nan" and "inf", which like "1e+20" get no suffix: 3 becomes
    // "3.0", 3.25 stays.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QLatin1String(".0");
    return text;
}

QString optionalText(const std::optional<double> &v)
{
    return v ? numberText(*v) : QStringLiteral("null");
}

} // namespace

QString flipModeName(FlipMode mode)
{
    switch (mode) {
    case FlipMode::simulation:
        return QStringLiteral("simulation");
    case FlipMode::erase:
        return QStringLiteral("erase");
    case FlipMode::cover:
        return QStringLiteral("cover");
    case FlipMode::pan:
        return QStringLiteral("pan");
    case FlipMode::scroll:
        return QStringLiteral("scroll");
    case FlipMode::fade:
        return QStringLiteral("fade");
    case FlipMode::direct:
        return QStringLiteral("direct");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::optional<FlipMode> flipModeFromName(const QString &name)
{
    // The match is exact, case included: "Fade" finds nothing.
    for (FlipMode mode : kFlipModes) {
        if (flipModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString flipModeText(FlipMode mode)
{
    return QStringLiteral("FlipMode.") + flipModeName(mode);
}

QString FlipDew::toString() const
{
    return QStringLiteral("major:") + numberText(major) + QStringLiteral(", minor:") + numberText(minor)
        + QStringLiteral(", width:") + optionalText(width) + QStringLiteral(", height:") + optionalText(height);
}
