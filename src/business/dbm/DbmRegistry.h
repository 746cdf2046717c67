#pragma once

// The registry alone: its managers are declared, not defined. A source includes the headers of
// the managers it uses; business/dbm/Dbm.h brings all of them.
#include "business/db/ReaderDatabase.h"
#include "business/dbm/DbmManager.h"

class BookDbm;
class BookGroupDbm;
class BookRemovalDbm;
class BookSourceDbm;
class BookmarkDbm;
class CacheBookDbm;
class ChapterContentDbm;
class ChapterDbm;
class CrashSourceDbm;
class DialogRecordDbm;
class DiscoveryDbm;
class DownTaskDbm;
class EngineDbm;
class FavoriteDbm;
class HistoryDbm;
class InterceptorDbm;
class NoticeRecordDbm;
class ReplaceRuleDbm;
class RoleRuleDbm;
class RssSourceDbm;
class SearchBookDbm;
class SearchKeywordDbm;
class SpeechRecordDbm;
class TtsProviderDbm;
class TtsVoiceDbm;
class TxtTocRuleDbm;
class WebDavItemDbm;

// X(static getter, manager class): one line per manager (its header joins Dbm.h). The content manager has no static
// getter (see content()).
#define READER_DBM_MANAGERS(X)                                                                                         \
    X(book, BookDbm)                                                                                                   \
    X(group, BookGroupDbm)                                                                                             \
    X(source, BookSourceDbm)                                                                                           \
    X(chapter, ChapterDbm)                                                                                             \
    X(searchBook, SearchBookDbm)                                                                                       \
    X(searchKeyword, SearchKeywordDbm)                                                                                 \
    X(bookRemoval, BookRemovalDbm)                                                                                     \
    X(bookmark, BookmarkDbm)                                                                                           \
    X(cacheBook, CacheBookDbm)                                                                                         \
    X(crashSource, CrashSourceDbm)                                                                                     \
    X(dialogRecord, DialogRecordDbm)                                                                                   \
    X(noticeRecord, NoticeRecordDbm)                                                                                   \
    X(discovery, DiscoveryDbm)                                                                                         \
    X(downTask, DownTaskDbm)                                                                                           \
    X(engine, EngineDbm)                                                                                               \
    X(favorite, FavoriteDbm)                                                                                           \
    X(history, HistoryDbm)                                                                                             \
    X(interceptor, InterceptorDbm)                                                                                     \
    X(replaceRule, ReplaceRuleDbm)                                                                                     \
    X(roleRule, RoleRuleDbm)                                                                                           \
    X(rssSource, RssSourceDbm)                                                                                         \
    X(speechRecord, SpeechRecordDbm)                                                                                   \
    X(ttsProvider, TtsProviderDbm)                                                                                     \
    X(ttsVoice, TtsVoiceDbm)                                                                                           \
    X(txtTocRule, TxtTocRuleDbm)                                                                                       \
    X(webdavItem, WebDavItemDbm)

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

class SecretStore;

// The registry of per-table managers over one ReaderDatabase. Managers are made on first use
// and kept for the registry's life; callers take them afresh from the getters at each use.
class Dbm
{
public:
    // Creates its database at once: without a path the main file "reader.sqlite". Protected
    // columns are sealed by the current context's secret store.
    explicit Dbm(std::optional<QString> path = std::nullopt);
    Dbm(std::optional<QString> path, db::SecretCodec codec);
    ~Dbm();
    Dbm(const Dbm &) = delete;
    Dbm &operator=(const Dbm &) = delete;

    ReaderDatabase &db() { return *m_db; }
    std::shared_ptr<ReaderDatabase> database() const { return m_db; }

    // The manager of type T over this registry's database, made on first use.
    template <typename T> std::shared_ptr<T> manager()
    {
        auto &slot = m_managers[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>(m_db);
        return std::static_pointer_cast<T>(slot);
    }
    bool hasManager(const std::type_index &type) const { return m_managers.count(type) > 0; }

    // The chapter-text manager of this registry: the content registry's one holds the texts.
    std::shared_ptr<ChapterContentDbm> content();

    // Seals and opens protected columns with `store`; a value it cannot open reads as empty.
    static db::SecretCodec codecFor(SecretStore &store);

    // The main registry and the content registry ("content.sqlite" in the content folder) of
    // the current application context, each created on first use.
    static Dbm &_getShared();
    static Dbm &_getContentDbm();

    // The managers of the main registry: Dbm::book(), Dbm::source(), ...
#define READER_DBM_GETTER(getter, Type) static std::shared_ptr<Type> getter();
    READER_DBM_MANAGERS(READER_DBM_GETTER)
#undef READER_DBM_GETTER

    // Moves chapter texts left in the main file into the content file (a text already there
    // wins), in one transaction of the content file, then empties the main table and compacts
    // the main file. `begin`, `page` (share done, after each page) and `done` run on the
    // caller's thread; `afterPage` runs on the content file's worker inside the transaction,
    // with the number of rows copied so far.
    struct MoveProgress {
        std::function<void()> begin;
        std::function<void(double)> page;
        std::function<void()> done;
        std::function<void(qint64)> afterPage;
    };
    static constexpr qint64 kMovePage = 1000;
    static QCoro::Task<void> moveContents(MoveProgress progress = {});

    // "pragma journal_mode = DELETE;" and "VACUUM;", then closes the database; errors are swallowed.
    QCoro::Task<void> repair();
    // Repairs both registries that exist and forgets them, so that the next use opens the files afresh.
    static QCoro::Task<void> repairAll(std::chrono::milliseconds settle = std::chrono::seconds(2));

    // Closes both databases now (work already sent to them finishes first); the next use
    // opens them afresh. The app calls it on its way out.
    static void closeAll();

    struct Registry;

private:
    std::shared_ptr<ReaderDatabase> m_db;
    std::map<std::type_index, std::shared_ptr<DbmManager>> m_managers;
};
