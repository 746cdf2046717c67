/*
 * Pins the arithmetic that turns a window size and options into a column count, a cell ratio
 * (width over height) and spacings. Cover grids, list rows and square cells each have their own
 * function, and a window's side ratio picks between a phone and a tablet reference width. The
 * expected values are written out as sums where they are derived, so a changed constant shows up
 * here. The last test checks the forms that take and answer QVariantMaps.
 */
#include "ui/components-shared/GridLayouts.h"

#include <gtest/gtest.h>

TEST(GridLayouts, TabletTestUsesTheWindowRatio)
{
    struct Row {
        QSizeF screen;
        bool tablet;
    };
    for (const Row &r : std::vector<Row> { { { 1280, 800 }, true }, { { 1340, 800 }, false }, { { 400, 800 }, false },
             { { 600, 1000 }, false }, // exactly 0.6
             { { 601, 1000 }, true }, { { 100, 0 }, false } })
        EXPECT_EQ(GridLayouts::isTabletLike(r.screen), r.tablet) << r.screen.width() << "x" << r.screen.height();
    // The wider window is not tablet-like, so it gets the phone reference and more columns.
    GridLayouts::GridOptions o;
    EXPECT_GT(GridLayouts::grid({ 1340, 800 }, 3, o).columns, GridLayouts::grid({ 1280, 800 }, 3, o).columns);
}

TEST(GridLayouts, CoverGrid)
{
    GridLayouts::GridOptions o;
    const GridSpec g = GridLayouts::grid({ 400, 800 }, 3, o);
    EXPECT_EQ(g.columns, 3);
    // Two gaps of 8 leave (400 - 16) / 3 = 128 for each cell. The cover is 128 / 0.66 = 193.9 high
    // and the label adds 48, so the ratio is about 0.529.
    EXPECT_DOUBLE_EQ(g.childAspectRatio, 128.0 / (128.0 / 0.66 + 48.0));
    EXPECT_DOUBLE_EQ(g.mainAxisSpacing, 8.0);

    o.hasLabel = false;
    EXPECT_DOUBLE_EQ(GridLayouts::grid({ 400, 800 }, 3, o).childAspectRatio, 0.66);

    // Padding narrows the cells; crossAxisSpacing does not enter the column arithmetic.
    o = {};
    o.padding = QMarginsF(16, 0, 16, 0);
    o.crossAxisSpacing = 30;
    const GridSpec padded = GridLayouts::grid({ 400, 800 }, 3, o);
    EXPECT_EQ(padded.columns, 3);
    EXPECT_DOUBLE_EQ(padded.crossAxisSpacing, 30);
    // The 16 is still two gaps of 8. Counting the gaps as 30 would give (400 - 32 - 60) / 3 =
    // 102.7 instead of 117.3.
    const double cell = (400.0 - 32 - 16) / 3;
    EXPECT_DOUBLE_EQ(padded.childAspectRatio, cell / (cell / 0.66 + 48));

    // A custom size of width 0 still gives one column and the ratio 1.
    o = {};
    o.customSize = QSizeF(0, 100);
    const GridSpec zero = GridLayouts::grid({ 400, 800 }, 3, o);
    EXPECT_EQ(zero.columns, 1);
    EXPECT_DOUBLE_EQ(zero.childAspectRatio, 1.0);
    // A count of 0 does not divide by zero.
    EXPECT_GE(GridLayouts::grid({ 400, 800 }, 0, {}).columns, 1);
}

TEST(GridLayouts, ListRowsAndSquares)
{
    GridLayouts::ListOptions o;
    EXPECT_EQ(GridLayouts::list({ 700, 1200 }, o).columns, 1);
    o.numOfPhoneRow = 2;
    // The width is scaled by the row count before rounding down: 700 / 360 * 2 = 3.9 gives 3,
    // where rounding 1.9 first would give 2.
    EXPECT_EQ(GridLayouts::list({ 700, 1200 }, o).columns, 3);
    o.numOfPhoneRow = 1;
    // Forcing the phone layout on a tablet-like window uses the 360 reference.
    EXPECT_EQ(GridLayouts::list({ 1280, 800 }, o).columns, 2);
    o.forcePhone = true;
    // 1280 / 360 = 3.6, rounded down to 3.
    EXPECT_EQ(GridLayouts::list({ 1280, 800 }, o).columns, 3);
    o.forcePhone = false; // tablet-like, whatever the window
    EXPECT_EQ(GridLayouts::list({ 700, 1200 }, o).columns, 1);
    o = {};
    const GridSpec one = GridLayouts::list({ 700, 1200 }, o);
    // The single column takes the full 700, so this ratio means rows 60 high.
    EXPECT_DOUBLE_EQ(one.childAspectRatio, 700.0 / 60.0);
    EXPECT_DOUBLE_EQ(one.crossAxisSpacing, 16);
    o.aspectRatio = 2.5;
    EXPECT_DOUBLE_EQ(GridLayouts::list({ 700, 1200 }, o).childAspectRatio, 2.5);
    o = {};
    o.customSize = QSizeF(0, 0);
    EXPECT_DOUBLE_EQ(GridLayouts::list({ 700, 1200 }, o).childAspectRatio, 1.0);

    const GridSpec squares = GridLayouts::ratio({ 400, 800 }, {});
    EXPECT_EQ(squares.columns, 4);
    EXPECT_DOUBLE_EQ(squares.crossAxisSpacing, 16);
    EXPECT_DOUBLE_EQ(squares.childAspectRatio, 1);
    EXPECT_EQ(GridLayouts::ratio({ 1280, 800 }, {}).columns, 9);
}

TEST(GridLayouts, QmlFormsTakeNamedValues)
{
    GridLayouts layouts;
    // Options left out of the map keep their defaults, so this matches the C++ call with only
    // hasLabel turned off.
    const QVariantMap g = layouts.gridSliverGridDelegateOf(QSizeF(400, 800), 3, { { "hasLabel", false } });
    EXPECT_EQ(g.value("columns").toInt(), 3);
    EXPECT_DOUBLE_EQ(g.value("childAspectRatio").toDouble(), 0.66);
    const QVariantMap l = layouts.listSliverGridDelegateOf(QSizeF(700, 1200), { { "numOfPhoneRow", 2 } });
    EXPECT_EQ(l.value("columns").toInt(), 3);
    const QRectF share = GridLayouts::defaultSharePositionOrigin({ 400, 800 });
    // Centred across the window: 160 + 80 / 2 = 200, half of 400. The top edge lies 100 above the
    // bottom of the window.
    EXPECT_EQ(share, QRectF(160, 700, 80, 40));
    EXPECT_FALSE(layouts.rectOfWidgetKey(nullptr).isValid());
}
