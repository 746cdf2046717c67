/*
 * Sorts a position on the page into one of nine zones, and gives zones and panels their text
 * names.
 */
#include "ui/read3rd/ReaderZones.h"

#include <algorithm>
#include <cmath>

namespace ZoneExt {

Zone calc(double value, double length)
{
    const double third = length / 3;
    // With length 300 a third is 100: 100 gives 1 (center), -50 gives 0, and 350 gives 3, which is
    // clamped to 2 (end). A zero length gives start.
    double t = third > 0 && std::isfinite(value) ? std::trunc(value / third) : 0;
    if (!std::isfinite(t))
        t = 0;
    return Zone(int(std::clamp(t, 0.0, 2.0)));
}

QString toString(Zone zone)
{
    switch (zone) {
    case Zone::start:
        return QStringLiteral("Zone.start");
    case Zone::center:
        return QStringLiteral("Zone.center");
    case Zone::end:
        return QStringLiteral("Zone.end");
    }
    return {};
}

} // namespace ZoneExt

RectZone RectZone::offset(QPointF position, QSizeF size)
{
    return { ZoneExt::calc(position.x(), size.width()), ZoneExt::calc(position.y(), size.height()) };
}

QString readPanelName(ReadPanel panel)
{
    // Indexed by the enum value, so the order must match ReadPanel.
    static const char *const names[] = { "none", "menu", "light", "layout", "auto", "auto_mini", "toc", "theme",
        "theme_edit", "tap_area", "basic_layout", "font", "image", "flip", "color" };
    return QString::fromLatin1(names[int(panel)]);
}
