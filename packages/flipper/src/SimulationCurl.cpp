#include "SimulationCurl.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

using Polygon = std::vector<QPointF>;

double cross(QPointF o, QPointF p, QPointF q)
{
    return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x());
}

double area2(const Polygon &poly)
{
    double sum = 0;
    for (size_t i = 0, n = poly.size(); i < n; ++i)
        sum += poly[i].x() * poly[(i + 1) % n].y() - poly[(i + 1) % n].x() * poly[i].y();
    return sum;
}

// The part of a convex polygon on the side `side` (+1 left, -1 right) of the line p -> q.
void clipHalf(const Polygon &in, QPointF p, QPointF q, double side, Polygon &out)
{
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const QPointF a = in[i], b = in[(i + 1) % n];
        const double da = side * cross(p, q, a), db = side * cross(p, q, b);
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0))
            out.push_back(a + (b - a) * (da / (da - db)));
    }
}

// Convex polygons given as point lists with their bounding boxes, so most pairs are told apart
// without clipping.
struct Pieces {
    std::vector<Polygon> polygons;
    std::vector<QRectF> boxes;

    void add(Polygon poly)
    {
        if (poly.size() < 3 || std::abs(area2(poly)) < 1e-6)
            return;
        double x0 = poly[0].x(), x1 = x0, y0 = poly[0].y(), y1 = y0;
        for (QPointF q : poly) {
            x0 = std::min(x0, q.x());
            x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y());
            y1 = std::max(y1, q.y());
        }
        boxes.emplace_back(QPointF(x0, y0), QPointF(x1, y1));
        polygons.push_back(std::move(poly));
    }
    bool empty() const { return polygons.empty(); }
};

// The intersection of two convex polygons.
Polygon intersect(Polygon poly, const Polygon &clipper)
{
    const double side = area2(clipper) < 0 ? -1 : 1;
    Polygon next;
    for (size_t i = 0, n = clipper.size(); i < n && poly.size() >= 3; ++i) {
        clipHalf(poly, clipper[i], clipper[(i + 1) % n], side, next);
        poly.swap(next);
    }
    return poly;
}

// Every piece of `a` cut to every piece of `b`.
Pieces intersect(const Pieces &a, const Pieces &b)
{
    Pieces out;
    for (size_t i = 0; i < a.polygons.size(); ++i)
        for (size_t j = 0; j < b.polygons.size(); ++j)
            if (a.boxes[i].intersects(b.boxes[j]))
                out.add(intersect(a.polygons[i], b.polygons[j]));
    return out;
}

Pieces intersect(const Pieces &a, const Polygon &clipper)
{
    Pieces out;
    for (const Polygon &poly : a.polygons)
        out.add(intersect(poly, clipper));
    return out;
}

// Each piece less the convex `hole`: the part outside its first edge, then the part inside it
// and outside the second, and so on.
Pieces subtract(const Pieces &a, const Polygon &hole)
{
    Pieces out;
    const double side = area2(hole) < 0 ? -1 : 1;
    Polygon inside, outside, next;
    for (const Polygon &poly : a.polygons) {
        inside = poly;
        for (size_t i = 0, n = hole.size(); i < n && inside.size() >= 3; ++i) {
            clipHalf(inside, hole[i], hole[(i + 1) % n], -side, outside);
            out.add(outside);
            clipHalf(inside, hole[i], hole[(i + 1) % n], side, next);
            inside.swap(next);
        }
    }
    return out;
}

// The quadratic curve from -> to with control `control` as `segments` lines, appended without
// its first point.
void flatten(QPointF from, QPointF control, QPointF to, int segments, Polygon &out)
{
    for (int i = 1; i <= segments; ++i) {
        const double t = double(i) / segments, u = 1 - t;
        out.push_back(from * (u * u) + control * (2 * u * t) + to * (t * t));
    }
}

// Enough lines that a curve strays less than half a pixel from them: a quadratic strays
// |from - 2 control + to| / (4 n^2) from n even lines.
int curveSegments(QPointF from, QPointF control, QPointF to)
{
    const QPointF bend = from - 2 * control + to;
    const double length = std::hypot(bend.x(), bend.y());
    return std::clamp(int(std::ceil(std::sqrt(length / 2))), 2, 48);
}

Polygon curve(QPointF from, QPointF control, QPointF to)
{
    Polygon out { from };
    flatten(from, control, to, curveSegments(from, control, to), out);
    return out;
}

// The polygon corner, then the `outline` that it sees whole, as a fan of triangles.
void addFan(Pieces &out, QPointF corner, const Polygon &outline)
{
    for (size_t i = 0; i + 1 < outline.size(); ++i)
        out.add({ corner, outline[i], outline[i + 1] });
}

