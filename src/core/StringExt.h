#pragma once

#include <QList>

#include "context/ContextSetting.h"
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <functional>

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0; // exclusive
    qsizetype length() const { return end - start; }
    bool operator==(const TextRange &) const = default;
};

struct HighlightPiece {
    QString text;
    bool matched = false;
    bool operator==(const HighlightPiece &) const = default;
};

struct RangedHit {
    TextRange range;
    QString text;
};

struct ImageRef {
    QString url;
    QMap<QString, QString> headers;
};

// Shared operations on text. Positions and lengths count UTF-16 code units.
namespace StringExt {

// A chapter body that is plain text (a TXT file, text already taken out of markup) as one
// paragraph a line: paragraphs trimmed, line-break runs as one "\n", empty ones dropped, over-long
// ones cut at sentence ends. Never reads markup: "<", ">" and "&" stay as written.
QString pureText(const QString &text);
// A chapter body that may be HTML (a rule's result): a text with tags is reduced to its text
// through the bounded HTML parse first, then cleaned as pureText.
QString pureContent(const QString &html);
QList<TextRange> splitIntoParagraphs(
    const QString &text, bool splitLong = false, bool mergeShort = false, const QRegularExpression *pattern = nullptr);
QString singleWrap(const QString &text);
QString completeLink(const QString &link, const QString &base);
QString baseUrl(const QString &text);
QString urlDecoded(const QString &text);
QString uriRemoveTrailingSlash(const QString &text);
QString persistURL(const QString &text);
QString clean(const QString &text);
QString md5Code(const QString &text);
int levenshteinDistance(const QString &a, const QString &b);
double matchScore(const QString &text, const QString &other);
int similar(const QString &text, const QString &other);
QList<ImageRef> extractImageUrls(const QString &text);
QList<HighlightPiece> splitTextWithHighlightWords(const QString &text, const QStringList &words);
QList<HighlightPiece> splitTextWithPattern(const QString &text, const QRegularExpression &pattern);
QString suitableTitle(const QString &text);
QString findLongestCommonPrefix(const QString &text, const QString &other);
QString safeSubstring(const QString &text, int count);
QString ellipsis(const QString &text, int count);
QString firstLetterCapitalized(const QString &text);
// -1, 0 or 1; throws std::invalid_argument when a compared piece is not a decimal integer.
int compareVersion(const QString &version, const QString &other);

// Evaluates an image URL rule ("url,{options}") into a URL and request headers. The rule
// engine installs the full analyser; until then the option object's "headers" are read.
inline ContextSetting<std::function<ImageRef(const QString &urlRule)>> imageUrlAnalyzer { nullptr };

// Whether a text may be a JSONPath: at most 128 characters, not XML- or JSON-like, not starting
// with a digit, and at most 20 characters outside the JSONPath alphabet.
bool maybeJsonPath(const QString &text);
bool isJson(const QString &text);
bool isXml(const QString &text);
// Whether the text holds something like an HTML tag ("<" then at least one character then ">").
bool maybeHtml(const QString &text);
// The script "escape" form: letters and digits kept, %XX below 256, %uXXXX above.
QString escape(const QString &text);
// Whether c is white space as script regular expressions define "\s".
bool isJsSpace(QChar c);
// Decodes the escape letter at text[i] (after a backslash) into `out` and moves i past it:
// n t r b f, "u" with four hexadecimal digits, any other character as itself. False for a
// "u" without four hexadecimal digits.
bool decodeEscape(const QString &text, qsizetype &i, QString &out);
// Bytes as lower-case hexadecimal digits.
QString toHexString(const QByteArray &bytes);

} // namespace StringExt

namespace TextRangeExt {
QList<RangedHit> removeNextNearRange(const QList<RangedHit> &hits);
}
