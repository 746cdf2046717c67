#pragma once

#include "business/model/ClearRange.h"
#include "business/model/TaskRecords.h"
#include "business/queue/ConcurrentQueue.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Downloads files in the background, one queue task per file, with one DownTask record per
// download. One per application context (shared()).
class DownloadService : public QObject
{
    Q_OBJECT
public:
    static DownloadService &shared();
    ~DownloadService() override;

    // The wait of one download in the queue (and the deadline of its transfer).
    static inline ContextSetting<std::chrono::milliseconds> taskTimeout { std::chrono::hours(24) };
    // Offers a finished download's file to the user (a copy; the file stays); start-up points
    // it at the export exit.
    static inline ContextSetting<std::function<QCoro::Task<bool>(QString path)>> exportFile { nullptr };
    // The largest file accepted; a longer answer fails.
    static inline ContextSetting<qint64> maxBytes { qint64(4) << 30 };

    // Replaces the list by the stored rows; the first load starts with the service.
    QCoro::Task<void> reload();
    bool isLoaded() const { return m_loaded; }

    // Starts or restarts a download (a new task is stored and listed).
    QCoro::Task<void> resume(DownTask task);
    // Stops a download: off the queue, suspended, its transfer cancelled.
    void pause(const QString &id);
    // The tap on a row: exports a finished download's file (exportFile), pauses a running
    // download, resumes any other.
    QCoro::Task<std::shared_ptr<DownTask>> sceneAction(DownTask task);
    QCoro::Task<void> remove(DownTask task);
    QCoro::Task<void> clear(ClearRange range);
    QCoro::Task<void> clearDay(QString day);

    // The local date "yyyy-MM-dd" of a time in ms since the epoch.
    static QString formatMS(qint64 ms);

    const std::vector<std::shared_ptr<DownTask>> &tasks() const { return m_tasks; }
    std::shared_ptr<DownTask> find(const QString &id) const;
    ConcurrentQueue &queue() { return m_queue; }
    // Whether a transfer of that task is under way.
    bool isTransferring(const QString &id) const { return m_transferring.contains(id); }

    // Emits the update counter and increases it.
    void update();

Q_SIGNALS:
    void updated(int tick);

private:
    friend class AppContext;
    DownloadService();
    QCoro::Task<bool> download(std::shared_ptr<DownTask> task);
    void onNext(const QVariant &key);
    void pauseRemoved(const std::vector<DownTask> &removed);
    static void setStatus(DownTask &task, DownStatus status);
    static void refreshProgress(DownTask &task);

    ConcurrentQueue m_queue;
    QueueSubscription m_nextSub;
    int m_prefListener = -1;
    std::vector<std::shared_ptr<DownTask>> m_tasks;
    QSet<QString> m_transferring;
    int m_counter = 0;
    bool m_loaded = false;
};
