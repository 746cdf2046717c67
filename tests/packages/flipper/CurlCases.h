#pragma once

#include "FlipModels.h"

#include <span>

namespace curlcases {

// A curl point of a turn: which way, where the corner is and where the drag started.
struct Case {
    const char *name;
    bool backward;
    double curlX, curlY, startY;

    FlipData data(int order = 0) const
    {
        FlipData d;
        d.order = order;
        d.backward = backward;
        d.curlX = curlX;
        d.curlY = curlY;
        d.startY = startY;
        return d;
    }
};

// Points across a turn both ways and from either corner.
inline std::span<const Case> all()
{
    static const Case cases[] = {
        { "early, bottom corner", false, 0.8, 0.85, 0.9 },
        { "middle, bottom corner", false, 0.2, 0.8, 0.9 },
        { "late, bottom corner", false, -0.5, 0.7, 0.9 },
        { "top corner", false, 0.3, 0.2, 0.1 },
        { "flat fold", false, 0.1, 0.5, 0.5 },
        { "backward, far past the middle", true, -0.3, 0.8, 0.9 },
    };
    return cases;
}

} // namespace curlcases
