#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The HTTP response a rule request's text came from.
struct HttpResponse {
    int statusCode = 200;
    QString statusMessage;
    QByteArray data;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString requestPath;

    // The response data as text.
    QString toString() const { return QString::fromUtf8(data); }
};

// The text answer of a rule request: exactly one of body and errorBody is set.
class StrResponse
{
public:
    HttpResponse response;
    std::optional<QString> body;
    std::optional<QString> errorBody;

    // A made-up 200 "OK" response holding the text, for a request of the URL.
    static StrResponse fromUrl(const QString &body, const QString &url);
    QString toString() const { return response.toString(); }
};
