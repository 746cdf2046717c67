#include "SimulationCurl.h"
#include "tests/packages/flipper/CurlCases.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double W = 1000, H = 800;

FlipData curlData(int order, bool backward, double curlX, double curlY, double startY)
{
    return curlcases::Case { "", backward, curlX, curlY, startY }.data(order);
}

// Twice the signed area of the triangle p, q, r: zero when the three points are on one line.
double cross(QPointF p, QPointF q, QPointF r)
{
    return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
}

// How many of the triangles (three points each) hold p strictly inside.
int cover(const std::vector<QPointF> &triangles, QPointF p)
{
    int n = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const double d0 = cross(triangles[i], triangles[i + 1], p);
        const double d1 = cross(triangles[i + 1], triangles[i + 2], p);
        const double d2 = cross(triangles[i + 2], triangles[i], p);
        n += (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
    }
    return n;
}

struct Counts {
    int painted = 0, grey = 0, red = 0, translucent = 0;
};

Counts countPixels(const QImage &image)
{
    Counts counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) == 0)
                continue;
            ++counts.painted;
            counts.grey += px == 0xFFBDBDBD;
            counts.red += px == 0xFFFF0000;
            counts.translucent += qAlpha(px) < 255;
        }
    }
    return counts;
}

QImage paintOrder(int order, const QColor &back = QColor())
{
    QImage image(int(W), int(H), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SimulationPainter::paint(painter, curlData(order, false, 0, 0.8, 1), { W, H }, back);
    return image;
}

} // namespace

TEST(SimulationPointTest, StartHeightPicksTheCornerAndFlattening)
{
    // A drag begun at half the height: flat, upright fold from the bottom-right corner.
    SimulationPoint mid = SimulationPoint::compute(500, 400, W, H, 0.5);
    EXPECT_EQ(mid.a.y(), H - 0.01);
    EXPECT_EQ(mid.f, QPointF(W, H));
    // Top fifth: the top-right corner.
    SimulationPoint top = SimulationPoint::compute(900, 100, W, H, 0.2);
    EXPECT_EQ(top.f, QPointF(W, 0));
    EXPECT_EQ(top.a, QPointF(900, 100));
    // Exactly a third: still the top corner, not flattened.
    SimulationPoint third = SimulationPoint::compute(900, 100, W, H, 1.0 / 3);
    EXPECT_EQ(third.f, QPointF(W, 0));
    EXPECT_EQ(third.a, QPointF(900, 100));
    // Exactly two thirds: the bottom corner, not flattened.
    SimulationPoint twoThirds = SimulationPoint::compute(900, 700, W, H, 2.0 / 3);
    EXPECT_EQ(twoThirds.f, QPointF(W, H));
    EXPECT_EQ(twoThirds.a, QPointF(900, 700));
    // Taps and keys (startY 1) lift the bottom corner.
    EXPECT_EQ(SimulationPoint::compute(900, 700, W, H, 1).f, QPointF(W, H));
}

TEST(SimulationPointTest, CurlPointIsClamped)
{
    // Above and right of the page.
    SimulationPoint corner = SimulationPoint::compute(1200, -5, W, H, 0);
    EXPECT_DOUBLE_EQ(corner.a.x(), W - 0.01);
    EXPECT_DOUBLE_EQ(corner.a.y(), 0.01);
    // Further left than 1 - w.
    SimulationPoint far = SimulationPoint::compute(-2000, 900, W, H, 1);
    EXPECT_DOUBLE_EQ(far.a.x(), 1 - W);
    EXPECT_DOUBLE_EQ(far.a.y(), H - 0.01);
}

