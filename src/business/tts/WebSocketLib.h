#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>
#include <memory>

// The web-socket client of the cloud voices lives in a plugin, loaded when a cloud voice first
// speaks, so that a start without read-aloud never maps Qt WebSockets.
class WebSocketLib
{
public:
    // What a socket reports, on the thread that opened it. None is called after the socket is
    // dropped.
    struct Events {
        std::function<void()> opened;
        std::function<void(const QString &)> text;
        std::function<void(const QByteArray &)> binary;
        // The socket is gone: empty for a close, else the reason it failed.
        std::function<void(const QString &)> closed;
    };

    class Socket
    {
    public:
        virtual ~Socket() = default;
        virtual void sendText(const QString &text) = 0;
        // Sends a close frame; `closed` follows.
        virtual void close() = 0;
    };

    virtual ~WebSocketLib() = default;
    // Opens `url` (ws or wss) with the extra request headers; the socket reports through `events`.
    virtual std::unique_ptr<Socket> open(
        const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, Events events)
        = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static WebSocketLib &get();
};

#define ReaderWebSocketLib_iid "com.brevan.reader.WebSocketLib/1"
Q_DECLARE_INTERFACE(WebSocketLib, ReaderWebSocketLib_iid)
