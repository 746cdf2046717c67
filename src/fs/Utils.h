#pragma once

#include <QCoroTask>
#include <QString>

// Housekeeping file operations.
class Utils
{
public:
    // Unpacks the asset "assets/web/web.zip" into `folder` unless it already holds "index.html";
    // without the asset in this build the folder stays as it is and a log line says why.
    static QCoro::Task<QString> unzipAssetZip(QString folder);
    static QString unzipAssetZipSync(const QString &folder);

    // Empties the app's cache folder; the counters drop by the bytes really deleted.
    static QCoro::Task<void> clearCache(qint64 *total = nullptr, qint64 *total2 = nullptr);
    static QCoro::Task<void> recursiveDeleteFile(QString path, qint64 *total = nullptr, qint64 *total2 = nullptr);
    static void recursiveDeleteFileSync(const QString &path, qint64 *total = nullptr, qint64 *total2 = nullptr);

    static QCoro::Task<void> removeReaderH5();
    static QCoro::Task<void> removeReaderTheme();
    static QCoro::Task<void> removeDocumentSubDir(QString name);
    // The "tmp" folder beside the library folder; throws where there is no library folder.
    static QString getSandBoxTmpDirectory();
    static QString sandBoxTmpDirectoryOf(const QString &library);

    // Extracts ZIP bytes into `folder`; entries that would land outside it are refused.
    // Returns an error text, empty on success.
    static QString extractZip(const QByteArray &zip, const QString &folder);
};

// A slash-separated path in the platform's own form.
QString platformPath(const QString &path);
