#pragma once

#include "business/model/PlainRecords.h"
#include "business/sync/WebDavClient.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KeyValueBox;

// One file on either side of a comparison; `path` is relative to the data folder and pairs a
// local file with a remote one.
struct SynchroFile {
    QString localPath;
    QString path;
    qint64 size = 0;
    QDateTime modified;
    std::optional<QString> eTag;
    bool exists = true;

    // Size and eTag: two files with the same feature count as the same.
    QString feature() const { return QString::number(size) + QLatin1Char('|') + eTag.value_or(QString()); }
    static SynchroFile fromFile(const QString &localDir, const QString &absolutePath);
};

// Mirrors the synced part of the data folder to one remote account: an upload makes the remote
// copy equal to the local files, a download the local files equal to the remote copy. Changed
// files are found by size and the server's eTag against a per-account status store
// ("net_sync_<index>.gs" in the data folder). The two flags keep one run per account at a time.
class NetSynchro : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged FINAL)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged FINAL)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadProgressChanged FINAL)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged FINAL)
public:
    using Progress = std::function<void(double)>;

    // Transfers of one pass that run at the same time.
    static inline ContextSetting<int> maxParallel { 4 };
    // A remote file larger than this is not fetched (counted as failed).
    static inline ContextSetting<qint64> maxFileBytes { qint64(1) << 30 };

    struct Diff {
        std::vector<SynchroFile> upload;
        std::vector<SynchroFile> download;
    };
    // The outcome of one upload or download; `error` is set when the pass stopped before its
    // transfers (or was refused while another ran: `busy`).
    struct Result {
        int succeeded = 0;
        int failed = 0;
        QString error;
        bool busy = false;
        bool hasDatabase = false; // a download replaced a database: the app must restart
        QStringList failures; // "path: reason" of each failed file
    };

    NetSynchro(qint64 index, QString localDir, QObject *parent = nullptr);
    ~NetSynchro() override;

    qint64 index() const { return m_index; }
    QString localDir() const { return m_localDir; }
    bool uploading() const { return m_uploading; }
    bool downloading() const { return m_downloading; }
    double uploadProgress() const { return m_uploadProgress; }
    double downloadProgress() const { return m_downloadProgress; }

    // Prepares the remote side (the back end's folder); throws on failure.
    virtual QCoro::Task<void> setup() = 0;
    virtual QCoro::Task<std::vector<SynchroFile>> getRemoteFiles() = 0;
    virtual QCoro::Task<void> uploadFile(SynchroFile file, Progress onProgress) = 0;
    // Fetches into `target`, or into the file's local path when empty; the target is replaced
    // only when complete.
    virtual QCoro::Task<void> downloadFile(SynchroFile file, QString target, Progress onProgress) = 0;
    virtual QCoro::Task<void> removeFile(SynchroFile file) = 0;
    // The remote file at exactly that relative path, or none.
    QCoro::Task<std::optional<SynchroFile>> getRemoteFile(QString path);

    // The synced local files: every file of the data folder that the sync carries, links not followed.
    std::vector<SynchroFile> getLocalFiles() const;
    QCoro::Task<Diff> getDifferentFiles();
    // Records the eTag and the local modification time of each file.
    void saveStatus(const std::vector<SynchroFile> &remote);

    QCoro::Task<Result> upload();
    QCoro::Task<Result> download();

    // Whether the device is on Wi-Fi or a wire, where a transfer costs no mobile data; asks
    // `linkProbe` when it is set.
    static bool onWifiOrWire();
    static inline ContextSetting<std::function<bool()>> linkProbe { nullptr };

    // Runs before local files are replaced by a download that holds a database; throws to stop
    // the download (the app closes its databases here).
    static inline ContextSetting<std::function<QCoro::Task<void>()>> closeDatabases { nullptr };
    // Runs before local files are replaced: keeps the preference store and the cookie jar from
    // writing over them.
    static inline ContextSetting<std::function<void()>> freezeStores { nullptr };

Q_SIGNALS:
    void uploadingChanged();
    void downloadingChanged();
    void uploadProgressChanged();
    void downloadProgressChanged();

protected:
    KeyValueBox &storage();

private:
    using Operation = std::function<QCoro::Task<void>(SynchroFile, Progress)>;
    QCoro::Task<void> transfer(
        std::vector<SynchroFile> files, std::function<void(double)> setProgress, Operation operation, Result &result);
    void setUploading(bool on);
    void setDownloading(bool on);
    void setUploadProgress(double value);
    void setDownloadProgress(double value);

    qint64 m_index;
    QString m_localDir;
    bool m_uploading = false;
    bool m_downloading = false;
    double m_uploadProgress = 0;
    double m_downloadProgress = 0;
};

// One WebDAV account; files lie under "com.brevan.reader/" of the account's address. One
// instance per account id (forAccount), rebuilt when the account changes.
class WebDavSync : public NetSynchro
{
    Q_OBJECT
public:
    static inline const QString kRemoteFolder = QStringLiteral("com.brevan.reader");

    WebDavSync(WebDavItem item, QString localDir, QObject *parent = nullptr);

    // The shared instance of the account: the same object for the same id while the account
    // is unchanged; a changed URL, user or password gives a new one.
    static WebDavSync *forAccount(const WebDavItem &item);
    // Every account's instance, in the given order.
    static std::vector<WebDavSync *> forAccounts(const std::vector<WebDavItem> &items);

    const WebDavItem &item() const { return m_item; }
    WebDavClient &client() { return m_client; }

    QCoro::Task<void> setup() override;
    QCoro::Task<std::vector<SynchroFile>> getRemoteFiles() override;
    QCoro::Task<void> uploadFile(SynchroFile file, Progress onProgress) override;
    QCoro::Task<void> downloadFile(SynchroFile file, QString target, Progress onProgress) override;
    QCoro::Task<void> removeFile(SynchroFile file) override;

private:
    QString remotePath(const QString &path) const { return kRemoteFolder + QLatin1Char('/') + path; }

    WebDavItem m_item;
    WebDavClient m_client;
};

// The document container of the other platform, kept here as a local folder (the "container")
// with the same operations: files at their path relative to the data folder.
class ICloudSync : public NetSynchro
{
    Q_OBJECT
public:
    static inline const QString kContainerId = QStringLiteral("iCloud.com.brevan.reader.document");

    ICloudSync(QString container, QString localDir, QObject *parent = nullptr);
    // The app's one instance: the container under the support folder, the data folder as the
    // local side; its time of the last transfer is kept in the preferences.
    static ICloudSync *shared();

    QString container() const { return m_container; }
    qint64 lastSync() const { return m_lastSync; }

    QCoro::Task<void> setup() override;
    QCoro::Task<std::vector<SynchroFile>> getRemoteFiles() override;
    QCoro::Task<void> uploadFile(SynchroFile file, Progress onProgress) override;
    QCoro::Task<void> downloadFile(SynchroFile file, QString target, Progress onProgress) override;
    QCoro::Task<void> removeFile(SynchroFile file) override;

private:
    QString inContainer(const QString &path) const;
    void finish();

    QString m_container;
    qint64 m_lastSync = 0;
    bool m_keepsPref = false;
};
