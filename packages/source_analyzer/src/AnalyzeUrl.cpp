/*
 * Turns one rule text into an HTTP request and fetches it. The constructor does the whole
 * analysis: scripts and placeholders rewrite ruleUrl step by step, then the result is split into
 * address, options and fields that stay in the members. The fetching coroutines only read those
 * members. getStrResponse and getBytesResponse go through getResponse to _getResponse, which
 * repeats attempt while a failure is retryable. Failed requests come out as RuleRequestError, and
 * an address that is a data URI is answered from its own text without a connection.
 */
#include "AnalyzeUrl.h"

#include "CookieStore.h"
#include "NetworkUtils.h"
#include "RegExp.h"
#include "RuleAnalyzer.h"
#include "RuleError.h"
#include "UrlRule.h"
#include "core/JsonValue.h"
#include "core/StringExt.h"
#include "models/BookSource.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

Q_LOGGING_CATEGORY(lcRequest, "com.brevan.reader.source.request")

namespace {

Json toJson(const QString &text)
{
    return Json(text.toStdString());
}

// An absent text becomes a JSON null, so a script can tell it from an empty string.
Json toJson(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json();
}

// The address as logged: query values (of the address and of the fields) and a password masked.
QString masked(const QString &urlNoQuery, const UrlRule::Fields &fields)
{
    QString address = urlNoQuery;
    QStringList pieces;
    const qsizetype q = address.indexOf(u'?');
    // Only names survive in the log: "p?x=1&y" with a field z is logged as "p?x=***&y=***&z=***".
    if (q >= 0) {
        for (const QString &piece : address.mid(q + 1).split(u'&', Qt::SkipEmptyParts))
            pieces << piece.section(u'=', 0, 0) + QStringLiteral("=***");
        address.truncate(q);
    }
    QUrl u(address);
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("***"));
    QString out = u.isValid() ? u.toString() : address;
    for (const auto &f : fields)
        pieces << f.first + QStringLiteral("=***");
    if (!pieces.isEmpty())
        out += u'?' + pieces.join(u'&');
    return out;
}

// A cheap substring test at any position; getByteArrayIfDataUri still has to match the full
// pattern.
bool isDataUri(const QString &url)
{
    return url.contains(QLatin1String("data:")) && url.contains(QLatin1String(";base64,"));
}

} // namespace

QString toString(RequestMethod method)
{
    return method == RequestMethod::post ? QStringLiteral("RequestMethod.post") : QStringLiteral("RequestMethod.get");
}

RuleRequestError::RuleRequestError(
    RuleRequestErrorKind kind_, const QString &message, std::optional<HttpResponse> response_)
    : RequestError(kind_, message)
    , response(std::move(response_))
{
}

// Timeouts and connection errors always qualify, while an answered request depends on its status:
// 503 is sent again, 404 is not.
bool RuleRequestError::isRetryable() const
{
    switch (kind) {
    case RuleRequestErrorKind::connectionTimeout:
    case RuleRequestErrorKind::sendTimeout:
    case RuleRequestErrorKind::receiveTimeout:
    case RuleRequestErrorKind::connectionError:
        return true;
    case RuleRequestErrorKind::badResponse: {
        static const int kRetried[]
            = { 408, 429, 440, 460, 499, 500, 502, 503, 504, 520, 521, 522, 523, 524, 525, 527, 598, 599 };
        // Without a response the status counts as -1, which is not in the list, so the error is
        // final.
        const int status = response ? response->statusCode : -1;
        return std::find(std::begin(kRetried), std::end(kRetried), status) != std::end(kRetried);
    }
    default:
        return false;
    }
}

AnalyzeUrl::AnalyzeUrl(const QString &ruleText, Args args)
    : rule(ruleText)
    , key(std::move(args.key))
    , page(args.page)
    , speakText(std::move(args.speakText))
    , baseUrl(std::move(args.baseUrl))
    , source(args.source)
{
    // The base address may carry its own option object. It is cut off here because relative
    // addresses are later resolved against baseUrl.
    const qsizetype options = UrlRule::findOptions(baseUrl);
    if (options >= 0)
        baseUrl = baseUrl.left(options);
    // The source's headers go in before initUrl runs, so that a header of the same name in the
    // rule's options replaces them.
    if (source) {
        const QMap<QString, QString> headers = source->getHeaderMap();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // The "proxy" entry of the source's header map is left out of the request headers.
            if (it.key() != QLatin1String("proxy"))
                putHeader(it.key(), it.value());
        }
    }
    initUrl();
    enabledCookieJar = source ? source->enabledCookieJar : true;
}

