#include "ui/images/ResourceImageProvider.h"

#include "tests/support/TestUtil.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtConcurrent>

#include <gtest/gtest.h>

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
