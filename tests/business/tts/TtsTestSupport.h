#pragma once

#include "business/model/SpeechRecords.h"
#include "business/prefs/PrefsTypes.h"
#include "models/Book.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>

namespace ttstest {

// Points the folders into the test home and readies preferences and scripts.
void setUpServices();
// Read-aloud through the espeak-ng voice at speed 3, libmpv without audio output and the
// loopback server on a free port.
void setUpReadAloud();
// A TXT book of one chapter per text, stored on the shelf.
Book storedTxtBook(const QString &fileName, const QStringList &chapters);
// Runs the loop, calling `step` between rounds (to move clocks along), until `done` holds;
// false when the time-out (scaled as testsupport::waitUntil scales it) ran out first.
bool runUntil(const std::function<bool()> &done, const std::function<void()> &step, std::chrono::milliseconds timeout);
// A short WAV made with espeak-ng and resampled by sox.
QByteArray speechFixture(const QString &text);
// Before an app journey starts the app: "Mill.txt" of `chapters` (1 to 3) long chapters on the
// shelf, English in `theme`, read aloud by the espeak-ng system voice, and the cloud voice list
// asked at a closed loopback address. The book's name; the databases are closed again.
QString prepareJourneyBook(ThemeMode theme, int chapters);
// Points the cloud voice service at a closed loopback port, so that no traffic leaves the
// machine; false when no port could be had.
bool closeCloudService();
// An HTTP voice whose request rule is `url` with {{speakText}}.
TtsVoice httpVoice(const QString &id, const QString &url);
// The espeak-ng English voice as a system voice.
TtsVoice espeakVoice();

// A private speech-dispatcher with the espeak-ng module and ALSA's null device, reached through
// SPEECHD_ADDRESS on a socket in its own folder; stopped when it goes.
class SpeechService
{
public:
    SpeechService();
    ~SpeechService();
    bool running() const;
    QString log() const;

private:
    QString m_dir;
    QProcess m_process;
};

struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};
// One request through a fresh client; extra headers (a Host here replaces the real one).
Answer request(const QByteArray &method, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
    const QByteArray &body = {});

// A private session bus for the media session; connections named "tts-service" and
// "tts-client" are closed with it.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    QString address;

private:
    QProcess m_daemon;
};

// Calls on the media session's object as a desktop widget makes them.
class MprisClient
{
public:
    static inline const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
    MprisClient(QDBusConnection client, QString service);
    // Expects the call to succeed; its reply.
    QDBusMessage call(const QString &iface, const QString &method, const QVariantList &args = {});
    // A property of the Player interface.
    QVariant property(const QString &name);

private:
    QDBusConnection m_client;
    QString m_service;
};

} // namespace ttstest
