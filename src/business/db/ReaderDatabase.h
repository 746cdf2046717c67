#pragma once

#include "business/db/Connection.h"
#include "business/db/Schema.h"
#include "business/table/BookFetch.h"
#include "business/table/Tables.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <QCoroFuture>
#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One SQLite file with its own worker thread. Callers co_await units of work that run wholly on
// the worker, one at a time in arrival order. The start-up checks are the first unit, so every
// later statement waits for them.
class ReaderDatabase
{
public:
    static constexpr int schemaVersion = 1;

    // Without a path: "reader.sqlite" in the data folder. Protected columns are sealed with
    // `codec` (without one they are stored as they are). A statement waits up to `busyTimeout`
    // for a lock held by another program.
    explicit ReaderDatabase(std::optional<QString> path = std::nullopt, db::SecretCodec codec = {},
        std::chrono::milliseconds busyTimeout = std::chrono::seconds(5));
    ~ReaderDatabase();
    ReaderDatabase(const ReaderDatabase &) = delete;
    ReaderDatabase &operator=(const ReaderDatabase &) = delete;

    QString path() const { return m_path; }

    // Runs `unit` on the worker; its value or error comes back to the awaiting caller.
    template <typename T> QCoro::Task<T> run(std::function<T(db::Connection &)> unit)
    {
        auto state = std::make_shared<Outcome<T>>();
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        post([state, promise, unit = std::move(unit)](db::Connection *c, std::exception_ptr refused) {
            try {
                if (refused)
                    std::rethrow_exception(refused);
                if constexpr (std::is_void_v<T>)
                    unit(*c);
                else
                    state->value.emplace(unit(*c));
            } catch (...) {
                state->error = std::current_exception();
            }
            promise->finish();
        });
        co_await future;
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*state->value);
    }

    // Runs `unit` on the worker and blocks until it ends. Only for another database's worker
    // (a unit of this database calling it would wait for itself).
    template <typename T> T runBlocking(std::function<T(db::Connection &)> unit)
    {
        auto done = std::make_shared<std::promise<Outcome<T>>>();
        auto result = done->get_future();
        post([done, unit = std::move(unit)](db::Connection *c, std::exception_ptr refused) {
            Outcome<T> out;
            try {
                if (refused)
                    std::rethrow_exception(refused);
                if constexpr (std::is_void_v<T>)
                    unit(*c);
                else
                    out.value.emplace(unit(*c));
            } catch (...) {
                out.error = std::current_exception();
            }
            done->set_value(std::move(out));
        });
        Outcome<T> out = result.get();
        if (out.error)
            std::rethrow_exception(out.error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*out.value);
    }

    // A unit inside BEGIN/COMMIT: its rows are all written or, on an error, none.
    template <typename T> QCoro::Task<T> transaction(std::function<T(db::Connection &)> unit)
    {
        return run<T>([unit = std::move(unit)](db::Connection &c) { return c.transaction([&] { return unit(c); }); });
    }

    // Waits for the opening: the reason the file was refused (not a database, a damaged one, an
    // unknown schema version; the file is left as it is), none when it opened or failed for a
    // passing reason (tried again by the next statement).
    QCoro::Task<std::optional<QString>> openRefusal();
    // Ends the worker and releases the file; later statements fail.
    QCoro::Task<void> close();
    // The same, blocking: work already sent finishes first.
    void closeNow() { shutdown(); }
    bool isClosed() const;

    // Statements for the managers.
    // Defined below the class; for the declared tables it is compiled once, in ReaderDatabaseSelect.cpp.
    template <typename R> QCoro::Task<std::vector<R>> select(const db::Table<R> &table, db::Query query = {});
    QCoro::Task<qint64> insert(db::Companion values, db::InsertMode mode = db::InsertMode::insert);
    QCoro::Task<qint64> update(db::Companion values, db::Cond where);
    QCoro::Task<qint64> remove(const db::TableDef &table, db::Cond where = {});
    QCoro::Task<qint64> countX(const db::TableDef &table, db::Cond where = {});
    QCoro::Task<bool> exists(const db::TableDef &table, db::Cond where = {});
    QCoro::Task<std::vector<db::SqlRow>> customSelect(QString sql, std::vector<db::SqlValue> binds = {});
    QCoro::Task<qint64> customStatement(QString sql, std::vector<db::SqlValue> binds = {});

    QCoro::Task<std::vector<Book>> books(std::optional<BookFetch> fetch = std::nullopt);
    // The URLs of the books of `fetch`, in its order.
    QCoro::Task<QStringList> bookUrls(BookFetch fetch);
    QCoro::Task<qint64> bookTotal(std::optional<BookFetch> fetch = std::nullopt);

    // Start-up probe: whether the stored CREATE text of `table` mentions `column` (SQL LIKE).
    QCoro::Task<bool> isFieldExist(QString table, QString column);
    QCoro::Task<void> checkAndRebuildTable(QString table, QString column, const db::TableDef &def);

    static const std::vector<const db::TableDef *> &allSchemaEntities() { return tables::allSchemaEntities(); }

    // The table objects.
    const db::Table<Book> &bookTable() const { return tables::book(); }
    const db::Table<BookGroup> &bookGroupTable() const { return tables::bookGroup(); }
    const db::Table<BookSource> &bookSourceTable() const { return tables::bookSource(); }
    const db::Table<Bookmark> &bookmarkTable() const { return tables::bookmark(); }
    const db::Table<Cache> &cacheTable() const { return tables::cache(); }
    const db::Table<CacheBook> &cacheBookTable() const { return tables::cacheBook(); }
    const db::Table<Chapter> &chapterTable() const { return tables::chapter(); }
    const db::Table<ChapterContent> &chapterContentTable() const { return tables::chapterContent(); }
    const db::Table<Cookie> &cookieTable() const { return tables::cookie(); }
    const db::Table<CrashSource> &crashSourceTable() const { return tables::crashSource(); }
    const db::Table<DialogRecord> &dialogRecordTable() const { return tables::dialogRecord(); }
    const db::Table<DictRule> &dictRuleTable() const { return tables::dictRule(); }
    const db::Table<Discovery> &discoveryTable() const { return tables::discovery(); }
    const db::Table<DownTask> &downTaskTable() const { return tables::downTask(); }
    const db::Table<HttpTts> &httpTtsTable() const { return tables::httpTts(); }
    const db::Table<Interceptor> &interceptorTable() const { return tables::interceptor(); }
    const db::Table<KeyboardAssist> &keyboardAssistTable() const { return tables::keyboardAssist(); }
    const db::Table<ReadRecord> &readRecordTable() const { return tables::readRecord(); }
    const db::Table<ReplaceRule> &replaceRuleTable() const { return tables::replaceRule(); }
    const db::Table<RoleRule> &roleRuleTable() const { return tables::roleRule(); }
    const db::Table<RoomMasterTable> &roomMasterTableTable() const { return tables::roomMasterTable(); }
    const db::Table<RssArticle> &rssArticleTable() const { return tables::rssArticle(); }
    const db::Table<RssReadRecord> &rssReadRecordTable() const { return tables::rssReadRecord(); }
    const db::Table<RssSource> &rssSourceTable() const { return tables::rssSource(); }
    const db::Table<RssStar> &rssStarTable() const { return tables::rssStar(); }
    const db::Table<RssSub> &rssSubTable() const { return tables::rssSub(); }
    const db::Table<SearchBook> &searchBookTable() const { return tables::searchBook(); }
    const db::Table<SearchKeyword> &searchKeywordTable() const { return tables::searchKeyword(); }
    const db::Table<Server> &serverTable() const { return tables::server(); }
    const db::Table<Site> &siteTable() const { return tables::site(); }
    const db::Table<SpeechRecord> &speechRecordTable() const { return tables::speechRecord(); }
    const db::Table<TtsProvider> &ttsProviderTable() const { return tables::ttsProvider(); }
    const db::Table<TxtTocRule> &txtTocRuleTable() const { return tables::txtTocRule(); }
    const db::Table<TtsVoice> &ttsVoiceTable() const { return tables::ttsVoice(); }
    const db::Table<WebDavItem> &webDavItemTable() const { return tables::webDavItem(); }
    const db::Table<Site> &engineTable() const { return tables::engine(); }
    const db::Table<Site> &historyTable() const { return tables::history(); }
    const db::Table<DialogRecord> &noticeRecordTable() const { return tables::noticeRecord(); }

