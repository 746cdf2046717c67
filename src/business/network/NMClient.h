#pragma once

#include <QNetworkAccessManager>

// The network manager behind NM::client(): every request made on it directly gets what NM's
// own calls get: the connect and receive time-outs, the "REQUEST[...]", "RESPONSE[...]" and
// "ERROR[...]" log lines with masked URLs, and the stamps "request_start_time" and
// "response_time" (reply properties, milliseconds). A timed-out reply is aborted and carries
// the property "nm_error_kind" ("connectionTimeout" or "receiveTimeout").
class NMClient : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // Requests with this attribute set are handled by their caller (NM::fetch does its own).
    static constexpr QNetworkRequest::Attribute kSelfHandled = QNetworkRequest::Attribute(QNetworkRequest::User + 71);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
