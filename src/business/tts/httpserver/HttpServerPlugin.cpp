/*
 * Serves HTTP on the loopback address, one request per connection. The server accepts sockets and
 * keeps a bounded list of connections; each of them collects the head, parses it, asks the gate,
 * collects the body and then calls the handler. The handler answers through a responder that it
 * may keep for later, and an answer to a connection that has gone is dropped. Connections hold
 * references to the server's handler, gate and limits, so they must not outlive it.
 */
#include "business/tts/HttpServerLib.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <list>

#include <sys/socket.h>

namespace {

using Limits = HttpServerLib::Limits;

// The phrase also serves as the body text when a parse error or the gate refuses a request. A
// status not listed still gives a complete status line, such as "HTTP/1.1 500 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Status";
    }
}

// Header names are kept in lower case, in the order received. length stays 0 without a
// content-length, so such a request has an empty body.
struct Head {
    HttpServerLib::Method method = HttpServerLib::Method::other;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 length = 0;
};

// The head of a request (request line and headers, without the blank line); 0 when it is well
// formed, else the status that refuses it.
int parseHead(const QByteArray &text, Head &head)
{
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> start = lines.front().trimmed().split(' ');
    // Exactly three parts are accepted: a doubled space would yield an empty fourth one and a
    // refusal.
    if (start.size() != 3 || !start[2].startsWith("HTTP/1."))
        return 400;
    const QByteArray &method = start[0];
    head.method = method == "GET" ? HttpServerLib::Method::get
        : method == "HEAD"        ? HttpServerLib::Method::head
        : method == "POST"        ? HttpServerLib::Method::post
                                  : HttpServerLib::Method::other;
    // The origin form ("/path?query") or the absolute form ("http://host/path"); no other.
    const QByteArray &target = start[1];
    head.url = QUrl::fromEncoded(target, QUrl::StrictMode);
    if (!head.url.isValid() || (!target.startsWith('/') && !target.startsWith("http://")))
        return 400;
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // The colon test has to come first: an empty line has no colon, so front() is never called
        // on it. A leading blank would continue the previous header, a form not supported here.
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t' || line.left(colon).contains(' '))
            return 400;
        const QByteArray name = line.left(colon).toLower();
        QByteArray value = line.mid(colon + 1).trimmed();
        // value() returns a null array for an absent header, so a header present but empty must be
        // non-null to be told apart.
        if (value.isNull())
            value = QByteArray(""); // present, without a value
        // The end of a body is found by its declared length alone, so chunked bodies cannot be
        // read.
        if (name == "transfer-encoding")
            return 411;
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // Repeated lengths must agree: 5 and 5 pass, 5 and 7 are refused because the end of
            // the body would be ambiguous.
            if (!ok || n < 0 || (lengthSeen && n != head.length))
                return 400;
            head.length = n;
            lengthSeen = true;
        }
        if (name == "host")
            for (const auto &h : std::as_const(head.headers))
                if (h.first == "host")
                    return 400;
        head.headers.append({ name, value });
    }
    return 0;
}

class Connection;

// Holds references to the connection's head and body, so it is valid only during the gate or
// handler call it is made for. Code that answers later keeps the responder, not the request.
class RequestView : public HttpServerLib::Request
{
public:
    RequestView(const Head &head, const QByteArray &body, Connection *connection)
        : m_head(head)
        , m_body(body)
        , m_connection(connection)
    {
    }
    HttpServerLib::Method method() const override { return m_head.method; }
    QUrl url() const override { return m_head.url; }
    QUrlQuery query() const override { return QUrlQuery(m_head.url); }
    QByteArray value(const QByteArray &name) const override
    {
        const QByteArray lower = name.toLower();
        for (const auto &h : m_head.headers)
            if (h.first == lower)
                return h.second;
        return {};
    }
    QByteArray body() const override { return m_body; }
    std::shared_ptr<HttpServerLib::Responder> respond() const override;

private:
    const Head &m_head;
    const QByteArray &m_body;
    Connection *m_connection;
    // Made on the first respond(), so repeated calls on one request share a responder; mutable
    // because respond() is const.
    mutable std::shared_ptr<HttpServerLib::Responder> m_responder;
};

// One client connection: reads one request within its limits, hands it on, writes the answer
// and closes.
class Connection : public QObject
{
public:
    // A request moves through these in order; a refusal or a drop goes straight to done.
    enum class State { head, body, answering, done };

