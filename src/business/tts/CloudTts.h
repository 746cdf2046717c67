#pragma once

#include "business/tts/TtsEngines.h"
#include "context/ContextSetting.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class QObject;
class PendingLoad;

// The texts the cloud engines send, apart from the sockets that carry them.
namespace CloudTtsText {
// XML character data: & < and "]]>" escaped, control characters other than tab, line feed and
// carriage return as character references.
QString escapeXml(const QString &text);
// Header text, a blank line and the body, every line feed as CR LF.
QString message(const QString &header, const QString &body);
// "Sun Dec 13 2026 20:40:19 GMT".
QString timestamp(const QDateTime &time);
// The SSML document of one request; `withGender` gives the voice xml:lang and xml:gender too.
QString ssml(const QString &text, const QString &locale, const QString &shortName, const QString &gender = {},
    bool withGender = false);
// The text iFlytek signs: host, date and request line, separated by single line feeds.
QString xfSignedText(const QString &host, const QString &date);
// The signed socket URL of iFlytek at `date` (an HTTP date).
QUrl xfUrl(const QString &socketBase, const QString &signingHost, const QString &apiKey, const QString &apiSecret,
    const QString &date);
// "Sun, 13 Dec 2026 20:40:19 GMT".
QString httpDate(const QDateTime &time);
} // namespace CloudTtsText

// The cloud read-aloud voices over one web socket, or the speech REST service when both a
// subscription key and a region are set. Every open and every reply has a deadline; a request
// ends only with its whole audio or an error.
class EdgeTts : public TtsImpl
{
public:
    EdgeTts(QString subscriptionKey, QString region);
    ~EdgeTts() override;

    bool useManual() const { return !m_key.isEmpty() && !m_region.isEmpty(); }
    QCoro::Task<QList<TtsVoice>> getVoices() override;
    QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) override;
    QCoro::Task<QList<QByteArray>> generateOne(QString text, QString locale, QString gender, QString shortName);
    QCoro::Task<QList<QByteArray>> generateOneManually(QString text, QString locale, QString gender, QString shortName);
    // Closes the connection and fails every pending request with `reason`.
    void disconnect(const QString &reason = QStringLiteral("disconnect"));

    // The service's base URL (its host is also the "Authority"); the socket uses ws/wss. A
    // preference, unless this context names another.
    static inline ContextSetting<QString> serviceUrl { QString() };
    static QString serviceBase();
    // The client token, Origin extension id and user agent: preferences, empty meaning the default.
    static QString clientToken();
    static QString originExtensionId();
    static QString userAgent();
    // The REST service's base URL; %1 is the region.
    static inline ContextSetting<QString> restUrl { QStringLiteral("https://%1.tts.speech.microsoft.com") };
    static inline ContextSetting<std::chrono::milliseconds> openDeadline { std::chrono::seconds(15) };
    // Between two frames of one request.
    static inline ContextSetting<std::chrono::milliseconds> replyDeadline { std::chrono::seconds(30) };
    static inline ContextSetting<qint64> maxAudioBytes { qint64(32) << 20 };

private:
    struct Connection;
    struct Request;
    void connect();
    // Fails the pending requests now (from the destructor) or on the next turn.
    void drop(const QString &reason, bool now);
    void onText(const QString &frame);
    void onBinary(const QByteArray &frame);
    void armDeadline(const std::shared_ptr<Request> &request);
    void finishLater(const std::shared_ptr<Request> &request, const QString &error);

    QString m_key, m_region;
    std::unique_ptr<QObject> m_context; // timers and queued calls die with the engine
    std::shared_ptr<Connection> m_connection;
    std::map<QString, std::shared_ptr<Request>> m_pending;
    std::map<QString, QList<QByteArray>> m_chunks;
};

// iFlytek's online synthesis: one signed web socket per text, MP3 out.
class XfTts : public TtsImpl
{
public:
    XfTts(QString apiKey, QString apiSecret, QString appId);
    ~XfTts() override;

    QCoro::Task<QList<TtsVoice>> getVoices() override;
    QCoro::Task<void> generateAudioFileImpl(QString text, TtsVoice voice, QString file) override;
    QCoro::Task<QList<QByteArray>> generateOne(QString text, QString voiceCode);
    // The request frame: common, business and data in that order.
    QString requestFrame(const QString &text, const QString &voiceCode) const;
    static QList<TtsVoice> fixedVoices();

    static inline ContextSetting<QString> signingHost { QStringLiteral("tts-api.xfyun.cn") };
    static inline ContextSetting<QString> socketUrl { QStringLiteral("wss://tts-api.xfyun.cn") };
    static inline ContextSetting<std::chrono::milliseconds> openDeadline { std::chrono::seconds(15) };
    static inline ContextSetting<std::chrono::milliseconds> replyDeadline { std::chrono::seconds(30) };
    static inline ContextSetting<qint64> maxAudioBytes { qint64(32) << 20 };

private:
    QString m_apiKey, m_apiSecret, m_appId;
    std::unique_ptr<QObject> m_context;
};