TEST(SimulationPointTest, FoldLeavingThePageIsPulledBack)
{
    // From (300, 700) toward the top-right corner the fold would start left of the page.
    const SimulationPoint s = SimulationPoint::compute(300, 700, W, H, 0);
    EXPECT_DOUBLE_EQ(s.c.x(), 0);
    EXPECT_DOUBLE_EQ(s.c.y(), 0);
    // The curl point moved toward the corner along the line to it, to 1000 / 1050 of the way.
    EXPECT_NEAR(s.a.x(), 1000 - 700.0 * 1000 / 1050, 1e-9);
    EXPECT_NEAR(s.a.y(), 700.0 * 1000 / 1050, 1e-9);
    EXPECT_NEAR(cross(QPointF(300, 700), s.a, s.f), 0, 1e-6);
}

TEST(SimulationPointTest, FoldPointsFitTogether)
{
    // b lies on c-j and on a-e, k on c-j and on a-h; the shadows start 5 px from a.
    const SimulationPoint s = SimulationPoint::compute(600, 500, W, H, 1);
    EXPECT_NEAR(cross(s.c, s.j, s.b) / W, 0, 1e-6);
    EXPECT_NEAR(cross(s.a, s.e, s.b) / W, 0, 1e-6);
    EXPECT_NEAR(cross(s.c, s.j, s.k) / W, 0, 1e-6);
    EXPECT_NEAR(cross(s.a, s.h, s.k) / W, 0, 1e-6);
    EXPECT_NEAR(std::hypot(s.p.x() - s.a.x(), s.p.y() - s.a.y()), 5, 1e-9);
    EXPECT_NEAR(std::hypot(s.p2.x() - s.a.x(), s.p2.y() - s.a.y()), 5, 1e-9);
}

TEST(SimulationPointTest, LineHelpers)
{
    EXPECT_DOUBLE_EQ(curlSlope({ 0, 0 }, { 2, 4 }), 2);
    EXPECT_DOUBLE_EQ(curlSlope({ 3, 1 }, { 3, 6 }), 5); // vertical: divided by -1
    EXPECT_EQ(toTwoPoint({ 0, 0 }, { 1, 1 }, { 0, 2 }, { 2, 0 }), QPointF(1, 1));
}

TEST(SimulationClipPathTest, OrdersBelowAtAndAboveTheTurningSlot)
{
    const QSizeF size(W, H);
    const QPointF farFromCurl(100, 100), nearCorner(990, 790);
    // Forward (turning order 0): slot 0 is cut, the pages beneath show whole, slot -1 not at all.
    const QPainterPath turning = SimulationClipPath::clip(curlData(0, false, 0, 0.8, 1), size);
    EXPECT_TRUE(turning.contains(farFromCurl));
    EXPECT_FALSE(turning.contains(nearCorner));
    const QPainterPath below = SimulationClipPath::clip(curlData(-1, false, 0, 0.8, 1), size);
    EXPECT_TRUE(below.contains(nearCorner));
    EXPECT_EQ(below.boundingRect(), QRectF(0, 0, W, H));
    EXPECT_TRUE(SimulationClipPath::clip(curlData(1, false, 0, 0.8, 1), size).isEmpty());
    // Backward (turning order 1): slot -1 is cut, slot 0 shows whole, slot -2 not at all.
    EXPECT_FALSE(SimulationClipPath::clip(curlData(1, true, 0.5, 0.8, 1), size).contains(nearCorner));
    EXPECT_TRUE(SimulationClipPath::clip(curlData(1, true, 0.5, 0.8, 1), size).contains(farFromCurl));
    EXPECT_TRUE(SimulationClipPath::clip(curlData(0, true, 0.5, 0.8, 1), size).contains(nearCorner));
    EXPECT_TRUE(SimulationClipPath::clip(curlData(2, true, 0.5, 0.8, 1), size).isEmpty());
    // A zero size shows nothing.
    EXPECT_TRUE(SimulationClipPath::clip(curlData(-1, false, 0, 0.8, 1), QSizeF()).isEmpty());
}

