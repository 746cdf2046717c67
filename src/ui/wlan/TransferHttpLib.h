#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <optional>

// One HTTP request as the handlers see it.
struct TransferRequest {
    QByteArray method; // "GET", "POST", ...
    QString path; // percent escapes kept, so that a segment may hold an encoded "/"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

struct TransferResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool headOnly = false;

    // {"code":0,"message":"ok","data":...}
    static TransferResponse okJson(const std::optional<QByteArray> &data = std::nullopt);
    // {"code":-1,"message":message,"data":...}
    static TransferResponse badJson(const QString &message, const std::optional<QByteArray> &data = std::nullopt);
    static TransferResponse text(
        int status, const QByteArray &body, const QByteArray &type = "text/plain; charset=utf-8");
    // A partial answer for the request's "range" header over `bytes` (206, or 416 for a start at
    // or past the end), or none when the header is missing, malformed or empty, so that the
    // caller sends the whole file.
    static std::optional<TransferResponse> fileRange(
        const TransferRequest &request, const QByteArray &bytes, QList<QPair<QByteArray, QByteArray>> headers);
};

// The HTTP and web socket side of the transfer server, a plugin loaded when the server first
// starts (it links Qt HttpServer and Qt WebSockets, which a start of the app does not load).
class TransferHttpLib
{
public:
    using Respond = std::function<void(const TransferResponse &)>;
    struct Hooks {
        // Each request; `respond` may be called later, once.
        std::function<void(TransferRequest, Respond)> request;
        // Whether a web socket may connect: its request URL, its cookies and its origin.
        std::function<bool(const QUrl &, const QByteArray &, const QString &)> acceptSocket;
    };
    virtual ~TransferHttpLib() = default;
    // Listens on all IPv4 interfaces; the server (deleting it stops it), or nullptr with `error`.
    // A connection silent for `idle` or sending more than `maxBody` bytes is closed.
    virtual QObject *listen(quint16 port, Hooks hooks, std::chrono::milliseconds idle, qint64 maxBody, QString &error)
        = 0;
    virtual quint16 port(QObject *server) const = 0;
    // Sends a line to the newest accepted web socket of the server, when it is connected.
    virtual void send(QObject *server, const QString &line) = 0;
};

#define ReaderTransferHttpLib_iid "com.brevan.reader.TransferHttpLib/1"
Q_DECLARE_INTERFACE(TransferHttpLib, ReaderTransferHttpLib_iid)
