#pragma once

#include "business/network/DioHttpFileService.h"

#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

#include <QNetworkAccessManager>

// The file cache of network images: files in "<cache>/dio_file_cache", the record of cached
// objects in "<cache>/dio_file_cache.json" (the app's own cache folder); bodies stream to
// disk; at most 200 objects, those unused for 30 days dropped; at most 10 downloads at once.
// The record is read and written off the UI thread; changes to it (a cache hit moves an
// object's last use) are written together, `writeDelay` after the first one.
class DioCacheManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString kCacheKey = QStringLiteral("dio_file_cache");
    static constexpr int kMaxObjects = 200;
    static constexpr qint64 kStaleDays = 30;
    static inline ContextSetting<std::chrono::milliseconds> writeDelay { std::chrono::seconds(2) };

    // The folder and the record live in `root`; the app's own cache folder by default.
    explicit DioCacheManager(const QString &root = {});
    ~DioCacheManager() override;

    // The cache of the current application context.
    static DioCacheManager &instance();

    // The local file of `url`: a fresh cached file, else a download. A failed download
    // falls back to a stale file of the same URL and otherwise throws.
    QCoro::Task<QString> getSingleFile(QString url, QMap<QString, QString> headers = {});

    // The cached file of `url` when there is one (fresh or not), without any download.
    QString cachedFile(const QString &url);
    void removeFile(const QString &url);
    void emptyCache();
    // Writes a pending change of the record now and waits for the write.
    QCoro::Task<void> flush();
    // How often the record was written.
    int recordWrites() const { return m_recordWrites; }

    QString folder() const;
    QString recordPath() const;
    int objectCount()
    {
        waitLoaded();
        return int(m_records.size());
    }
    int running() const { return m_running; }
    int peakRunning() const { return m_peak; }

    DioHttpFileService &service() { return *m_service; }

    // The app's own cache folder (never the temporary folder every user shares).
    static QString defaultRoot();

private:
    // Suspends a coroutine until resume() picks it; resumed from the event loop, never
    // from inside the call that frees it.
    struct Waiters {
        std::deque<std::coroutine_handle<>> handles;
        auto wait()
        {
            struct Awaiter {
                Waiters *w;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) { w->handles.push_back(h); }
                void await_resume() const noexcept { }
            };
            return Awaiter { this };
        }
        bool resumeOne(QObject *context);
        void resumeAll(QObject *context);
    };
    void releaseSlot();
    void endFetch(const QString &url);

    struct Record {
        QString relativePath;
        QDateTime validTill;
        QString eTag;
        QDateTime touched;
        qint64 length = 0;
    };
    using Records = QHash<QString, Record>;
    QDateTime now() const;
    static Records readRecords(const QString &folder, const QString &recordPath);
    static void writeRecords(const QString &root, const QString &recordPath, const QByteArray &bytes);
    QByteArray recordBytes() const;
    // Takes in the record read at start (entries made since then win).
    void adopt(const Records &loaded);
    QCoro::Task<void> loaded();
    void waitLoaded();
    // Marks the record changed; it is written once the delay has passed.
    void save();
    void startWrite();
    void evict();
    QCoro::Task<QString> download(QString url, QMap<QString, QString> headers);

    std::unique_ptr<DioHttpFileService> m_service;
    QHash<QString, Record> m_records;
    QSet<QString> m_inFlight;
    Waiters m_slotWaiters;
    QHash<QString, Waiters> m_urlWaiters;
    int m_running = 0;
    int m_peak = 0;
    QString m_root;
    QFuture<Records> m_loading;
    bool m_loaded = false;
    QFuture<void> m_writing;
    bool m_dirty = false;
    QTimer m_writeTimer;
    int m_recordWrites = 0;
};
