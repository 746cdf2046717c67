#include "ui/images/ResourceImageProvider.h"

#include "tests/support/TestUtil.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(ResourceImageProvider, DrawsABundledPictureAtTheSizeAsked)
{
    ResourceImageProvider provider;
    QSize size;
    const QImage own = provider.requestImage(QStringLiteral("test/mark.svg"), &size, QSize());
    EXPECT_EQ(own.size(), QSize(24, 24));
    EXPECT_EQ(size, QSize(24, 24));

    const QImage scaled = provider.requestImage(QStringLiteral("test/mark.svg"), &size, QSize(48, 48));
    ASSERT_EQ(scaled.size(), QSize(48, 48));
    EXPECT_EQ(size, QSize(48, 48));
    EXPECT_EQ(scaled.pixelColor(24, 24), QColor(Qt::red)); // the square, drawn at the new size
    EXPECT_EQ(scaled.pixelColor(2, 2).alpha(), 0); // its margin stays clear
}

TEST(ResourceImageProvider, NamesOutsideTheResourcesGiveNoImage)
{
    ResourceImageProvider provider;
    for (const char *id : { "", "test/none.svg", "/test/mark.svg", "test/../test/mark.svg", "test//mark.svg" }) {
        QSize size(1, 1);
        EXPECT_TRUE(provider.requestImage(QString::fromUtf8(id), &size, QSize()).isNull()) << id;
        EXPECT_FALSE(size.isValid() && !size.isEmpty()) << id;
    }
}

// A picture drawn ahead on another thread serves the requests at its size; other sizes are drawn
// as asked, and a name that gives no picture stays without one.
TEST(ResourceImageProvider, APreparedPictureServesOnlyItsOwnSize)
{
    QtConcurrent::run([] {
        ResourceImageProvider::prepare(QStringLiteral("test/mark.svg"), QSize(16, 16));
        ResourceImageProvider::prepare(QStringLiteral("test/none.svg"), QSize(16, 16));
    }).waitForFinished();
    ResourceImageProvider provider;
    for (const QSize &asked : { QSize(16, 16), QSize(16, 16), QSize(48, 48), QSize() }) {
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("test/mark.svg"), &size, asked);
        const QSize expected = asked.isValid() ? asked : QSize(24, 24);
        EXPECT_EQ(image.size(), expected) << asked.width();
        EXPECT_EQ(size, expected) << asked.width();
        EXPECT_EQ(image.pixelColor(expected.width() / 2, expected.height() / 2), QColor(Qt::red)) << asked.width();
    }
    QSize size;
    EXPECT_TRUE(provider.requestImage(QStringLiteral("test/none.svg"), &size, QSize(16, 16)).isNull());
}

// The largest difference of one channel between two pictures of one size.
int channelDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return most;
}

// "test/ring.svg" exists only as its pictures drawn at build time (22 and 44 px); the SVG they
// were drawn from is "test/drawn/ring.svg". A picture stands in for its own name alone.
TEST(ResourceImageProvider, APictureDrawnAtBuildTimeServesItsExactSize)
{
    ResourceImageProvider provider;
    for (const int side : { 22, 44 }) {
        QSize size;
        const QImage served = provider.requestImage(QStringLiteral("test/ring.svg"), &size, QSize(side, side));
        ASSERT_EQ(served.size(), QSize(side, side)) << side;
        EXPECT_EQ(size, QSize(side, side)) << side;
        EXPECT_EQ(served.format(), QImage::Format_ARGB32_Premultiplied) << side;
        const QImage drawn = provider.requestImage(QStringLiteral("test/drawn/ring.svg"), &size, QSize(side, side));
        ASSERT_EQ(drawn.size(), served.size()) << side;
        EXPECT_LE(channelDifference(served, drawn), 1) << side;
        // The ring's band, its hole and the corner outside it.
        const QColor band = served.pixelColor(side / 2, side / 12 + 2);
        EXPECT_NEAR(band.alphaF(), 0.6, 0.02) << side;
        EXPECT_NEAR(band.blueF(), 0xc0 / 255.0, 0.02) << side;
        EXPECT_EQ(served.pixelColor(side / 2, side / 2).alpha(), 0) << side;
        EXPECT_EQ(served.pixelColor(0, 0).alpha(), 0) << side;
    }
    // Other sizes are drawn from the SVG, which this name does not have.
    for (const QSize &asked : { QSize(23, 23), QSize(44, 22), QSize(33, 33), QSize() }) {
        QSize size(1, 1);
        EXPECT_TRUE(provider.requestImage(QStringLiteral("test/ring.svg"), &size, asked).isNull()) << asked.width();
        EXPECT_FALSE(size.isValid() && !size.isEmpty()) << asked.width();
    }
    EXPECT_EQ(
        provider.requestImage(QStringLiteral("test/drawn/ring.svg"), nullptr, QSize(23, 23)).size(), QSize(23, 23));
    for (const char *id : { "test/none.svg", "test/ring.png", "test/ring", "test/drawn/../ring.svg" })
        EXPECT_TRUE(provider.requestImage(QString::fromUtf8(id), nullptr, QSize(22, 22)).isNull()) << id;
}

TEST(ResourceImageProvider, AnImageOfAPageShowsThroughTheProvider)
{
    QQmlEngine engine;
    engine.addImageProvider(ResourceImageProvider::kId, new ResourceImageProvider);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nImage { source: \"image://resource/test/mark.svg\"; sourceSize: Qt.size(32, 32) }", QUrl());
    std::unique_ptr<QObject> image(component.create());
    ASSERT_NE(image, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return image->property("status").toInt() != 2; })); // not Loading
    EXPECT_EQ(image->property("status").toInt(), 1); // Ready
    EXPECT_EQ(image->property("implicitWidth").toReal(), 32);
}

} // namespace
