#pragma once

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>
#include <QtPlugin>

#include <chrono>
#include <functional>
#include <memory>

// The loopback HTTP/1.1 server of the audio path lives in a plugin, loaded when the audio server
// first starts, so that a start without read-aloud never maps it. Each connection carries one
// request and is closed after its answer.
class HttpServerLib
{
public:
    enum class Method { get, head, post, other };
    class Responder;

    // A request, valid during the call it is given to.
    class Request
    {
    public:
        virtual ~Request() = default;
        virtual Method method() const = 0;
        // The request target: a path with its query, or an absolute URL when sent in that form.
        virtual QUrl url() const = 0;
        virtual QUrlQuery query() const = 0;
        // The header's value, looked up case-insensitively; null when the request has none, empty
        // (not null) when it has one without a value.
        virtual QByteArray value(const QByteArray &name) const = 0;
        // Empty while the head is checked.
        virtual QByteArray body() const = 0;
        // The response to this request, made on the first call; a handler that keeps it may
        // answer after it returned.
        virtual std::shared_ptr<Responder> respond() const = 0;
    };

    // The response to one request, which may be written after the handler returned; it writes
    // nothing once the peer has gone. The connection closes once the body is written.
    class Responder
    {
    public:
        virtual ~Responder() = default;
        virtual bool alive() const = 0;
        // A whole response of `status` with `body` of `mime` type.
        virtual void write(const QByteArray &body, const QByteArray &mime, int status) = 0;
        // A response in parts: the status line, each header, then the body.
        virtual void writeStatusLine(int status) = 0;
        virtual void writeHeader(const QByteArray &name, const QByteArray &value) = 0;
        virtual void writeBody(const QByteArray &body) = 0;
    };

    // Answers a request through its responder, now or later; false answers 404.
    using Handler = std::function<bool(const Request &)>;
    // Looks at a request's head before any of its body is read: 0 lets it on, else the status it
    // is refused with (the connection then closes).
    using Gate = std::function<int(const Request &)>;

    struct Limits {
        qint64 maxHead = 16 * 1024; // request line and headers
        qint64 maxBody = 4 * 1024 * 1024; // a longer declared body is refused before it is read
        int maxConnections = 64; // beyond it the oldest connection still sending its request is closed
        std::chrono::milliseconds requestTime { 10000 }; // for a whole request to arrive
    };

    class Server
    {
    public:
        virtual ~Server() = default;
        // Listens on 127.0.0.1 at `port` (0: any free port); the port bound, 0 when it cannot.
        virtual quint16 listen(quint16 port) = 0;
    };

    virtual ~HttpServerLib() = default;
    virtual std::unique_ptr<Server> makeServer(Handler handler, Gate gate, Limits limits) = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static HttpServerLib &get();
};

#define ReaderHttpServerLib_iid "com.brevan.reader.HttpServerLib/2"
Q_DECLARE_INTERFACE(HttpServerLib, ReaderHttpServerLib_iid)
