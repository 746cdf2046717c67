/*
 * Text helpers for links, titles, versions, fuzzy matching and the recognition and escaping of
 * rule text. Link completion takes the longest path: it picks a base, settles the simple forms
 * itself and hands the rest to a resolver that splits both URLs into parts and joins them again.
 * Image extraction leaves each link to the imageUrlAnalyzer hook when one is set, and otherwise
 * reads the request headers itself. The XML and JSON tests look only at the outer characters and
 * also serve to rule texts out as JSON paths. The escape decoder is shared with the lenient JSON
 * parser.
 */
#include "core/StringExt.h"

#include "core/RegExps.h"
#include "core/UriExt.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace StringExt {

namespace {

// The flags tell an empty part from an absent one: "a?" and "a" both have an empty query, but only
// the first gets its question mark back when joined.
struct UrlParts {
    QString scheme, authority, path, query, fragment;
    bool hasAuthority = false, hasQuery = false, hasFragment = false;
};

// The order of the cuts matters. The fragment goes first, since a question mark after # belongs to
// it; the query goes before the scheme and authority, so colons and slashes inside it are not
// mistaken for structure.
UrlParts splitUrl(const QString &url)
{
    UrlParts p;
    QString rest = url;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        p.fragment = rest.mid(hash + 1);
        p.hasFragment = true;
        rest.truncate(hash);
    }
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        p.query = rest.mid(q + 1);
        p.hasQuery = true;
        rest.truncate(q);
    }
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    if (const auto m = schemeRe.match(rest); m.hasMatch()) {
        p.scheme = m.captured(1);
        rest = rest.mid(m.capturedLength());
    }
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
        // Without a further slash the rest is all authority and the path stays empty, a case
        // resolveRfc3986 treats separately when it merges.
        p.authority = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
        p.hasAuthority = true;
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    p.path = rest;
    return p;
}

// Walks the segments with `out` as a stack: "/a/b/../c" pushes a and b, pops b and pushes c,
// giving "/a/c". For an absolute path the empty piece before the first slash is skipped and the
// slash put back at the end.
QString removeDotSegments(const QString &path)
{
    QStringList out;
    QString input = path;
    const bool absolute = input.startsWith(QLatin1Char('/'));
    const QStringList segments = input.split(QLatin1Char('/'));
    for (qsizetype i = absolute ? 1 : 0; i < segments.size(); ++i) {
        const QString &s = segments[i];
        const bool last = i == segments.size() - 1;
        if (s == QLatin1String(".")) {
            if (last)
                out.append(QString());
        } else if (s == QLatin1String("..")) {
            // At the root there is nothing to pop, so "/../a" becomes "/a".
            if (!out.isEmpty())
                out.removeLast();
            // A closing dot segment names a folder; the empty segment keeps the final slash, so
            // "/a/b/.." gives "/a/".
            if (last)
                out.append(QString());
        } else {
            out.append(s);
        }
    }
    return (absolute ? QStringLiteral("/") : QString()) + out.join(QLatin1Char('/'));
}

// Standard relative resolution on the text as given (nothing is re-encoded or decoded).
QString resolveRfc3986(const QString &base, const QString &ref)
{
    const UrlParts b = splitUrl(base);
    const UrlParts r = splitUrl(ref);
    UrlParts t;
    if (!r.scheme.isEmpty()) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.authority = r.authority;
            t.hasAuthority = true;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
            t.hasQuery = r.hasQuery;
        } else {
            // A reference of only a query or fragment keeps the base path, and also the base query
            // unless it brings its own.
            if (r.path.isEmpty()) {
                t.path = b.path;
                t.query = r.hasQuery ? r.query : b.query;
                t.hasQuery = r.hasQuery || b.hasQuery;
            } else {
                if (r.path.startsWith(QLatin1Char('/'))) {
                    t.path = removeDotSegments(r.path);
                } else {
                    QString merged;
                    // A base that is only a host has no slash to cut at, so one is supplied.
                    // Otherwise the part after the last slash is replaced: "/a/b" with "c" gives
                    // "/a/c".
                    if (b.hasAuthority && b.path.isEmpty())
                        merged = QLatin1Char('/') + r.path;
                    else
                        merged = b.path.left(b.path.lastIndexOf(QLatin1Char('/')) + 1) + r.path;
                    t.path = removeDotSegments(merged);
                }
                t.query = r.query;
                t.hasQuery = r.hasQuery;
            }
            t.authority = b.authority;
            t.hasAuthority = b.hasAuthority;
        }
        t.scheme = b.scheme;
    }
    // The base's fragment is not inherited, even when the reference is empty.
    t.fragment = r.fragment;
    t.hasFragment = r.hasFragment;
    QString out;
    if (!t.scheme.isEmpty())
        out += t.scheme + QLatin1Char(':');
    if (t.hasAuthority)
        out += QStringLiteral("//") + t.authority;
    out += t.path;
    if (t.hasQuery)
        out += QLatin1Char('?') + t.query;
    if (t.hasFragment)
        out += QLatin1Char('#') + t.fragment;
    return out;
}

