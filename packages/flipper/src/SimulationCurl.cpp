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

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (QPointF point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    path.closeSubpath();
    return path;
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
    const QRectF page(0, 0, w, h);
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

    m_whole = s.a == s.f || s.a.x() <= -w;
    const bool geometryOk
        = finite(s.a) && finite(s.b) && finite(s.c) && finite(s.e) && finite(s.h) && finite(s.j) && finite(s.k);
    if (!m_whole && geometryOk) {
        QPainterPath whole;
        whole.addRect(page);
        m_clip = whole.subtracted(m_region);
    }
    if (m_clip.isEmpty() && !m_whole) {
        // The combination failed: show the page whole.
        m_whole = true;
    }

    m_painted = !(s.a == s.f || s.a.y() == s.f.y() || std::isnan(s.b.x()));
    if (!m_painted)
        return;
    // Every fill is cut to the page first: the shapes reach far beyond it near the page's edges,
    // and painting them whole would cost many times the page.
    QPainterPath pagePath;
    pagePath.addRect(page);
    const QPainterPath region = m_region.intersected(pagePath);
    const QPainterPath backFlap = region.intersected(polygon({ s.d, s.a, s.i }));
    const QPointF u = s.a - s.p, v = s.a - s.p2;
    QPainterPath s1;
    s1.moveTo(s.c.x() - u.x(), s.c.y());
    s1.quadTo(s.e - u, s.b - u);
    s1.lineTo(s.p);
    s1.lineTo(s.k);
    s1.lineTo(s.f);
    s1.closeSubpath();
    const QPointF t = toTwoPoint(s.b - u, s.p, s.p2, s.k - v);
    QPainterPath s2;
    s2.moveTo(s.j.x(), s.j.y() - v.y());
    s2.quadTo(s.i - v, s.k - v);
    s2.lineTo(s.p2);
    s2.lineTo(s.b);
    s2.lineTo(s.f);
    s2.closeSubpath();
    const QPointF x = toTwoPoint(s.a, s.f, s.d, s.i);
    auto shadow = [](const QPainterPath &path, QPointF from, QPointF to, QRgb color) {
        return Fill { path, from, to, color, true };
    };
    m_fills = {
        shadow(polygon({ s.a, t, s.p2 }), s.a, s.p2, kShadow),
        shadow(polygon({ s.a, t, s.p }), s.a, s.p, kShadow),
        { backFlap, {}, {}, 0, false },
        shadow(s1.intersected(pagePath).subtracted(region), s.a, s.p, kShadow),
        shadow(s2.intersected(pagePath).subtracted(region), s.a, s.p2, kShadow),
        shadow(polygon({ s.c, s.j, s.h, s.e }).intersected(region).subtracted(backFlap), x, s.g, kFoldShadow),
    };
    // The shadows cast on the turning page lie outside the region.
    m_fills[3].onPage = m_fills[4].onPage = true;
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
    return m_clip;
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
    for (const Fill &fill : m_fills) {
        if (beneath && fill.onPage)
            continue;
        if (!fill.gradient) {
            if (beneath && backAbove)
                continue;
            painter.fillPath(fill.path, color);
            if (antialiased)
                fillRim(painter, fill.path, color);
            continue;
        }
        QLinearGradient gradient(fill.from, fill.to);
        const double alpha = qAlpha(fill.color) / 255.0;
        for (int i = 0; i <= kGradientStops; ++i) {
            const double t = double(i) / kGradientStops;
            gradient.setColorAt(t, QColor::fromRgbF(0, 0, 0, float(laidAlpha(alpha, t, layers))));
        }
        painter.fillPath(fill.path, gradient);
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
