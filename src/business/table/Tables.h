#pragma once

#include "business/db/Schema.h"
#include "business/model/Records.h"
#include "models/Book.h"
#include "models/BookSource.h"
#include "models/Discovery.h"

#include <vector>

// The records of the declared tables. Their tables' row mapping and value sets are compiled once,
// in TableInstances.cpp, and their selects in business/db/ReaderDatabaseSelect.cpp.
// clang-format off
#define READER_DECLARED_TABLE_RECORDS(X) \
    X(Book) X(BookGroup) X(BookSource) X(Bookmark) X(Cache) X(CacheBook) \
    X(Chapter) X(ChapterContent) X(Cookie) X(CrashSource) X(DialogRecord) X(DictRule) \
    X(Discovery) X(DownTask) X(HttpTts) X(Interceptor) X(KeyboardAssist) X(ReadRecord) \
    X(ReplaceRule) X(RoleRule) X(RoomMasterTable) X(RssArticle) X(RssReadRecord) X(RssSource) \
    X(RssStar) X(RssSub) X(SearchBook) X(SearchKeyword) X(Server) X(Site) \
    X(SpeechRecord) X(TtsProvider) X(TxtTocRule) X(TtsVoice) X(WebDavItem)
// clang-format on

#define READER_EXTERN_TABLE(R) extern template class db::Table<R>;
READER_DECLARED_TABLE_RECORDS(READER_EXTERN_TABLE)
#undef READER_EXTERN_TABLE

namespace tables {

using db::Companion;
using db::Table;

// The declared tables, in creation order.
const Table<Book> &book();
const Table<BookGroup> &bookGroup();
const Table<BookSource> &bookSource();
const Table<Bookmark> &bookmark();
const Table<Cache> &cache();
const Table<CacheBook> &cacheBook();
const Table<Chapter> &chapter();
const Table<ChapterContent> &chapterContent();
const Table<Cookie> &cookie();
const Table<CrashSource> &crashSource();
const Table<DialogRecord> &dialogRecord();
const Table<DictRule> &dictRule();
const Table<Discovery> &discovery();
const Table<DownTask> &downTask();
const Table<HttpTts> &httpTts();
const Table<Interceptor> &interceptor();
const Table<KeyboardAssist> &keyboardAssist();
const Table<ReadRecord> &readRecord();
const Table<ReplaceRule> &replaceRule();
const Table<RoleRule> &roleRule();
const Table<RoomMasterTable> &roomMasterTable();
const Table<RssArticle> &rssArticle();
const Table<RssReadRecord> &rssReadRecord();
const Table<RssSource> &rssSource();
const Table<RssStar> &rssStar();
const Table<RssSub> &rssSub();
const Table<SearchBook> &searchBook();
const Table<SearchKeyword> &searchKeyword();
const Table<Server> &server();
const Table<Site> &site(); // "favorites"
const Table<SpeechRecord> &speechRecord();
const Table<TtsProvider> &ttsProvider();
const Table<TxtTocRule> &txtTocRule();
const Table<TtsVoice> &ttsVoice();
const Table<WebDavItem> &webDavItem();
// The same declarations under other names.
const Table<Site> &engine();
const Table<Site> &history();
const Table<DialogRecord> &noticeRecord();

// The 35 declared tables in creation order, and the three created under other names.
const std::vector<const db::TableDef *> &allSchemaEntities();
const std::vector<const db::TableDef *> &namedTables();

// Tables whose stored definition must mention a column, else they are rebuilt.
struct Probe {
    const db::TableDef *table;
    const char *column;
    db::Companion (*defaults)(); // the value set of a default record, for a rebuild
};
const std::vector<Probe> &probes();

// Value sets of records (insert forms).
Companion companion(const Interceptor &r);
Companion companion(const CrashSource &r);
Companion companion(const WebDavItem &r);
Companion companion(const Book &r);
Companion companion(const Chapter &r);
Companion companion(const ChapterContent &r);
Companion companion(const Bookmark &r);
Companion companion(const BookGroup &r);
Companion companion(const SearchBook &r);
Companion companion(const SearchKeyword &r);
Companion companion(const CacheBook &r);
Companion companion(const DownTask &r);
// The progress value set of a download; a task that became finished gets its completion time.
Companion dynamicCompanion(const DownTask &r);
Companion companion(const SpeechRecord &r);
Companion companion(const DialogRecord &r);
Companion companion(const BookSource &r);
Companion companion(const RssSource &r);
Companion companion(const Site &r, const Table<Site> &table = site());
Companion companion(const ReplaceRule &r);
Companion companion(const TxtTocRule &r);
Companion companion(const TtsVoice &r);
Companion companion(const TtsProvider &r);
Companion companion(const RoleRule &r);

// Converters of the rule columns.
QString ruleToSql(const ojson &json);
RuleSearch ruleSearchFromSql(const QString &text);
RuleBookInfo ruleBookInfoFromSql(const QString &text);
RuleToc ruleTocFromSql(const QString &text);
RuleContent ruleContentFromSql(const QString &text);
RuleReview ruleReviewFromSql(const QString &text);

// Stores one source's results for one keyword in one write; a book URL returned twice for the
// keyword keeps one row (the later result).
qint64 addSearchBooks(db::Connection &c, const std::vector<SearchBook> &books);
// Deletes a group and, in the same write, moves its books to "ungrouped" (group 0, no tag).
qint64 deleteBookGroup(db::Connection &c, qint64 groupId);

QStringList downStatusNames();
QStringList ttsApiNames();

} // namespace tables
