#pragma once

#include "business/book/BookLoaders.h"
#include "business/model/Records.h"
#include "business/queue/ConcurrentQueue.h"
#include "context/ContextSetting.h"

#include "models/Book.h"
#include "models/BookSource.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Results that share one cleaned book name.
struct GroupedSearchResult {
    QString name;
    int score = 0; // 0 to 100: how well the name matches the keyword
    std::vector<std::shared_ptr<Book>> books; // in order of arrival
};

// One keyword searched over many book sources at once: cached answers are replayed, duplicates
// dropped, and what arrives is sorted into the exact-name list, author groups and name groups.
// The search pauses itself after a number of good matches. Each start or reload begins a new
// run; whatever a run that was reset still delivers (results, task ends) is dropped.
class Searcher : public QObject
{
    Q_OBJECT
public:
    using SourcePtr = std::shared_ptr<BookSource>;
    using BookPtr = std::shared_ptr<Book>;
    using GroupPtr = std::shared_ptr<GroupedSearchResult>;

    // How long one source search may take before the queue counts it as done.
    static inline ContextSetting<std::chrono::milliseconds> taskTimeout { std::chrono::seconds(30) };
    // Opens a result in the reader (`inReader`) or on its detail page and completes when that
    // page is left; start-up points it at the router.
    static inline ContextSetting<std::function<QCoro::Task<void>(Book book, bool inReader)>> openBook {
        [](Book, bool) -> QCoro::Task<void> { co_return; }
    };

    explicit Searcher(QObject *parent = nullptr);
    ~Searcher() override;

    // Starts a run without dropping the cache. `author` defaults to the keyword; `types` is kept
    // for the caller.
    QCoro::Task<void> start(QString keyword, std::function<void()> onResults, std::vector<SourcePtr> sources,
        std::optional<QString> author = std::nullopt, std::optional<QSet<int>> types = std::nullopt);
    // A new run over `keyword` and `sources`; with `cleanCache` the cached results of the
    // keyword are dropped first, else they are replayed and their sources not searched again.
    QCoro::Task<void> reload(bool cleanCache = true);
    void pause();
    void resume(bool toast = true);
    // Pauses while the book's page is open, then goes on.
    QCoro::Task<void> toRead(BookPtr book);
    QCoro::Task<void> toInfo(BookPtr book);
    // Deletes or disables the book's source and drops that source's results from books().
    QCoro::Task<void> deleteSource(BookPtr book);
    QCoro::Task<void> disableSource(BookPtr book);
    // Ends the searcher for good: no more runs, results or updates.
    void dispose();

    const QString &keyword() const { return m_keyword; }
    const QString &author() const { return m_author; }
    const std::vector<SourcePtr> &sources() const { return m_sources; }
    const std::vector<SourcePtr> &toSearch() const { return m_toSearch; }
    const QSet<int> &types() const { return m_types; }
    const std::vector<BookPtr> &books() const { return m_books; }
    const std::vector<BookPtr> &exactBooks() const { return m_exactBooks; }
    const std::vector<GroupPtr> &authorGroups() const { return m_authorGroups; }
    const std::vector<GroupPtr> &allGroups() const { return m_allGroups; }
    const QSet<QString> &seenUrls() const { return m_seenUrls; }
    qint64 pausedAtMatches() const { return m_pausedAtMatches; }
    qint64 pausedAtBooks() const { return m_pausedAtBooks; }

    int totalCount() const { return int(m_sources.size()); }
    qint64 queueCompleted() const { return m_queue->completedCount(); }
    // Searched sources that ended plus those answered from the cache.
    qint64 completedCount() const;
    bool isCompleted() const;
    double progress() const;
    bool isPaused() const { return m_queue->isPaused(); }
    // The queue of the current run.
    const ConcurrentQueue &queue() const { return *m_queue; }
    // The id of the current run; it grows at every reset.
    quint64 runId() const { return m_run; }
    // The last value of the update stream (-1 before the first).
    int lastTick() const { return m_counter - 1; }

    // Emits the next value of the update stream.
    void update();

Q_SIGNALS:
    // The update stream: an increasing counter, one value per update().
    void updated(int tick);

private:
    struct QueueDeleter {
        void operator()(ConcurrentQueue *queue) const;
    };
    using QueuePtr = std::unique_ptr<ConcurrentQueue, QueueDeleter>;

    void reset();
    QueuePtr makeQueue();
    // Sorts one batch into the lists; answers whether the pause rule paused the queue.
    bool dealResults(const std::vector<SearchBook> &results);
    QCoro::Task<void> openAndResume(BookPtr book, bool inReader);
    QCoro::Task<void> dropSource(BookPtr book, bool remove);
    static QCoro::Task<int> searchIn(
        QPointer<Searcher> self, SourcePtr source, QString keyword, BookCancelToken cancel, quint64 run);

    QString m_keyword;
    QString m_author;
    std::vector<SourcePtr> m_sources;
    std::vector<SourcePtr> m_toSearch;
    QSet<int> m_types;
    std::function<void()> m_onResults;

    QueuePtr m_queue;
    QueueSubscription m_nextSub;
    QueueSubscription m_eventSub;
    int m_prefListener = -1;
    BookCancelToken m_cancel;
    quint64 m_run = 0;
    int m_counter = 0;
    bool m_disposed = false;

    std::vector<BookPtr> m_books;
    std::vector<BookPtr> m_exactBooks;
    std::vector<GroupPtr> m_authorGroups;
    std::vector<GroupPtr> m_allGroups;
    QHash<QString, GroupPtr> m_groupByName; // the groups of m_allGroups by name
    QSet<QString> m_seenUrls;
    qint64 m_pausedAtMatches = 0;
    qint64 m_pausedAtBooks = 0;
};
