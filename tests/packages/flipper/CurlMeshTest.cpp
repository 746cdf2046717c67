#include "CurlMesh.h"
#include "tests/packages/flipper/CurlCases.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr int W = 600, H = 400;

struct Premultiplied {
    double r = 0, g = 0, b = 0, a = 0;

    void over(const Premultiplied &top)
    {
        r = top.r + r * (1 - top.a);
        g = top.g + g * (1 - top.a);
        b = top.b + b * (1 - top.a);
        a = top.a + a * (1 - top.a);
    }
};

// Barycentric weights of p in the triangle t0, t1, t2; nothing when p lies outside.
std::optional<std::array<double, 3>> weights(QPointF p, QPointF t0, QPointF t1, QPointF t2)
{
    const double d = (t1.y() - t2.y()) * (t0.x() - t2.x()) + (t2.x() - t1.x()) * (t0.y() - t2.y());
    if (std::abs(d) < 1e-12)
        return std::nullopt;
    const double w0 = ((t1.y() - t2.y()) * (p.x() - t2.x()) + (t2.x() - t1.x()) * (p.y() - t2.y())) / d;
    const double w1 = ((t2.y() - t0.y()) * (p.x() - t2.x()) + (t0.x() - t2.x()) * (p.y() - t2.y())) / d;
    const double w2 = 1 - w0 - w1;
    if (w0 < 0 || w1 < 0 || w2 < 0)
        return std::nullopt;
    return std::array { w0, w1, w2 };
}

// Lays the coloured triangles that cover p over `pixel`, in order, as the scene graph blends them.
void layColoured(Premultiplied &pixel, const std::vector<CurlMesh::Vertex> &vertices, QPointF p)
{
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const auto &v0 = vertices[i], &v1 = vertices[i + 1], &v2 = vertices[i + 2];
        const auto w = weights(p, { v0.x, v0.y }, { v1.x, v1.y }, { v2.x, v2.y });
        if (!w)
            continue;
        auto mix = [&w](double a, double b, double c) { return ((*w)[0] * a + (*w)[1] * b + (*w)[2] * c) / 255; };
        pixel.over({ mix(v0.r, v1.r, v2.r), mix(v0.g, v1.g, v2.g), mix(v0.b, v1.b, v2.b), mix(v0.a, v1.a, v2.a) });
    }
}

// The colour the mesh gives the pixel centre p, over a transparent start and a page of one colour.
QRgb meshPixel(const CurlMesh &mesh, QPointF p, QColor page)
{
    Premultiplied pixel;
    layColoured(pixel, mesh.below, p);
    for (size_t i = 0; i + 2 < mesh.page.size(); i += 3) {
        if (weights(p, mesh.page[i], mesh.page[i + 1], mesh.page[i + 2])) {
            pixel.over({ page.redF(), page.greenF(), page.blueF(), 1 });
            break;
        }
    }
    layColoured(pixel, mesh.above, p);
    return qRgba(int(std::lround(pixel.r * 255)), int(std::lround(pixel.g * 255)), int(std::lround(pixel.b * 255)),
        int(std::lround(pixel.a * 255)));
}

bool close(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The triangles draw what the painter paints: the page under its clip, the flap's back and the
// shadows with their gradients and layings, at curl points across a turn both ways and from
// either corner. Only pixels on an antialiased rim may differ.
TEST(CurlMeshTest, DrawsThePaintedFrame)
{
    const QColor pageColor(40, 90, 200);
    const QColor back(0xE8, 0xE0, 0xC8);
    for (const curlcases::Case &c : curlcases::all()) {
        const SimulationCurl curl(c.data(), QSizeF(W, H));
        QImage pageImage(W, H, QImage::Format_ARGB32_Premultiplied);
        pageImage.fill(pageColor);
        QImage painted(W, H, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        paintSimulationFrame(painter, curl, pageImage, back);
        painter.end();

        const CurlMesh mesh = CurlMesh::build(curl, back);
        EXPECT_FALSE(mesh.page.empty()) << c.name;
        EXPECT_FALSE(mesh.above.empty()) << c.name;
        int samples = 0, differing = 0, shadowed = 0;
        for (int y = 1; y < H; y += 6) {
            for (int x = 1; x < W; x += 6) {
                const QRgb expected = painted.pixel(x, y);
                const QRgb drawn = meshPixel(mesh, QPointF(x + 0.5, y + 0.5), pageColor);
                ++samples;
                differing += !close(expected, drawn, 4);
                shadowed += qAlpha(expected) > 0 && qAlpha(expected) < 255;
            }
        }
        EXPECT_LT(differing, samples / 100) << c.name;
        EXPECT_GT(shadowed, 0) << c.name;
    }
}

TEST(CurlMeshTest, ZeroPageDrawsNothing)
{
    FlipData data;
    data.curlX = 0.2;
    data.curlY = 0.8;
    data.startY = 0.9;
    const CurlMesh mesh = CurlMesh::build(SimulationCurl(data, QSizeF()), QColor());
    EXPECT_TRUE(mesh.page.empty());
    EXPECT_TRUE(mesh.below.empty());
    EXPECT_TRUE(mesh.above.empty());
}

} // namespace
