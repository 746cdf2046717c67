/*
 * Parses in Qt's strict mode, so malformed text is rejected, not repaired.
 */
#include "core/UriExt.h"

namespace UriExt {

QUrl parseX(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    return url;
}

} // namespace UriExt
