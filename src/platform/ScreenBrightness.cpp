/*
 * Keeps an optional brightness level and derives the dimming opacity from it; setting and
 * resetting both go through setLevel, which decides whether to signal.
 */
#include "platform/ScreenBrightness.h"

#include "context/AppContext.h"

#include <algorithm>
#include <cmath>

ScreenBrightness *ScreenBrightness::instance()
{
    return &AppContext::current().get<ScreenBrightness>(
        []() -> std::unique_ptr<ScreenBrightness> { return std::make_unique<DimmingBrightness>(); });
}

void ScreenBrightness::setInstance(ScreenBrightness *brightness)
{
    AppContext::current().put(std::unique_ptr<ScreenBrightness>(brightness));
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
    // Opacities are compared, not levels: from none to 1.0 the opacity stays 0 and nothing is
    // signalled, while none to 0.25 moves it from 0 to 0.75.
    if (dimOpacity() != before)
        Q_EMIT dimOpacityChanged();
}