// Replaces the value in place, so a name keeps its first position. Names are compared exactly,
// including case.
void AnalyzeUrl::putHeader(const QString &name, const QString &value)
{
    for (auto &h : headerMap) {
        if (h.first == name) {
            h.second = value;
            return;
        }
    }
    headerMap.append({ name, value });
}

std::optional<QString> AnalyzeUrl::header(const QString &name) const
{
    for (const auto &h : headerMap)
        if (h.first == name)
            return h.second;
    return std::nullopt;
}

// The order matters: scripts may produce text that still holds placeholders or page lists, and the
// options can only be split off once the text is final.
void AnalyzeUrl::initUrl()
{
    ruleUrl = rule;
    analyzeJs();
    replaceKeyPageJs();
    analyzeUrl();
}

// Copies the text between matches unchanged and moves the percent word in front of the number:
// "12.5% of x%" becomes "百分之12.5 of x ", where the last sign had no number and turned into a
// blank.
QString AnalyzeUrl::spokenText(const QString &text)
{
    static const std::optional<RegExp> kPercent = RegExp::create(QStringLiteral("(\\d+(.\\d+)?)%"));
    QString out;
    qsizetype pos = 0;
    for (const RegExp::Match &m : kPercent->allMatches(text)) {
        out += QStringView(text).mid(pos, m.start() - pos);
        out += QStringLiteral("百分之") + m.captured(1);
        pos = m.end();
    }
    out += QStringView(text).mid(pos);
    return out.replace(u'%', u' ');
}

// The bindings are built anew for each call, so a script sees the members as they are at that
// moment. During analyzeJs baseUrl is still the one passed in; an option script sees the one
// derived from the resolved address.
JsEngine::Value AnalyzeUrl::evalJS(const QString &script, const JsEngine::Value &result) const
{
    JsEngine::Value bindings = JsEngine::Value::object();
    bindings["baseUrl"] = toJson(baseUrl);
    bindings["page"] = page ? Json(*page) : Json();
    bindings["key"] = toJson(key);
    bindings["speakText"] = speakText ? toJson(spokenText(*speakText)) : Json();
    bindings["speakSpeed"] = speakSpeed;
    bindings["book"] = nullptr;
    bindings["source"] = source ? source->toJson() : Json();
    bindings["result"] = result;
    // The source's own engine is preferred, and the shared one serves rules without a source or a
    // source without an engine.
    JsEngine &engine = source && source->jsEngine ? *source->jsEngine : JsEngine::shared();
    return engine.eval(script, bindings);
}

// Works through the rule from left to right with a running result. For a text "p", a script
// answering "q" and a closing text "@result/1", the result goes from "p" to "q" to "q/1".
void AnalyzeUrl::analyzeJs()
{
    // A script that sees no `result`: the binding is cleared before it runs.
    auto evalWithoutResult
        = [this](const QString &script) { return evalJS(QStringLiteral("result = undefined;\n") + script); };
    // If the rule opens with a script, that script receives the whole rule text as its result.
    QString result = ruleUrl;
    qsizetype pos = 0;
    for (const RegExp::Match &m : RulePatterns::jsMatcher().allMatches(ruleUrl)) {
        const QString between = ruleUrl.mid(pos, m.start() - pos).trimmed();
        // Text between scripts becomes the new result, with its first "@result" replaced by the
        // previous one. Blank text leaves the result alone.
        if (!between.isEmpty()) {
            const QString previous = result;
            result = between;
            const qsizetype at = result.indexOf(QLatin1String("@result"));
            if (at >= 0)
                result.replace(at, 7, previous);
        }
        // A script caught by the first group receives the running result; one caught by the second
        // group runs with the binding cleared.
        const JsEngine::Value value
            = m.participated(1) ? evalJS(m.captured(1), toJson(result)) : evalWithoutResult(m.captured(2));
        // A string replaces the result and an array empties it. Another answer, such as null or a
        // number, keeps the result from before the script.
        if (value.is_string())
            result = JsonValue::fromStd(value.get<std::string>());
        else if (value.is_array())
            result.clear();
        pos = m.end();
    }
    const QString rest = ruleUrl.mid(pos).trimmed();
    // Text after the last script takes over, and here every "@result" in it is filled in.
    if (!rest.isEmpty())
        result = QString(rest).replace(QLatin1String("@result"), result);
    static const std::optional<RegExp> kStatements = RegExp::create(QStringLiteral(".+=.+[;\\n]"));
    // Only a text with "=" and a ";" or a line break can be statements: most addresses skip the pattern.
    const bool mayBeStatements = ruleUrl.contains(u'=') && (ruleUrl.contains(u';') || ruleUrl.contains(u'\n'));
    // Reached only when the steps above changed nothing, so the whole rule may itself be a script,
    // such as "a=1;b=a". A null answer keeps the text as an address.
    if (result == ruleUrl && mayBeStatements && kStatements->hasMatch(ruleUrl)) {
        const JsEngine::Value value = evalWithoutResult(ruleUrl);
        if (!value.is_null())
            result = JsonValue::textForm(value);
    }
    ruleUrl = result;
}

