/*
 * Loads images in QML through the "netimage" provider, with a loopback HTTP server as the remote
 * site. The QML packs the image's URL, and in the second test its request headers, into the image
 * id; the provider unpacks them and makes the request, and the server's counts and recorded
 * requests show what reached it. Loading is asynchronous, so each check first waits for the image
 * to leave the Loading status.
 */
#include "ui/images/NetImageProvider.h"
#include "business/network/DioCacheManager.h"
#include "business/network/NM.h"
#include "context/AppContext.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

class NetImageProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NM::printer = [](const QString &) {};
    }
};

QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return testsupport::pngBytes(image);
}

TEST_F(NetImageProviderTest, PagesShowCachedImagesThroughTheProvider)
{
    const QByteArray png = pngOf(QSize(8, 6), Qt::red);
    LoopbackHttpServer server;
    // Registered without a query, while the image asks for "?w=1"; route and count go by the path
    // alone.
    server.route(
        "/covers/x.png", HttpResponse { .status = 200, .headers = { { "Content-Type", "image/png" } }, .body = png });

    QQmlEngine engine;
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
Image { property string url; source: url ? "image://netimage/" + encodeURIComponent(url) : "" }
)",
        QUrl());
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({ { "url", server.url("/covers/x.png?w=1") } }));
        ASSERT_NE(image, nullptr) << component.errorString().toStdString();
        // Leaving Loading is not yet success, as Null (0) and Error (3) end the wait too; the next
        // check tells them from Ready.
        ASSERT_TRUE(testsupport::waitUntil([&] { return image->property("status").toInt() != 2; })); // not Loading
        EXPECT_EQ(image->property("status").toInt(), 1) << "round " << round; // Ready
        // The QML sets no sourceSize, so this is the size of the decoded picture: the 8 x 6 PNG
        // made above.
        EXPECT_EQ(image->property("sourceSize").toSize(), QSize(8, 6));
    }
    EXPECT_EQ(server.count("/covers/x.png"), 1); // the second page used the cached file

    std::unique_ptr<QObject> broken(
        component.createWithInitialProperties({ { "url", server.url("/covers/none.png") } }));
    // No route is registered for this path, so the load has to end in Error and not hang in
    // Loading.
    ASSERT_TRUE(testsupport::waitUntil([&] { return broken->property("status").toInt() != 2; }));
    EXPECT_EQ(broken->property("status").toInt(), 3); // Error
}

// Covers of sources that check the Referer or a cookie never loaded: no headers reached the request.
TEST_F(NetImageProviderTest, ProviderSendsTheRequestHeadersOfTheImage)
{
    const QByteArray png = pngOf(QSize(4, 4), Qt::blue);
    LoopbackHttpServer server;
    server.route("GET", "/guarded.png", [png](const HttpRequest &r) {
        // Both headers are needed: with either one missing the answer is 403, and the image could
        // not become Ready.
        if (r.header("Referer") != "https://site.example/book/1" || r.header("Cookie") != "sid=42")
            return HttpResponse { .status = 403, .headers = {}, .body = "" };
        return HttpResponse { .status = 200, .headers = { { "Content-Type", "image/png" } }, .body = png };
    });
    QQmlEngine engine;
    engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
    QQmlComponent component(&engine);
    // The id is the encoded URL, a literal "&headers=", then the encoded JSON. Encoding turns the
    // URL's own "&" into "%26", so the only bare one marks where the headers begin.
    component.setData(R"(
import QtQuick
Image {
    property string url
    property var headers: ({})
    source: "image://netimage/" + encodeURIComponent(url) + "&headers=" + encodeURIComponent(JSON.stringify(headers))
}
)",
        QUrl());
    std::unique_ptr<QObject> image(
        component.createWithInitialProperties({ { "url", server.url("/guarded.png?x=1&y=2") },
            { "headers", QVariantMap { { "Referer", "https://site.example/book/1" }, { "Cookie", "sid=42" } } } }));
    ASSERT_NE(image, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return image->property("status").toInt() != 2; }));
    EXPECT_EQ(image->property("status").toInt(), 1);
    // Exactly one request, so there was no earlier try without the headers.
    ASSERT_EQ(server.count("/guarded.png"), 1);
    // The query arrives whole: "&y=2" was neither cut off nor taken for part of the id.
    EXPECT_EQ(server.requests().front().target, "/guarded.png?x=1&y=2");

    // The C++ form of the id, and ids whose headers are damaged or deep.
    const auto parsed = NetImageProvider::parseId(
        NetImageProvider::imageId(QStringLiteral("http://a/b?c=1&headers=x"), { { "Referer", "r" } }));
    // This URL contains "&headers=x" itself, which has to come back as part of the URL and not be
    // split off as headers.
    EXPECT_EQ(parsed.url, QStringLiteral("http://a/b?c=1&headers=x"));
    EXPECT_EQ(parsed.headers, (QMap<QString, QString> { { "Referer", "r" } }));
    // In turn: no JSON at all, an array instead of an object, a header whose value is an object,
    // and brackets that are never closed. Each must give no headers.
    for (const char *bad : { "not json", "[1]", "{\"a\":{\"b\":{}}}", "[[[[[[[[[[[[[[[[[[[[" })
        EXPECT_TRUE(NetImageProvider::parseId(
            QStringLiteral("http%3A%2F%2Fa&headers=") + QString::fromLatin1(QUrl::toPercentEncoding(bad)))
                        .headers.isEmpty())
            << bad;
}

} // namespace
