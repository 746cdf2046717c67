/*
 * Gives requests made directly on the network manager the log lines, time stamps and time-outs
 * that NM's own calls have. createRequest() lets the base class start the request, then hangs a
 * timer and signal handlers on the reply, so they live as long as it does. The outcome is left in
 * dynamic properties of the reply for its user to read.
 */
#include "business/network/NMClient.h"

#include "business/network/NM.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace {
QString methodOf(QNetworkAccessManager::Operation op, const QNetworkRequest &request)
{
    switch (op) {
    case QNetworkAccessManager::HeadOperation:
        return QStringLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QStringLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QStringLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QStringLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QStringLiteral("DELETE");
    // A custom request keeps its verb, such as "PATCH", in this attribute.
    default:
        return QString::fromLatin1(request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
    }
}
} // namespace

QNetworkReply *NMClient::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    // A request marked this way gets no log line, stamp or timer here.
    if (request.attribute(kSelfHandled).toBool())
        return reply;
    const QString method = methodOf(op, request);
    const QString path = NM::maskedUrl(request.url());
    NM::print(QStringLiteral("REQUEST[") + method + QStringLiteral("] => PATH: ") + path);
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    reply->setProperty("request_start_time", start);

    // Connect time-out until the request is out, then a receive time-out between data.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Shared by two lambdas that run after this function has returned, so it cannot be a plain
    // local.
    auto sent = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, reply, [reply, sent] {
        // Set before abort(), which makes the reply emit finished(); handlers of that signal can
        // then already read the kind.
        reply->setProperty(
            "nm_error_kind", *sent ? QStringLiteral("receiveTimeout") : QStringLiteral("connectionTimeout"));
        reply->abort();
    });
    // Each signal restarts the full wait: at 60 seconds, data at 0, 50 and 100 seconds keeps the
    // request alive.
    auto onData = [timer, sent] {
        *sent = true;
        timer->start(NM::receiveTimeout);
    };
    connect(reply, &QNetworkReply::requestSent, timer, onData);
    connect(reply, &QNetworkReply::metaDataChanged, timer, onData);
    connect(reply, &QNetworkReply::downloadProgress, timer, onData);
    connect(reply, &QNetworkReply::finished, reply, [reply, timer, method, path, start] {
        // The reply may outlive its end, and a timer left running would then mark it as timed out.
        timer->stop();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // 0 stands for no HTTP status and is logged as "null".
        const int code = status.isValid() ? status.toInt() : 0;
        reply->setProperty("response_time", QDateTime::currentMSecsSinceEpoch() - start);
        if (reply->error() != QNetworkReply::NoError || code < 200 || code > 299)
            NM::print(QStringLiteral("ERROR[") + method + QStringLiteral("][")
                + (code > 0 ? QString::number(code) : QStringLiteral("null")) + QStringLiteral("] => PATH: ") + path);
        else
            NM::print(QStringLiteral("RESPONSE[") + method + QStringLiteral("][") + QString::number(code)
                + QStringLiteral("] => PATH: ") + path);
    });
    timer->start(NM::connectTimeout);
    return reply;
}
