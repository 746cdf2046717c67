#pragma once

#include "FlipModels.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

// The geometry of a page lifted at a corner, in page coordinates (origin top left): `a` the
// lifted corner's place, `f` the corner being lifted, `g` their midpoint; `c`, `e`, `b`, `d`
// along the edge that holds the corner, `j`, `h`, `k`, `i` along the right edge; `p`, `p2` where
// the shadows start, 5 px from `a`.
struct SimulationPoint {
    QPointF a, f, g, e, c, b, d, h, j, k, i, p, p2;

    // For the curl point (x0, y0) on a page of w x h, with the drag's start as a fraction of the
    // height.
    static SimulationPoint compute(double x0, double y0, double w, double h, double startY);
};

// Slope of the line P-Q; a vertical line divides by -1 instead.
double curlSlope(QPointF p, QPointF q);
// Where the line P1-P2 crosses the line P3-P4.
QPointF toTwoPoint(QPointF p1, QPointF p2, QPointF p3, QPointF p4);

// One frame of the curl, computed once from the curl values that every slot shares and used by
// the clip and the painter of each slot.
class SimulationCurl
{
public:
    static constexpr QRgb kShadow = 0x1F000000;
    static constexpr QRgb kFoldShadow = 0x42000000;
    static constexpr QRgb kDefaultBack = 0xFFBDBDBD;

    SimulationCurl(const FlipData &data, QSizeF size);

    const SimulationPoint &point() const { return m_point; }
    QSizeF size() const { return m_size; }
    bool backward() const { return m_backward; }
    // The order of the slot that curls: 0 going forward, 1 going back.
    int turningOrder() const { return m_backward ? 1 : 0; }
    // The lifted part: the flap's back and the uncovered area under it.
    const QPainterPath &region() const { return m_region; }
    // The open outline of the region inside the page: where the turning page is cut.
    const QPainterPath &cut() const { return m_cut; }
    // The part of the slot of `order` that shows (empty: not shown).
    QPainterPath clipPath(int order) const;
    // The turning page's part that shows, as triangles (three points each).
    const std::vector<QPointF> &pageTriangles() const { return m_pageTriangles; }
    // Whether the turning page shows whole (the curl point sits on the corner).
    bool wholePage() const { return m_whole; }
    // Whether the slot of `order` lays the flap and shadows.
    bool paints(int order) const;
    // One laying of the flap's back and the shadows.
    void paint(QPainter &painter, const QColor &back) const;
    // `layers` layings at once: the shadows deepen as if laid that many times. `beneath` lays
    // them under an opaque turning page: what the page covers and an opaque back that a laying
    // above paints again are left out.
    void paintLayers(QPainter &painter, const QColor &back, int layers, bool beneath = false) const;
    // How many layings go beneath the turning page and how many above it in one frame.
    int layersBelow() const { return paints(turningOrder() - 1) ? 1 : 0; }
    int layersAbove() const;

    // One area of a laying, cut to the page, as triangles (three points each): the flap's back in
    // the page-back colour, or a shadow whose alpha falls linearly from `color`'s at `from` to none
    // at `to`.
    struct Fill {
        std::vector<QPointF> triangles;
        QPointF from, to;
        QRgb color = 0;
        bool gradient = true;
        bool onPage = false; // on the turning page: an opaque page hides its laying beneath
    };
    const std::vector<Fill> &fills() const { return m_fills; }
    // The colour of the flap's back for the page-back colour `back` (grey when none).
    static QColor backColor(const QColor &back);
    // Where a shadow is drawn with colour stops: n layings of a fall from alpha a to none leave
    // 1 - (1 - a (1 - t))^n at t, laid linearly between these stops.
    static constexpr int kGradientStops = 4;
    static double laidAlpha(double alpha, double t, int layers);

private:
    // The areas as painter paths, made on first use by the painted frame.
    struct Paths {
        QPainterPath clip;
        std::vector<QPainterPath> fills;
    };
    const Paths &paths() const;

    QSizeF m_size;
    bool m_backward = false;
    bool m_empty = false;
    bool m_whole = false;
    bool m_painted = false;
    SimulationPoint m_point;
    QPainterPath m_region;
    QPainterPath m_cut;
    std::vector<QPointF> m_pageTriangles;
    std::vector<Fill> m_fills;
    mutable std::shared_ptr<const Paths> m_paths;
};

// The clip of one slot in simulation mode.
struct SimulationClipPath {
    static QPainterPath clip(const FlipData &data, QSizeF size);
};

// The flap and shadows of one slot in simulation mode, with the page-back colour (grey when none).
struct SimulationPainter {
    static void paint(QPainter &painter, const FlipData &data, QSizeF size, const QColor &back = QColor());
};

// The window through which a slot shows in erase mode.
struct EraseClipPath {
    static QRectF rect(const FlipData &data, QSizeF size);
    static QPainterPath clip(const FlipData &data, QSizeF size);
};

// Strokes an antialiased one-pixel rim along (part of) the outline of an area filled without
// antialiasing.
void fillRim(QPainter &painter, const QPainterPath &path, const QBrush &brush);

// Paints one frame of the curl over the whole pages beneath: the laying of the slot below the
// turning page, the turning page's image under its clip, then the layings of the slots above.
void paintSimulationFrame(QPainter &painter, const SimulationCurl &curl, const QImage &page, const QColor &back);
