#pragma once

#include <QQuickImageProvider>
#include <QString>

// "image://resource/<path inside the resources>": a bundled picture (an SVG icon) read by the
// plugin of its file suffix alone. An image the view reads from a file itself makes Qt Quick
// list every image format first, which loads every image plugin (GIF, ICO, JPEG, ...).
// A request of exactly W×H pixels is served from the raw pixels "<id>@<W>x<H>.rgba" when the
// resources hold them (drawn at build time, reader_prerender_icons), so the home tabs' icons load
// no Qt SVG at start.
class ResourceImageProvider : public QQuickImageProvider
{
public:
    static inline const QString kId = QStringLiteral("resource");

    ResourceImageProvider();
    // The picture at ":/<id>", drawn at `requestedSize` when one is given; null for an id that
    // names no resource or leaves the resource root.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Draws the picture of `id` at `size` on the calling thread and keeps it for the requests of
    // that id at that size: start-up draws the first screen's icons on the thread pool instead of
    // the UI thread.
    static void prepare(const QString &id, const QSize &size);
};
