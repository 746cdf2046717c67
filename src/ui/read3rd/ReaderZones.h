#pragma once

#include <QHashFunctions>
#include <QPointF>
#include <QSizeF>
#include <QString>

// A third of a length: first, middle, last.
enum class Zone { start, center, end };

namespace ZoneExt {
// The third that holds `value` of `length`; a border belongs to the next third and positions
// outside fall into the nearest outer third.
Zone calc(double value, double length);
// "Zone.start", ...
QString toString(Zone zone);
} // namespace ZoneExt

// A tap zone: one of the nine thirds of the page.
struct RectZone {
    Zone x = Zone::center;
    Zone y = Zone::center;

    static RectZone offset(QPointF position, QSizeF size);
    bool operator==(const RectZone &) const = default;
};

inline size_t qHash(const RectZone &zone, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(zone.x), int(zone.y));
}

// The panels of the reader, in their stored order. `autoFull` is the auto-reading panel.
enum class ReadPanel {
    none,
    menu,
    light,
    layout,
    autoFull,
    auto_mini,
    toc,
    theme,
    theme_edit,
    tap_area,
    basic_layout,
    font,
    image,
    flip,
    color
};

// "none", "menu", ..., "auto" for autoFull.
QString readPanelName(ReadPanel panel);
