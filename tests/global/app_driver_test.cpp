#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"

#include <QColor>
#include <QSet>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;

namespace {
int distinctColours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The share of pixels that differ between two grabs of one size. Text may be antialiased a little
// differently after a page comes back, so "the same page" allows a few pixels.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return double(differing) / (double(a.width()) * a.height());
}

} // namespace

// The driver finds the app's window and follows its routes; clicks reach the app's QML controls,
// and the app's idle report comes after the click it follows: one grab then shows the click's
// page (the last tab of the home page's tab bar), the first tab brings the shelf back as it was.
// The window is resized and grabbed, and closed as a window manager would: the app then ends by
// itself with success.
TEST(AppDriver, StartsClicksResizesAndClosesTheApp)
{
    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    EXPECT_EQ(app.routeLog().constFirst(), QStringLiteral("/ 1"));
    EXPECT_EQ(app.windowSize(), QSize(1280, 800));

    const QImage shown = app.grabSettled();
    ASSERT_EQ(shown.size(), QSize(1280, 800));
    EXPECT_GT(distinctColours(shown), 2) << "a drawn page, not a blank window";

    const QRect page(0, 0, 1280, 700); // above the tab bar, which shows where the pointer is
    const QImage shelf = shown.copy(page);
    app.click(QPoint(1270, 776));
    ASSERT_TRUE(app.waitForIdle()) << app.output().toStdString();
    EXPECT_GT(differingShare(app.grab().copy(page), shelf), 0.01) << "the click on the last tab changed nothing";
    app.click(QPoint(10, 776));
    ASSERT_TRUE(app.waitForIdle()) << app.output().toStdString();
    EXPECT_LT(differingShare(app.grab().copy(page), shelf), 0.001)
        << "the click on the first tab did not bring the shelf back";

    app.resize(QSize(900, 640));
    EXPECT_EQ(app.windowSize(), QSize(900, 640));
    // The page is drawn at the new size, up to its right and bottom edges.
    const QImage resized = app.grab();
    ASSERT_EQ(resized.size(), QSize(900, 640));
    EXPECT_EQ(resized.pixel(895, 635), shown.pixel(5, 5)) << "the corner is background, not undrawn";

    ASSERT_TRUE(app.close()) << app.output().toStdString();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
}
