/*
 * Registers the bundled icon font with Qt on first request and remembers the outcome for the rest
 * of the process.
 */
#include "ui/components-shared/IconFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QtGlobal>

QString IconFont::family()
{
    return QStringLiteral("Material Icons");
}

bool IconFont::ensureLoaded()
{
    // The initialiser of a static local runs once, even with concurrent callers. A failure is kept
    // as well, so later calls return false without a retry.
    static const bool loaded = [] {
        // Bundled uncompressed: the font is read where it lies in the binary, not copied to the heap.
        const QResource resource(QStringLiteral(":/qt/qml/Reader/Shared/fonts/MaterialIcons-Regular.ttf"));
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
            : resource.uncompressedData();
        // Qt answers -1 for data it cannot use; empty data takes the same path.
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0)
            qWarning("The icon font could not be read from the resources");
        return id >= 0;
    }();
    return loaded;
}
