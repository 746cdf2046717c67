/*
 * Accepts connections on all IPv4 interfaces, lets Qt's HTTP server parse them and passes each
 * plain request to the caller's hooks. listen() builds the pair: GuardedTcpServer makes the
 * sockets and watches them for silence and volume, while Server turns requests into
 * TransferRequest values and writes the answer when the hook's callback is called. The two
 * cooperate through dynamic properties and a timer named "idle" on each socket. Web socket
 * upgrades leave this path and are checked in takeWebSocket().
 */
#include "ui/wlan/TransferHttpLib.h"

#include <QAbstractHttpServer>
#include <QDebug>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace {

// Dynamic properties of a connection's socket: busy while a hook owes an answer, upgraded once a
// web socket handshake was seen, and the bytes counted since the last request was handed over. One
// that was not set yet reads as false or 0.
const char kBusy[] = "readerBusy";
const char kUpgraded[] = "readerUpgraded";
const char kReceived[] = "readerReceived";

QTimer *idleTimerOf(QTcpSocket *socket)
{
    return socket->findChild<QTimer *>(QStringLiteral("idle"), Qt::FindDirectChildrenOnly);
}

// Hands each connection to the HTTP server with an idle timer and a bound on what it may send.
class GuardedTcpServer : public QTcpServer
{
public:
    GuardedTcpServer(std::chrono::milliseconds idle, qint64 maxBody)
        : m_idle(idle)
        , m_maxBody(maxBody)
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        auto *idle = new QTimer(socket);
        idle->setObjectName(QStringLiteral("idle"));
        idle->setSingleShot(true);
        idle->setInterval(m_idle);
        // A request being answered may take longer than the idle time, and a web socket may stay
        // silent, so neither is cut off here.
        QObject::connect(idle, &QTimer::timeout, socket, [socket] {
            if (!socket->property(kBusy).toBool() && !socket->property(kUpgraded).toBool())
                socket->abort();
        });
        // Connected before the HTTP server's own handler, so this sees the bytes first.
        const qint64 bound = m_maxBody + 64 * 1024;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, idle, bound] {
            if (socket->property(kUpgraded).toBool())
                return;
            // peek() leaves the bytes in the buffer for the HTTP server, which still has to parse
            // them. Lowering the case makes the header match however the client spells it.
            const QByteArray head = socket->peek(4096).toLower();
            if (head.contains("\r\nupgrade: websocket")) {
                socket->setProperty(kUpgraded, true);
                idle->stop();
                return;
            }
            // Adds up over the signals of one request, so a body that arrives in many pieces is
            // still measured as a whole; handleRequest() sets the sum back to 0.
            const qint64 received = socket->property(kReceived).toLongLong() + socket->bytesAvailable();
            socket->setProperty(kReceived, received);
            if (received > bound) {
                qWarning().noquote() << "--> server: a request larger than the bound was cut off";
                socket->abort();
                return;
            }
            idle->start();
        });
        // Outgoing bytes count as activity too, so a long download to a slow device stays open as
        // long as some of it gets through.
        QObject::connect(socket, &QTcpSocket::bytesWritten, idle, [socket, idle] {
            if (!socket->property(kUpgraded).toBool())
                idle->start();
        });
        idle->start();
        // Overriding incomingConnection() leaves queueing to this class; without this call the
        // HTTP server would not be told of the socket.
        addPendingConnection(socket);
    }

private:
    std::chrono::milliseconds m_idle;
    qint64 m_maxBody;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

// One listening server: hands every request to the hooks and writes their answer when it comes.
class Server : public QAbstractHttpServer
{
public:
    explicit Server(TransferHttpLib::Hooks hooks)
        : m_hooks(std::move(hooks))
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &Server::takeWebSocket);
    }

    quint16 port = 0;

    void send(const QString &line)
    {
        if (m_client && m_client->isValid())
            m_client->sendTextMessage(line);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // A web socket upgrade is taken as handled without an answer: the server's own handling
        // then completes it (and takeWebSocket checks it).
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        TransferRequest r;
        r.method = methodName(request.method());
        r.path = request.url().path(QUrl::FullyEncoded);
        r.query = request.query();
        r.headers = request.headers();
        r.body = request.body();
        // Set before the hook runs, since the hook may answer at once and the callback below
        // clears it again.
        socket->setProperty(kBusy, true);
        socket->setProperty(kReceived, 0);
        if (QTimer *idle = idleTimerOf(socket))
            idle->stop();
        // Shared because the callback is stored in a copyable function, while a responder can only
        // be moved.
        auto out = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        // The answer may come long after the client has left; the callback then finds null here
        // and drops it without touching the responder.
        QPointer<QTcpSocket> alive(socket);
        m_hooks.request(std::move(r), [out, alive](const TransferResponse &answer) {
            if (!alive)
                return;
            alive->setProperty(kBusy, false);
            if (QTimer *idle = idleTimerOf(alive))
                idle->start();
            out->writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
            for (const auto &[key, value] : answer.headers)
                out->writeHeader(key, value);
            // The length is that of the body even when headOnly keeps the body itself back, as a
            // HEAD answer needs. A headOnly answer with status 206 gets no length from here.
            if (!answer.headOnly || answer.status != 206)
                out->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
            out->writeBody(answer.headOnly ? QByteArray() : answer.body);
        });
        return true;
    }
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    void takeWebSocket()
    {
        while (hasPendingWebSocketConnections()) {
            // Ownership passes from the unique pointer to this server; the socket goes when it
            // disconnects or, at the latest, with the server.
            QWebSocket *socket = nextPendingWebSocketConnection().release();
            socket->setParent(this);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // The handshake is already complete at this point, so a refusal is a close frame with
            // a policy code and not an HTTP status. Such a socket never becomes m_client.
            if (!m_hooks.acceptSocket(socket->requestUrl(), socket->request().rawHeader("Cookie"), socket->origin())) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("token"));
                continue;
            }
            qInfo().noquote() << "webSocket: " + socket->peerAddress().toString();
            connect(socket, &QWebSocket::textMessageReceived, socket,
                [](const QString &message) { qInfo().noquote() << "webSocket: " + message; });
            // The newest client takes the lines over.
            m_client = socket;
        }
    }

    TransferHttpLib::Hooks m_hooks;
    QPointer<QWebSocket> m_client;
};

} // namespace

class TransferHttpPlugin : public QObject, public TransferHttpLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderTransferHttpLib_iid)
    Q_INTERFACES(TransferHttpLib)
public:
    QObject *listen(quint16 port, Hooks hooks, std::chrono::milliseconds idle, qint64 maxBody, QString &error) override
    {
        // Binding comes before the Server is made, so a port that is taken leaves only this object
        // to delete, with the reason in `error` and null as the result.
        auto *tcp = new GuardedTcpServer(idle, maxBody);
        if (!tcp->listen(QHostAddress::AnyIPv4, port)) {
            error = tcp->errorString();
            delete tcp;
            return nullptr;
        }
        auto *server = new Server(std::move(hooks));
        // Read back from the socket, because a requested port of 0 makes the system choose one.
        server->port = tcp->serverPort();
        // Deleting the returned object thus also closes the listening socket and the connections,
        // which are children of `tcp`.
        tcp->setParent(server);
        server->bind(tcp);
        return server;
    }
    // The cast is unchecked: `server` must be an object that listen() returned and that still
    // exists.
    quint16 port(QObject *server) const override { return static_cast<Server *>(server)->port; }
    void send(QObject *server, const QString &line) override { static_cast<Server *>(server)->send(line); }
};

#include "TransferHttpPlugin.moc"
