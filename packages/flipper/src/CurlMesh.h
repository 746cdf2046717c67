#pragma once

#include "SimulationCurl.h"

#include <QColor>
#include <QPointF>

#include <vector>

// One frame of the curl as triangles for the scene graph, in page coordinates: the turning page
// under its clip (a texture coordinate is the position over the page size), and the flap's back
// and the shadows as vertex-coloured triangles laid beneath the page and above it, as the painted
// frame lays them. A shadow's triangles are cut at its gradient stops, so the colours that the
// vertices carry follow the painted gradient exactly.
struct CurlMesh {
    // A vertex with a premultiplied colour, laid out as the scene graph's coloured point.
    struct Vertex {
        float x, y;
        unsigned char r, g, b, a;
    };

    std::vector<QPointF> page; // triangles, three points each
    std::vector<Vertex> below, above;

    static CurlMesh build(const SimulationCurl &curl, const QColor &back);
    // Replaces the triangles with those of `curl`, keeping the storage. The turning page is taken
    // to be opaque: the shadows it covers are left out beneath it.
    void update(const SimulationCurl &curl, const QColor &back);
};
