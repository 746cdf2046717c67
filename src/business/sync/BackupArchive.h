#pragma once

#include "context/ContextSetting.h"

#include <QString>
#include <QStringList>

#include <functional>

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
// A restore works in one folder `work` inside the data folder: the archive is extracted into
// stagingOf(work); swapIn() then writes a journal and moves the staged files over the data
// folder, each replaced file set aside in the work folder. A swap that fails part way puts
// every old file back; a swap cut short (the process killed) is finished at the next start by
// resumePending(), or undone when it cannot be finished. Either way the data folder holds all
// the old files or all the new ones.
QString stagingOf(const QString &work);
// Throws when a file cannot take its place: the place is a folder, or a file stands where one
// of its folders would be.
void checkPlaces(const QString &dataDir, const QStringList &files);
// Moves the staged `files` in; throws (the data folder as it was) when one cannot be.
void swapIn(const QString &work, const QString &dataDir, const QStringList &files);
// At start-up: finishes or undoes a swap that was cut short, or drops a work folder whose
// staging never ended. True when a swap was finished.
bool resumePending(const QString &work, const QString &dataDir);
// Whether a swap waits for the next start to be finished or undone.
bool pending(const QString &work);
// Runs after each file moved by a swap (the kill tests stop the process there).
inline ContextSetting<std::function<void()>> swapStep { nullptr };

} // namespace BackupArchive
