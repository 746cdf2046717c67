#pragma once

#include "context/ContextSetting.h"

#include <QString>
#include <QStringList>

// The backup ZIP of the data folder: written through CheckedSaveFile, read back with a confined
// extraction into a staging folder that is swapped in only when the whole archive is good.
// Every function throws std::runtime_error with a readable reason.
namespace BackupArchive {

// Limits of an archive that is read back.
inline ContextSetting<qint64> maxEntryBytes { qint64(2) << 30 };
inline ContextSetting<qint64> maxTotalBytes { qint64(8) << 30 };
inline ContextSetting<int> maxEntries { 200000 };

// The relative paths of the data folder's files whose path starts with one of `names`, sorted;
// links are not followed.
QStringList filesOf(const QString &dataDir, const QStringList &names);
// Writes the files of `names` into the ZIP at `target` (replaced as a whole); returns the number
// of entries.
int write(const QString &dataDir, const QStringList &names, const QString &target);
// Extracts the ZIP into `staging` (made empty first). Refuses absolute names, ".." segments,
// links, devices and entries or totals above the limits. Returns the relative paths written.
QStringList extract(const QString &zipPath, const QString &staging);
// Moves every file of `staging` over the same path of `dataDir`, each one replaced at once,
// then removes `staging`. The list is written into `staging` first, so that a swap cut short
// (the process killed) is finished by resumePending().
void swapIn(const QString &staging, const QString &dataDir, const QStringList &files);
// At start-up: finishes a swap that was cut short, or drops a staging folder whose extraction
// never ended. True when a swap was finished.
bool resumePending(const QString &staging, const QString &dataDir);

} // namespace BackupArchive
