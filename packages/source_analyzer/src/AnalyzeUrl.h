#pragma once

#include "JsEngine.h"
#include "context/ContextSetting.h"
#include "core/RuleCancelToken.h"
#include "core/net/RequestRunner.h"
#include "models/StrResponse.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class BookSource;

enum class RequestMethod { get, post };
// "RequestMethod." + name.
QString toString(RequestMethod method);

using CancelToken = std::shared_ptr<RuleCancelToken>;

// Why a rule request failed (the runner's kinds): badResponse is an answer with a status outside
// 200..399, badData malformed data (a data URI's Base64, a negative retry count).
using RuleRequestErrorKind = RequestErrorKind;
inline QString toString(RuleRequestErrorKind kind)
{
    return requestErrorKindName(kind);
}

// A failed rule request. `response` is set when the server answered (badResponse).
class RuleRequestError : public RequestError
{
public:
    RuleRequestError(RuleRequestErrorKind kind, const QString &message, std::optional<HttpResponse> response = {});
    std::optional<HttpResponse> response;
    // Whether the retry step may send the request again.
    bool isRetryable() const;
};

// The named inputs of an AnalyzeUrl, written with designated initializers.
struct AnalyzeUrlArgs {
    std::optional<QString> key {};
    std::optional<int> page {};
    std::optional<QString> speakText {};
    QString baseUrl {};
    BookSource *source = nullptr; // not owned; must outlive the request
};

// One URL rule turned into one HTTP request: analysed completely in the constructor (scripts,
// page lists, options, fields), then fetched once.
class AnalyzeUrl
{
public:
    using Args = AnalyzeUrlArgs;

    // Throws RuleError for a malformed option object or an option of the wrong type, and for a
    // page number below 1 with a page list in the rule.
    explicit AnalyzeUrl(const QString &ruleUrl, Args args = {});
    AnalyzeUrl(const AnalyzeUrl &) = delete;
    AnalyzeUrl &operator=(const AnalyzeUrl &) = delete;

    // Inputs.
    const QString rule;
    const std::optional<QString> key;
    const std::optional<int> page;
    const std::optional<QString> speakText;
    QString baseUrl;
    BookSource *const source;
    const int speakSpeed = 1;

    // Results of the analysis.
    QString ruleUrl;
    QString url;
    QString urlNoQuery;
    RequestMethod method = RequestMethod::get;
    QList<QPair<QString, QString>> headerMap; // in insertion order, one entry per name
    QList<QPair<QString, QString>> fieldMap; // first-seen key order, last value
    std::optional<QString> encodedQuery;
    std::optional<QString> body;
    std::optional<QString> type;
    std::optional<QString> charset;
    int retry = 0;
    bool enabledCookieJar = true;
    // Per-request bounds in place of totalDeadline and maxResponseBytes.
    std::optional<std::chrono::milliseconds> deadline;
    std::optional<qint64> maxBytes;

    // The value of a header of headerMap (exact name), or none.
    std::optional<QString> header(const QString &name) const;

    // The answer as text; a status other than 200 gives an errorBody. Throws RuleRequestError.
    QCoro::Task<StrResponse> getStrResponse(CancelToken cancelToken = {});
    // The answer with the cookie jar setting of the source. Throws RuleRequestError.
    QCoro::Task<HttpResponse> getResponse(CancelToken cancelToken = {});
    // One attempt, with its retries.
    QCoro::Task<HttpResponse> _getResponse(CancelToken cancelToken, bool useCookieJar);
    // The body bytes; a data URI's bytes without any request.
    QCoro::Task<QByteArray> getBytesResponse(CancelToken cancelToken = {});
    // The decoded bytes of a data URI address; none for another address. Throws RuleRequestError
    // (badData) for malformed Base64.
    std::optional<QByteArray> getByteArrayIfDataUri() const;

    // Runs a script of the rule with the request bindings; null when it fails.
    JsEngine::Value evalJS(const QString &script, const JsEngine::Value &result = nullptr) const;

    // The exact bytes of the request target (GET: with the encoded query) and of a form body.
    QByteArray encodedUrl() const;
    QByteArray encodedForm() const;

    // Client settings of the current context (injectable so tests need not wait).
    static inline ContextSetting<std::chrono::milliseconds> connectTimeout { std::chrono::milliseconds(60000) };
    static inline ContextSetting<std::chrono::milliseconds> sendTimeout { std::chrono::milliseconds(60000) };
    static inline ContextSetting<std::chrono::milliseconds> receiveTimeout { std::chrono::milliseconds(120000) };
    // Waits before the second, third and further attempts (the last one repeats).
    static inline ContextSetting<std::vector<std::chrono::milliseconds>> retryDelays {
        std::vector<std::chrono::milliseconds> {
            std::chrono::milliseconds(1000), std::chrono::milliseconds(3000), std::chrono::milliseconds(5000) }
    };
    // An overall deadline for one attempt and a cap on the answer's size.
    static inline ContextSetting<std::chrono::milliseconds> totalDeadline { std::chrono::milliseconds(600000) };
    static inline ContextSetting<qint64> maxResponseBytes { qint64(64) << 20 };

    // speakText in its spoken form: "50%" as "百分之50", any other "%" as a blank.
    static QString spokenText(const QString &text);

private:
    void initUrl();
    void analyzeJs();
    void replaceKeyPageJs();
    void analyzeUrl();
    void analyzeFields(const QString &fields);
    void putHeader(const QString &name, const QString &value);
    QCoro::Task<HttpResponse> attempt(CancelToken cancelToken, bool useCookieJar);
};
