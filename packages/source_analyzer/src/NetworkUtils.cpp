/*
 * Splits, resolves and rebuilds URLs, and turns response bytes into text. For a link,
 * getAbsoluteURL parses the base, getAbsoluteURLFromUri merges the reference into it part by part
 * as RFC 3986 lays down, UrlParts::toString joins the result, and decodeComponent then undoes the
 * escapes if asked. For a body, parseResponseToString settles on one charset first and decodes
 * once. Parsing and decoding report failure as an empty optional, and the link functions answer
 * that by falling back to text they already hold.
 */
#include "NetworkUtils.h"

#include "JsEngine.h"
#include "core/Charsets.h"

#include <QDebug>
#include <QStringDecoder>

namespace NetworkUtils {

namespace {

bool validScheme(const QString &s)
{
    // QChar::isLetter also accepts letters outside ASCII, hence the extra range test; the empty
    // test must come first because s[0] is read next.
    if (s.isEmpty() || !(s[0].unicode() < 128 && s[0].isLetter()))
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-'
                || u == '.'))
            return false;
    }
    return true;
}

// Works through the path from the left, moving finished segments from input to output. For
// "/a/b/../c" the output grows to "/a/b", "/../c" then drops "/b" and leaves "/c" as input, and
// the result is "/a/c".
QString removeDotSegments(const QString &path)
{
    QString input = path;
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith(QLatin1String("../")))
            input.remove(0, 3);
        else if (input.startsWith(QLatin1String("./")))
            input.remove(0, 2);
        else if (input.startsWith(QLatin1String("/./")))
            input.replace(0, 3, QStringLiteral("/"));
        else if (input == QLatin1String("/."))
            input = QStringLiteral("/");
        else if (input.startsWith(QLatin1String("/../")) || input == QLatin1String("/..")) {
            // Skipping three characters keeps the slash that begins the next segment. A ".." with
            // nothing left to drop leaves the output empty, so a path cannot climb above its root.
            input = input == QLatin1String("/..") ? QStringLiteral("/") : input.mid(3);
            const qsizetype last = output.lastIndexOf(u'/');
            output.truncate(last < 0 ? 0 : last);
        } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
            input.clear();
        } else {
            // The search starts after a leading slash, so a segment carries its own slash and at
            // least one character is consumed per round; without that the loop would not end on
            // "/a".
            const qsizetype next = input.indexOf(u'/', input.startsWith(u'/') ? 1 : 0);
            const qsizetype end = next < 0 ? input.size() : next;
            output += QStringView(input).left(end);
            input.remove(0, end);
        }
    }
    return output;
}

} // namespace

std::optional<UrlParts> UrlParts::parse(const QString &text)
{
    UrlParts p;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // scheme
    const qsizetype colon = text.indexOf(u':');
    if (colon > 0) {
        // Position of the first "/", "?" or "#". A colon behind it belongs to a later part:
        // "a/b:c" has no scheme, while "localhost:80/x" reads as scheme "localhost" with path
        // "80/x".
        const qsizetype stop = [&] {
            for (qsizetype k = 0; k < n; ++k)
                if (text[k] == u'/' || text[k] == u'?' || text[k] == u'#')
                    return k;
            return n;
        }();
        if (colon < stop && validScheme(text.left(colon))) {
            p.scheme = text.left(colon);
            i = colon + 1;
        }
    }
    if (QStringView(text).mid(i).startsWith(QLatin1String("//"))) {
        qsizetype end = i + 2;
        while (end < n && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        p.authority = text.mid(i + 2, end - i - 2);
        i = end;
        // A port must be digits.
        QString hostPort = *p.authority;
        // User information may hold colons, so it is cut off before the port is looked for.
        const qsizetype at = hostPort.lastIndexOf(u'@');
        if (at >= 0)
            hostPort = hostPort.mid(at + 1);
        // A bracketed host such as "[::1]" has colons of its own, so the last colon need not start
        // a port and the digit test is left out. For other hosts an empty port, as in "host:",
        // passes.
        if (!hostPort.startsWith(u'[')) {
            const qsizetype c = hostPort.lastIndexOf(u':');
            if (c >= 0) {
                for (QChar d : QStringView(hostPort).mid(c + 1))
                    if (!d.isDigit())
                        return std::nullopt;
            }
        }
    }
    qsizetype end = i;
    while (end < n && text[end] != u'?' && text[end] != u'#')
        ++end;
    p.path = text.mid(i, end - i);
    i = end;
    // A bare "?" sets the query to an empty text instead of leaving it unset. toString relies on
    // that difference to write the "?" back, and reference resolution to tell "no query" from
    // "empty query"; the fragment works alike.
    if (i < n && text[i] == u'?') {
        end = i + 1;
        while (end < n && text[end] != u'#')
            ++end;
        p.query = text.mid(i + 1, end - i - 1);
        i = end;
    }
    if (i < n && text[i] == u'#')
        p.fragment = text.mid(i + 1);
    return p;
}

QString UrlParts::toString() const
{
    QString out;
    if (scheme)
        out += *scheme + u':';
    if (authority)
        out += QStringLiteral("//") + *authority;
    out += path;
    if (query)
        out += u'?' + *query;
    if (fragment)
        out += u'#' + *fragment;
    return out;
}

QString UrlParts::host() const
{
    if (!authority)
        return QString();
    QString h = *authority;
    const qsizetype at = h.lastIndexOf(u'@');
    if (at >= 0)
        h = h.mid(at + 1);
    // The brackets are stripped: "[::1]:80" gives "::1". This has to come before the port cut,
    // which would otherwise split the address at one of its colons.
    if (h.startsWith(u'[')) {
        const qsizetype close = h.indexOf(u']');
        return close < 0 ? h : h.mid(1, close - 1);
    }
    const qsizetype c = h.lastIndexOf(u':');
    if (c >= 0)
        h.truncate(c);
    return h.toLower();
}

std::optional<QString> getCharset(const Headers &headers)
{
    QString value;
    for (const auto &h : headers) {
        if (h.first.toLower() == "content-type") {
            value = QString::fromLatin1(h.second);
            break;
        }
    }
    // A folded header holds its values joined with ","; a comma inside quotes is no separator.
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'"')
            quoted = !quoted;
        else if (value[i] == u',' && !quoted) {
            value.truncate(i);
            break;
        }
    }
    for (const QString &piece : value.split(u';')) {
        QStringList parts = piece.split(u'=');
        for (QString &p : parts)
            p = p.trimmed();
        if (parts.first().toLower() == QLatin1String("charset"))
            return parts.last();
    }
    return std::nullopt;
}

