#pragma once

#include <QMap>
#include <QQuickAsyncImageProvider>
#include <QString>

// "image://netimage/<URL, percent-encoded>": network images through the file cache, so
// pages show cached covers. Request headers (a source's Referer or Cookie) follow as
// "&headers=" and a percent-encoded JSON object of texts.
class NetImageProvider : public QQuickAsyncImageProvider
{
public:
    static inline const QString kId = QStringLiteral("netimage");
    struct Request {
        QString url;
        QMap<QString, QString> headers;
    };
    // The URL and headers an image id names; headers that do not read as a JSON object of
    // texts are dropped.
    static Request parseId(const QString &id);
    static QString imageId(const QString &url, const QMap<QString, QString> &headers = {});
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
