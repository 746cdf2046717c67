#pragma once

#include <QByteArray>

#include "ContextSetting.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

class QNetworkAccessManager;

// The final answer of an image fetch, read by the file cache.
struct DioGetResponse {
    QDateTime receivedTime;
    int statusCode = 0;
    QUrl url; // the URL that gave this answer (after redirects)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    const QByteArray &content() const { return body; }
    // -1 without a readable "content-length".
    qint64 contentLength() const;
    // receivedTime plus the age from "cache-control" (7 days by default).
    QDateTime validTill() const;
    // "-1" without an "etag".
    QString eTag() const;
    // ".jpg" and the like, from "content-type"; empty without one.
    QString fileExtension() const;

    static qint64 maxAgeSeconds(const QByteArray &cacheControl, bool present);
    static QString extensionOfContentType(const QByteArray &contentType);
};

class DioFetchError : public std::runtime_error
{
public:
    explicit DioFetchError(const QString &message, int statusCode = 0)
        : std::runtime_error(message.toStdString())
        , statusCode(statusCode)
    {
    }
    int statusCode;
};

// Fetches one image URL for the cache, following redirects itself: only to http and https,
// at most maxRedirects hops, resolved relative locations kept as sent (not decoded).
class DioHttpFileService
{
public:
    explicit DioHttpFileService(QNetworkAccessManager *client);

    QCoro::Task<DioGetResponse> get(QString url, QMap<QString, QString> headers = {});

    QNetworkAccessManager *client() const { return m_client; }
    const int concurrentFetches = 10;

    // A fetch that receives nothing for this long fails, so a stalled server cannot hold a
    // download slot for good.
    static inline ContextSetting<std::chrono::milliseconds> timeout { std::chrono::milliseconds(60000) };
    static inline ContextSetting<int> maxRedirects { 10 };
    static inline ContextSetting<qint64> maxBytes { 64LL * 1024 * 1024 };

private:
    QNetworkAccessManager *m_client;
};