private:
    template <typename T> struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    using Job = std::function<void(db::Connection *, std::exception_ptr)>;
    void post(Job job);
    void workerLoop();
    void openAndCheck();
    void runStartupChecks(db::Connection &c);
    void shutdown();

    QString m_path;
    db::SecretCodec m_codec;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    bool m_closed = false;
    // Owned by the worker thread.
    std::unique_ptr<db::Connection> m_connection;
    std::exception_ptr m_openError;
    // The opening failed in a way no retry mends (not a database, an unknown schema version).
    std::atomic<bool> m_openRefused = false;
    std::chrono::milliseconds m_busyTimeout;
};

template <> struct ReaderDatabase::Outcome<void> {
    std::exception_ptr error;
};

template <typename R> QCoro::Task<std::vector<R>> ReaderDatabase::select(const db::Table<R> &table, db::Query query)
{
    return run<std::vector<R>>(
        [&table, query = std::move(query)](db::Connection &c) { return table.select(c, query); });
}

#define READER_EXTERN_SELECT(R)                                                                                        \
    extern template QCoro::Task<std::vector<R>> ReaderDatabase::select(const db::Table<R> &, db::Query);
READER_DECLARED_TABLE_RECORDS(READER_EXTERN_SELECT)
#undef READER_EXTERN_SELECT
