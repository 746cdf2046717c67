/*
 * Answers scripted HTTP requests from a thread of its own, so a test can block on a request while
 * the answer is produced. Sockets are handled in that thread's event loop: bytes collect in a
 * buffer, a complete request is recorded, a handler is looked up and run, and its response is
 * written at once, after a delay or in timed chunks. The test's thread and the server's thread
 * share the routes, the request record and the counters, under one mutex. The constructor returns
 * once the port is known, and the destructor takes the sockets down on their own thread before it
 * stops that thread.
 */
#include "tests/support/LoopbackHttpServer.h"

#include "context/ClockTimer.h"

#include <memory>

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <map>

namespace testsupport {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Headers are searched in the order they arrived, so the first of several equal names wins. An
    // absent header and an empty one both give an empty array.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpResponse HttpResponse::text(QByteArray body, QByteArray contentType)
{
    HttpResponse r;
    r.body = std::move(body);
    r.headers.append({ "Content-Type", std::move(contentType) });
    return r;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

HttpResponse HttpResponse::png(const QImage &image)
{
    return text(pngBytes(image), "image/png");
}

HttpResponse HttpResponse::redirect(int status, QByteArray location)
{
    HttpResponse r;
    r.status = status;
    r.headers.append({ "Location", std::move(location) });
    return r;
}

// Appends without looking for an earlier header of that name, so a second call with the same name
// sends both. Returning the object allows chained calls.
HttpResponse &HttpResponse::header(QByteArray name, QByteArray value)
{
    headers.append({ std::move(name), std::move(value) });
    return *this;
}

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still get a phrase, for example "HTTP/1.1 418 Status".
        return "Status";
    }
}

} // namespace

// State shared between the server's thread and its callers. The mutex covers the clock, the delay
// timers, the routes, the request record and the counters; `port` is read without it because it is
// set before the constructor returns and not changed afterwards.
struct LoopbackHttpServer::Impl {
    QThread thread;
    QTcpServer *server = nullptr; // lives on `thread`
    quint16 port = 0;
    mutable QMutex mutex;
    ManualTimerClock *clock = nullptr;
    std::vector<std::unique_ptr<ClockTimer>> delayTimers;
    int delayed = 0;
    std::map<QPair<QByteArray, QByteArray>, HttpHandler> routes;
    std::map<QPair<QByteArray, QByteArray>, HttpHandler> prefixRoutes;
    QList<HttpRequest> requests;
    int connections = 0;

    // Looks for the exact path under the given method, then under "*", and only then among the
    // prefixes. The handler is returned as a copy, so it runs after the lock is released and may
    // itself call route() or requests(). An empty function means that nothing matched.
    HttpHandler find(const QByteArray &method, const QByteArray &path)
    {
        QMutexLocker lock(&mutex);
        auto it = routes.find({ method, path });
        if (it == routes.end())
            it = routes.find({ QByteArrayLiteral("*"), path });
        if (it != routes.end())
            return it->second;
        HttpHandler best;
        // Starting at -1 lets even an empty prefix match, as a catch-all. For "/book/1/toc", the
        // prefix "/book/1/" (8) beats "/book/" (6).
        qsizetype bestLength = -1;
        for (const auto &[key, handler] : prefixRoutes) {
            if ((key.first == method || key.first == "*") && path.startsWith(key.second)
                && key.second.size() > bestLength) {
                best = handler;
                bestLength = key.second.size();
            }
        }
        return best;
    }