std::vector<QPointF> triangles(const Pieces &pieces)
{
    std::vector<QPointF> out;
    for (const Polygon &poly : pieces.polygons) {
        for (size_t i = 1; i + 1 < poly.size(); ++i) {
            out.push_back(poly[0]);
            out.push_back(poly[i]);
            out.push_back(poly[i + 1]);
        }
    }
    return out;
}

// An area whose outline runs from the corner `f` along a curve, then over `tip` back to the
// curve's end line: the fan of the curve seen from the corner, and the triangle beyond the
// line from the curve's end to `rejoin`.
Pieces cornerArea(QPointF f, const Polygon &outline, QPointF tip, QPointF rejoin)
{
    Pieces out;
    Polygon fan = outline;
    fan.push_back(rejoin);
    addFan(out, f, fan);
    out.add({ outline.back(), tip, rejoin });
    return out;
}

} // namespace

double curlSlope(QPointF p, QPointF q)
{
    const double run = p.x() == q.x() ? -1 : p.x() - q.x();
    return (p.y() - q.y()) / run;
}

QPointF toTwoPoint(QPointF p1, QPointF p2, QPointF p3, QPointF p4)
{
    const double m1 = curlSlope(p1, p2);
    const double t1 = p1.y() - m1 * p1.x();
    const double m2 = curlSlope(p3, p4);
    const double x = (p3.y() - m2 * p3.x() - t1) / (m1 - m2);
    return { x, m1 * x + t1 };
}

SimulationPoint SimulationPoint::compute(double x0, double y0, double w, double hgt, double startY)
{
    SimulationPoint s;
    double y = std::min(hgt - 0.01, std::max(y0, 0.01));
    // A drag begun in the middle third of the height turns with a flat, upright fold.
    if (startY > 1.0 / 3 && startY < 2.0 / 3)
        y = hgt - 0.01;
    const double x = std::max(1 - w, std::min(x0, w - 0.01));
    s.a = { x, y };
    s.f = startY <= 1.0 / 3 ? QPointF(w, 0) : QPointF(w, hgt);
    auto middle = [&s] { s.g = { (s.a.x() + s.f.x()) / 2, (s.a.y() + s.f.y()) / 2 }; };
    auto edgeControl = [&s] {
        s.e = { s.g.x() - (s.f.y() - s.g.y()) * (s.f.y() - s.g.y()) / (s.f.x() - s.g.x()), s.f.y() };
    };
    middle();
    edgeControl();
    double cx = s.e.x() - (s.f.x() - s.e.x()) / 2;
    // The fold would leave the page at the far edge: pull the curl point back toward the corner.
    if (s.a.x() > 0 && cx <= 0) {
        const double w1 = w * (s.f.x() - s.a.x()) / (s.f.x() - cx);
        s.a = { s.f.x() - w1, s.f.y() - (s.f.y() - s.a.y()) * w1 / (s.f.x() - s.a.x()) };
        middle();
        edgeControl();
        cx = 0;
    }
    s.c = { cx, s.f.y() };
    s.h = { s.f.x(), s.g.y() - (s.f.x() - s.g.x()) * (s.f.x() - s.g.x()) / (s.f.y() - s.g.y()) };
    s.j = { s.f.x(), s.h.y() - (s.f.y() - s.h.y()) / 2 };
    const double m = curlSlope(s.c, s.j);
    const double n = s.c.y() - m * s.c.x();
    const double mAE = curlSlope(s.a, s.e);
    const double bx = (s.a.y() - mAE * s.a.x() - n) / (m - mAE);
    s.b = { bx, m * bx + n };
    const double mAH = curlSlope(s.a, s.h);
    const double kx = (s.a.y() - mAH * s.a.x() - n) / (m - mAH);
    s.k = { kx, m * kx + n };
    s.d = { ((s.c.x() + s.b.x()) / 2 + s.e.x()) / 2, ((s.c.y() + s.b.y()) / 2 + s.e.y()) / 2 };
    s.i = { ((s.j.x() + s.k.x()) / 2 + s.h.x()) / 2, ((s.j.y() + s.k.y()) / 2 + s.h.y()) / 2 };
    auto toP = [&s](double slope) {
        const double q = std::sqrt(25 / (slope * slope + 1));
        if (slope <= 0 && s.a.y() < s.h.y())
            return QPointF(s.a.x() + q, s.a.y() + q * slope);
        return QPointF(s.a.x() - q, s.a.y() - q * slope);
    };
    s.p = toP(mAH);
    s.p2 = toP(mAE);
    return s;
}