    Connection(QTcpSocket *socket, const Limits &limits, const HttpServerLib::Handler &handler,
        const HttpServerLib::Gate &gate)
        : m_socket(socket)
        , m_limits(limits)
        , m_handler(handler)
        , m_gate(gate)
    {
        // Takes the socket over from the QTcpServer, so that it lives exactly as long as this
        // connection.
        m_socket->setParent(this);
        // Unread bytes stay in the kernel: what a peer sends past a refusal costs no memory.
        m_socket->setReadBufferSize(64 * 1024);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadable);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { drop(); });
        // One deadline covers head and body together; arriving data does not restart it, so a slow
        // sender cannot stretch it.
        m_deadline.start(m_limits.requestTime);
    }

    State state() const { return m_state; }
    bool alive() const { return m_state != State::done && m_socket->state() == QAbstractSocket::ConnectedState; }
    void drop()
    {
        // Set before abort(), which can emit disconnected at once, so that a responder asked
        // meanwhile already sees a dead connection. The second deleteLater() this may cause is
        // harmless, as Qt deletes the object once.
        m_state = State::done;
        m_socket->abort();
        deleteLater();
    }

    void startResponse(int status)
    {
        // Assigns rather than appends: starting a response again discards the headers gathered so
        // far.
        m_pending = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    }
    void header(const QByteArray &name, const QByteArray &value) { m_pending += name + ": " + value + "\r\n"; }
    void finish(const QByteArray &body)
    {
        // The first answer sets the state to done, so a second one ends here and nothing is sent
        // twice.
        if (!alive())
            return;
        m_pending += "Connection: close\r\n\r\n";
        m_socket->write(m_pending + body);
        m_pending.clear();
        m_state = State::done;
        m_deadline.stop();
        // The signal covers data still waiting to go out; the direct call after it covers the case
        // where nothing waits and no further signal would come.
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::closeWhenSent);
        closeWhenSent();
    }
    void answer(const QByteArray &body, int status)
    {
        startResponse(status);
        header("Content-Type", "text/plain");
        header("Content-Length", QByteArray::number(body.size()));
        finish(body);
    }

private:
    // Once the answer is with the system, only the sending side is closed: what the peer still
    // sends (a refused body) is read and dropped, so that the close does not reset the connection
    // and lose the answer before the peer read it. The peer then has the request time to close.
    void closeWhenSent()
    {
        // bytesWritten can come several times for one answer; the flag lets the shutdown and the
        // new deadline happen once.
        if (m_halfClosed || m_socket->bytesToWrite() > 0)
            return;
        m_halfClosed = true;
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_deadline.start(m_limits.requestTime);
    }

    void onReadable()
    {
        // This already applies while the handler is preparing its answer, for instance to bytes
        // sent after the declared body.
        if (m_state == State::done || m_state == State::answering) {
            m_socket->skip(m_socket->bytesAvailable());
            return;
        }
        if (m_state == State::head) {
            // The 4 extra bytes leave room for the blank line. With maxHead 1000 the buffer takes
            // at most 1004 bytes: a head of 1000 read together with its terminator passes, while
            // 1001 bytes without a terminator are refused with 431.
            m_buffer += m_socket->read(m_limits.maxHead + 4 - m_buffer.size());
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > m_limits.maxHead)
                    answer("request head too large", 431);
                return;
            }
            // What follows the blank line is already the start of the body and must be carried
            // over.
            const QByteArray rest = m_buffer.mid(end + 4);
            const int bad = parseHead(m_buffer.left(end), m_head);
            m_buffer = rest;
            if (bad) {
                answer(reason(bad), bad);
                return;
            }
            // Checked on the declared length, before waiting for the body.
            if (m_head.length > m_limits.maxBody) {
                answer("request body too large", 413);
                return;
            }
            const QByteArray none;
            // The gate decides on the head alone and sees an empty body; any status but 0 refuses
            // the request.
            if (const int refused = m_gate(RequestView(m_head, none, this))) {
                answer(reason(refused), refused);
                return;
            }
            // Continues into the next block on purpose: the body may have arrived with the head,
            // and with length 0 no further readyRead might come.
            m_state = State::body;
        }
        if (m_state == State::body) {
            m_buffer += m_socket->read(m_head.length - m_buffer.size());
            if (m_buffer.size() < m_head.length)
                return;
            // Drops bytes beyond the declared length: with length 10 and 14 bytes in hand, 10
            // remain.
            m_buffer.truncate(m_head.length);
            // Set before the handler runs, so that data arriving meanwhile is discarded and the
            // server does not pick this connection to make room.
            m_state = State::answering;
            // The deadline limits receiving only; a handler may take longer to answer. It starts
            // again once the answer is sent.
            m_deadline.stop();
            // The connection may be deleted while the handler runs, so no member is touched
            // afterwards without asking this guard.
            const QPointer<Connection> self(this);
            const bool handled = m_handler(RequestView(m_head, m_buffer, this));
            if (self && !handled)
                answer("Route not found", 404);
        }
    }

    QTcpSocket *m_socket;
    const Limits &m_limits;
    const HttpServerLib::Handler &m_handler;
    const HttpServerLib::Gate &m_gate;
    QTimer m_deadline;
    State m_state = State::head;
    // Holds the head while that is read, then the body.
    QByteArray m_buffer;
    Head m_head;
    // The status line and headers, gathered until finish() sends them in one write with the body.
    QByteArray m_pending;
    bool m_halfClosed = false;
};

