#pragma once

#include "ui/read3rd/engine/ReaderTheme.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// A reader theme with the font and image files it names, as one ZIP file "ZhuTi-<serial>.theme".
namespace ReaderThemeArchive {

// Limits of an archive read: entries, bytes of one entry, bytes in all.
inline constexpr int kMaxEntries = 256;
inline constexpr qint64 kMaxEntryBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxTotalBytes = 256LL * 1024 * 1024;

// The font and image file names the theme's light sections name (built-in font keys left out).
QStringList fontNames(const ReaderTheme &theme);
QStringList imageNames(const ReaderTheme &theme);

// Writes the archive of a copy of the theme (id and name "theme-<serial>") with the fonts and
// images of the font and image folders it names, in the temporary folder; returns its path.
// Nothing is left in the theme folder. Throws with a message on failure.
QString write(const ReaderTheme &theme, const QDateTime &now);

// What an import placed.
struct Imported {
    QStringList themes, fonts, images;
};
// Unpacks an archive by extension: fonts into the font folder, images into the image folder,
// ".json" into the theme folder, each under its own file name (any folder in the archive is
// dropped), replacing a file of that name; other files are ignored. Throws with a message for
// an archive that cannot be read or breaks a limit; nothing is placed then.
Imported read(const QString &path);

} // namespace ReaderThemeArchive