QString parseResponseToString(const Headers &headers, const QByteArray &body, const EncodingDetector &detector)
{
    if (const std::optional<Charsets::Mark> mark = Charsets::byteOrderMark(body))
        return Charsets::decodeBytes(body.mid(mark->length), mark->charset);
    std::optional<QString> charset = getCharset(headers);
    // A detector that holds no function counts as an empty name, so charset has a value by the
    // time it is dereferenced below.
    if (!charset)
        charset = detector ? detector(body) : QString();
    return Charsets::decodeBytes(body, *charset);
}

QString parseResponseToString(const Headers &headers, const QByteArray &body)
{
    return parseResponseToString(
        headers, body, [](const QByteArray &bytes) { return JsEngine::shared().detectEncoding(bytes); });
}

std::optional<QString> decodeComponent(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    // Escapes are gathered as bytes and decoded together at the end, since one character may span
    // several of them: "%E4%BD%A0" is three bytes but a single character.
    QByteArray bytes;
    bytes.reserve(text.size());
    auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            // An escape cut short by the end of the text yields -1 here and fails like a wrong
            // digit, without reading past the end.
            const int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes.append(char(hi * 16 + lo));
            i += 2;
        } else {
            // Keep the character as it stands; surrogate pairs stay together.
            qsizetype len = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                len = 2;
            bytes.append(QStringView(text).mid(i, len).toUtf8());
            i += len - 1;
        }
    }
    // Stateless makes a sequence that breaks off at the end of the bytes an error; a stateful
    // decoder would keep it waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

QString getAbsoluteURLFromUri(const std::optional<UrlParts> &base, const QString &urlText)
{
    const QString url = urlText.trimmed();
    if (!base)
        return url;
    const std::optional<UrlParts> ref = UrlParts::parse(url);
    // An absolute reference without a fragment is returned as written, dot segments included; one
    // with a fragment goes on to be normalized below.
    if (ref && ref->scheme && !ref->fragment)
        return url;
    // A data URL with "#" in its content gets past the check above. Returning it here keeps
    // dot-segment removal away from its payload.
    if (url.startsWith(QLatin1String("data:")))
        return url;
    if (url.startsWith(QLatin1String("javascript")))
        return QString();
    if (!ref) {
        qDebug().noquote() << QStringLiteral("Error resolving URL: cannot parse ") + url;
        return url;
    }
    UrlParts t;
    if (ref->scheme) {
        t = *ref;
        t.path = removeDotSegments(ref->path);
    } else {
        if (ref->authority) {
            t.authority = ref->authority;
            t.path = removeDotSegments(ref->path);
            t.query = ref->query;
        } else {
            if (ref->path.isEmpty()) {
                t.path = base->path;
                t.query = ref->query ? ref->query : base->query;
            } else {
                if (ref->path.startsWith(u'/')) {
                    t.path = removeDotSegments(ref->path);
                } else {
                    QString merged;
                    if (base->authority && base->path.isEmpty())
                        merged = u'/' + ref->path;
                    else
                        merged = base->path.left(base->path.lastIndexOf(u'/') + 1) + ref->path;
                    t.path = removeDotSegments(merged);
                }
                t.query = ref->query;
            }
            t.authority = base->authority;
        }
        t.scheme = base->scheme;
    }
    // The fragment comes from the reference alone; that of the base is not carried over.
    t.fragment = ref->fragment;
    return t.toString();
}

QString getAbsoluteURL(const QString &baseUrl, const QString &url, bool decode)
{
    if (baseUrl.isEmpty())
        return url.trimmed();
    // Only the text before the first comma serves as the base address.
    const QString address = baseUrl.section(u',', 0, 0);
    std::optional<UrlParts> base = UrlParts::parse(address);
    if (!base)
        qDebug().noquote() << QStringLiteral("Error parsing URL: invalid port in ") + address;
    const QString resolved = getAbsoluteURLFromUri(base, url);
    if (!decode)
        return resolved;
    // If the escapes do not decode to valid UTF-8, the resolved address is kept in its escaped
    // form.
    return decodeComponent(resolved).value_or(resolved);
}

std::optional<QString> getBaseUrl(const QString &url)
{
    const QString lower = url.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return std::nullopt;
    if (url.size() < 10)
        return std::nullopt;
    const qsizetype slash = url.indexOf(u'/', 9);
    return slash < 0 ? url : url.left(slash);
}

QString getSubDomain(const QString &url)
{
    // Text that is not http or https is parsed whole. The result is empty when it has no
    // authority, and the text itself when parsing fails on the port.
    const QString text = getBaseUrl(url).value_or(url);
    const std::optional<UrlParts> parts = UrlParts::parse(text);
    if (!parts)
        return text;
    return parts->host();
}

} // namespace NetworkUtils
