#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The app's directory roots: state of the current application context, set by initDirs() at
// start-up. Read before that (a context that did not start up), they are the paths the
// environment gives, made on first use.
class FsEntities
{
public:
    static inline const QString kDataFolderName = QStringLiteral("com.brevan.reader");

    struct Dirs {
        QString doc; // the data folder
        QString tmp; // per-user temporary folder
        std::optional<QString> library; // none on this platform
        QString cache; // the app's own cache folder
        QString support; // application support folder
    };

    static QString doc();
    static QString tmp();
    static std::optional<QString> library();
    static QString cache();
    static QString support();

    // Makes the folders (moving an older layout) and sets the roots: off the UI thread when the
    // data folder is not there yet, on the calling thread when it is.
    static QCoro::Task<void> initDirs();
    // The same, on the calling thread.
    static void initDirsSync();
    // The folder work alone: makes the folders and returns their paths; throws on failure.
    static Dirs makeDirs();

    // Whether backup and sync carry this path (absolute, inside the data folder).
    static bool canNetSync(const QString &path);
    static const QStringList &canNetSyncPrefixes();
};
