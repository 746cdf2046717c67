#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Response bytes to text by charset name. Names are looked up lower-case in a fixed table; a name
// not in it decodes as UTF-8. Every decoder is lenient: bytes it cannot map become U+FFFD.
namespace Charsets {

QString decodeBytes(const QByteArray &bytes, const QString &charset);
QByteArray encodeString(const QString &text);
// Text to bytes in the named charset (UTF-8 for a name not in the table); characters the charset
// lacks become its substitute byte.
QByteArray encodeBytes(const QString &text, const QString &charset);
// Whether the (unquoted, lower-cased) name is in the table.
bool isKnown(const QString &charset);

// Bytes decoded by the ICU converter of that name; none when the converter is unknown, the input
// too large, or (strict) at the first malformed sequence. Lenient decoding replaces such bytes.
std::optional<QString> icuDecode(const char *icuName, const char *data, qsizetype size, bool strict = false);

// The charset a leading byte-order mark names, and the mark's length in bytes.
struct Mark {
    QString charset;
    int length;
};
std::optional<Mark> byteOrderMark(const QByteArray &bytes);

} // namespace Charsets
