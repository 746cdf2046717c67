#pragma once

#include "core/RuleCancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkCookieJar;

// Why a request failed; each has the translation key "dio_" + its name.
enum class RequestErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse, // an answer its caller refuses (a status outside its range)
    cancel,
    connectionError, // refused, reset, unknown host: nothing answered
    tooLarge, // the answer exceeds the size cap
    badRedirect, // no location, too many hops, or a scheme other than http(s)
    writeFailed, // the file sink could not be written
    badData, // a request that cannot be sent (no valid address) or an answer that does not parse
    unknown
};
QString requestErrorKindName(RequestErrorKind kind);

// What a server answered: the last answer after redirects.
struct RequestAnswer {
    int statusCode = 0; // 0 when nothing answered
    QString reasonPhrase;
    QUrl url; // the URL that gave this answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty when the body went to the file sink
    qint64 received = 0; // body bytes, in memory or in the file

    // First value of a header, looked up case-insensitively.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// The one error of a request, whatever runs it; callers' errors derive from it. what() is
// "kind: message" unless a caller gives its own text.
class RequestError : public std::runtime_error
{
public:
    RequestError(RequestErrorKind kind, const QString &message, std::optional<RequestAnswer> answer = {});
    RequestErrorKind kind;
    QString message;
    std::optional<RequestAnswer> answer; // set when a server answered
    int answerStatus() const { return answer ? answer->statusCode : 0; }

protected:
    RequestError(const std::string &what, RequestErrorKind kind, const QString &message,
        std::optional<RequestAnswer> answer = {});
};

// One request and its bounds. The connect time-out runs until the request is out, the send
// time-out between pieces of the body, the receive time-out between pieces of the answer, and
// the total deadline over all of it, redirects included.
struct RequestSpec {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    std::chrono::milliseconds connectTimeout { 60000 };
    std::chrono::milliseconds sendTimeout { 60000 };
    std::chrono::milliseconds receiveTimeout { 60000 };
    std::chrono::milliseconds totalDeadline { 600000 };
    // Answers above this are refused: by their declared length before reading, else once that
    // much has arrived.
    qint64 maxBytes = qint64(64) << 20;
    // Redirects are followed here, only to http and https, at most this many hops (and never
    // more than kMaxRedirects).
    int maxRedirects = 10;
    std::shared_ptr<RuleCancelToken> cancelToken;

    // The jar whose cookies go with the request and take the answer's; none: no cookies.
    // Borrowed: it must outlive the request.
    QNetworkCookieJar *cookieJar = nullptr;

    // With a path, the body of an answer `toFile` accepts (default: 2xx) streams into that file,
    // which appears whole when the answer is complete or not at all; other answers' bodies are
    // counted and dropped.
    QString saveTo;
    std::function<bool(int status)> toFile;

    std::function<void(qint64 received, qint64 total)> onProgress;
    // Told of every redirect answer before it is followed.
    std::function<void(int status, const QUrl &from)> onRedirect;
};

// Runs requests over the calling thread's network manager, so connections and TLS sessions of
// one host are reused. An answer of any status is returned; transport failures, the bounds above
// and redirect faults throw RequestError.
namespace RequestRunner {

constexpr int kMaxRedirects = 10;

QCoro::Task<RequestAnswer> run(RequestSpec spec);

// The manager of the calling thread in the current application context.
QNetworkAccessManager &manager();

} // namespace RequestRunner
