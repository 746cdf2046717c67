#pragma once

#include <QRegularExpression>
#include <QString>

// Turns a pattern written with JavaScript-style "\uXXXX" escapes into the form Qt's engine takes
// ("\x{XXXX}"); an escaped backslash stays as it is.
QString jsPattern(const QString &pattern);
QRegularExpression jsRegExp(
    const QString &pattern, QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// Shared patterns, compiled once. Case-sensitive; \w is ASCII.
struct RegExps {
    static const QRegularExpression &htmlTag();
    static const QRegularExpression &noWords();
    static const QRegularExpression &htmlWhiteSpace();
    static const QRegularExpression &url();
    static const QRegularExpression &engineUrl();
    static const QRegularExpression &innerUrl();
    static const QRegularExpression &newline();
    static const QRegularExpression &noLetters();
    static const QRegularExpression &talkNewline();
};
