/*
 * Turns one state of a SimulationCurl into triangle lists. update() copies the page triangles,
 * then runs addLayings() twice, once for what lies beneath the page and once for what lies above.
 * There a flat fill becomes triangles of one back colour, while a gradient fill goes to
 * addShadow(), which slices each triangle into Pieces at the gradient stops and takes each
 * corner's alpha from a Fall. The helpers only append to the list they are given, so update() has
 * to empty the lists first.
 */
#include "CurlMesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Vertex = CurlMesh::Vertex;

unsigned char byte(double value)
{
    // Adding 0.5 rounds to the nearest step, so 0.5 gives 128; the clamp catches values outside 0
    // to 1.
    return static_cast<unsigned char>(std::clamp(int(value * 255 + 0.5), 0, 255));
}

// A shadow's fall along the line from `from` (t = 0) to `to` (t = 1).
struct Fall {
    QPointF from, axis;
    double length2 = 0;
    std::array<double, SimulationCurl::kGradientStops + 1> stops {};

    double t(QPointF p) const
    {
        const QPointF d = p - from;
        // Projects p on the axis: from (0, 0) to (10, 0), the point (5, 3) gives 50 / 100 = 0.5. A
        // fall of no length gives 0, the first stop, instead of dividing by zero.
        return length2 > 0 ? (d.x() * axis.x() + d.y() * axis.y()) / length2 : 0;
    }
    static double stopT(int i) { return double(i) / SimulationCurl::kGradientStops; }
    // The alpha laid at t, linear between the stops; before the first stop the first.
    double alpha(double at) const
    {
        if (at <= 0)
            return stops.front();
        if (at >= 1)
            return stops.back();
        const double scaled = at * SimulationCurl::kGradientStops;
        // Capped so that i + 1 stays inside `stops` even if the product rounds up to the last
        // stop.
        const int i = std::min(int(scaled), SimulationCurl::kGradientStops - 1);
        const double u = scaled - i;
        return stops[size_t(i)] * (1 - u) + stops[size_t(i) + 1] * u;
    }
};

// A convex polygon of at most a triangle cut twice, with each corner's t.
struct Piece {
    // Cutting a convex polygon by a line adds at most one corner, so two cuts of a triangle give
    // five at most. add() does not check the bound.
    std::array<QPointF, 8> points;
    std::array<double, 8> t;
    int count = 0;

    void add(QPointF p, double at)
    {
        points[size_t(count)] = p;
        t[size_t(count)] = at;
        ++count;
    }
    // The part on one side of t = bound.
    Piece cut(double bound, bool keepAbove) const
    {
        Piece out;
        // Walks the edges in order, keeping inside corners and adding a corner where an edge
        // crosses the bound, so the result stays convex and in the same winding.
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const double dp = t[size_t(i)] - bound, dq = t[size_t(j)] - bound;
            const bool pIn = keepAbove ? dp >= 0 : dp <= 0;
            const bool qIn = keepAbove ? dq >= 0 : dq <= 0;
            if (pIn)
                out.add(points[size_t(i)], t[size_t(i)]);
            if (pIn != qIn) {
                // The ends lie on different sides, so dp and dq differ and the division is
                // defined. An edge from t 0.2 to 0.6 cut at 0.5 gives -0.3 / -0.4 = 0.75.
                const double u = dp / (dp - dq);
                out.add(points[size_t(i)] + (points[size_t(j)] - points[size_t(i)]) * u, bound);
            }
        }
        return out;
    }
    void fan(std::vector<Vertex> &out, const Fall &fall) const
    {
        const auto vertex = [&](int i) {
            const QPointF p = points[size_t(i)];
            return Vertex { float(p.x()), float(p.y()), 0, 0, 0, byte(fall.alpha(t[size_t(i)])) };
        };
        // Four corners give the triangles 0-1-2 and 0-2-3; fewer than three give nothing.
        for (int i = 1; i + 1 < count; ++i) {
            out.push_back(vertex(0));
            out.push_back(vertex(i));
            out.push_back(vertex(i + 1));
        }
    }
};

