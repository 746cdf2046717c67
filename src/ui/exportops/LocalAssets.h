#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The user's font and image files: the plain files of the font folder and the image folder,
// the import that checks each file by decoding it before it is stored, and the removal.
namespace LocalAssets {

enum class Kind { font, image };

// The file name extensions of a kind, lower case with the dot.
const QStringList &suffixes(Kind kind);
// Whether a file name ends in one of the kind's extensions (any case).
bool hasSuffix(Kind kind, const QString &name);
// The folder of a kind.
QString folder(Kind kind);
// The names of the plain files directly inside the kind's folder that carry one of its
// extensions, in the folder's listing order (by name).
QStringList list(Kind kind);
// Whether the file reads as a font (Qt registers it) or an image (it decodes to pixels).
bool decodes(Kind kind, const QString &path);

struct ImportResult {
    QStringList imported; // names now in the folder
    QStringList refused; // names of files that do not decode, are not files or could not be copied
    QStringList conflicts; // paths of picked files whose name a different file in the folder holds
};

// Copies the picked files into the kind's folder. A file that does not decode is refused and
// nothing of it is stored; a name held by a file with other bytes is left alone and reported
// as a conflict unless `replace` is set. Fires FileEvent when anything was imported.
ImportResult importFiles(Kind kind, const QList<QUrl> &files, bool replace = false);
// Removes the named file of the kind's folder; false when it was not there or stayed.
bool remove(Kind kind, const QString &name);

} // namespace LocalAssets
