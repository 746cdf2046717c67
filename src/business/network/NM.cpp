#include "business/network/NM.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"

#include "CookieStore.h"
#include "business/network/NMClient.h"
#include "common/Tr.h"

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

#include <QCoroNetworkReply>

namespace {

NMErrorKind kindOf(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return NMErrorKind::cancel;
    case QNetworkReply::TimeoutError:
        return NMErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return NMErrorKind::badCertificate;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return NMErrorKind::connectionError;
    default:
        return NMErrorKind::unknown;
    }
}

bool isJsonType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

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
    if (!isJsonType(contentType))
        return QString::fromUtf8(raw);
    if (raw.trimmed().isEmpty())
        return QVariant();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError) {
        *ok = false;
        return QString::fromUtf8(raw);
    }
    return doc.toVariant();
}
} // namespace

QString nmErrorKindName(NMErrorKind kind)
{
    switch (kind) {
    case NMErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case NMErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case NMErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case NMErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case NMErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case NMErrorKind::cancel:
        return QStringLiteral("cancel");
    case NMErrorKind::connectionError:
        return QStringLiteral("connectionError");
    case NMErrorKind::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QByteArray NMResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

NMError::NMError(NMErrorKind k, QString m, QUrl u, std::optional<NMResponse> r, QString msg)
    : std::runtime_error(QString(nmErrorKindName(k) + QStringLiteral(": ") + msg).toStdString())
    , kind(k)
    , method(std::move(m))
    , url(std::move(u))
    , response(std::move(r))
    , message(std::move(msg))
{
}

NMSession &AppContext::http()
{
    return get<NMSession>();
}

NM::NM()
    : m_client(std::make_unique<NMClient>())
{
    m_client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (QNetworkCookieJar *jar = AppContext::current().http().cookieJar) {
        // The manager takes the jar as its child; give it back so every NM shares it.
        m_client->setCookieJar(jar);
        jar->setParent(nullptr);
    }
}

NM::~NM()
{
    // Keep the shared jar alive past this manager.
    QNetworkCookieJar *jar = m_client->cookieJar();
    if (jar && jar->parent() == m_client.get() && AppContext::current().http().cookieJar == jar)
        jar->setParent(nullptr);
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

void NM::handleError(const NMError &error)
{
    print(errorMessageOf(error));
}

QCoro::Task<NMResponse> NM::fetch(
    QString method, QUrl url, QByteArray body, NMOptions options, NMProgress onReceiveProgress)
{
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(NMClient::kSelfHandled, true); // logged, timed and stamped below
    for (const auto &h : options.headers)
        request.setRawHeader(h.first, h.second);

    NMResponse response;
    response.method = method;
    response.url = url;

    // Interceptors, request side: log, (cookies are added by the manager's jar), stamp.
    print(QStringLiteral("REQUEST[") + method + QStringLiteral("] => PATH: ") + maskedUrl(url));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    response.extra.insert(QStringLiteral("request_start_time"), start);

    std::unique_ptr<QNetworkReply> reply(method == QLatin1String("GET") ? m_client->get(request)
            : method == QLatin1String("POST")                           ? m_client->post(request, body)
            : method == QLatin1String("PUT")                            ? m_client->put(request, body)
                                             : m_client->sendCustomRequest(request, method.toLatin1(), body));

    // Connect time-out until the request is out, then a receive time-out between data.
    std::optional<NMErrorKind> timedOut;
    bool sent = false;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply *r = reply.get();
    QObject::connect(&timer, &QTimer::timeout, r, [&timedOut, &sent, r] {
        timedOut = sent ? NMErrorKind::receiveTimeout : NMErrorKind::connectionTimeout;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::requestSent, &timer, [&timer, &sent] {
        sent = true;
        timer.start(receiveTimeout);
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &timer, [&timer, &sent] {
        sent = true;
        timer.start(receiveTimeout);
    });
    QObject::connect(
        r, &QNetworkReply::downloadProgress, &timer, [&timer, &sent, onReceiveProgress](qint64 received, qint64 total) {
            if (sent)
                timer.start(receiveTimeout);
            if (onReceiveProgress)
                onReceiveProgress(received, total);
        });
    bool cancelled = false;
    if (options.cancelToken) {
        QObject::connect(options.cancelToken.get(), &NMCancelToken::cancelled, r, [r, &cancelled] {
            cancelled = true;
            r->abort();
        });
        if (options.cancelToken->isCancelled()) {
            cancelled = true;
            r->abort();
        }
    }
    timer.start(connectTimeout);
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.finalUrl = r->url();
    if (status.isValid())
        response.statusCode = status.toInt();
    response.headers = r->rawHeaderPairs();
    if (r->isOpen())
        response.raw = r->readAll();

    std::optional<NMError> failure;
    if (cancelled) {
        failure.emplace(NMErrorKind::cancel, method, url, std::nullopt, QStringLiteral("cancelled"));
    } else if (timedOut) {
        failure.emplace(*timedOut, method, url, std::nullopt, QStringLiteral("time-out"));
    } else if (r->error() != QNetworkReply::NoError || response.statusCode < 200 || response.statusCode > 299) {
        if (response.statusCode > 0) {
            failure.emplace(NMErrorKind::badResponse, method, url, response,
                QStringLiteral("status ") + QString::number(response.statusCode));
        } else {
            failure.emplace(kindOf(r->error()), method, url, std::nullopt, r->errorString());
        }
    } else {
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
    response.extra.insert(QStringLiteral("response_time"), QDateTime::currentMSecsSinceEpoch() - start);
    co_return response;
}

QCoro::Task<QVariant> NM::get(QString url, NMProgress onReceiveProgress)
{
    NMResponse r = co_await fetch(QStringLiteral("GET"), QUrl(url), {}, {}, std::move(onReceiveProgress));
    co_return r.data;
}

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
        if (bytes.isEmpty()) // a plain value
            bytes = QJsonDocument::fromVariant(QVariantList { body }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        contentType = "application/json; charset=utf-8";
        break;
    }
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
        options.responseType = NMResponseType::bytes;
        r = co_await fetch(QStringLiteral("GET"), QUrl(url), {}, options, std::move(onReceiveProgress));
    } catch (const NMError &e) {
        handleError(e);
        co_return std::nullopt;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const QString error = CheckedSaveFile::writeWhole(path, r.raw); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return r;
}

QCoro::Task<void> NM::setup()
{
    print(QStringLiteral("--> NM setup"));
    NMSession &session = AppContext::current().http();
    if (session.setUp)
        throw std::logic_error("NM cookie jar is already set");
    co_await CookieStore::setup();
    session.cookieJar = CookieStore::cookieJar();
    session.setUp = true;
}

PersistentCookieJar *NM::cookieJar()
{
    return qobject_cast<PersistentCookieJar *>(AppContext::current().http().cookieJar.data());
}

void NM::setCookieJarForTests(QNetworkCookieJar *jar)
{
    NMSession &session = AppContext::current().http();
    session.cookieJar = jar;
    session.setUp = jar != nullptr;
}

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
NetLink NetLink::storeURL()
{
    return NetLink { storeLink };
}