SimulationCurl::SimulationCurl(const FlipData &data, QSizeF size)
    : m_size(size)
    , m_backward(data.backward)
{
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) {
        m_empty = true;
        return;
    }
    m_point = SimulationPoint::compute(data.curlX * w, data.curlY * h, w, h, data.startY);
    const SimulationPoint &s = m_point;

    m_region.moveTo(s.c);
    m_region.quadTo(s.e, s.b);
    m_region.lineTo(s.a);
    m_region.lineTo(s.k);
    m_region.quadTo(s.h, s.j);
    m_region.lineTo(s.f);
    m_region.closeSubpath();
    // The cut that crosses the page; the rest of the region's outline runs along the page's edges.
    m_cut.moveTo(s.c);
    m_cut.quadTo(s.e, s.b);
    m_cut.lineTo(s.a);
    m_cut.lineTo(s.k);
    m_cut.quadTo(s.h, s.j);

    const Polygon page { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } };
    m_whole = s.a == s.f || s.a.x() <= -w;
    const bool geometryOk
        = finite(s.a) && finite(s.b) && finite(s.c) && finite(s.e) && finite(s.h) && finite(s.j) && finite(s.k);
    m_painted = !(s.a == s.f || s.a.y() == s.f.y() || std::isnan(s.b.x()));

    // The region is the corner's side of the fold line c-j less the two slivers between the
    // line and the curves c-b and k-j, and the triangle b-a-k beyond the line. The turning page
    // shows the rest: the far side less that triangle, and the slivers.
    const Polygon arcCB = curve(s.c, s.e, s.b);
    Polygon arcKJ = curve(s.k, s.h, s.j);
    Pieces turning;
    if (!m_whole && geometryOk) {
        const double farSide = cross(s.c, s.j, s.f) > 0 ? -1 : 1;
        Polygon far;
        clipHalf(page, s.c, s.j, farSide, far);
        Pieces farPieces;
        farPieces.add(std::move(far));
        turning = subtract(farPieces, { s.b, s.a, s.k });
        Pieces slivers;
        slivers.add(arcCB);
        slivers.add(arcKJ);
        for (Polygon &poly : intersect(slivers, page).polygons)
            turning.add(std::move(poly));
    }
    // A page the fold does not cross shows whole.
    if (turning.empty())
        m_whole = true;
    if (m_whole) {
        turning = Pieces();
        turning.add(page);
    }
    m_pageTriangles = triangles(turning);
    if (!m_painted || !geometryOk)
        return;

    Polygon outline = arcCB;
    outline.insert(outline.end(), arcKJ.begin(), arcKJ.end());
    Pieces region;
    addFan(region, s.f, outline);
    region.add({ s.b, s.a, s.k });
    region = intersect(region, page);
    const Pieces backFlap = intersect(region, Polygon { s.d, s.a, s.i });
    const QPointF u = s.a - s.p, v = s.a - s.p2;
    // The shadows on the turning page follow the cut, moved toward the page by 5 px.
    const Pieces s1 = cornerArea(s.f, curve(QPointF(s.c.x() - u.x(), s.c.y()), s.e - u, s.b - u), s.p, s.k);
    const Pieces s2 = cornerArea(s.f, curve(QPointF(s.j.x(), s.j.y() - v.y()), s.i - v, s.k - v), s.p2, s.b);
    const QPointF t = toTwoPoint(s.b - u, s.p, s.p2, s.k - v);
    const QPointF x = toTwoPoint(s.a, s.f, s.d, s.i);
    Pieces fold;
    fold.add({ s.c, s.j, s.h, s.e });
    auto shadow = [&page](const Polygon &triangle, QPointF from, QPointF to, QRgb color) {
        Pieces pieces;
        pieces.add(intersect(triangle, page));
        return Fill { triangles(pieces), from, to, color, true };
    };
    m_fills = {
        shadow({ s.a, t, s.p2 }, s.a, s.p2, kShadow),
        shadow({ s.a, t, s.p }, s.a, s.p, kShadow),
        { triangles(backFlap), {}, {}, 0, false },
        { triangles(intersect(s1, turning)), s.a, s.p, kShadow, true, true },
        { triangles(intersect(s2, turning)), s.a, s.p2, kShadow, true, true },
        { triangles(subtract(intersect(fold, region), { s.d, s.a, s.i })), x, s.g, kFoldShadow, true },
    };
}

namespace {

QPainterPath trianglePath(const std::vector<QPointF> &points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        path.moveTo(points[i]);
        path.lineTo(points[i + 1]);
        path.lineTo(points[i + 2]);
        path.closeSubpath();
    }
    return path;
}

} // namespace

