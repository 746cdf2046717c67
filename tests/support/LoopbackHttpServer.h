#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QImage;
class QThread;
class ManualTimerClock;

namespace testsupport {

// The image encoded as a PNG file.
QByteArray pngBytes(const QImage &image);

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path with query, as sent
    QByteArray path; // without the query
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;

    // First value of a header, looked up case-insensitively.
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0; // wait before answering
    bool dropConnection = false; // close the socket without answering
    bool omitLength = false; // no Content-Length: the body ends when the connection closes
    QList<QByteArray> chunks {}; // when set, sent chunked (no length), one every chunkIntervalMs
    int chunkIntervalMs = 0;

    static HttpResponse text(QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static HttpResponse redirect(int status, QByteArray location);
    // The image as an "image/png" body.
    static HttpResponse png(const QImage &image);
    HttpResponse &header(QByteArray name, QByteArray value);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) with scripted answers.
// It runs on its own thread, so tests may block while it answers. Unscripted paths get 404.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // `method` "*" matches every method; `path` is matched without the query.
    void route(const QByteArray &method, const QByteArray &path, HttpHandler handler);
    void route(const QByteArray &path, HttpResponse fixed);
    // Every path that starts with `prefix` and has no exact route; the longest prefix wins.
    void routePrefix(const QByteArray &method, const QByteArray &prefix, HttpHandler handler);

    // Answer delays run on `clock` (they end as the test advances it) instead of real time;
    // null goes back to real time.
    void delayOn(ManualTimerClock *clock);
    // Answers put on that clock so far.
    int delayedOnClock() const;

    quint16 port() const;
    QString url(const QString &pathAndQuery = QString()) const;

    QList<HttpRequest> requests() const;
    int count(const QByteArray &path) const;
    // TCP connections accepted so far.
    int connections() const;
    void clearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
