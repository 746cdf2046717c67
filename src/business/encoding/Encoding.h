#pragma once

#include <QByteArray>
#include <QString>

// Decoding of local text files by charset name. Names are matched without regard to case; a
// name not in the table decodes as UTF-8. UTF-16 and UTF-32 follow the byte-order mark (without
// one: big-endian for a name ending in "be", else little-endian) and fail on malformed input;
// every other decoder replaces bytes it cannot map.

// The decoded text, or an empty text (with a log line) when the bytes cannot be decoded.
QString encodeBytes(const QByteArray &bytes, const QString &charset);

// Whether the name is in the decoder table.
bool isKnownCharset(const QString &charset);

// The charset of a local file's first bytes: the script engine's detector's answer, or UTF-16
// in the byte order that decodes them to plausible text when they hold NUL bytes and no
// byte-order mark (the detector takes such text for ASCII or a Chinese charset).
QString detectFileCharset(const QByteArray &head);

// The text of a file's first bytes in a charset, a character cut at their end left out; empty
// when they cannot be decoded.
QString decodeHead(const QByteArray &head, const QString &charset);

// Whether decoded text is text at all: its first characters hold no NUL and few other control
// characters. A binary file decodes to such characters.
bool looksLikeText(QStringView text);

namespace FileExt {
// The whole text of a local file: empty when the file is missing or cannot be read; otherwise
// its bytes decoded with the charset detectFileCharset names for them.
QString getFileContent(const QString &path);
} // namespace FileExt
