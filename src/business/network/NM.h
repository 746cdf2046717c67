#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QNetworkAccessManager>
#include <QPointer>

#include "context/ContextSetting.h"
#include "core/RuleCancelToken.h"
#include "core/net/RequestRunner.h"

class PersistentCookieJar;
class QNetworkCookieJar;

// What every NM of one application context shares: the persistent cookie jar, or a jar the
// tests give.
class NMSession
{
public:
    QPointer<QNetworkCookieJar> cookieJar; // the tests' jar
    bool persistent = false; // the cookie store's jar instead, built on first use
    bool setUp = false;
};

// The kinds of a failed request (the runner's); each has the translation key "dio_" + its name.
using NMErrorKind = RequestErrorKind;

QString nmErrorKindName(NMErrorKind kind);

// One answer of the client: status, headers, the body as the client decoded it, and the
// extra values of the interceptors ("request_start_time", "response_time").
struct NMResponse {
    QString method;
    QUrl url; // the requested URL
    QUrl finalUrl; // after redirects
    int statusCode = 0; // 0 when no answer arrived
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray raw;
    QVariant data;
    QVariantMap extra;

    QByteArray header(const QByteArray &name) const;
};

// A failed request: its kind, the request and, when an answer arrived, that answer.
class NMError : public RequestError
{
public:
    NMError(NMErrorKind kind, QString method, QUrl url, std::optional<NMResponse> response, QString message);
    QString method;
    QUrl url;
    std::optional<NMResponse> response;
};

enum class NMResponseType { json, plain, bytes };

// Per-request options of post() and fetch().
struct NMOptions {
    QList<QPair<QByteArray, QByteArray>> headers;
    NMResponseType responseType = NMResponseType::json;
    std::shared_ptr<NMCancelToken> cancelToken;
    // Answers larger than this fail with tooLarge.
    qint64 maxBytes = std::numeric_limits<qint64>::max();
    // Redirects followed; none: NM::maxRedirects.
    std::optional<int> maxRedirects {};
};

using NMProgress = std::function<void(qint64 received, qint64 total)>;

// The app's HTTP client wrapper for everything that is not a book-source site. Each use
// builds a fresh NM; they share only the context's cookie jar, set up once by setup().
class NM
{
public:
    NM();
    ~NM();
    NM(const NM &) = delete;
    NM &operator=(const NM &) = delete;

    // GET; the body decoded: a map or list for a JSON answer, otherwise text.
    QCoro::Task<QVariant> get(QString url, NMProgress onReceiveProgress = {});
    // POST of a JSON-able value (map, list) or of text / bytes.
    QCoro::Task<QVariant> post(QString url, QVariant body, NMOptions options = {});
    // Downloads into `path` (written whole or not at all); a request error is printed and
    // gives none, any other error is thrown.
    QCoro::Task<std::optional<NMResponse>> download(QString url, QString path, NMProgress onReceiveProgress = {});

    // The whole answer, for callers that need more than the body.
    QCoro::Task<NMResponse> fetch(
        QString method, QUrl url, QByteArray body = {}, NMOptions options = {}, NMProgress onReceiveProgress = {});

    // The manager itself: requests made on it directly get the same time-outs, log lines and
    // stamps as NM's own calls (see NMClient).
    QNetworkAccessManager *client() const;

    static QString errorMessageOf(const NMError &error);
    static void handleError(const NMError &error);

    // Prints "--> NM setup" and points every NM at the persistent cookie jar, which is read when
    // a request first needs it; a second call fails.
    static QCoro::Task<void> setup();
    // The context's shared jar (built here if it is the persistent one and not yet built); none
    // before setup().
    static QNetworkCookieJar *sessionJar();
    static PersistentCookieJar *cookieJar();
    // Sets or drops the context's shared jar without the cookie store (tests).
    static void setCookieJarForTests(QNetworkCookieJar *jar);

    // Time-outs of every NM of the current context (injectable so tests need not wait).
    static inline ContextSetting<std::chrono::milliseconds> connectTimeout { std::chrono::milliseconds(30000) };
    static inline ContextSetting<std::chrono::milliseconds> receiveTimeout { std::chrono::milliseconds(60000) };
    static inline ContextSetting<int> maxRedirects { 5 };

    // The URL as logged: every query value and a password masked.
    static QString maskedUrl(const QUrl &url);

    // Where the log lines go (one line per call); qInfo by default.
    static inline ContextSetting<std::function<void(const QString &)>> printer { nullptr };
    static void print(const QString &line);

private:
    static constexpr std::chrono::hours kNoDeadline { 24 };
    mutable std::unique_ptr<QNetworkAccessManager> m_client; // made on first use of client()
    mutable QPointer<QNetworkCookieJar> m_sharedJar; // the session's jar m_client was given
};

// Named links to the maker's JSON feeds and web pages.
struct NetLink {
    QString url;

    // The site the links point at, per application context.
    static inline ContextSetting<QString> host { QStringLiteral("reader.brevan.com") };
    static inline const QString storeLink = QStringLiteral("https://apps.brevan.com/reader");

    static NetLink onSite(const QString &path);
    static NetLink notices();
    static NetLink dialogs();
    static NetLink versionLogs();
    static NetLink feedback();
    static NetLink sampleSource();
    static NetLink question();
    static NetLink privacy();
    static NetLink openSource();
    static NetLink guideline();
    static NetLink plan();
    static NetLink introduction();
    static NetLink storeURL();
};
