/*
 * Runs the app's general HTTP requests and keeps their cookies in one jar per context. get(),
 * post() and download() go through fetch(), which fills a RequestSpec, awaits the runner, decodes
 * the body and throws NMError on a runner error, a status outside 200 to 299 or unreadable JSON.
 * setup() switches the context's NMSession to the cookie store's jar, and both fetch() and
 * client() take the jar from sessionJar(), so setup() belongs before the first request. Log lines
 * about requests carry URLs masked by maskedUrl(). NetLink builds page addresses from a
 * per-context host.
 */
#include "business/network/NM.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"

#include "CookieStore.h"
#include "business/network/NMClient.h"
#include "business/network/NMReason.h"
#include "common/Tr.h"
#include "core/net/RequestRunner.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <limits>

namespace {

// Parameters are cut off first, so "application/json; charset=utf-8" matches. The "+json" ending
// covers types such as "application/problem+json".
bool isJsonType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

// `ok` turns false only when a body declared as JSON does not parse; the other paths cannot fail.
QVariant decodeBody(const QByteArray &raw, const QByteArray &contentType, NMResponseType type, bool *ok)
{
    *ok = true;
    switch (type) {
    case NMResponseType::bytes:
        return raw;
    case NMResponseType::plain:
        return QString::fromUtf8(raw);
    case NMResponseType::json:
        break;
    }
    // The json response type is a wish, and the answer's content type decides: an HTML page comes
    // back as text.
    if (!isJsonType(contentType))
        return QString::fromUtf8(raw);
    // The parser reports an empty document as an error, so a blank JSON body is caught here and
    // becomes a null value with `ok` still true.
    if (raw.trimmed().isEmpty())
        return QVariant();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError) {
        *ok = false;
        // fetch() stores this text in the response before it copies that into the error, so a
        // catcher can still read what arrived.
        return QString::fromUtf8(raw);
    }
    return doc.toVariant();
}
} // namespace

QString nmErrorKindName(NMErrorKind kind)
{
    return requestErrorKindName(kind);
}

QByteArray NMResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

NMError::NMError(NMErrorKind k, QString m, QUrl u, std::optional<NMResponse> r, QString msg)
    : RequestError(k, msg)
    , method(std::move(m))
    , url(std::move(u))
    , response(std::move(r))
{
}

NMSession &AppContext::http()
{
    return get<NMSession>();
}

NM::NM() = default;

// The jar is looked up only when the manager is built. A client() call made before there is a
// session jar leaves this NM's manager with its own default jar, even after setup().
QNetworkAccessManager *NM::client() const
{
    if (!m_client) {
        m_client = std::make_unique<NMClient>();
        m_client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        if (QNetworkCookieJar *jar = sessionJar()) {
            // The manager takes the jar as its child; give it back so every NM shares it.
            m_client->setCookieJar(jar);
            jar->setParent(nullptr);
            m_sharedJar = jar;
        }
    }
    return m_client.get();
}

// This body runs before m_client is destroyed, and a QObject deletes its children. A jar still
// parented to the manager would go with it while other NMs use it. m_sharedJar is a QPointer, so a
// jar that is already gone reads as null.
NM::~NM()
{
    if (!m_client)
        return;
    // Keep the shared jar alive past this manager.
    if (m_sharedJar && m_sharedJar->parent() == m_client.get())
        m_sharedJar->setParent(nullptr);
}

void NM::print(const QString &line)
{
    if (printer)
        printer(line);
    else
        qInfo().noquote() << line;
}

