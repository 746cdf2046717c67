#pragma once

#include "ReaderDatabase.h"

#include "BookRemovalDbm.h"
#include "BookmarkDbm.h"
#include "RecordDbm.h"
#include "ReplaceRuleDbm.h"
#include "RoleRuleDbm.h"
#include "RssSourceDbm.h"
#include "SiteDbm.h"
#include "SpeechRecordDbm.h"
#include "TaskDbm.h"
#include "TtsProviderDbm.h"
#include "TtsVoiceDbm.h"
#include "TxtTocRuleDbm.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SecretStore;

// The registry of per-table managers over one ReaderDatabase.
class Dbm
{
public:
    // Creates its database at once: without a path the main file "reader.sqlite". Protected
    // columns are sealed by the current context's secret store.
    explicit Dbm(std::optional<QString> path = std::nullopt);
    Dbm(std::optional<QString> path, db::SecretCodec codec);

    ReaderDatabase &db() { return *m_db; }

    // Seals and opens protected columns with `store`; a value it cannot open reads as empty.
    static db::SecretCodec codecFor(SecretStore &store);

    // The main registry and the content registry ("content.sqlite" in the content folder) of
    // the current application context, each created on first use.
    static Dbm &_getShared();
    static Dbm &_getContentDbm();

    // Moves chapter texts left in the main file into the content file (a text already there
    // wins), in one transaction of the content file, then empties the main table and compacts
    // the main file. The callbacks run on the caller's thread: `begin` once when there is
    // something to move, `page` after each page with the share done, `done` at the end.
    struct MoveProgress {
        std::function<void()> begin;
        std::function<void(double)> page;
        std::function<void()> done;
    };
    static QCoro::Task<void> moveContents(MoveProgress progress = {});

    // "pragma journal_mode = DELETE;" and "VACUUM;", then closes the database; errors are swallowed.
    QCoro::Task<void> repair();
    // Repairs both registries that exist and forgets them, so that the next use opens the files afresh.
    static QCoro::Task<void> repairAll(std::chrono::milliseconds settle = std::chrono::seconds(2));

    // Closes both databases now (work already sent to them finishes first); the next use
    // opens them afresh. The app calls it on its way out.
    static void closeAll();

    // ---- Managers of the shared registry, made on first use (bookmarks, rules, read-aloud,
    // sites, tasks, feeds, accounts, book removal) ----
    static BookRemovalDbm &bookRemoval();
    static BookmarkDbm &bookmark();
    static CacheBookDbm &cacheBook();
    static CrashSourceDbm &crashSource();
    static DialogRecordDbm &dialogRecord();
    static NoticeRecordDbm &noticeRecord();
    static DiscoveryDbm &discovery();
    static DownTaskDbm &downTask();
    static EngineDbm &engine();
    static FavoriteDbm &favorite();
    static HistoryDbm &history();
    static InterceptorDbm &interceptor();
    static ReplaceRuleDbm &replaceRule();
    static RoleRuleDbm &roleRule();
    static RssSourceDbm &rssSource();
    static SpeechRecordDbm &speechRecord();
    static TtsProviderDbm &ttsProvider();
    static TtsVoiceDbm &ttsVoice();
    static TxtTocRuleDbm &txtTocRule();
    static WebDavItemDbm &webdavItem();
    // ---- end of the managers block ----

    struct Registry;

private:
    std::unique_ptr<ReaderDatabase> m_db;

    // ---- Manager fields (see the managers block) ----
    template <typename M> M &made(std::unique_ptr<M> &field)
    {
        if (!field)
            field = std::make_unique<M>(*m_db);
        return *field;
    }
    std::unique_ptr<BookRemovalDbm> m_bookRemoval;
    std::unique_ptr<BookmarkDbm> m_bookmark;
    std::unique_ptr<CacheBookDbm> m_cacheBook;
    std::unique_ptr<CrashSourceDbm> m_crashSource;
    std::unique_ptr<DialogRecordDbm> m_dialogRecord;
    std::unique_ptr<NoticeRecordDbm> m_noticeRecord;
    std::unique_ptr<DiscoveryDbm> m_discovery;
    std::unique_ptr<DownTaskDbm> m_downTask;
    std::unique_ptr<EngineDbm> m_engine;
    std::unique_ptr<FavoriteDbm> m_favorite;
    std::unique_ptr<HistoryDbm> m_history;
    std::unique_ptr<InterceptorDbm> m_interceptor;
    std::unique_ptr<ReplaceRuleDbm> m_replaceRule;
    std::unique_ptr<RoleRuleDbm> m_roleRule;
    std::unique_ptr<RssSourceDbm> m_rssSource;
    std::unique_ptr<SpeechRecordDbm> m_speechRecord;
    std::unique_ptr<TtsProviderDbm> m_ttsProvider;
    std::unique_ptr<TtsVoiceDbm> m_ttsVoice;
    std::unique_ptr<TxtTocRuleDbm> m_txtTocRule;
    std::unique_ptr<WebDavItemDbm> m_webdav;
    // ---- end of the manager fields ----
};