const SimulationCurl::Paths &SimulationCurl::paths() const
{
    if (m_paths)
        return *m_paths;
    auto made = std::make_shared<Paths>();
    made->clip = trianglePath(m_pageTriangles);
    for (const Fill &fill : m_fills)
        made->fills.push_back(trianglePath(fill.triangles));
    m_paths = made;
    return *made;
}

QPainterPath SimulationCurl::clipPath(int order) const
{
    const int turning = turningOrder();
    if (order > turning || m_empty)
        return {};
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), m_size));
    if (order < turning || m_whole)
        return whole;
    return paths().clip;
}

bool SimulationCurl::paints(int order) const
{
    return order >= -1 && order <= 1 && !m_empty && m_painted;
}

int SimulationCurl::layersAbove() const
{
    int layers = 0;
    for (int order = turningOrder(); order <= 1; ++order)
        layers += paints(order) ? 1 : 0;
    return layers;
}

QColor SimulationCurl::backColor(const QColor &back)
{
    return back.isValid() ? back : QColor::fromRgba(kDefaultBack);
}

double SimulationCurl::laidAlpha(double alpha, double t, int layers)
{
    return 1 - std::pow(1 - alpha * (1 - std::clamp(t, 0.0, 1.0)), layers);
}

void SimulationCurl::paint(QPainter &painter, const QColor &back) const
{
    paintLayers(painter, back, 1);
}

void SimulationCurl::paintLayers(QPainter &painter, const QColor &back, int layers, bool beneath) const
{
    if (m_empty || !m_painted || layers < 1)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), m_size), Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    // Large antialiased fills cost many times their aliased fill in the raster engine: opaque
    // areas are filled aliased and given an antialiased one-pixel rim; the faint shadows need
    // no rim.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor color = backColor(back);
    const bool backAbove = layersAbove() > 0 && color.alpha() == 255;
    const std::vector<QPainterPath> &paths = this->paths().fills;
    for (size_t i = 0; i < m_fills.size() && i < paths.size(); ++i) {
        const Fill &fill = m_fills[i];
        const QPainterPath &path = paths[i];
        if (beneath && fill.onPage)
            continue;
        if (!fill.gradient) {
            if (beneath && backAbove)
                continue;
            painter.fillPath(path, color);
            if (antialiased)
                fillRim(painter, path, color);
            continue;
        }
        QLinearGradient gradient(fill.from, fill.to);
        const double alpha = qAlpha(fill.color) / 255.0;
        for (int i = 0; i <= kGradientStops; ++i) {
            const double t = double(i) / kGradientStops;
            gradient.setColorAt(t, QColor::fromRgbF(0, 0, 0, float(laidAlpha(alpha, t, layers))));
        }
        painter.fillPath(path, gradient);
    }
    painter.restore();
}

void fillRim(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, QPen(brush, 1));
    painter.restore();
}

QPainterPath SimulationClipPath::clip(const FlipData &data, QSizeF size)
{
    return SimulationCurl(data, size).clipPath(data.order);
}

void SimulationPainter::paint(QPainter &painter, const FlipData &data, QSizeF size, const QColor &back)
{
    const SimulationCurl curl(data, size);
    if (curl.paints(data.order))
        curl.paint(painter, back);
}

QRectF EraseClipPath::rect(const FlipData &data, QSizeF size)
{
    if (size.isEmpty())
        return {};
    const double w = size.width(), h = size.height();
    return QRectF(
        QPointF(data.insetLeft * w, data.insetTop * h), QPointF((1 - data.insetRight) * w, (1 - data.insetBottom) * h));
}

QPainterPath EraseClipPath::clip(const FlipData &data, QSizeF size)
{
    QPainterPath path;
    const QRectF window = rect(data, size);
    if (!size.isEmpty())
        path.addRect(window);
    return path;
}

void paintSimulationFrame(QPainter &painter, const SimulationCurl &curl, const QImage &page, const QColor &back)
{
    const int turning = curl.turningOrder();
    // The laying of the slot beneath the turning page shows where the page is cut away; the flap's
    // back is painted once, above.
    curl.paintLayers(painter, back, curl.layersBelow(), true);
    const QPainterPath clip = curl.clipPath(turning);
    if (!clip.isEmpty() && !page.isNull()) {
        const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QRectF target(QPointF(0, 0), curl.size());
        QBrush brush(page);
        if (page.size() != target.size().toSize())
            brush.setTransform(QTransform::fromScale(target.width() / page.width(), target.height() / page.height()));
        painter.fillPath(clip, brush);
        if (antialiased)
            fillRim(painter, curl.cut(), brush);
        painter.restore();
    }
    // The layings of the turning slot and those above it follow each other: lay them at once.
    curl.paintLayers(painter, back, curl.layersAbove());
}
