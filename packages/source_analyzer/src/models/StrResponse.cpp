/*
 * Wraps text already at hand as a successful response, its data being the UTF-8 bytes.
 */
#include "models/StrResponse.h"

StrResponse StrResponse::fromUrl(const QString &body, const QString &url)
{
    StrResponse r;
    r.response.statusCode = 200;
    r.response.statusMessage = QStringLiteral("OK");
    r.response.data = body.toUtf8();
    r.response.requestPath = url;
    r.body = body;
    return r;
}