// Offers two ways to answer: write() for everything at once, or status line, headers and body in
// that order. On the second way the caller supplies its own Content-Length, and the first
// writeBody() ends the answer.
class SocketResponder : public HttpServerLib::Responder
{
public:
    explicit SocketResponder(Connection *connection)
        : m_connection(connection)
    {
    }
    bool alive() const override { return m_connection && m_connection->alive(); }
    void write(const QByteArray &body, const QByteArray &mime, int status) override
    {
        if (!alive())
            return;
        m_connection->startResponse(status);
        m_connection->header("Content-Type", mime);
        m_connection->header("Content-Length", QByteArray::number(body.size()));
        m_connection->finish(body);
    }
    void writeStatusLine(int status) override
    {
        if (alive())
            m_connection->startResponse(status);
    }
    void writeHeader(const QByteArray &name, const QByteArray &value) override
    {
        if (alive())
            m_connection->header(name, value);
    }
    void writeBody(const QByteArray &body) override
    {
        if (alive())
            m_connection->finish(body);
    }

private:
    // Becomes null when the connection is deleted, which is what lets a responder outlive it.
    QPointer<Connection> m_connection;
};

std::shared_ptr<HttpServerLib::Responder> RequestView::respond() const
{
    if (!m_responder)
        m_responder = std::make_shared<SocketResponder>(m_connection);
    return m_responder;
}

class Server : public QObject, public HttpServerLib::Server
{
public:
    Server(HttpServerLib::Handler handler, HttpServerLib::Gate gate, Limits limits)
        : m_handler(std::move(handler))
        , m_gate(std::move(gate))
        , m_limits(limits)
    {
        connect(&m_tcp, &QTcpServer::newConnection, this, &Server::accept);
    }
    // Connections have no parent, so they are deleted by hand; those already gone are null here,
    // and deleting null does nothing.
    ~Server() override
    {
        // Connections refer to the handler and limits held here.
        for (const QPointer<Connection> &c : m_connections)
            delete c.data();
    }
    quint16 listen(quint16 port) override
    {
        // With port 0 the system picks a free port, and the real number is returned; a result of 0
        // means listening failed.
        return m_tcp.listen(QHostAddress::LocalHost, port) ? m_tcp.serverPort() : 0;
    }

private:
    void accept()
    {
        // One signal can stand for several waiting sockets, so the queue is emptied.
        while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
            // Must run first: entries already deleted would count against the limit, and the
            // search below dereferences every pointer.
            m_connections.remove_if([](const QPointer<Connection> &c) { return !c; });
            if (int(m_connections.size()) >= m_limits.maxConnections) {
                // The oldest connection still sending its request makes room; with every one
                // answering, the newcomer is turned away.
                const auto waiting = std::find_if(m_connections.begin(), m_connections.end(),
                    [](const QPointer<Connection> &c) { return c->state() != Connection::State::answering; });
                // Connections already answered, which only wait for the peer to close, can be
                // chosen to make room too.
                if (waiting == m_connections.end()) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                (*waiting)->drop();
                // drop() deletes later, so the pointer is not null yet and the entry has to be
                // taken out by hand to free its place.
                m_connections.erase(waiting);
            }
            m_connections.emplace_back(new Connection(socket, m_limits, m_handler, m_gate));
        }
    }

    HttpServerLib::Handler m_handler;
    HttpServerLib::Gate m_gate;
    Limits m_limits;
    QTcpServer m_tcp;
    // Oldest first, since new ones are appended; guarded, because connections delete themselves.
    std::list<QPointer<Connection>> m_connections;
};

class HttpServerPlugin : public QObject, public HttpServerLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderHttpServerLib_iid)
    Q_INTERFACES(HttpServerLib)
public:
    std::unique_ptr<HttpServerLib::Server> makeServer(Handler handler, Gate gate, Limits limits) override
    {
        // The leading :: picks the class defined above; plain Server would name the abstract one
        // inherited from HttpServerLib.
        return std::make_unique<::Server>(std::move(handler), std::move(gate), limits);
    }
};

} // namespace

#include "HttpServerPlugin.moc"
