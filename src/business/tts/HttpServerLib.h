#pragma once

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>
#include <QtPlugin>

#include <functional>
#include <memory>

// Qt's HTTP server (and the WebSockets library under it) lives in a plugin, loaded when the
// loopback audio server first starts, so that a start without read-aloud never maps them.
class HttpServerLib
{
public:
    enum class Method { get, head, post, other };
    class Responder;

    // A request, valid during the handler's call.
    class Request
    {
    public:
        virtual ~Request() = default;
        virtual Method method() const = 0;
        virtual QUrl url() const = 0;
        virtual QUrlQuery query() const = 0;
        // The header's value; null when the request has none.
        virtual QByteArray value(const QByteArray &name) const = 0;
        virtual QByteArray body() const = 0;
        // The response to this request, made on the first call; a handler that keeps it may
        // answer after it returned.
        virtual std::shared_ptr<Responder> respond() const = 0;
    };

    // The response to one request, which may be written after the handler returned; it writes
    // nothing once the peer has gone.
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

    class Server
    {
    public:
        virtual ~Server() = default;
        // Listens on 127.0.0.1 at `port` (0: any free port); the port bound, 0 when it cannot.
        virtual quint16 listen(quint16 port) = 0;
    };

    virtual ~HttpServerLib() = default;
    virtual std::unique_ptr<Server> makeServer(Handler handler) = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static HttpServerLib &get();
};

#define ReaderHttpServerLib_iid "com.brevan.reader.HttpServerLib/1"
Q_DECLARE_INTERFACE(HttpServerLib, ReaderHttpServerLib_iid)