    // Reads requests from one connection for as long as it stays open. The buffer is shared with
    // the lambda so that it lives on between readyRead signals: a request may arrive in several
    // pieces, or several may arrive together.
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Goes round once for each complete request in the buffer and returns when the rest is
            // incomplete, leaving it for the next readyRead.
            while (true) {
                const int headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                HttpRequest req;
                // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. value()
                // gives an empty array for a missing part, so a malformed request line doesn't
                // index out of range.
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.target = first.value(1);
                const int q = req.target.indexOf('?');
                req.path = q < 0 ? req.target : req.target.left(q);
                qsizetype length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const int colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    const QByteArray name = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    req.headers.append({ name, value });
                    if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                        length = value.toLongLong();
                }
                // The 4 is the blank line's "\r\n\r\n". With headerEnd 100 and a length of 20, the
                // body starts at 104 and 124 bytes are needed. Nothing has been recorded or
                // removed yet, so the headers are simply parsed again when more bytes come.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                req.body = buffer->mid(headerEnd + 4, length);
                buffer->remove(0, headerEnd + 4 + length);
                {
                    // Recorded before the handler runs, so requests() and count() already include
                    // a request whose answer is still delayed.
                    QMutexLocker lock(&mutex);
                    requests.append(req);
                }
                HttpHandler handler = find(req.method, req.path);
                HttpResponse res;
                if (handler)
                    res = handler(req);
                else
                    res = HttpResponse::text("not found"), res.status = 404;
                // The client may disconnect during a delay, and the socket is then deleted; the
                // guard turns null and the answer is dropped.
                QPointer<QTcpSocket> guard(socket);
                // The response is captured by value because a delayed answer runs after this loop
                // has moved on.
                auto answer = [guard, res, head = req.method == "HEAD"] {
                    if (!guard)
                        return;
                    if (res.dropConnection) {
                        guard->abort();
                        return;
                    }
                    QByteArray out
                        = "HTTP/1.1 " + QByteArray::number(res.status) + ' ' + reasonPhrase(res.status) + "\r\n";
                    // Chunks take precedence over `omitLength` and `body`. The headers go out
                    // first, and the client can see them before the first chunk is due.
                    if (!res.chunks.isEmpty()) {
                        for (const auto &h : res.headers)
                            out += h.first + ": " + h.second + "\r\n";
                        guard->write(out + "Transfer-Encoding: chunked\r\n\r\n");
                        guard->flush();
                        // The socket is the timer's parent, so a closed connection ends the
                        // sending too.
                        auto *timer = new QTimer(guard);
                        auto left = std::make_shared<QList<QByteArray>>(res.chunks);
                        QObject::connect(timer, &QTimer::timeout, guard, [guard, timer, left] {
                            // The end marker takes a tick of its own: two chunks at 10 ms are sent
                            // at about 10 and 20 ms, and the end at 30 ms.
                            if (left->isEmpty()) {
                                guard->write("0\r\n\r\n");
                                timer->deleteLater();
                            } else {
                                const QByteArray c = left->takeFirst();
                                // The size is written in hexadecimal, so 26 bytes become "1a". A
                                // chunk must not be empty, as size 0 marks the end of the body.
                                guard->write(QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n");
                            }
                            guard->flush();
                        });
                        timer->start(res.chunkIntervalMs);
                        return;
                    }
                    if (res.omitLength) {
                        for (const auto &h : res.headers)
                            out += h.first + ": " + h.second + "\r\n";
                        guard->write(out + "Connection: close\r\n\r\n" + res.body);
                        guard->flush();
                        // Unlike abort(), this sends the pending bytes before closing; the close
                        // is what tells the client that the body is complete.
                        guard->disconnectFromHost();
                        return;
                    }
                    bool hasLength = false;
                    for (const auto &h : res.headers) {
                        out += h.first + ": " + h.second + "\r\n";
                        if (h.first.compare("content-length", Qt::CaseInsensitive) == 0)
                            hasLength = true;
                    }
                    // A Content-Length set by the handler is sent as it stands, even if it differs
                    // from the body's size. HEAD gets the length of the body but not the body.
                    if (!hasLength)
                        out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n";
                    out += "\r\n";
                    if (!head)
                        out += res.body;
                    guard->write(out);
                    guard->flush();
                };
                ManualTimerClock *delayClock = nullptr;
                {
                    QMutexLocker lock(&mutex);
                    delayClock = clock;
                }
                if (res.delayMs > 0 && delayClock) {
                    auto timer = delayClock->start(std::chrono::milliseconds(res.delayMs), socket, answer);
                    // Counted after the timer has started, so a test that sees delayedOnClock()
                    // rise can advance the clock and reach this answer. The timer is kept until
                    // the destructor clears the list.
                    QMutexLocker lock(&mutex);
                    delayTimers.push_back(std::move(timer));
                    ++delayed;
                } else if (res.delayMs > 0) {
                    QTimer::singleShot(res.delayMs, socket, answer);
                } else {
                    answer();
                }
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// The QTcpServer has to be created on the thread that will serve it, so a helper object is moved
// there to carry the call over. The semaphore holds the constructor back until the port is known.
LoopbackHttpServer::LoopbackHttpServer()
    : d(std::make_unique<Impl>())
{
    d->thread.setObjectName(QStringLiteral("loopback-http"));
    d->thread.start();
    QSemaphore ready;
    auto *starter = new QObject;
    starter->moveToThread(&d->thread);
    QMetaObject::invokeMethod(starter, [this, &ready, starter] {
        d->server = new QTcpServer;
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        d->server->listen(QHostAddress::LocalHost, 0);
        d->port = d->server->serverPort();
        QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied.
            while (QTcpSocket *s = d->server->nextPendingConnection()) {
                {
                    QMutexLocker lock(&d->mutex);
                    ++d->connections;
                }
                d->serve(s);
            }
        });
        delete starter;
        // Comes last because `ready` lives on the constructor's stack, which may be gone right
        // after this.
        ready.release();
    });
    ready.acquire();
}

