#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The app's directory roots, set once by initDirs() at start-up.
class FsEntities
{
public:
    static inline const QString kDataFolderName = QStringLiteral("com.brevan.reader");

    static QString doc;                    // the data folder
    static QString tmp;                    // per-user temporary folder
    static std::optional<QString> library; // none on this platform
    static QString cache;                  // the app's own cache folder
    static QString support;                // application support folder

    static QCoro::Task<void> initDirs();
    // Same steps, synchronously (initDirs awaits nothing that takes time).
    static void initDirsSync();

    // Whether backup and sync carry this path (absolute, inside the data folder).
    static bool canNetSync(const QString &path);
    static const QStringList &canNetSyncPrefixes();
};
