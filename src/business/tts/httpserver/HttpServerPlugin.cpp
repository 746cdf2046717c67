#include "business/tts/HttpServerLib.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Opens the server's responder maker to the request view.
struct ResponderMaker : QAbstractHttpServer {
    using QAbstractHttpServer::makeResponder;
};

// When the peer went away first the responder is left alone: it would write to a deleted socket.
class SocketResponder : public HttpServerLib::Responder
{
public:
    SocketResponder(QHttpServerResponder responder, QTcpSocket *socket)
        : m_socket(socket)
        , m_responder(std::make_unique<QHttpServerResponder>(std::move(responder)))
    {
    }
    ~SocketResponder() override
    {
        if (!m_socket)
            (void)m_responder.release();
    }
    bool alive() const override { return bool(m_socket); }
    void write(const QByteArray &body, const QByteArray &mime, int status) override
    {
        if (alive())
            m_responder->write(body, mime, Status(status));
    }
    void writeStatusLine(int status) override
    {
        if (alive())
            m_responder->writeStatusLine(Status(status));
    }
    void writeHeader(const QByteArray &name, const QByteArray &value) override
    {
        if (alive())
            m_responder->writeHeader(name, value);
    }
    void writeBody(const QByteArray &body) override
    {
        if (alive())
            m_responder->writeBody(body);
    }

private:
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<QHttpServerResponder> m_responder;
};

class RequestView : public HttpServerLib::Request
{
public:
    RequestView(const QHttpServerRequest &request, QTcpSocket *socket)
        : m_request(request)
        , m_socket(socket)
    {
    }
    HttpServerLib::Method method() const override
    {
        switch (m_request.method()) {
        case QHttpServerRequest::Method::Get:
            return HttpServerLib::Method::get;
        case QHttpServerRequest::Method::Head:
            return HttpServerLib::Method::head;
        case QHttpServerRequest::Method::Post:
            return HttpServerLib::Method::post;
        default:
            return HttpServerLib::Method::other;
        }
    }
    QUrl url() const override { return m_request.url(); }
    QUrlQuery query() const override { return m_request.query(); }
    QByteArray value(const QByteArray &name) const override { return m_request.value(name); }
    QByteArray body() const override { return m_request.body(); }
    std::shared_ptr<HttpServerLib::Responder> respond() const override
    {
        if (!m_responder)
            m_responder
                = std::make_shared<SocketResponder>(ResponderMaker::makeResponder(m_request, m_socket), m_socket);
        return m_responder;
    }

private:
    const QHttpServerRequest &m_request;
    QTcpSocket *m_socket;
    mutable std::shared_ptr<HttpServerLib::Responder> m_responder;
};

class Server : public QAbstractHttpServer, public HttpServerLib::Server
{
public:
    explicit Server(HttpServerLib::Handler handler)
        : m_handler(std::move(handler))
    {
    }
    quint16 listen(quint16 port) override { return QAbstractHttpServer::listen(QHostAddress::LocalHost, port); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        return m_handler(RequestView(request, socket));
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QByteArray("Route not found"), "text/plain", Status::NotFound);
    }

private:
    HttpServerLib::Handler m_handler;
};

class HttpServerPlugin : public QObject, public HttpServerLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderHttpServerLib_iid)
    Q_INTERFACES(HttpServerLib)
public:
    std::unique_ptr<HttpServerLib::Server> makeServer(Handler handler) override
    {
        return std::make_unique<::Server>(std::move(handler));
    }
};

} // namespace

#include "HttpServerPlugin.moc"
