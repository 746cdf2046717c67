#pragma once

#include <QByteArray>

#include "context/ContextSetting.h"
#include "core/net/RequestRunner.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

// The final answer of an image fetch, read by the file cache.
struct DioGetResponse {
    QDateTime receivedTime;
    int statusCode = 0;
    QUrl url; // the URL that gave this answer (after redirects)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty when the body went to a file
    qint64 bodyLength = 0; // bytes received, in memory or in the file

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

// A failed image fetch; what() is the message alone.
class DioFetchError : public RequestError
{
public:
    explicit DioFetchError(
        const QString &message, int statusCode = 0, RequestErrorKind kind = RequestErrorKind::badResponse)
        : RequestError(message.toStdString(), kind, message)
        , statusCode(statusCode)
    {
    }
    int statusCode;
};

// Fetches one image URL for the cache through the request runner (redirects only to http and
// https, at most maxRedirects hops, relative locations resolved and kept as sent).
class DioHttpFileService
{
public:
    // With `saveTo`, the body streams into that file instead of memory. A 304 answer to a
    // request that carries "If-None-Match" is returned as an answer, not an error.
    QCoro::Task<DioGetResponse> get(QString url, QMap<QString, QString> headers = {}, QString saveTo = {});

    const int concurrentFetches = 10;

    // A fetch that receives nothing for this long fails, and so does one that is not done by
    // its deadline (a trickling server), so no server can hold a download slot for good.
    static inline ContextSetting<std::chrono::milliseconds> timeout { std::chrono::milliseconds(60000) };
    static inline ContextSetting<std::chrono::milliseconds> deadline { std::chrono::milliseconds(180000) };
    static inline ContextSetting<int> maxRedirects { 10 };
    // Bodies above this are refused: by their declared length before reading, else once
    // that much has arrived.
    static inline ContextSetting<qint64> maxBytes { 64LL * 1024 * 1024 };
};
