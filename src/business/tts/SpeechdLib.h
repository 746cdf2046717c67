#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <cstddef>

// libspeechd (the desktop's speech service) lives in a plugin, loaded when the first system-voice
// player is made, so that a start without read-aloud never maps it. A connection is an opaque
// handle of the plugin's.
class SpeechdLib
{
public:
    enum class Event { begin, end, cancel, pause, resume };
    // Called on libspeechd's thread with the client id of the connection that spoke and the id
    // of the message the event is about.
    using EventSink = void (*)(std::size_t clientId, std::size_t messageId, Event event);
    struct Voice {
        QByteArray name;
        QByteArray language;
        QByteArray variant; // null or "none" for the voice itself
    };

    virtual ~SpeechdLib() = default;
    // The service's address as this process names it now (SPEECHD_ADDRESS, else the desktop's
    // own); taken by `open` or `voices`, which free it.
    virtual void *defaultAddress() = 0;
    // A threaded connection at `address` whose events go to `sink`; the service is started when
    // `autospawn`. nullptr with `error` set when it cannot connect.
    virtual void *open(void *address, bool autospawn, EventSink sink, QString &error) = 0;
    virtual int clientId(void *connection) = 0;
    // Cancels what the connection speaks and closes it.
    virtual void close(void *connection) = 0;
    // The id of the message the service queued, or -1 when it refuses the text.
    virtual int say(void *connection, const QByteArray &utf8) = 0;
    virtual void cancel(void *connection) = 0;
    virtual void setVoice(void *connection, const QByteArray &name) = 0;
    // On the service's scale of -100..100.
    virtual void setVolume(void *connection, int value) = 0;
    virtual void setRate(void *connection, int value) = 0;
    virtual void setPitch(void *connection, int value) = 0;
    // The voices of the service at `address`, through a connection of its own; empty when it
    // cannot connect.
    virtual QList<Voice> voices(void *address) = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static SpeechdLib &get();
};

#define ReaderSpeechdLib_iid "com.brevan.reader.SpeechdLib/2"
Q_DECLARE_INTERFACE(SpeechdLib, ReaderSpeechdLib_iid)
