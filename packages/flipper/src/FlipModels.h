#pragma once

#include <QString>

#include <optional>

// The seven ways a page turns, in their stored order. An app that stores the mode may declare
// the same enumeration under the same guard, so both headers can meet in one file.
#ifndef READER_FLIP_MODE_ENUM
#define READER_FLIP_MODE_ENUM
enum class FlipMode { simulation, erase, cover, pan, scroll, fade, direct };
#endif

inline constexpr FlipMode kFlipModes[] = { FlipMode::simulation, FlipMode::erase, FlipMode::cover, FlipMode::pan,
    FlipMode::scroll, FlipMode::fade, FlipMode::direct };

// "simulation", "erase", ... as stored in the preferences.
QString flipModeName(FlipMode mode);
// The mode of a stored name, or none for an unknown one.
std::optional<FlipMode> flipModeFromName(const QString &name);
// "FlipMode.simulation", ...
QString flipModeText(FlipMode mode);

// The position handed to the style computation: the real page number and the finger's place
// across the turn axis.
struct FlipDew {
    double major = 0;
    double minor = 0;
    std::optional<double> width;
    std::optional<double> height;

    QString toString() const;
};

// How one slot is drawn. Offsets and insets are fractions of the page width (left, right) or
// height (top, bottom).
struct FlipData {
    bool backward = false;
    int order = 0;
    double startY = 0;
    double curlX = 0;
    double curlY = 0;
    double opacity = 1;
    double left = 0;
    double top = 0;
    double insetTop = 0;
    double insetRight = 0;
    double insetBottom = 0;
    double insetLeft = 0;

    bool operator==(const FlipData &) const = default;
};
