#pragma once

#include <QByteArray>
#include <QString>

// Small text tests and encoders shared by the rule modes.
namespace StringExtensions {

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

} // namespace StringExtensions

namespace Uint8ListExtensions {
QString toHexString(const QByteArray &bytes);
}
