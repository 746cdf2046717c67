#pragma once

#include <QByteArray>
#include <QString>

// Decoding of local text files by charset name. Names are matched without regard to case; a
// name not in the table decodes as UTF-8. UTF-16 and UTF-32 follow the byte-order mark
// (little-endian without one) and fail on malformed input; every other decoder replaces bytes
// it cannot map.

// The decoded text, or an empty text (with a log line) when the bytes cannot be decoded.
QString encodeBytes(const QByteArray &bytes, const QString &charset);

// Whether the name is in the decoder table.
bool isKnownCharset(const QString &charset);

namespace FileExt {
// The whole text of a local file: empty when the file is missing or cannot be read; otherwise
// its bytes decoded with the charset the script engine's detector reports for them.
QString getFileContent(const QString &path);
} // namespace FileExt