// Fills in the {{...}} parts first and the page lists second, so that a page list may also come
// out of a placeholder.
void AnalyzeUrl::replaceKeyPageJs()
{
    if (ruleUrl.contains(QLatin1String("{{")) && ruleUrl.contains(QLatin1String("}}"))) {
        RuleAnalyzer analyzer(ruleUrl);
        const QString expanded = analyzer.innerRuleWithEnd([this](const QString &inside) {
            // The common {{key}} and {{page}} read their binding directly: what the script answers.
            const QString name = inside.trimmed();
            const JsEngine::Value value = name == QLatin1String("key") ? toJson(key)
                : name == QLatin1String("page")                        ? (page ? Json(*page) : Json())
                : name == QLatin1String("baseUrl")                     ? toJson(baseUrl)
                                                                       : evalJS(inside);
            // A null, from a missing key or page or from a failed script, becomes an empty text
            // instead of a printed null.
            return value.is_null() ? QString() : JsonValue::textForm(value);
        });
        // An empty expansion is ignored and ruleUrl stays as it was.
        if (!expanded.isEmpty())
            ruleUrl = expanded;
    }
    // Without a page number the page lists stay in the address as written.
    if (page)
        ruleUrl = UrlRule::replacePageLists(ruleUrl, *page);
}

// Fills the request members from the final ruleUrl. The options come before the fields, because
// the method decides where fields are looked for and the charset how they are encoded.
void AnalyzeUrl::analyzeUrl()
{
    const auto [address, optionText] = UrlRule::splitOptions(ruleUrl);
    url = NetworkUtils::getAbsoluteURL(baseUrl, address);
    // From here on baseUrl belongs to the resolved address, and the option script below sees this
    // new value.
    if (const std::optional<QString> base = NetworkUtils::getBaseUrl(url))
        baseUrl = *base;
    if (optionText) {
        const UrlRule::Options options = UrlRule::parseOptions(*optionText);
        // Only "post", in upper or lower case, switches the method; other values leave it at GET.
        if (options.method && options.method->toLower() == QLatin1String("post"))
            method = RequestMethod::post;
        for (const auto &[name, value] : options.headers)
            putHeader(name, value);
        if (options.body)
            body = options.body;
        if (options.type)
            type = options.type;
        if (options.charset)
            charset = options.charset;
        if (options.retry)
            retry = *options.retry;
        // The script receives the resolved address as its result. Its answer replaces url as it
        // stands, without being resolved against baseUrl again, and null keeps the address.
        if (options.js) {
            const JsEngine::Value value = evalJS(*options.js, toJson(url));
            if (!value.is_null())
                url = JsonValue::textForm(value);
        }
    }
    urlNoQuery = url;
    if (method == RequestMethod::post) {
        const std::optional<QString> contentType = header(QStringLiteral("Content-Type"));
        // A body is split into form fields only if it is neither JSON nor XML and no Content-Type
        // is given. Otherwise fieldMap stays empty, which makes attempt send the body as written.
        if (body && !StringExt::isJson(*body) && !StringExt::isXml(*body) && (!contentType || contentType->isEmpty()))
            analyzeFields(*body);
    } else {
        // For GET the query moves into fieldMap: "p?x=1&y=2" leaves "p" in urlNoQuery and x and y
        // as fields, and encodedUrl puts them together again.
        const qsizetype q = url.indexOf(u'?');
        if (q >= 0) {
            analyzeFields(url.mid(q + 1));
            urlNoQuery = url.left(q);
        }
    }
}

