#include "business/tts/WebSocketLib.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

namespace {

class Socket : public WebSocketLib::Socket
{
public:
    Socket(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, WebSocketLib::Events events)
        : m_socket(new QWebSocket)
        , m_events(std::move(events))
    {
        QWebSocket *ws = m_socket;
        // Each report runs from a copy of its handler: a handler that closes the socket ends in
        // closed(), which clears m_events, or drops the socket, which destroys them, while it runs.
        QObject::connect(ws, &QWebSocket::connected, ws, [this] {
            m_opened = true;
            if (auto report = m_events.opened)
                report();
        });
        QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this](const QString &text) {
            if (auto report = m_events.text)
                report(text);
        });
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws, [this](const QByteArray &data) {
            if (auto report = m_events.binary)
                report(data);
        });
        QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), ws,
            [this, ws](QAbstractSocket::SocketError) {
                if (m_error.isEmpty())
                    m_error = ws->errorString();
                if (!m_opened) // a refused connection or handshake reports no disconnect
                    closed(m_error);
            });
        QObject::connect(ws, &QWebSocket::disconnected, ws, [this, ws] {
            QString reason = m_error;
            if (reason.isEmpty() && ws->closeCode() != QWebSocketProtocol::CloseCodeNormal
                && ws->closeCode() != QWebSocketProtocol::CloseCodeGoingAway)
                reason = QStringLiteral("closed with code %1 %2").arg(int(ws->closeCode())).arg(ws->closeReason());
            closed(reason);
        });
        QNetworkRequest request(url);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        ws->open(request);
    }

    ~Socket() override
    {
        if (m_socket) {
            m_socket->disconnect();
            m_socket->abort();
            m_socket->deleteLater(); // may be inside one of its own signals
        }
    }

    void sendText(const QString &text) override { m_socket->sendTextMessage(text); }
    void close() override { m_socket->close(); }

private:
    // Reports the end once; the socket may be dropped inside the report.
    void closed(const QString &reason)
    {
        if (auto report = m_events.closed) {
            m_events = {};
            report(reason);
        }
    }

    QPointer<QWebSocket> m_socket;
    WebSocketLib::Events m_events;
    QString m_error;
    bool m_opened = false;
};

class WebSocketPlugin : public QObject, public WebSocketLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderWebSocketLib_iid)
    Q_INTERFACES(WebSocketLib)
public:
    std::unique_ptr<WebSocketLib::Socket> open(
        const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, Events events) override
    {
        return std::make_unique<::Socket>(url, headers, std::move(events));
    }
};

} // namespace

#include "WebSocketPlugin.moc"
