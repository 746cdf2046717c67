/*
 * Speaks through speech-dispatcher by way of libspeechd and passes its speech events on. An event
 * travels from the library to a plain callback, which adds the kind of event, and on to one shared
 * sink that tells connections apart by client id. Callers hold a connection as an opaque pointer,
 * from open until close. An address is used up by the call it is given to.
 */
#include "business/tts/SpeechdLib.h"

#include <QObject>

#include <libspeechd.h>

#include <atomic>
#include <cstdlib>

namespace {

// libspeechd's callbacks carry no user data; every connection reports to the one sink.
std::atomic<SpeechdLib::EventSink> g_sink { nullptr };

// Runs on libspeechd's own thread, so the sink must not assume the thread that opened the
// connection. The pointer is loaded once, so that the one tested is the one called. Note that the
// ids change places on the way to the sink.
void report(size_t messageId, size_t clientId, SpeechdLib::Event event)
{
    if (SpeechdLib::EventSink sink = g_sink.load())
        sink(clientId, messageId, event);
}

void onBegin(size_t messageId, size_t clientId, SPDNotificationType)
{
    report(messageId, clientId, SpeechdLib::Event::begin);
}
void onEnd(size_t messageId, size_t clientId, SPDNotificationType)
{
    report(messageId, clientId, SpeechdLib::Event::end);
}
void onCancel(size_t messageId, size_t clientId, SPDNotificationType)
{
    report(messageId, clientId, SpeechdLib::Event::cancel);
}
void onPause(size_t messageId, size_t clientId, SPDNotificationType)
{
    report(messageId, clientId, SpeechdLib::Event::pause);
}
void onResume(size_t messageId, size_t clientId, SPDNotificationType)
{
    report(messageId, clientId, SpeechdLib::Event::resume);
}

SPDConnection *conn(void *connection)
{
    return static_cast<SPDConnection *>(connection);
}

class SpeechdPlugin : public QObject, public SpeechdLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderSpeechdLib_iid)
    Q_INTERFACES(SpeechdLib)
public:
    void *defaultAddress() override
    {
        char *error = nullptr;
        SPDConnectionAddress *address = spd_get_default_address(&error);
        // The error text belongs to the caller and is dropped; failure shows as a null address.
        free(error);
        return address;
    }

    void *open(void *address, bool autospawn, EventSink sink, QString &error) override
    {
        auto *at = static_cast<SPDConnectionAddress *>(address);
        char *text = nullptr;
        // Event callbacks need the threaded mode, in which the library reads from the service on a
        // thread of its own.
        SPDConnection *spd
            = spd_open2("brevan-reader", "read-aloud", nullptr, SPD_MODE_THREADED, at, autospawn ? 1 : 0, &text);
        if (at)
            SPDConnectionAddress__free(at);
        if (!spd) {
            error = QString::fromUtf8(text ? text : "");
            free(text);
            return nullptr;
        }
        free(text);
        // Replaces the sink for all open connections, and is set before notifications are switched
        // on so that the first event finds it.
        g_sink = sink;
        spd->callback_begin = onBegin;
        spd->callback_end = onEnd;
        spd->callback_cancel = onCancel;
        spd->callback_pause = onPause;
        spd->callback_resume = onResume;
        // Comes after the callbacks are in place, since events may arrive as soon as they are
        // enabled.
        for (SPDNotification n : { SPD_BEGIN, SPD_END, SPD_CANCEL, SPD_PAUSE, SPD_RESUME })
            spd_set_notification_on(spd, n);
        return spd;
    }

    int clientId(void *connection) override { return spd_get_client_id(conn(connection)); }

    void close(void *connection) override
    {
        spd_cancel(conn(connection));
        // Frees the connection; the pointer must not be used afterwards.
        spd_close(conn(connection));
    }

    int say(void *connection, const QByteArray &utf8) override
    {
        // Returns the message id that later events carry, or -1 on failure. The text ends at its
        // first null byte.
        return spd_say(conn(connection), SPD_TEXT, utf8.constData());
    }

    void cancel(void *connection) override { spd_cancel(conn(connection)); }

    void setVoice(void *connection, const QByteArray &name) override
    {
        spd_set_synthesis_voice(conn(connection), name.constData());
    }

    // Speech-dispatcher takes volume, rate and pitch on a scale from -100 to 100, with 0 as the
    // normal value for rate and pitch.
    void setVolume(void *connection, int value) override { spd_set_volume(conn(connection), value); }
    void setRate(void *connection, int value) override { spd_set_voice_rate(conn(connection), value); }
    void setPitch(void *connection, int value) override { spd_set_voice_pitch(conn(connection), value); }

    QList<Voice> voices(void *address) override
    {
        auto *at = static_cast<SPDConnectionAddress *>(address);
        char *error = nullptr;
        // A short-lived connection of its own, in single mode because no events are wanted.
        // Autospawn is 0, so listing voices does not start the service.
        SPDConnection *spd = spd_open2("brevan-reader", "voices", nullptr, SPD_MODE_SINGLE, at, 0, &error);
        if (at)
            SPDConnectionAddress__free(at);
        free(error);
        // Without a running service the list is simply empty; the error text has already been
        // freed.
        if (!spd)
            return {};
        QList<Voice> out;
        SPDVoice **list = spd_list_synthesis_voices(spd);
        // The list ends with a null entry. The strings are copied into byte arrays, so they
        // survive the freeing of the list below.
        for (int i = 0; list && list[i]; ++i)
            out << Voice { QByteArray(list[i]->name), QByteArray(list[i]->language), QByteArray(list[i]->variant) };
        if (list)
            free_spd_voices(list);
        spd_close(spd);
        return out;
    }
};

} // namespace

#include "SpeechdPlugin.moc"