void AnalyzeUrl::analyzeFields(const QString &fields)
{
    fieldMap = UrlRule::analyzeFields(fields, charset);
    encodedQuery = UrlRule::joinFields(fieldMap);
}

QByteArray AnalyzeUrl::encodedUrl() const
{
    QByteArray out = QUrl(urlNoQuery, QUrl::TolerantMode).toEncoded();
    // A POST address still has its own query inside urlNoQuery, since the fields then belong to
    // the body. GET without fields gets no "?".
    if (method == RequestMethod::get && !fieldMap.isEmpty())
        out += '?' + UrlRule::encodeFields(fieldMap, charset && !charset->isEmpty());
    return out;
}

QByteArray AnalyzeUrl::encodedForm() const
{
    return UrlRule::encodeFields(fieldMap, charset && !charset->isEmpty());
}

std::optional<QByteArray> AnalyzeUrl::getByteArrayIfDataUri() const
{
    static const std::optional<RegExp> kDataUri = RegExp::create(QStringLiteral("data:.*?;base64,(.*)"));
    if (!isDataUri(urlNoQuery))
        return std::nullopt;
    const std::optional<RegExp::Match> m = kDataUri->match(urlNoQuery);
    // Both markers can be there in the wrong order, as in ";base64,data:". Such an address is no
    // data URI and takes the normal path.
    if (!m)
        return std::nullopt;
    // Decoding stops at the first malformed character, so damaged data raises an error instead of
    // giving shortened bytes.
    auto decoded = QByteArray::fromBase64Encoding(m->captured(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw RuleRequestError(RuleRequestErrorKind::badData, QStringLiteral("the data URI holds malformed Base64"));
    return *decoded;
}

// Sends the request once. It changes no member, so _getResponse can call it again with the same
// analysis.
QCoro::Task<HttpResponse> AnalyzeUrl::attempt(CancelToken cancelToken, bool useCookieJar)
{
    if (cancelToken && cancelToken->isCancelled())
        throw RuleRequestError(RuleRequestErrorKind::cancel, QStringLiteral("the request was cancelled"));

    const QByteArray target = encodedUrl();
    // The bytes are already encoded, so they are parsed strictly first. The tolerant parse below
    // is only the fallback.
    QUrl requestUrl = QUrl::fromEncoded(target, QUrl::StrictMode);
    if (!requestUrl.isValid()) {
        // A value written in the "%uXXXX" escape form has no place in a URL: QUrl would encode its
        // "%" a second time, so the request is refused rather than sent changed.
        if (target.contains("%u"))
            throw RuleRequestError(RuleRequestErrorKind::badData,
                QStringLiteral("the address holds %u escapes, which a URL cannot carry: ")
                    + masked(urlNoQuery, fieldMap));
        requestUrl = QUrl::fromEncoded(target, QUrl::TolerantMode);
    }
    // A relative address that found no base has no host and ends here, before a connection is
    // tried.
    if (!requestUrl.isValid() || requestUrl.host().isEmpty())
        throw RuleRequestError(RuleRequestErrorKind::badData, QStringLiteral("not a valid address: ") + urlNoQuery);

    RequestSpec spec;
    spec.url = requestUrl;
    for (const auto &[name, value] : headerMap)
        spec.headers.append({ name.toUtf8(), value.toUtf8() });
    // The jar can be null even when cookies are wanted, namely while the cookie store is not set
    // up or could not be built.
    spec.cookieJar = useCookieJar ? CookieStore::cookieJar() : nullptr;
    spec.connectTimeout = connectTimeout.get();
    spec.sendTimeout = sendTimeout.get();
    spec.receiveTimeout = receiveTimeout.get();
    // Bounds set on this object take precedence over the settings of the context.
    spec.totalDeadline = this->deadline.value_or(totalDeadline.get());
    spec.maxBytes = maxBytes.value_or(maxResponseBytes.get());
    spec.cancelToken = cancelToken;

    const QString methodName = method == RequestMethod::post ? QStringLiteral("POST") : QStringLiteral("GET");
    const QString logged = masked(urlNoQuery, fieldMap);
    qCDebug(lcRequest).noquote() << QStringLiteral("REQUEST[") + methodName + QStringLiteral("] => PATH: ") + logged;

    if (method == RequestMethod::post) {
        spec.method = "POST";
        QByteArray contentTypeHeader;
        // No fields but a body means the body goes out raw, as JSON unless a Content-Type is
        // given. A POST with neither takes the form branch.
        if (fieldMap.isEmpty() && body && !body->isEmpty()) {
            spec.body = body->toUtf8();
            const std::optional<QString> contentType = header(QStringLiteral("Content-Type"));
            contentTypeHeader = contentType && !contentType->isEmpty() ? contentType->toUtf8()
                                                                       : QByteArrayLiteral("application/json");
        } else {
            spec.body = encodedForm();
            contentTypeHeader = "application/x-www-form-urlencoded";
        }
        // The rule's own Content-Type is dropped in whatever case it was written, so the request
        // carries exactly one.
        spec.headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        spec.headers.append({ "Content-Type", contentTypeHeader });
    }

    HttpResponse response;
    response.requestPath = url;
    // Failures are recorded here and thrown after the block, so runner errors and bad statuses
    // share the same logging and error text.
    std::optional<RuleRequestErrorKind> failure;
    QString problem;
    try {
        RequestAnswer answer = co_await RequestRunner::run(std::move(spec));
        response.statusCode = answer.statusCode;
        response.statusMessage = answer.reasonPhrase;
        response.headers = std::move(answer.headers);
        response.data = std::move(answer.body);
    } catch (const RequestError &e) {
        response.statusCode = e.answer ? e.answer->statusCode : -1;
        // Nothing answered: a TLS failure is a connection error like a refusal or a reset.
        const bool noAnswer = e.kind == RequestErrorKind::connectionError || e.kind == RequestErrorKind::unknown
            || e.kind == RequestErrorKind::badCertificate;
        // These kinds become connectionError, which isRetryable accepts. The runner's message is
        // kept for them, while other kinds are described by their name.
        failure = noAnswer ? RequestErrorKind::connectionError : e.kind;
        problem = noAnswer ? e.message : toString(*failure);
    }
    // Statuses 200 to 399 pass, so a 304 is returned as a normal response.
    if (!failure && (response.statusCode < 200 || response.statusCode > 399)) {
        failure = RuleRequestErrorKind::badResponse;
        problem = QStringLiteral("status %1 %2").arg(response.statusCode).arg(response.statusMessage);
    }
    const QString code = response.statusCode > 0 ? QString::number(response.statusCode) : QStringLiteral("null");
    if (failure) {
        qCDebug(lcRequest).noquote() << QStringLiteral("ERROR[") + methodName + QStringLiteral("][") + code
                + QStringLiteral("] => PATH: ") + logged;
        // Only a badResponse carries the answer along; isRetryable reads the status from it.
        std::optional<HttpResponse> answered;
        if (*failure == RuleRequestErrorKind::badResponse)
            answered = response;
        throw RuleRequestError(*failure, problem + QStringLiteral(" (") + logged + u')', std::move(answered));
    }
    qCDebug(lcRequest).noquote() << QStringLiteral("RESPONSE[") + methodName + QStringLiteral("][") + code
            + QStringLiteral("] => PATH: ") + logged;
    co_return response;
}

QCoro::Task<HttpResponse> AnalyzeUrl::_getResponse(CancelToken cancelToken, bool useCookieJar)
{
    // Checked before anything else, so a negative count is an error for a data URI too.
    if (retry < 0)
        throw RuleRequestError(RuleRequestErrorKind::badData, QStringLiteral("[retries] cannot be less than 0"));
    if (std::optional<QByteArray> data = getByteArrayIfDataUri()) {
        // A data URI gets a made-up 200 answer without headers, so callers can treat it like a
        // fetched one.
        HttpResponse response;
        response.statusCode = 200;
        response.statusMessage = QStringLiteral("OK");
        response.data = std::move(*data);
        response.requestPath = url;
        co_return response;
    }
    const std::vector<std::chrono::milliseconds> delays = retryDelays;
    // retry counts the repeats, not the first attempt: with retry 2 the request goes out at most
    // three times.
    for (int attempted = 0;; ++attempted) {
        // The error is carried out of the handler because co_await is not allowed inside a catch
        // block.
        std::optional<RuleRequestError> error;
        try {
            co_return co_await attempt(cancelToken, useCookieJar);
        } catch (const RuleRequestError &e) {
            if (attempted >= retry || !e.isRetryable())
                throw;
            error = e;
        }
        // The index stops at the last entry: with delays of 1000, 3000 and 5000 ms, the fourth
        // wait is again 5000 ms. An empty list means no delay.
        const std::chrono::milliseconds wait
            = delays.empty() ? std::chrono::milliseconds(0) : delays[std::min<size_t>(attempted, delays.size() - 1)];
        qCDebug(lcRequest).noquote() << QStringLiteral("retry %1 of %2 in %3 ms after %4")
                                            .arg(attempted + 1)
                                            .arg(retry)
                                            .arg(wait.count())
                                            .arg(QString::fromUtf8(error->what()));
        QTimer timer;
        timer.setSingleShot(true);
        // Cancelling restarts the timer with zero, which ends the wait early. The timer is also
        // the context object, so the connection goes away with it.
        if (cancelToken)
            QObject::connect(cancelToken.get(), &RuleCancelToken::cancelled, &timer, [&timer] { timer.start(0); });
        timer.start(wait);
        co_await qCoro(timer).waitForTimeout();
        // The wait also ends on cancellation, so the token decides whether another attempt
        // follows.
        if (cancelToken && cancelToken->isCancelled())
            throw RuleRequestError(RuleRequestErrorKind::cancel, QStringLiteral("the request was cancelled"));
    }
}

QCoro::Task<HttpResponse> AnalyzeUrl::getResponse(CancelToken cancelToken)
{
    co_return co_await _getResponse(std::move(cancelToken), enabledCookieJar);
}

QCoro::Task<QByteArray> AnalyzeUrl::getBytesResponse(CancelToken cancelToken)
{
    if (std::optional<QByteArray> data = getByteArrayIfDataUri())
        co_return *data;
    HttpResponse response = co_await getResponse(std::move(cancelToken));
    co_return response.data;
}

QCoro::Task<StrResponse> AnalyzeUrl::getStrResponse(CancelToken cancelToken)
{
    // With a type option the body is treated as binary and returned as hexadecimal text.
    if (type) {
        const QByteArray bytes = co_await getBytesResponse(std::move(cancelToken));
        co_return StrResponse::fromUrl(StringExt::toHexString(bytes), url);
    }
    HttpResponse response = co_await getResponse(std::move(cancelToken));
    StrResponse result;
    // Statuses from 400 up have already been thrown by attempt. What reaches the other branch is
    // an answer such as 204 or 302, which is reported through errorBody without an exception.
    if (response.statusCode == 200 || response.statusCode < 0) {
        QString text = NetworkUtils::parseResponseToString(response.headers, response.data);
        static const std::optional<RegExp> kXmlType
            = RegExp::create(QStringLiteral("(application|text)/\\w*\\+?xml.*"));
        QStringList contentTypes;
        for (const auto &[name, value] : response.headers)
            if (name.compare("content-type", Qt::CaseInsensitive) == 0)
                contentTypes << QString::fromLatin1(value);
        // The pattern is searched in a bracketed list, for example "[application/rss+xml]". XML
        // without a declaration gets one in front.
        const QString printed = u'[' + contentTypes.join(QStringLiteral(", ")) + u']';
        if (!contentTypes.isEmpty() && kXmlType->hasMatch(printed) && !text.startsWith(QLatin1String("<?xml")))
            text.prepend(QStringLiteral("<?xml version=\"1.0\"?>"));
        result.body = text;
    } else {
        result.errorBody = QStringLiteral("%1\n%2 %3")
                               .arg(QString::fromUtf8(response.data))
                               .arg(response.statusCode)
                               .arg(response.statusMessage);
    }
    // Moved last, because both branches above still read the response.
    result.response = std::move(response);
    co_return result;
}