bool startsWithCi(const QString &text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// Reduces a URL to scheme, host and port. Anything but http or https with a host gives an empty
// text, which completeLink then takes as no usable base.
QString baseUrl(const QString &text)
{
    const QUrl url = UriExt::parseX(text);
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    const int port = url.port();
    // QUrl reports -1 when no port is written. Port 80 is dropped for http and 443 for https, so
    // both spellings of an origin compare equal; 443 on http stays.
    if (port >= 0
        && !((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443)))
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

QString completeLink(const QString &linkIn, const QString &baseIn)
{
    QString link = linkIn;
    QString base;
    // A root-relative link needs only the origin, while "//host" links and relative ones keep the
    // base as given.
    if (baseIn.isEmpty())
        base = QStringLiteral("https://");
    else if (link.startsWith(QLatin1Char('/')) && !link.startsWith(QLatin1String("//")))
        base = baseUrl(baseIn);
    else
        base = baseIn;
    if (startsWithCi(link, QLatin1String("file://")))
        link = link.mid(7);
    // Returned as it is when there is nothing to complete, when the link already starts with http,
    // or when the base is no web address.
    if (link.isEmpty() || startsWithCi(link, QLatin1String("http")) || !startsWithCi(base, QLatin1String("http")))
        return link;
    if (link.startsWith(QLatin1String("//"))) {
        // A link that brings its own host borrows only the scheme, which is the text before the
        // base's first colon.
        const qsizetype colon = base.indexOf(QLatin1Char(':'));
        return base.left(colon) + QLatin1Char(':') + link;
    }
    if (link.startsWith(QLatin1Char('/')))
        return resolveRfc3986(base, link);
    // The base has no host yet ("https://"): the link names it.
    const UrlParts b = splitUrl(base);
    if (b.authority.isEmpty())
        return base + (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + link;
    // Links written relative to the site whose head repeats the base's last path segments
    // ("book/125.html" against ".../book/12") continue the base where it overlaps.
    const qsizetype pathStart = base.size() - b.path.size() - (b.hasQuery ? b.query.size() + 1 : 0)
        - (b.hasFragment ? b.fragment.size() + 1 : 0);
    if (!b.hasQuery && !b.hasFragment) {
        // Goes from left to right over the starts of path segments, so the longest overlap wins.
        // With the base path "/book/12", the tail "book/12" begins "book/125.html", and the result
        // has the path "/book/125.html" instead of "/book/book/125.html".
        for (qsizetype i = pathStart + 1; i < base.size(); ++i) {
            if (base.at(i - 1) == QLatin1Char('/') && link.startsWith(QStringView(base).mid(i)))
                return base.left(i) + link;
        }
    }
    return resolveRfc3986(base, link);
}

QString urlDecoded(const QString &text)
{
    // Percent-decoding as a URI component: invalid escapes or bytes leave the text unchanged.
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c == '%') {
            // An escape needs two characters after the percent sign; a cut-off one returns the
            // input untouched, including the escapes already decoded.
            if (i + 2 >= utf8.size())
                return text;
            bool ok = false;
            const int v = utf8.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok)
                return text;
            bytes.append(char(v));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    QString decoded = QString::fromUtf8(bytes);
    // A replacement character that the input lacked means the decoded bytes were not valid UTF-8.
    // One that was already there proves nothing, so the decoded text is kept.
    if (decoded.contains(QChar::ReplacementCharacter) && !text.contains(QChar::ReplacementCharacter))
        return text;
    return decoded;
}

QString uriRemoveTrailingSlash(const QString &text)
{
    return text.endsWith(QLatin1Char('/')) ? text.left(text.size() - 1) : text;
}

QString persistURL(const QString &text)
{
    // Decoding comes first, so a final slash written as %2F is removed too. Just one slash goes.
    return uriRemoveTrailingSlash(urlDecoded(text));
}

QString clean(const QString &text)
{
    // A whole run of other characters becomes one underscore. Trimming first keeps outer white
    // space from turning into underscores.
    static const QRegularExpression re = jsRegExp(QStringLiteral("[^\\w\\u4e00-\\u9fa5]+"));
    QString s = text.trimmed();
    s.replace(re, QStringLiteral("_"));
    return s;
}

QString md5Code(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Keeps two rows of the edit-distance table instead of all of it. prev[j] is the cost of turning
// the first i - 1 characters of `a` into the first j of `b`; the first row is just j insertions.
int levenshteinDistance(const QString &a, const QString &b)
{
    const qsizetype n = a.size(), m = b.size();
    std::vector<int> prev(size_t(m + 1)), cur(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        prev[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            if (a.at(i - 1) == b.at(j - 1))
                cur[size_t(j)] = prev[size_t(j - 1)];
            else
                cur[size_t(j)] = 1 + std::min({ prev[size_t(j)], cur[size_t(j - 1)], prev[size_t(j - 1)] });
        }
        // The finished row becomes the previous one, so the answer is in `prev` after the loop,
        // also when `a` is empty and the loop never runs.
        std::swap(prev, cur);
    }
    return prev[size_t(m)];
}

// Scores from 0 to 1. A contained text counts by its share of the length and by how early it
// starts: "cd" in "abcdef" gives (1 - 2/6) * (2/6), about 0.22. An empty `other` is found at 0 and
// scores 0.
double matchScore(const QString &text, const QString &other)
{
    const double L = double(text.size());
    const double l = double(other.size());
    if (L == 0 && l == 0)
        return 1.0; // two empty texts are alike
    const qsizetype i = text.indexOf(other);
    if (i >= 0 && L > 0)
        return (1.0 - double(i) / L) * (l / L);
    // Without containment the similarity is halved, so it cannot exceed 0.5: "abc" against "abd"
    // has distance 1 and scores (1 - 1/3) / 2, about 0.33.
    const double d = levenshteinDistance(text, other);
    return (1.0 - d / std::max(L, l)) / 2.0;
}

int similar(const QString &text, const QString &other)
{
    // The cast drops the fraction, so 0.339 gives 33.
    return int(matchScore(text, other) * 100.0);
}

QList<ImageRef> extractImageUrls(const QString &text)
{
    static const QRegularExpression imgRe(QStringLiteral("<img[^>]+>"));
    static const QRegularExpression optionRe(QStringLiteral(",\\s*\\{.+}"));
    static const QRegularExpression srcRe(QStringLiteral("src=\"([^\"]+)\""));
    QList<ImageRef> refs;
    auto it = imgRe.globalMatch(text);
    while (it.hasNext()) {
        QString tag = it.next().captured(0);
        QString option;
        if (const auto om = optionRe.match(tag); om.hasMatch()) {
            option = om.captured(0);
            // The options sit inside the src quotes and contain quotes themselves. Cutting the tag
            // at their comma and closing the quote again lets srcRe capture the bare URL:
            // src="a.png, {"x":1}" is read as src="a.png".
            tag = tag.left(om.capturedStart()) + QLatin1Char('"');
        }
        const QString url = srcRe.match(tag).captured(1);
        const QString rule = url + option;
        if (imageUrlAnalyzer) {
            refs.append(imageUrlAnalyzer(rule));
            continue;
        }
        ImageRef ref { url, {} };
        if (!option.isEmpty()) {
            const QString json = option.mid(option.indexOf(QLatin1Char('{')));
            const auto j = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
            // The contains test has to come first: on a const JSON object, operator[] requires the
            // key to exist.
            if (j.is_object() && j.contains("headers")) {
                auto headers = j["headers"];
                // Headers may come as an object or as a string holding one. If that string does
                // not parse, the result is no object and no headers are added.
                if (headers.is_string())
                    headers = nlohmann::ordered_json::parse(headers.get<std::string>(), nullptr, false);
                if (headers.is_object())
                    for (auto h = headers.begin(); h != headers.end(); ++h)
                        ref.headers.insert(QString::fromStdString(h.key()),
                            h->is_string() ? QString::fromStdString(h->get<std::string>())
                                           : QString::fromStdString(h->dump()));
            }
        }
        refs.append(ref);
    }
    return refs;
}

// The pieces joined in order give back the text, with the flag set on the matched ones. Empty text
// gives no pieces at all.
QList<HighlightPiece> splitTextWithPattern(const QString &text, const QRegularExpression &pattern)
{
    QList<HighlightPiece> pieces;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // An empty match would add an empty highlighted piece.
        if (m.capturedLength() == 0)
            continue;
        if (m.capturedStart() > last)
            pieces.append({ text.mid(last, m.capturedStart() - last), false });
        pieces.append({ m.captured(0), true });
        last = m.capturedEnd();
    }
    if (last < text.size())
        pieces.append({ text.mid(last), false });
    return pieces;
}

// Words are escaped, so their punctuation is taken literally. At the same position the word listed
// first wins: "ab" before "abc" highlights only "ab". An empty list makes an empty pattern, whose
// matches are skipped, so the text stays one plain piece.
QList<HighlightPiece> splitTextWithHighlightWords(const QString &text, const QStringList &words)
{
    QStringList escaped;
    for (const QString &w : words)
        escaped.append(QRegularExpression::escape(w));
    const QRegularExpression re(escaped.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return { { text, false } };
    return splitTextWithPattern(text, re);
}

QString suitableTitle(const QString &text)
{
    static const QRegularExpression sep(QStringLiteral("\\W+"));
    const QStringList pieces = text.split(sep);
    // Up to two pieces are all kept, and from three on only the first two: "Hello, big world"
    // gives "Hello-big".
    if (pieces.size() < 3)
        return pieces.join(QLatin1Char('-'));
    return pieces.mid(0, 2).join(QLatin1Char('-'));
}

QString findLongestCommonPrefix(const QString &text, const QString &other)
{
    const qsizetype n = std::min(text.size(), other.size());
    qsizetype i = 0;
    while (i < n && text.at(i) == other.at(i))
        ++i;
    return text.left(i);
}

// Counts grapheme clusters, not UTF-16 units, so a surrogate pair or a letter with combining marks
// is not cut in half. A text with fewer clusters than `count` comes back whole.
QString safeSubstring(const QString &text, int count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype pos = 0;
    while (clusters < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        pos = next;
        ++clusters;
    }
    return text.left(pos);
}

QString ellipsis(const QString &text, int count)
{
    // The cut is made before line breaks are collapsed, so a run of breaks uses up part of `count`
    // although it shows as one space.
    QString s = count < text.size() ? safeSubstring(text, count) + QStringLiteral("...") : text;
    static const QRegularExpression breaks(QStringLiteral("[\n\r]+"));
    s.replace(breaks, QStringLiteral(" "));
    return s;
}

QString firstLetterCapitalized(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// Compares part by part as numbers, so "1.10" is above "1.9". Equal texts return 0 before any
// parsing, even if they are not numeric. Callers must expect std::invalid_argument for a part that
// is no number.
int compareVersion(const QString &version, const QString &other)
{
    if (version == other)
        return 0;
    static const QRegularExpression sep(QStringLiteral("[.\\-_]"));
    const QStringList a = version.split(sep, Qt::SkipEmptyParts);
    const QStringList b = other.split(sep, Qt::SkipEmptyParts);
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        bool okA = false, okB = false;
        // Only parts up to the first difference are read: "2.x" against "1.y" is settled by 2 and
        // 1 and does not throw.
        const qlonglong x = a[i].toLongLong(&okA);
        const qlonglong y = b[i].toLongLong(&okB);
        if (!okA || !okB)
            throw std::invalid_argument(
                QString(QStringLiteral("not a version number: ") + (okA ? b[i] : a[i])).toStdString());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With all shared parts equal the longer version is the later one, so "1.0" is above "1". The
    // extra parts are not parsed.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Text tests and encoders of the rule modes.
bool isJsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
        || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

static bool inJsonPathAlphabet(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '$':
    case '.':
    case '\'':
    case '"':
    case '[':
    case ']':
    case '(':
    case ')':
    case '@':
    case '!':
    case '>':
    case '<':
    case '=':
    case '~':
    case ',':
    case ':':
    case '?':
    case '*':
    case '_':
    case '-':
        return true;
    default:
        return isJsSpace(c);
    }
}

// A rough guess by alphabet: up to 20 characters outside the path alphabet are tolerated, and
// white space counts as inside it. Text over 128 characters, whole XML or JSON, and text starting
// with a digit are ruled out first. An empty text passes.
bool maybeJsonPath(const QString &text)
{
    if (text.size() > 128)
        return false;
    if (isXml(text) || isJson(text))
        return false;
    if (!text.isEmpty() && text[0].unicode() >= '0' && text[0].unicode() <= '9')
        return false;
    int foreign = 0;
    for (QChar c : text) {
        if (!inJsonPathAlphabet(c))
            ++foreign;
    }
    if (foreign <= 20)
        return true;
    qDebug().noquote() << QStringLiteral("maybeJsonPath: ") + text + QStringLiteral(", matches: ")
            + QString::number(foreign);
    return false;
}

// Looks only at the outer brackets after trimming, so "{abc}" passes; whether it parses is left to
// the decoders.
bool isJson(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    return (t.startsWith(u'{') && t.endsWith(u'}')) || (t.startsWith(u'[') && t.endsWith(u']'));
}

bool isXml(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.startsWith(u'<') && t.endsWith(u'>');
}

bool maybeHtml(const QString &text)
{
    // "<[^>]+>": a '<' whose next '>' is not the character right after it.
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        const qsizetype close = text.indexOf(u'>', i + 1);
        // If this '<' has no '>' after it, no later one has either, so the search can stop.
        if (close < 0)
            return false;
        // For "<>" the two positions are adjacent, and the search goes on from the next '<'.
        if (close > i + 1)
            return true;
    }
    return false;
}

QString escape(const QString &text)
{
    static const char *kHex = "0123456789abcdef";
    QString out;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += ch;
        } else if (c <= 15) {
            // One hex digit needs its leading zero written out: a line feed, 10, becomes "%0a".
            // From 16 on the two halves of the byte give the digits, so U+00E9 becomes "%e9".
            out += QLatin1String("%0") + QChar(kHex[c]);
        } else if (c <= 255) {
            out += u'%';
            out += QChar(kHex[c >> 4]);
            out += QChar(kHex[c & 15]);
        } else {
            out += QLatin1String("%u") + QString::number(c, 16);
        }
    }
    return out;
}

QString toHexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Expects `i` on the character after the backslash, within the text, and leaves it past the
// escape. The caller must check the bounds first, as the lenient JSON parser does.
bool decodeEscape(const QString &text, qsizetype &i, QString &out)
{
    const QChar c = text[i++];
    switch (c.unicode()) {
    case 'n':
        out += u'\n';
        return true;
    case 't':
        out += u'\t';
        return true;
    case 'r':
        out += u'\r';
        return true;
    case 'b':
        out += u'\b';
        return true;
    case 'f':
        out += u'\f';
        return true;
    case 'u': {
        bool ok = false;
        const QString hex = text.mid(i, 4);
        const uint code = hex.toUInt(&ok, 16);
        // Near the end of the text mid() returns fewer than four characters, which could still
        // parse as a number; the size test refuses them.
        if (!ok || hex.size() != 4)
            return false;
        out += QChar(char16_t(code));
        i += 4;
        return true;
    }
    default:
        // Other characters stand for themselves, which covers escaped quotes, slashes and
        // backslashes.
        out += c;
        return true;
    }
}

} // namespace StringExt

namespace TextRangeExt {

// Drops a hit that closely follows the kept one when one text contains the other. Each kept hit
// removes at most its direct successor, so of three identical near hits the first and third
// remain.
QList<RangedHit> removeNextNearRange(const QList<RangedHit> &hits)
{
    if (hits.size() < 2)
        return hits;
    QList<RangedHit> out;
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const RangedHit &hit = hits[i];
        out.append(hit);
        if (i + 1 < hits.size()) {
            const RangedHit &next = hits[i + 1];
            // The gap runs from the end of one hit to the start of the next: 50 to 65 is 15 and
            // counts as near. Overlapping hits give a negative gap and count too.
            if (next.range.start - hit.range.end < 20 && (hit.text.contains(next.text) || next.text.contains(hit.text)))
                ++i; // skip the near repeat
        }
    }
    return out;
}

} // namespace TextRangeExt