// A shadow's triangles, cut where the fall's stops are; the part past the last stop is clear.
void addShadow(std::vector<Vertex> &out, const SimulationCurl::Fill &fill, int layers)
{
    Fall fall;
    fall.from = fill.from;
    fall.axis = fill.to - fill.from;
    fall.length2 = fall.axis.x() * fall.axis.x() + fall.axis.y() * fall.axis.y();
    const double alpha = qAlpha(fill.color) / 255.0;
    for (int i = 0; i <= SimulationCurl::kGradientStops; ++i)
        fall.stops[size_t(i)] = SimulationCurl::laidAlpha(alpha, Fall::stopT(i), layers);
    const std::vector<QPointF> &points = fill.triangles;
    for (size_t k = 0; k + 2 < points.size(); k += 3) {
        Piece triangle;
        for (size_t v = k; v < k + 3; ++v)
            triangle.add(points[v], fall.t(points[v]));
        const auto [lowest, highest] = std::minmax({ triangle.t[0], triangle.t[1], triangle.t[2] });
        // Wholly past the end of the fall, where nothing is drawn.
        if (lowest >= 1)
            continue;
        // Wholly before the start the alpha is constant, so no cut is needed.
        if (highest <= 0) {
            triangle.fan(out, fall);
            continue;
        }
        // Band -1 is everything before t = 0; the others run from stop to stop and end at t = 1.
        // With four stops, a triangle from t -0.1 to 0.3 is cut into -0.1 to 0, 0 to 0.25 and 0.25
        // to 0.3.
        for (int i = -1; i < SimulationCurl::kGradientStops; ++i) {
            const double lo = i < 0 ? -INFINITY : Fall::stopT(i);
            const double hi = Fall::stopT(i + 1);
            if (highest <= lo || lowest >= hi)
                continue;
            Piece piece = std::isfinite(lo) && lowest < lo ? triangle.cut(lo, true) : triangle;
            if (highest > hi)
                piece = piece.cut(hi, false);
            piece.fan(out, fall);
        }
    }
}

void addLayings(std::vector<Vertex> &out, const SimulationCurl &curl, const QColor &back, int layers, bool beneath)
{
    if (layers < 1)
        return;
    const QColor color = SimulationCurl::backColor(back);
    for (const SimulationCurl::Fill &fill : curl.fills()) {
        // Beneath the page its own shadows are hidden, and so is an opaque back laid above.
        if (beneath && fill.onPage)
            continue;
        if (fill.gradient) {
            addShadow(out, fill, layers);
            continue;
        }
        if (beneath && curl.layersAbove() > 0 && color.alpha() == 255)
            continue;
        const double alpha = SimulationCurl::laidAlpha(color.alphaF(), 0, layers);
        // Premultiplied: each channel is scaled by the same alpha that goes into the last byte.
        const Vertex shade { 0, 0, byte(color.redF() * alpha), byte(color.greenF() * alpha),
            byte(color.blueF() * alpha), byte(alpha) };
        for (QPointF p : fill.triangles) {
            Vertex v = shade;
            v.x = float(p.x());
            v.y = float(p.y());
            out.push_back(v);
        }
    }
}

} // namespace

CurlMesh CurlMesh::build(const SimulationCurl &curl, const QColor &back)
{
    CurlMesh mesh;
    mesh.update(curl, back);
    return mesh;
}

void CurlMesh::update(const SimulationCurl &curl, const QColor &back)
{
    // clear() keeps the capacity, so `below` and `above` can be refilled frame after frame without
    // allocating while they fit.
    page.clear();
    below.clear();
    above.clear();
    page = curl.pageTriangles();
    addLayings(below, curl, back, curl.layersBelow(), true);
    addLayings(above, curl, back, curl.layersAbove(), false);
}
