#pragma once

#include <QString>
#include <QUrl>

namespace UriExt {
// The parsed URI, or an empty one when the text is not a valid URI.
QUrl parseX(const QString &text);
} // namespace UriExt