// Teardown runs on the server's thread, where the sockets and timers belong. It must finish before
// quit(), which could otherwise end the event loop with the call still queued; wait() is needed
// because a QThread must not be destroyed while running.
LoopbackHttpServer::~LoopbackHttpServer()
{
    QSemaphore done;
    QMetaObject::invokeMethod(d->server, [this, &done] {
        {
            QMutexLocker lock(&d->mutex);
            d->delayTimers.clear();
        }
        d->server->close();
        // Accepted sockets are children of the server, so they are found here and would be deleted
        // along with it.
        const auto sockets = d->server->findChildren<QTcpSocket *>();
        for (QTcpSocket *s : sockets)
            s->abort();
        delete d->server;
        d->server = nullptr;
        done.release();
    });
    done.acquire();
    d->thread.quit();
    d->thread.wait();
}

// Replaces an earlier handler for the same method and path, also while the server is running. The
// handler is called on the server's thread, so whatever it captures must be usable from there and
// outlive its use.
void LoopbackHttpServer::route(const QByteArray &method, const QByteArray &path, HttpHandler handler)
{
    QMutexLocker lock(&d->mutex);
    d->routes[{ method, path }] = std::move(handler);
}

void LoopbackHttpServer::routePrefix(const QByteArray &method, const QByteArray &prefix, HttpHandler handler)
{
    QMutexLocker lock(&d->mutex);
    d->prefixRoutes[{ method, prefix }] = std::move(handler);
}

// Registered under "*", so a route for a specific method on the same path is preferred.
void LoopbackHttpServer::route(const QByteArray &path, HttpResponse fixed)
{
    route("*", path, [fixed](const HttpRequest &) { return fixed; });
}

// The clock is not owned and must stay alive while it is set. Delays already started keep the
// timer they have.
void LoopbackHttpServer::delayOn(ManualTimerClock *clock)
{
    QMutexLocker lock(&d->mutex);
    d->clock = clock;
}

int LoopbackHttpServer::delayedOnClock() const
{
    QMutexLocker lock(&d->mutex);
    return d->delayed;
}

quint16 LoopbackHttpServer::port() const
{
    return d->port;
}

QString LoopbackHttpServer::url(const QString &pathAndQuery) const
{
    // The path is inserted last, so a percent escape in it, such as "%20", isn't taken for a
    // placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(pathAndQuery);
}

QList<HttpRequest> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

int LoopbackHttpServer::count(const QByteArray &path) const
{
    QMutexLocker lock(&d->mutex);
    int n = 0;
    // Compares the path without its query, so "/search?q=a" and "/search?q=b" both count for
    // "/search".
    for (const auto &r : d->requests)
        n += r.path == path;
    return n;
}

int LoopbackHttpServer::connections() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

// The connection and delay counters keep their values.
void LoopbackHttpServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

} // namespace testsupport
