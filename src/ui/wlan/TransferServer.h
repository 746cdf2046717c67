#pragma once

#include "common/DialogRequest.h"
#include "context/ContextSetting.h"
#include "ui/wlan/TransferHttpLib.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Logger;

// The Wi-Fi transfer server: the web app and its JSON API for devices of the local network, on
// all IPv4 interfaces. Every request carries the token made at each start (in the link's query,
// the cookie set when the link is opened, or the "X-Reader-Token" header); a request without it,
// with a host that is no address, or from a page of another origin gets 403. Bodies are bounded,
// and a connection that stays silent is closed.
class TransferServer : public QObject
{
    Q_OBJECT
public:
    static inline ContextSetting<quint16> listenPort { 10101 };
    static inline ContextSetting<std::chrono::milliseconds> idleTimeout { std::chrono::seconds(30) };
    static inline ContextSetting<qint64> maxBodyBytes { 256LL * 1024 * 1024 };
    // Where the web app is unpacked; empty: "web" in the support folder.
    static inline ContextSetting<QString> webFolder { QString() };

    // The context's server (stopped when the context ends).
    static TransferServer &shared();
    ~TransferServer() override;

    bool running() const { return m_http != nullptr; }
    // Throws std::runtime_error when the port cannot be bound; the server stays stopped then.
    void start();
    void stop();
    QString port() const;
    QString ip() const;
    // "http://" ip ":" port "/?token=" token; empty while stopped.
    QString link() const;
    QString token() const { return m_token; }
    std::shared_ptr<Logger> logger() const { return m_logger; }
    // Sends a line to the connected web socket client, when there is one.
    void sendLine(const QString &line);

    // Asks the user on the device (`confirmAsked`); true when allowed. Nothing is allowed while
    // no dialog host is connected.
    QCoro::Task<bool> askUser(QString title, QString text);

    // The answer to one request (the checks passed). The JSON API sets it.
    std::function<QCoro::Task<TransferResponse>(TransferRequest)> api;

Q_SIGNALS:
    void runningChanged();
    void confirmAsked(ConfirmAsk *request);

private:
    TransferServer() = default;
    // The checks of every request; an answer when it is refused.
    std::optional<TransferResponse> refuse(const TransferRequest &request) const;
    QCoro::Task<TransferResponse> answer(TransferRequest request);
    TransferResponse staticFile(const TransferRequest &request) const;
    bool acceptSocket(const QUrl &url, const QByteArray &cookies, const QString &origin) const;

    TransferHttpLib *m_lib = nullptr;
    QObject *m_http = nullptr; // the plugin's server while running
    quint16 m_port = 0;
    QString m_token;
    QString m_webFolder;
    bool m_webCleared = false;
    std::shared_ptr<Logger> m_logger;
    int m_asked = 0;
};
