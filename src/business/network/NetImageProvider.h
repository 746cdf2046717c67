#pragma once

#include <QQuickAsyncImageProvider>

// "image://netimage/<URL, percent-encoded>": network images through the file cache, so
// pages show cached covers.
class NetImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString kId = QStringLiteral("netimage");
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