QString NM::maskedUrl(const QUrl &url)
{
    QUrl masked = url;
    if (!masked.password().isEmpty())
        masked.setPassword(QStringLiteral("***"));
    if (masked.hasQuery()) {
        QUrlQuery query(masked);
        // Keys stay percent-encoded through the rebuild, so an escaped "&" inside a key does not
        // turn into a separator.
        auto items = query.queryItems(QUrl::FullyEncoded);
        for (auto &item : items)
            if (!item.second.isEmpty())
                item.second = QStringLiteral("***");
        QUrlQuery out;
        out.setQueryItems(items);
        masked.setQuery(out.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return masked.toString(QUrl::FullyEncoded);
}

QString NM::errorMessageOf(const NMError &error)
{
    return Tr::text(QStringLiteral("dio_") + nmErrorKindName(error.kind));
}

// For a 404 from fetch() this gives the translated kind followed by ": status 404".
QString nmReasonOf(const NMError &error)
{
    const QString kind = NM::errorMessageOf(error);
    return error.message.isEmpty() ? kind : kind + QStringLiteral(": ") + error.message;
}

void NM::handleError(const NMError &error)
{
    print(errorMessageOf(error));
}

// Prints a REQUEST line, then either a RESPONSE line before returning or an ERROR line before
// throwing NMError. The parameters are held by value because the coroutine outlives the call that
// starts it.
QCoro::Task<NMResponse> NM::fetch(
    QString method, QUrl url, QByteArray body, NMOptions options, NMProgress onReceiveProgress)
{
    RequestSpec spec;
    spec.method = method.toLatin1();
    spec.url = url;
    spec.headers = options.headers;
    spec.body = body;
    // The connect time-out runs until the request is out, then the receive time-out between data.
    spec.connectTimeout = spec.sendTimeout = connectTimeout.get();
    spec.receiveTimeout = receiveTimeout.get();
    // The runner's total limit is set to a day, which in practice leaves the time-outs above to
    // end a stalled request.
    spec.totalDeadline = kNoDeadline;
    spec.maxBytes = options.maxBytes;
    // An explicit 0 counts as set and is passed on; the context's setting is used only when the
    // option holds no value.
    spec.maxRedirects = options.maxRedirects.value_or(maxRedirects);
    spec.cancelToken = options.cancelToken;
    spec.cookieJar = sessionJar();
    spec.onProgress = std::move(onReceiveProgress);

    NMResponse response;
    response.method = method;
    response.url = url;

    // Interceptors, request side: log, (cookies are added by the runner from the jar), stamp.
    print(QStringLiteral("REQUEST[") + method + QStringLiteral("] => PATH: ") + maskedUrl(url));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    response.extra.insert(QStringLiteral("request_start_time"), start);

    // Failures are collected here instead of thrown on the spot, so that all three causes share
    // the one log-and-throw block below.
    std::optional<NMError> failure;
    try {
        RequestAnswer answer = co_await RequestRunner::run(std::move(spec));
        response.finalUrl = answer.url;
        response.statusCode = answer.statusCode;
        response.headers = std::move(answer.headers);
        response.raw = std::move(answer.body);
    } catch (const RequestError &e) {
        // Without a response the ERROR line shows "null" in place of a status.
        failure.emplace(e.kind, method, url, std::nullopt, e.message);
    }
    // Redirect and 304 statuses that reach this point fail too. The error's response then has its
    // raw body, but `data` stays null because decoding is skipped.
    if (!failure && (response.statusCode < 200 || response.statusCode > 299)) {
        failure.emplace(NMErrorKind::badResponse, method, url, response,
            QStringLiteral("status ") + QString::number(response.statusCode));
    } else if (!failure) {
        bool ok = true;
        response.data = decodeBody(response.raw, response.header("content-type"), options.responseType, &ok);
        if (!ok)
            failure.emplace(
                NMErrorKind::unknown, method, url, response, QStringLiteral("the JSON answer does not parse"));
    }

    if (failure) {
        const QString code
            = failure->response ? QString::number(failure->response->statusCode) : QStringLiteral("null");
        print(QStringLiteral("ERROR[") + method + QStringLiteral("][") + code + QStringLiteral("] => PATH: ")
            + maskedUrl(url));
        handleError(*failure);
        throw *failure;
    }

    print(QStringLiteral("RESPONSE[") + method + QStringLiteral("][") + QString::number(response.statusCode)
        + QStringLiteral("] => PATH: ") + maskedUrl(url));
    // Elapsed milliseconds, not a clock time: a start of 1000 and an end of 1250 give 250. Only a
    // successful answer gets it.
    response.extra.insert(QStringLiteral("response_time"), QDateTime::currentMSecsSinceEpoch() - start);
    co_return response;
}

QCoro::Task<QVariant> NM::get(QString url, NMProgress onReceiveProgress)
{
    NMResponse r = co_await fetch(QStringLiteral("GET"), QUrl(url), {}, {}, std::move(onReceiveProgress));
    co_return r.data;
}

// The variant's type picks both the bytes and the default content type. An invalid QVariant sends
// an empty body without a content type.
QCoro::Task<QVariant> NM::post(QString url, QVariant body, NMOptions options)
{
    QByteArray bytes;
    QByteArray contentType;
    switch (body.typeId()) {
    case QMetaType::QByteArray:
        bytes = body.toByteArray();
        contentType = "application/octet-stream";
        break;
    case QMetaType::QString:
        bytes = body.toString().toUtf8();
        contentType = "text/plain; charset=utf-8";
        break;
    case QMetaType::UnknownType:
        break;
    default:
        bytes = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact);
        // A JSON document takes only an object or array at its top, so a plain value is wrapped in
        // a list and the brackets are cut off again: 5 becomes "[5]", then "5]", then "5".
        if (bytes.isEmpty()) // a plain value
            bytes = QJsonDocument::fromVariant(QVariantList { body }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        contentType = "application/json; charset=utf-8";
        break;
    }
    // A content type given by the caller wins, however it is spelled, and the header is not sent
    // twice.
    bool hasType = false;
    for (const auto &h : options.headers)
        hasType = hasType || h.first.compare("content-type", Qt::CaseInsensitive) == 0;
    if (!hasType && !contentType.isEmpty())
        options.headers.append({ "Content-Type", contentType });
    NMResponse r = co_await fetch(QStringLiteral("POST"), QUrl(url), bytes, std::move(options));
    co_return r.data;
}

QCoro::Task<std::optional<NMResponse>> NM::download(QString url, QString path, NMProgress onReceiveProgress)
{
    NMResponse r;
    try {
        NMOptions options;
        // With bytes nothing is parsed, so a file that claims to be JSON but is malformed is still
        // saved as it arrived.
        options.responseType = NMResponseType::bytes;
        r = co_await fetch(QStringLiteral("GET"), QUrl(url), {}, options, std::move(onReceiveProgress));
    } catch (const NMError &e) {
        handleError(e);
        co_return std::nullopt;
    }
    // Missing parent folders are created before the write; a relative path is taken from the
    // working directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const QString error = CheckedSaveFile::writeWhole(path, r.raw); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return r;
}

// The guard comes before any change, so a refused second call leaves the session as it was. The
// exception reaches the caller when it awaits the task. A jar set by setCookieJarForTests() also
// counts as set up.
QCoro::Task<void> NM::setup()
{
    print(QStringLiteral("--> NM setup"));
    NMSession &session = AppContext::current().http();
    if (session.setUp)
        throw std::logic_error("NM cookie jar is already set");
    CookieStore::setUpOnFirstUse();
    session.cookieJar = nullptr;
    session.persistent = true;
    session.setUp = true;
    co_return;
}

// The persistent flag takes precedence over the tests' jar. That jar is held by a QPointer, so it
// reads as null once its owner has deleted it.
QNetworkCookieJar *NM::sessionJar()
{
    NMSession &session = AppContext::current().http();
    return session.persistent ? CookieStore::cookieJar() : session.cookieJar.data();
}

// Null when there is no jar or when the tests' jar is of another class.
PersistentCookieJar *NM::cookieJar()
{
    return qobject_cast<PersistentCookieJar *>(sessionJar());
}

// The session does not own the jar, so the caller must keep it alive. Passing null returns the
// session to its state before setup(), which may then run again.
void NM::setCookieJarForTests(QNetworkCookieJar *jar)
{
    NMSession &session = AppContext::current().http();
    session.cookieJar = jar;
    session.persistent = false;
    session.setUp = jar != nullptr;
}

// The slash is added here, so paths are given without a leading one. The host is read on each
// call, so a changed setting shows in the next link built.
NetLink NetLink::onSite(const QString &path)
{
    return NetLink { QStringLiteral("https://") + host.get() + QLatin1Char('/') + path };
}
NetLink NetLink::notices()
{
    return onSite(QStringLiteral("json/notices.json"));
}
NetLink NetLink::dialogs()
{
    return onSite(QStringLiteral("json/dialogs.json"));
}
NetLink NetLink::versionLogs()
{
    return onSite(QStringLiteral("json/versions.json"));
}
NetLink NetLink::feedback()
{
    return onSite(QStringLiteral("json/support.json"));
}
NetLink NetLink::sampleSource()
{
    return onSite(QStringLiteral("json/sample.json"));
}
NetLink NetLink::question()
{
    return onSite(QStringLiteral("product/guide/question.html"));
}
NetLink NetLink::privacy()
{
    return onSite(QStringLiteral("product/privacy/index.html"));
}
NetLink NetLink::openSource()
{
    return onSite(QStringLiteral("product/other/opensource.html"));
}
NetLink NetLink::guideline()
{
    return onSite(QStringLiteral("product/guide/index.html"));
}
NetLink NetLink::plan()
{
    return onSite(QStringLiteral("product/other/plan.html"));
}
NetLink NetLink::introduction()
{
    return onSite(QStringLiteral("product/index.html"));
}
// A fixed address that does not follow the host setting.
NetLink NetLink::storeURL()
{
    return NetLink { storeLink };
}