// The triangles against the region's outline, point by point: the turning page shows exactly
// outside the region, the flap's back lies inside it, the shadows on the page outside it, and no
// area covers a point twice. Points within a pixel and a half of the outline are left out.
TEST(SimulationCurlTest, TrianglesFollowTheRegion)
{
    for (const curlcases::Case &c : curlcases::all()) {
        const SimulationCurl curl(c.data(), { W, H });
        ASSERT_FALSE(curl.wholePage()) << c.name;
        ASSERT_EQ(curl.fills().size(), 6u) << c.name;
        const QPainterPath &region = curl.region();
        int inside = 0, outside = 0;
        for (double y = 2.5; y < H; y += 7) {
            for (double x = 2.5; x < W; x += 7) {
                const QPointF p(x, y);
                const bool in = region.contains(p);
                const bool clear = in == region.contains(p + QPointF(1.5, 0))
                    && in == region.contains(p - QPointF(1.5, 0)) && in == region.contains(p + QPointF(0, 1.5))
                    && in == region.contains(p - QPointF(0, 1.5));
                if (!clear)
                    continue;
                (in ? inside : outside)++;
                EXPECT_EQ(cover(curl.pageTriangles(), p), in ? 0 : 1) << c.name << " at " << x << "," << y;
                for (const SimulationCurl::Fill &fill : curl.fills()) {
                    const int n = cover(fill.triangles, p);
                    EXPECT_LE(n, 1) << c.name << " at " << x << "," << y;
                    if (!fill.gradient || fill.onPage)
                        EXPECT_TRUE(n == 0 || in == !fill.onPage) << c.name << " at " << x << "," << y;
                }
            }
        }
        EXPECT_GT(inside, 20) << c.name;
        EXPECT_GT(outside, 20) << c.name;
    }
}

TEST(SimulationPainterTest, OnlyTheMiddleOrdersPaint)
{
    EXPECT_EQ(countPixels(paintOrder(2)).painted, 0);
    EXPECT_EQ(countPixels(paintOrder(-2)).painted, 0);
    for (int order : { -1, 0, 1 }) {
        const Counts counts = countPixels(paintOrder(order));
        EXPECT_GT(counts.grey, 1000) << order; // the flap's back, grey without a colour
        EXPECT_GT(counts.translucent, 100) << order; // the shadows
    }
    const Counts red = countPixels(paintOrder(0, Qt::red));
    EXPECT_GT(red.red, 1000);
    EXPECT_EQ(red.grey, 0);
    // Nothing for a zero page.
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SimulationPainter::paint(painter, curlData(0, false, 0, 0.8, 1), QSizeF(), Qt::red);
    painter.end();
    EXPECT_EQ(countPixels(image).painted, 0);
}

TEST(SimulationPainterTest, FrameShowsThePageOutsideTheCurl)
{
    QImage page(int(W), int(H), QImage::Format_ARGB32);
    page.fill(Qt::blue);
    QImage frame(int(W), int(H), QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    const SimulationCurl curl(curlData(0, false, 0, 0.8, 1), { W, H });
    paintSimulationFrame(painter, curl, page, QColor(Qt::red));
    painter.end();
    EXPECT_EQ(frame.pixel(100, 100), QColor(Qt::blue).rgba());
    // The lifted corner uncovers what lies beneath (here nothing, or the shadow on it).
    EXPECT_LT(qAlpha(frame.pixel(995, 795)), 255);
    EXPECT_GT(countPixels(frame).red, 1000);
}

TEST(EraseClipPathTest, Window)
{
    FlipData data;
    data.insetLeft = 0.6;
    EXPECT_EQ(EraseClipPath::rect(data, { 1000, 800 }), QRectF(600, 0, 400, 800));
    EXPECT_EQ(EraseClipPath::clip(data, { 1000, 800 }).boundingRect(), QRectF(600, 0, 400, 800));
    data = FlipData();
    data.insetBottom = 0.25;
    EXPECT_EQ(EraseClipPath::rect(data, { 1000, 800 }), QRectF(0, 0, 1000, 600));
    EXPECT_TRUE(EraseClipPath::clip(data, QSizeF()).isEmpty());
}
