#include "ScreenBrightness.h"

#include <algorithm>
#include <cmath>

namespace {
std::unique_ptr<ScreenBrightness> &current()
{
    static std::unique_ptr<ScreenBrightness> layer;
    return layer;
}
} // namespace

ScreenBrightness *ScreenBrightness::instance()
{
    if (!current())
        current() = std::make_unique<DimmingBrightness>();
    return current().get();
}

void ScreenBrightness::setInstance(ScreenBrightness *brightness)
{
    current().reset(brightness);
}

QString DimmingBrightness::setApplicationBrightness(double level)
{
    if (!std::isfinite(level))
        return QStringLiteral("brightness level is not a number");
    setLevel(std::clamp(level, 0.0, 1.0));
    return {};
}

QString DimmingBrightness::resetApplicationBrightness()
{
    setLevel(std::nullopt);
    return {};
}

void DimmingBrightness::setLevel(std::optional<double> level)
{
    if (m_level == level)
        return;
    const double before = dimOpacity();
    m_level = level;
    if (dimOpacity() != before)
        Q_EMIT dimOpacityChanged();
}
