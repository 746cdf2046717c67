/*
 * Checks how the dimming layer turns a brightness level into an opacity, and that this layer is
 * the default instance.
 */
#include "platform/ScreenBrightness.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ScreenBrightness, DimmingLayerFollowsTheLevel)
{
    DimmingBrightness dim;
    int changes = 0;
    QObject::connect(&dim, &DimmingBrightness::dimOpacityChanged, [&] { ++changes; });
    EXPECT_FALSE(dim.applicationBrightness().has_value());
    EXPECT_DOUBLE_EQ(dim.dimOpacity(), 0.0);

    struct Row {
        double level;
        double opacity;
    };
    // Opacity is 1 minus the level clamped to 0..1: 0.25 gives 0.75, -3 counts as 0 and gives 1, 7
    // counts as 1 and gives 0. Neighbouring rows differ in opacity, so four rows make four
    // signals.
    for (const Row &r : std::vector<Row> { { 0.25, 0.75 }, { 1.0, 0.0 }, { -3, 1.0 }, { 7, 0.0 } }) {
        EXPECT_TRUE(dim.setApplicationBrightness(r.level).isEmpty());
        EXPECT_DOUBLE_EQ(dim.dimOpacity(), r.opacity) << r.level;
    }
    EXPECT_EQ(changes, 4);
    // Not a number is refused and changes nothing.
    EXPECT_FALSE(dim.setApplicationBrightness(std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_EQ(changes, 4);
    dim.setApplicationBrightness(0.5);
    EXPECT_TRUE(dim.resetApplicationBrightness().isEmpty());
    EXPECT_DOUBLE_EQ(dim.dimOpacity(), 0.0);
    EXPECT_FALSE(dim.applicationBrightness().has_value());
}

TEST(ScreenBrightness, DefaultLayerIsTheDimmingOne)
{
    EXPECT_NE(qobject_cast<DimmingBrightness *>(ScreenBrightness::instance()), nullptr);
}
