#pragma once

#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class AudioHttpServer;
class PendingLoad;

// The loopback audio server: serves synthesized fragments to the media player with byte
// ranges and synthesizes ahead on request. Bound to 127.0.0.1 only; requests whose Host is not
// its bound address, or that carry an Origin header, are refused.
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
    quint16 port() const;
    bool running() const { return bool(m_server); }

    // Cleared by the handler's pause and stop; a prepare list stops before its next item.
    bool preparing = false;
    bool idsReset = false;

    static inline ContextSetting<quint16> preferredPort { 10102 };
    static inline ContextSetting<std::chrono::milliseconds> restartPause { std::chrono::milliseconds(300) };

private:
    std::unique_ptr<AudioHttpServer> m_server;
    std::shared_ptr<PendingLoad> m_starting;
};
