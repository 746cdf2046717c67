/*
 * Declares the database tables and turns records into rows. Each accessor builds its table once,
 * on first call, from the record's field list: columnsOf picks a column kind by member type, and
 * adjusted alters single columns. The companion functions then use these tables to produce the
 * column values for a write, replacing or leaving out some of them. A wrong column order throws
 * from the accessor's first call, not at compile time. The last two functions write to several
 * rows inside one transaction.
 */
#include "business/table/Tables.h"

#include "core/BoundedJson.h"
#include "core/StringExt.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

using namespace db;

namespace tables {

static QStringList keys(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

// The position of a name is the number of its DownStatus value, since dynamicCompanion indexes
// this list by the status: value 2 is stored as "suspended". Reordering or renaming entries
// changes how stored rows read.
QStringList downStatusNames()
{
    return keys({ "initialized", "resumed", "suspended", "cancelled", "failure", "finished", "deleted" });
}

// Paired with the TtsApi values by position, like downStatusNames, so an addition must go to the
// same place in both.
QStringList ttsApiNames()
{
    return keys({ "system", "http", "baidu", "xunfei", "azure", "google", "amazon", "onnx" });
}

QString ruleToSql(const ojson &json)
{
    return jsonread::dumpCompact(json);
}

template <typename J> static J ruleFromSql(const QString &text, J (*reader)(const ojson &))
{
    // An empty column gives a default record rather than an error, so a row without a rule still
    // loads.
    if (text.isEmpty())
        return J {};
    QString error;
    const auto parsed = BoundedJson::parse(text.toUtf8(), &error);
    if (!parsed)
        throw jsonread::TypeError("a stored rule does not read as JSON: " + error.toStdString());
    const ojson &v = *parsed;
    // Valid JSON is not enough: "[]" or "null" parses but throws here, while "{}" goes on to the
    // reader.
    if (!v.is_object())
        throw jsonread::TypeError(
            std::string("type '") + v.type_name() + "' is not a subtype of type 'Map<String, dynamic>'");
    return reader(v);
}

RuleSearch ruleSearchFromSql(const QString &t)
{
    return ruleFromSql<RuleSearch>(t, &RuleSearch::fromJson);
}
RuleBookInfo ruleBookInfoFromSql(const QString &t)
{
    return ruleFromSql<RuleBookInfo>(t, &RuleBookInfo::fromJson);
}
RuleToc ruleTocFromSql(const QString &t)
{
    return ruleFromSql<RuleToc>(t, &RuleToc::fromJson);
}
RuleContent ruleContentFromSql(const QString &t)
{
    return ruleFromSql<RuleContent>(t, &RuleContent::fromJson);
}
RuleReview ruleReviewFromSql(const QString &t)
{
    return ruleFromSql<RuleReview>(t, &RuleReview::fromJson);
}

// Wraps the record's toJson as the write half of a JSON column; ruleFromSql is the read half.
template <typename J> static std::function<QString(const J &)> ruleWriter()
{
    return [](const J &r) { return ruleToSql(r.toJson()); };
}

// "bookSourceUrl" -> "book_source_url"
static QByteArray snakeCase(const char *key)
{
    QByteArray out;
    for (const char *c = key; *c; ++c) {
        // Only ASCII capitals are changed, and each gets its own underscore: "loginURL" would
        // become "login_u_r_l". Keys whose column does not follow this pattern must name the
        // column in their field entry.
        if (*c >= 'A' && *c <= 'Z') {
            out += '_';
            out += char(*c - 'A' + 'a');
        } else {
            out += *c;
        }
    }
    return out;
}

// The member names of the stored enumerations, in declaration order.
static QStringList enumNames(DownStatus)
{
    return downStatusNames();
}
// The argument serves only to choose the overload by its type. A further stored enumeration needs
// its own overload, otherwise columnOf does not compile for it.
static QStringList enumNames(TtsApi)
{
    return ttsApiNames();
}

// The column of one field: the JSON key in snake_case unless the entry names its column; the
// column kind follows the member's type, and a record member is a JSON text column.
template <typename R, typename M> static Field<R> columnOf(const rec::Field<R, M> &f)
{
    // The name has to stay alive in this variable because c points into its buffer until the field
    // has been made.
    const QByteArray name = f.column ? QByteArray(f.column) : snakeCase(f.key);
    const char *c = name.constData();
    // The types are compared exactly, and the first match wins. The secret flag is looked at only
    // for text members. Whatever reaches the last branch must have toJson and fromJson, so a
    // member of an unsupported type stops the build.
    if constexpr (std::is_same_v<M, QString>)
        return f.has(rec::secret) ? secretField<R>(c, f.member) : textField<R>(c, f.member);
    else if constexpr (std::is_same_v<M, qint64>)
        return intField<R>(c, f.member);
    else if constexpr (std::is_same_v<M, bool>)
        return boolField<R>(c, f.member);
    else if constexpr (std::is_same_v<M, double>)
        return realField<R>(c, f.member);
    else if constexpr (std::is_same_v<M, QDateTime>)
        return dateTimeField<R>(c, f.member);
    else if constexpr (std::is_enum_v<M>)
        return enumField<R, M>(c, f.member, enumNames(M {}));
    else if constexpr (std::is_same_v<M, std::optional<QByteArray>>)
        return nullableBlobField<R>(c, f.member);
    else if constexpr (std::is_same_v<M, QList<DiscoveryChild>>)
        return jsonField<R, M>(
            c, f.member, [](const M &list) { return jsonread::dumpCompact(rec::detail::toJsonValue(list)); },
            discoveryChildrenFromSql);
    else
        return jsonField<R, M>(
            c, f.member, ruleWriter<M>(), [](const QString &t) { return ruleFromSql<M>(t, &M::fromJson); });
}

// The columns of a record's stored fields, in its list order or in `order` (JSON keys) when the
// table's column order differs; a key missing from `order` or unknown fails the declaration.
template <typename R> static std::vector<Field<R>> columnsOf(std::initializer_list<const char *> order = {})
{
    // The JSON key is kept beside each field because the explicit order names keys, not columns.
    // Fields marked noColumn are left out and must not appear in that order.
    std::vector<std::pair<const char *, Field<R>>> all;
    rec::forEach<R>([&](const auto &f) {
        if (!f.has(rec::noColumn))
            all.emplace_back(f.key, columnOf(f));
    });
    std::vector<Field<R>> out;
    if (order.size() == 0) {
        for (auto &[key, f] : all)
            out.push_back(std::move(f));
        return out;
    }
    // List each key once, because its field is moved out of the collection when it is found. The
    // emptied entry stays in place, which keeps the size usable for the count check below.
    for (const char *key : order) {
        auto it = std::find_if(all.begin(), all.end(), [&](const auto &e) { return qstrcmp(e.first, key) == 0; });
        if (it == all.end())
            throw std::logic_error(std::string("no stored field ") + key);
        out.push_back(std::move(it->second));
    }
    // Catches a field added to the record but forgotten in the order. The exception leaves the
    // accessor's static table unbuilt, so the next call tries again and throws again.
    if (out.size() != all.size())
        throw std::logic_error("a stored field is missing from the column order");
    return out;
}

// The generated column `column` changed by `change` (a Field member such as optionalOnInsert, or
// a callable taking and returning the field).
template <typename R, typename F>
static std::vector<Field<R>> adjusted(std::vector<Field<R>> fields, const char *column, F change)
{
    // The match is on the SQL name, such as "group_id", not on the JSON key. A name that matches
    // no column changes nothing and raises no error.
    const QString name = QString::fromUtf8(column);
    for (Field<R> &f : fields)
        if (f.column.name == name)
            f = std::invoke(change, std::as_const(f));
    return fields;
}

// The pattern for the accessors below: SQL table name, companion name, columns and key columns.
// The function-local static is built once even with several threads, and its address stays valid,
// which the lists of table definitions near the end rely on.
const Table<Book> &book()
{
    static const Table<Book> t(
        QStringLiteral("books"), QStringLiteral("BookTableCompanion"), columnsOf<Book>(), keys({ "book_url" }));
    return t;
}

const Table<BookGroup> &bookGroup()
{
    using R = BookGroup;
    // The key list is empty because SQLite accepts AUTOINCREMENT only in the column's own primary
    // key declaration. The two adjustments are nested, the inner one for the id and the outer one
    // for the name, so two groups cannot share a name.
    static const Table<R> t(QStringLiteral("book_groups"), QStringLiteral("BookGroupTableCompanion"),
        adjusted(adjusted(columnsOf<R>(), "group_id", &Field<R>::autoIncrementKey), "group_name",
            [](const Field<R> &f) { return f.constraint(QStringLiteral("UNIQUE")); }),
        {}, false);
    return t;
}

// The column order is given by hand because it differs from the record's own list. A new stored
// field of BookSource must be added here too, or the first call throws.
const Table<BookSource> &bookSource()
{
    using R = BookSource;
    // js_lib is written empty and never read back.
    static const Table<R> t(QStringLiteral("book_sources"), QStringLiteral("BookSourceTableCompanion"),
        adjusted(
            columnsOf<R>({ "bookSourceUrl", "bookSourceName", "bookSourceGroup", "bookSourceType", "bookUrlPattern",
                "customOrder", "enabled", "enabledExplore", "jsLib", "enabledCookieJar", "concurrentRate", "header",
                "loginUrl", "loginUi", "loginCheckJs", "coverDecodeJs", "bookSourceComment", "variableComment",
                "lastUpdateTime", "respondTime", "weight", "exploreUrl", "exploreScreen", "ruleExplore", "searchUrl",
                "ruleSearch", "ruleBookInfo", "ruleToc", "ruleContent", "ruleReview" }),
            "js_lib",
            [](const Field<R> &f) {
                // The column definition is kept, so the table still has the column; only the
                // conversions to and from the record are replaced.
                return Field<R> { f.column, [](const R &) { return SqlValue(QString()); },
                    [](R &, const SqlValue &) {} };
            }),
        keys({ "book_source_url" }));
    return t;
}

const Table<Bookmark> &bookmark()
{
    using R = Bookmark;
    // The three key columns allow several bookmarks in one chapter, but only one at a given
    // position.
    static const Table<R> t(QStringLiteral("bookmarks"), QStringLiteral("BookmarkTableCompanion"), columnsOf<R>(),
        keys({ "book_url", "chapter_index", "chapter_pos" }));
    return t;
}

const Table<Cache> &cache()
{
    using R = Cache;
    static const Table<R> t(
        QStringLiteral("caches"), QStringLiteral("CacheTableCompanion"), columnsOf<R>(), keys({ "key" }));
    return t;
}

const Table<CacheBook> &cacheBook()
{
    static const Table<CacheBook> t(QStringLiteral("cache_book"), QStringLiteral("CacheBookTableCompanion"),
        columnsOf<CacheBook>(), keys({ "book_url" }));
    return t;
}

// The key joins the chapter's URL with the book's, so two books may hold a chapter with the same
// URL.
const Table<Chapter> &chapter()
{
    static const Table<Chapter> t(QStringLiteral("chapters"), QStringLiteral("ChapterTableCompanion"),
        columnsOf<Chapter>(), keys({ "url", "book_url" }));
    return t;
}

// Has the same key columns as chapters, so a content row is found by the same pair of values as
// its chapter.
const Table<ChapterContent> &chapterContent()
{
    static const Table<ChapterContent> t(QStringLiteral("chapter_contents"),
        QStringLiteral("ChapterContentTableCompanion"), columnsOf<ChapterContent>(), keys({ "url", "book_url" }));
    return t;
}

const Table<Cookie> &cookie()
{
    using R = Cookie;
    static const Table<R> t(
        QStringLiteral("cookies"), QStringLiteral("CookieTableCompanion"), columnsOf<R>(), keys({ "url" }));
    return t;
}

const Table<CrashSource> &crashSource()
{
    using R = CrashSource;
    static const Table<R> t(
        QStringLiteral("crash_source"), QStringLiteral("CrashSourceTableCompanion"), columnsOf<R>(), keys({ "url" }));
    return t;
}

const Table<DialogRecord> &dialogRecord()
{
    using R = DialogRecord;
    static const Table<R> t(
        QStringLiteral("dialogRecords"), QStringLiteral("DialogRecordTableCompanion"), columnsOf<R>(), keys({ "id" }));
    return t;
}

const Table<DictRule> &dictRule()
{
    using R = DictRule;
    static const Table<R> t(
        QStringLiteral("dictRules"), QStringLiteral("DictRuleTableCompanion"), columnsOf<R>(), keys({ "name" }));
    return t;
}

const Table<Discovery> &discovery()
{
    using R = Discovery;
    // The order here is a list of JSON keys, and it must name all stored fields of Discovery.
    static const Table<R> t(QStringLiteral("discoveries"), QStringLiteral("DiscoveryTableCompanion"),
        columnsOf<R>({ "url", "name", "icon", "group", "enabled", "children" }), keys({ "url" }));
    return t;
}

const Table<DownTask> &downTask()
{
    using R = DownTask;
    static const Table<R> t(
        QStringLiteral("down_task"), QStringLiteral("DownTaskTableCompanion"), columnsOf<R>(), keys({ "id" }));
    return t;
}

const Table<HttpTts> &httpTts()
{
    using R = HttpTts;
    // An insert may omit the id, yet the column is still named as the table's key, unlike in the
    // tables whose id is an autoIncrementKey.
    static const Table<R> t(QStringLiteral("httpTTS"), QStringLiteral("HttpTtsTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::optionalOnInsert), keys({ "id" }), false);
    return t;
}

const Table<Interceptor> &interceptor()
{
    using R = Interceptor;
    static const Table<R> t(
        QStringLiteral("interceptors"), QStringLiteral("InterceptorTableCompanion"), columnsOf<R>(), keys({ "regex" }));
    return t;
}

const Table<KeyboardAssist> &keyboardAssist()
{
    using R = KeyboardAssist;
    static const Table<R> t(QStringLiteral("keyboardAssists"), QStringLiteral("KeyboardAssistTableCompanion"),
        columnsOf<R>(), keys({ "key", "type" }));
    return t;
}

const Table<ReadRecord> &readRecord()
{
    using R = ReadRecord;
    // One row per device and book name, so the same book read on two devices has two records.
    static const Table<R> t(QStringLiteral("readRecord"), QStringLiteral("ReadRecordTableCompanion"), columnsOf<R>(),
        keys({ "device_id", "book_name" }));
    return t;
}

const Table<ReplaceRule> &replaceRule()
{
    using R = ReplaceRule;
    // The id is numbered by the database, which is why the companion for this record leaves it
    // out.
    static const Table<R> t(QStringLiteral("replace_rules"), QStringLiteral("ReplaceRuleTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::autoIncrementKey), {}, false);
    return t;
}

const Table<RoleRule> &roleRule()
{
    using R = RoleRule;
    static const Table<R> t(
        QStringLiteral("role_rules"), QStringLiteral("RoleRuleTableCompanion"), columnsOf<R>(), keys({ "id" }));
    return t;
}

const Table<RoomMasterTable> &roomMasterTable()
{
    using R = RoomMasterTable;
    static const Table<R> t(QStringLiteral("room_master_table"), QStringLiteral("RoomMasterTableTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::optionalOnInsert), keys({ "id" }), false);
    return t;
}

// The origin is part of the key, so the same link may be stored once for each source that delivers
// it.
const Table<RssArticle> &rssArticle()
{
    using R = RssArticle;
    static const Table<R> t(QStringLiteral("rssArticles"), QStringLiteral("RssArticleTableCompanion"), columnsOf<R>(),
        keys({ "origin", "link" }));
    return t;
}

const Table<RssReadRecord> &rssReadRecord()
{
    using R = RssReadRecord;
    static const Table<R> t(QStringLiteral("rssReadRecords"), QStringLiteral("RssReadRecordTableCompanion"),
        columnsOf<R>(), keys({ "record" }));
    return t;
}

const Table<RssSource> &rssSource()
{
    using R = RssSource;
    static const Table<R> t(QStringLiteral("rssSources"), QStringLiteral("RssSourceTableCompanion"), columnsOf<R>(),
        keys({ "source_url" }));
    return t;
}

const Table<RssStar> &rssStar()
{
    using R = RssStar;
    static const Table<R> t(QStringLiteral("rssStars"), QStringLiteral("RssStarTableCompanion"), columnsOf<R>(),
        keys({ "origin", "link" }));
    return t;
}

const Table<RssSub> &rssSub()
{
    using R = RssSub;
    static const Table<R> t(QStringLiteral("rssSubs"), QStringLiteral("RssSubTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::optionalOnInsert), keys({ "id" }), false);
    return t;
}

// The search word is part of the key: a book found under two words takes two rows, while finding
// it again from the same origin under the same word meets the existing one.
const Table<SearchBook> &searchBook()
{
    static const Table<SearchBook> t(QStringLiteral("search_book"), QStringLiteral("SearchBookTableCompanion"),
        columnsOf<SearchBook>(), keys({ "origin", "keyword", "book_url" }));
    return t;
}

const Table<SearchKeyword> &searchKeyword()
{
    static const Table<SearchKeyword> t(QStringLiteral("search_keywords"),
        QStringLiteral("SearchKeywordTableCompanion"), columnsOf<SearchKeyword>(), keys({ "word" }));
    return t;
}

const Table<Server> &server()
{
    using R = Server;
    static const Table<R> t(QStringLiteral("servers"), QStringLiteral("ServerTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::optionalOnInsert), keys({ "id" }), false);
    return t;
}

// The table for this record is named "favorites". The engines and histories tables are renamed
// from it, so a column change here reaches all three.
const Table<Site> &site()
{
    using R = Site;
    static const Table<R> t(
        QStringLiteral("favorites"), QStringLiteral("SiteTableCompanion"), columnsOf<R>(), keys({ "id" }));
    return t;
}

const Table<SpeechRecord> &speechRecord()
{
    using R = SpeechRecord;
    static const Table<R> t(QStringLiteral("speech_record"), QStringLiteral("SpeechRecordTableCompanion"),
        columnsOf<R>(), keys({ "book_url" }));
    return t;
}

// The service name is the key, so each service has at most one row of settings.
const Table<TtsProvider> &ttsProvider()
{
    using R = TtsProvider;
    static const Table<R> t(
        QStringLiteral("tts_provider"), QStringLiteral("TtsProviderTableCompanion"), columnsOf<R>(), keys({ "api" }));
    return t;
}

// Ids of TXT title rules are never handed out again: a TXT book names its rule by id.
const Table<TxtTocRule> &txtTocRule()
{
    using R = TxtTocRule;
    static const Table<R> t(QStringLiteral("txtTocRules"), QStringLiteral("TxtTocRuleTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::autoIncrementKey), {}, false);
    return t;
}

const Table<TtsVoice> &ttsVoice()
{
    using R = TtsVoice;
    static const Table<R> t(
        QStringLiteral("voice"), QStringLiteral("TtsVoiceTableCompanion"), columnsOf<R>(), keys({ "id" }));
    return t;
}

const Table<WebDavItem> &webDavItem()
{
    using R = WebDavItem;
    static const Table<R> t(QStringLiteral("webdavItems"), QStringLiteral("WebDavItemTableCompanion"),
        adjusted(columnsOf<R>(), "id", &Field<R>::autoIncrementKey), {}, false);
    return t;
}

// Shares the Site record and its columns under another table name. The record alone cannot tell
// which table is meant, so the companion function for Site takes the table as an argument.
const Table<Site> &engine()
{
    static const Table<Site> t = site().renamed(QStringLiteral("engines"));
    return t;
}

const Table<Site> &history()
{
    static const Table<Site> t = site().renamed(QStringLiteral("histories"));
    return t;
}

// A renamed dialogRecords table, so both keep identical columns and keys.
const Table<DialogRecord> &noticeRecord()
{
    static const Table<DialogRecord> t = dialogRecord().renamed(QStringLiteral("noticeRecords"));
    return t;
}

// Calling this builds all listed tables, so a faulty column order in one of them throws here at
// the latest. The pointers stay valid because they lead into function-local statics. A table
// declared above does not appear by itself; it has to be added by hand.
const std::vector<const TableDef *> &allSchemaEntities()
{
    static const std::vector<const TableDef *> all = {
        &book().def(),
        &bookGroup().def(),
        &bookSource().def(),
        &bookmark().def(),
        &cache().def(),
        &cacheBook().def(),
        &chapter().def(),
        &chapterContent().def(),
        &cookie().def(),
        &crashSource().def(),
        &dialogRecord().def(),
        &dictRule().def(),
        &discovery().def(),
        &downTask().def(),
        &httpTts().def(),
        &interceptor().def(),
        &keyboardAssist().def(),
        &readRecord().def(),
        &replaceRule().def(),
        &roleRule().def(),
        &roomMasterTable().def(),
        &rssArticle().def(),
        &rssReadRecord().def(),
        &rssSource().def(),
        &rssStar().def(),
        &rssSub().def(),
        &searchBook().def(),
        &searchKeyword().def(),
        &server().def(),
        &site().def(),
        &speechRecord().def(),
        &ttsProvider().def(),
        &txtTocRule().def(),
        &ttsVoice().def(),
        &webDavItem().def(),
    };
    return all;
}

// The three renamed tables are kept apart from allSchemaEntities, so code that must reach all
// tables has to walk both lists.
const std::vector<const TableDef *> &namedTables()
{
    static const std::vector<const TableDef *> named = { &engine().def(), &history().def(), &noticeRecord().def() };
    return named;
}

// Each entry joins a table definition with one of its columns, by SQL name, and a function that
// makes a companion from a default record. The companion is built only when that function is
// called.
const std::vector<Probe> &probes()
{
    static const std::vector<Probe> list = {
        { &cacheBook().def(), "source_name", [] { return cacheBook().fromRecord(CacheBook {}); } },
        { &downTask().def(), "id", [] { return downTask().fromRecord(DownTask {}); } },
        { &ttsVoice().def(), "quality", [] { return ttsVoice().fromRecord(TtsVoice {}); } },
        { &ttsProvider().def(), "api_key", [] { return ttsProvider().fromRecord(TtsProvider {}); } },
        { &searchBook().def(), "reserved", [] { return searchBook().fromRecord(SearchBook {}); } },
        { &chapterContent().def(), "pure_content", [] { return chapterContent().fromRecord(ChapterContent {}); } },
        { &roleRule().def(), "custom_speaker_id", [] { return roleRule().fromRecord(RoleRule {}); } },
    };
    return list;
}

Companion companion(const Interceptor &r)
{
    return interceptor().fromRecord(r);
}
Companion companion(const CrashSource &r)
{
    return crashSource().fromRecord(r);
}
// The second argument lists fields to leave out, by JSON key. Without the id, an insert gets a new
// number from the database and an update does not touch the existing one.
Companion companion(const WebDavItem &r)
{
    return webDavItem().fromRecord(r, { QStringLiteral("id") });
}

Companion companion(const Book &r)
{
    Companion c = book().fromRecord(r);
    // Set after fromRecord, so the value from the custom_intro() accessor is the one written.
    c.set(QStringLiteral("customIntro"), r.custom_intro());
    return c;
}

Companion companion(const Chapter &r)
{
    return chapter().fromRecord(r);
}
Companion companion(const ChapterContent &r)
{
    return chapterContent().fromRecord(r);
}
Companion companion(const Bookmark &r)
{
    return bookmark().fromRecord(r);
}
// The groupId is left out because the database numbers groups itself; a caller that updates a
// group must select the row by its id separately.
Companion companion(const BookGroup &r)
{
    return bookGroup().fromRecord(r, { QStringLiteral("groupId") });
}
Companion companion(const SearchBook &r)
{
    return searchBook().fromRecord(r);
}
Companion companion(const SearchKeyword &r)
{
    return searchKeyword().fromRecord(r);
}
Companion companion(const CacheBook &r)
{
    return cacheBook().fromRecord(r);
}

Companion companion(const DownTask &r)
{
    // Resume data is left out, so an update made from this companion keeps what is stored;
    // dynamicCompanion is the one that writes it. The URL is passed through persistUrl before it
    // is stored.
    Companion c = downTask().fromRecord(r, { QStringLiteral("resumeData") });
    c.set(QStringLiteral("url"), persistUrl(r.url));
    return c;
}

// Starts from an empty companion, so an update changes only the columns set here and leaves the
// rest of the task, such as its URL, alone.
Companion dynamicCompanion(const DownTask &r)
{
    // Read once, so a task finishing now gets the same time for its update and its completion.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Companion c = downTask().empty();
    c.set(QStringLiteral("totalUnitCount"), r.totalUnitCount);
    c.set(QStringLiteral("completedUnitCount"), r.completedUnitCount);
    // The status is stored by name. value() gives an empty string for a number outside the list
    // instead of failing.
    c.set(QStringLiteral("status"), downStatusNames().value(int(r.status)));
    // A task without resume data writes NULL, which clears what an earlier pause stored.
    c.set(QStringLiteral("resumeData"), r.resumeData ? SqlValue(*r.resumeData) : SqlValue());
    c.set(QStringLiteral("updateAt"), now);
    // A completion time already in the record is kept, and 0 or less is replaced by now. For any
    // other status the column is not set, so an update leaves its stored value unchanged.
    if (r.status == DownStatus::finished)
        c.set(QStringLiteral("completeAt"), r.completeAt > 0 ? r.completeAt : now);
    return c;
}

Companion companion(const SpeechRecord &r)
{
    return speechRecord().fromRecord(r);
}
Companion companion(const DialogRecord &r)
{
    return dialogRecord().fromRecord(r);
}

Companion companion(const BookSource &r)
{
    Companion c = bookSource().fromRecord(r);
    // This column is the table's key, so an address with and without a trailing slash leads to the
    // same row. The record itself is not changed: a lookup by its bookSourceUrl must strip the
    // slash in the same way.
    c.set(QStringLiteral("bookSourceUrl"), StringExt::uriRemoveTrailingSlash(r.bookSourceUrl));
    return c;
}

Companion companion(const RssSource &r)
{
    return rssSource().fromRecord(r);
}

// Serves favorites, engines and histories alike, depending on the table passed. Both the page
// address and the icon go through persistUrl before storage.
Companion companion(const Site &r, const Table<Site> &table)
{
    Companion c = table.fromRecord(r);
    c.set(QStringLiteral("url"), persistUrl(r.url));
    c.set(QStringLiteral("icon"), persistUrl(r.icon));
    return c;
}

// The id is omitted here and for TxtTocRule below, since both tables number their rows themselves.
// The voice, provider and role records further down write their keys as given.
Companion companion(const ReplaceRule &r)
{
    return replaceRule().fromRecord(r, { QStringLiteral("id") });
}
Companion companion(const TxtTocRule &r)
{
    return txtTocRule().fromRecord(r, { QStringLiteral("id") });
}
Companion companion(const TtsVoice &r)
{
    return ttsVoice().fromRecord(r);
}
Companion companion(const TtsProvider &r)
{
    return ttsProvider().fromRecord(r);
}
Companion companion(const RoleRule &r)
{
    return roleRule().fromRecord(r);
}

qint64 addSearchBooks(Connection &c, const std::vector<SearchBook> &books)
{
    // One transaction covers the whole batch. The result counts inserts that returned a nonzero
    // value, not distinct rows: two books with equal origin, keyword and URL replace each other
    // but can both be counted. An empty list gives 0.
    return c.transaction([&] {
        qint64 n = 0;
        for (const SearchBook &b : books)
            n += insertRow(c, companion(b), InsertMode::insertOrReplace) != 0 ? 1 : 0;
        return n;
    });
}

// The group row and its books change in one transaction, so no book is left pointing at a group
// that is gone. The result is the number of group rows deleted, not of books moved.
qint64 deleteBookGroup(Connection &c, qint64 groupId)
{
    return c.transaction([&] {
        const qint64 n = deleteRows(c, bookGroup().def(), bookGroup().col(QStringLiteral("groupId")).eq(groupId));
        // Only two columns are set, so the books keep everything else. They move to group 0 and
        // lose their custom tag, and this runs even when no group row was deleted.
        Companion ungroup = book().empty();
        ungroup.set(QStringLiteral("group"), qint64(0));
        ungroup.set(QStringLiteral("customTag"), QString());
        updateRows(c, ungroup, book().col(QStringLiteral("group")).eq(groupId));
        return n;
    });
}

} // namespace tables
