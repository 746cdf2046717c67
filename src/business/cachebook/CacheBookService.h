#pragma once

#include "business/cachebook/CacheRangeAsk.h"
#include "business/model/ClearRange.h"
#include "business/model/TaskRecords.h"
#include "business/queue/ConcurrentQueue.h"
#include "context/ContextSetting.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PendingLoad;

using CacheBookPtr = std::shared_ptr<CacheBook>;

// Caches the chapter texts of whole books in the background, one queue task per chapter, with
// one CacheBook record per book. One per application context (shared()).
class CacheBookService : public QObject
{
    Q_OBJECT
public:
    static CacheBookService &shared();
    ~CacheBookService() override;

    // The wait of one chapter in the queue (its text and the pause after it).
    static inline ContextSetting<std::chrono::milliseconds> taskTimeout { std::chrono::seconds(30) };
    // The pause after each chapter, so that a site is not flooded.
    static inline ContextSetting<std::chrono::milliseconds> chapterPause { std::chrono::seconds(5) };

    // Asks which chapters of the book to cache (a `CacheRangeAsk` through `ServiceSignals`);
    // none when dismissed or when nobody shows it.
    static QCoro::Task<std::optional<ChapterRange>> askRange(std::shared_ptr<Book> book);

    // Replaces the records by the stored rows.
    QCoro::Task<void> reload();
    bool isReady() const;

    // The record of that book, created and stored when the book exists; an empty record that
    // is stored nowhere when it does not.
    QCoro::Task<CacheBookPtr> getOrAddCacheBook(QString bookUrl);
    // Starts caching every chapter of the book not cached yet; fails with the text of
    // "book_deleted" when the book is gone.
    QCoro::Task<CacheBookPtr> resume(QString bookUrl);
    // Starts caching the chapters of `range` (all not cached yet without one).
    QCoro::Task<void> resumeBook(
        CacheBookPtr record, std::optional<ChapterRange> range = std::nullopt, bool showToast = true);
    // Stops the book's waiting chapters; running ones finish but count nowhere.
    void pauseBook(const CacheBookPtr &record, bool showToast = true);
    QCoro::Task<void> pause(QString bookUrl);
    // Pauses a running book; otherwise asks for the range (with `showDialog`) and resumes it.
    QCoro::Task<void> toggleCache(CacheBookPtr record, bool showDialog = true, bool showToast = true);
    QCoro::Task<void> remove(CacheBookPtr record);
    QCoro::Task<void> clear(ClearRange range);
    QCoro::Task<void> clearDay(QString day);
    // The record's book, read from the shelf when the record has none yet; null when it is gone.
    QCoro::Task<std::shared_ptr<Book>> bookOf(CacheBookPtr record);

    // The local date "yyyy-MM-dd" of a time in ms since the epoch.
    static QString formatMS(qint64 ms);

    const std::vector<CacheBookPtr> &records() const { return m_records; }
    CacheBookPtr find(const QString &bookUrl) const { return m_byBook.value(bookUrl); }
    ConcurrentQueue &queue() { return m_queue; }
    // Whether a task of that chapter waits or runs.
    bool isQueued(const QString &chapterUrl) const { return m_queued.contains(chapterUrl); }
    int queuedCount() const { return int(m_queued.size()); }

    // Emits the update counter and increases it.
    void update();

Q_SIGNALS:
    void updated(int tick);

private:
    friend class AppContext;
    CacheBookService();
    QCoro::Task<void> setup();
    QCoro::Task<void> waitReady();
    void next(const QVariant &key);
    // Takes the book's waiting chapters off the queue and forgets all its queued chapters.
    void stopBook(const QString &bookUrl);
    void pauseRemoved(const std::vector<CacheBook> &removed);
    static void refreshProgress(CacheBook &record);
    static QCoro::Task<void> store(CacheBook record);

    ConcurrentQueue m_queue;
    QueueSubscription m_nextSub;
    int m_prefListener = -1;
    std::shared_ptr<PendingLoad> m_ready;
    std::vector<CacheBookPtr> m_records;
    QHash<QString, CacheBookPtr> m_byBook;
    struct Queued {
        std::shared_ptr<Chapter> chapter;
        QString bookUrl;
    };
    QHash<QString, Queued> m_queued; // the chapters with a task waiting or running, by URL
    QHash<QString, int> m_queuedPerBook; // by book URL
    int m_counter = 0;
};
