#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// Response text and link helpers of the rule engine.
namespace NetworkUtils {

using Headers = QList<QPair<QByteArray, QByteArray>>;
// Answers a lower-case charset name for the bytes, or the empty text.
using EncodingDetector = std::function<QString(const QByteArray &)>;

// A parsed URL reference (RFC 3986 components).
struct UrlParts {
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    static std::optional<UrlParts> parse(const QString &text);
    QString toString() const;
    QString host() const;
};

// The charset parameter of the response's content type (quotes and case kept), or none. Of a
// content type sent more than once (as a header of its own or folded into one value joined with
// ","), the first value counts.
std::optional<QString> getCharset(const Headers &headers);
// A leading byte-order mark decides (and is no part of the text); else the declared charset; else
// the detector (the script engine's) names it.
QString parseResponseToString(const Headers &headers, const QByteArray &body, const EncodingDetector &detector);
// Without a declared charset the app-wide script engine's charset script names it.
QString parseResponseToString(const Headers &headers, const QByteArray &body);

QString getAbsoluteURL(const QString &baseUrl, const QString &url, bool decode = true);
QString getAbsoluteURLFromUri(const std::optional<UrlParts> &base, const QString &url);
std::optional<QString> getBaseUrl(const QString &url);
QString getSubDomain(const QString &url);
// Percent-escapes decoded as UTF-8 ("+" stays); none on a malformed escape or invalid UTF-8.
std::optional<QString> decodeComponent(const QString &text);

} // namespace NetworkUtils
