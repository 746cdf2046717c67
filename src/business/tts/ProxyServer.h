#pragma once

#include "business/tts/HttpServerLib.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class AudioHttpServer;
class PendingLoad;

// The loopback audio server: serves synthesized fragments to the media player with byte
// ranges and synthesizes ahead on request. Bound to 127.0.0.1 only. A request is refused (403)
// unless it carries the key made for this run ("key=" in the query), names the bound address
// (Host, or an absolute target) and has no Origin header, even an empty one; its head is checked
// before any body is read, within the limits of `limits`.
class ProxyServer : public QObject
{
public:
    ProxyServer();
    ~ProxyServer() override;
    static ProxyServer &current();

    // Binds the preferred port, or any free port when that fails; concurrent calls bind once.
    QCoro::Task<void> start();
    void stop();
    QCoro::Task<void> restart();
    // "127.0.0.1:<port>", empty while stopped.
    QString authority() const;
    // The random key every URL of this run carries, as its query item "key".
    QString key() const { return m_key; }
    // "http://<authority><path>?key=<key>", the query to go on with "&".
    QString url(const QString &authority, const QString &path) const;
    quint16 port() const;
    bool running() const { return bool(m_server); }

    // Cleared by the handler's pause and stop; a prepare list stops before its next item.
    bool preparing = false;
    bool idsReset = false;

    static inline ContextSetting<quint16> preferredPort { 10102 };
    static inline ContextSetting<std::chrono::milliseconds> restartPause { std::chrono::milliseconds(300) };
    // Request size, connection count and the time a request may take to arrive.
    static inline ContextSetting<HttpServerLib::Limits> limits { HttpServerLib::Limits {} };

private:
    const QString m_key;
    std::unique_ptr<AudioHttpServer> m_server;
    std::shared_ptr<PendingLoad> m_starting;
};
