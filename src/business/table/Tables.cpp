#include "Tables.h"

#include "BoundedJson.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <utility>

using namespace db;

namespace tables {

#define TXT(c, m) textField<R>(c, &R::m)
#define SECRET(c, m) secretField<R>(c, &R::m)
#define INT(c, m) intField<R>(c, &R::m)
#define REAL(c, m) realField<R>(c, &R::m)
#define BOOL(c, m) boolField<R>(c, &R::m)
#define DATE(c, m) dateTimeField<R>(c, &R::m)

static QStringList keys(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

QStringList downStatusNames()
{
    return keys({ "initialized", "resumed", "suspended", "cancelled", "failure", "finished", "deleted" });
}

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
    if (text.isEmpty())
        return J {};
    QString error;
    const auto parsed = BoundedJson::parse(text.toUtf8(), &error);
    if (!parsed)
        throw jsonread::TypeError("a stored rule does not read as JSON: " + error.toStdString());
    const ojson &v = *parsed;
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

template <typename J> static std::function<QString(const J &)> ruleWriter()
{
    return [](const J &r) { return ruleToSql(r.toJson()); };
}

// Columns generated from a record's field list (business/model, source models): the JSON key in
// snake_case unless the entry names its column; the column kind follows the member's type, and a
// record member is a JSON text column. `order` lists the keys when the table's column order
// differs from the JSON order.
static QByteArray snakeCase(const char *key)
{
    QByteArray out;
    for (const char *c = key; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            out += '_';
            out += char(*c - 'A' + 'a');
        } else {
            out += *c;
        }
    }
    return out;
}

template <typename R, typename M> static Field<R> columnOf(const rec::Field<R, M> &f)
{
    const QByteArray name = f.column ? QByteArray(f.column) : snakeCase(f.key);
    const char *c = name.constData();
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
    else
        return jsonField<R, M>(
            c, f.member, ruleWriter<M>(), [](const QString &t) { return ruleFromSql<M>(t, &M::fromJson); });
}

template <typename R> static std::vector<Field<R>> columnsOf(std::initializer_list<const char *> order = {})
{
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
    for (const char *key : order) {
        auto it = std::find_if(all.begin(), all.end(), [&](const auto &e) { return qstrcmp(e.first, key) == 0; });
        Q_ASSERT_X(it != all.end(), "columnsOf", key);
        out.push_back(std::move(it->second));
    }
    Q_ASSERT_X(out.size() == all.size(), "columnsOf", "a stored field is missing from the column order");
    return out;
}

// The generated column `column` changed by `change` (a Field member such as optionalOnInsert, or
// a callable taking and returning the field).
template <typename R, typename F>
static std::vector<Field<R>> adjusted(std::vector<Field<R>> fields, const char *column, F change)
{
    const QString name = QString::fromUtf8(column);
    for (Field<R> &f : fields)
        if (f.column.name == name)
            f = std::invoke(change, std::as_const(f));
    return fields;
}

const Table<Book> &book()
{
    static const Table<Book> t(
        QStringLiteral("books"), QStringLiteral("BookTableCompanion"), columnsOf<Book>(), keys({ "book_url" }));
    return t;
}

const Table<BookGroup> &bookGroup()
{
    using R = BookGroup;
    static const Table<R> t(QStringLiteral("book_groups"), QStringLiteral("BookGroupTableCompanion"),
        adjusted(adjusted(columnsOf<R>(), "group_id", &Field<R>::autoIncrementKey), "group_name",
            [](const Field<R> &f) { return f.constraint(QStringLiteral("UNIQUE")); }),
        {}, false);
    return t;
}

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
                return Field<R> { f.column, [](const R &) { return SqlValue(QString()); },
                    [](R &, const SqlValue &) {} };
            }),
        keys({ "book_source_url" }));
    return t;
}

const Table<Bookmark> &bookmark()
{
    using R = Bookmark;
    static const Table<R> t(QStringLiteral("bookmarks"), QStringLiteral("BookmarkTableCompanion"),
        { INT("create_at", createAt), TXT("book_url", bookUrl), TXT("book_name", bookName),
            TXT("book_author", bookAuthor), INT("chapter_index", chapterIndex), INT("chapter_pos", chapterPos),
            TXT("chapter_name", chapterName), TXT("book_text", bookText), TXT("content", content) },
        keys({ "book_url", "chapter_index", "chapter_pos" }));
    return t;
}

const Table<Cache> &cache()
{
    using R = Cache;
    static const Table<R> t(QStringLiteral("caches"), QStringLiteral("CacheTableCompanion"),
        { TXT("key", key), TXT("value", value), INT("deadline", deadline) }, keys({ "key" }));
    return t;
}

const Table<CacheBook> &cacheBook()
{
    static const Table<CacheBook> t(QStringLiteral("cache_book"), QStringLiteral("CacheBookTableCompanion"),
        columnsOf<CacheBook>(), keys({ "book_url" }));
    return t;
}

const Table<Chapter> &chapter()
{
    static const Table<Chapter> t(QStringLiteral("chapters"), QStringLiteral("ChapterTableCompanion"),
        columnsOf<Chapter>(), keys({ "url", "book_url" }));
    return t;
}

const Table<ChapterContent> &chapterContent()
{
    static const Table<ChapterContent> t(QStringLiteral("chapter_contents"),
        QStringLiteral("ChapterContentTableCompanion"), columnsOf<ChapterContent>(), keys({ "url", "book_url" }));
    return t;
}

const Table<Cookie> &cookie()
{
    using R = Cookie;
    static const Table<R> t(QStringLiteral("cookies"), QStringLiteral("CookieTableCompanion"),
        { TXT("url", url), TXT("cookie", cookie) }, keys({ "url" }));
    return t;
}

const Table<CrashSource> &crashSource()
{
    using R = CrashSource;
    static const Table<R> t(QStringLiteral("crash_source"), QStringLiteral("CrashSourceTableCompanion"),
        { TXT("url", url), TXT("reserved", reserved) }, keys({ "url" }));
    return t;
}

const Table<DialogRecord> &dialogRecord()
{
    using R = DialogRecord;
    static const Table<R> t(QStringLiteral("dialogRecords"), QStringLiteral("DialogRecordTableCompanion"),
        { TXT("id", id), INT("first_display_time", firstDisplayTime), INT("last_display_time", lastDisplayTime),
            INT("total_display_time", totalDisplayTime), INT("max_display_duration", maxDisplayDuration),
            INT("display_times", displayTimes) },
        keys({ "id" }));
    return t;
}

const Table<DictRule> &dictRule()
{
    using R = DictRule;
    static const Table<R> t(QStringLiteral("dictRules"), QStringLiteral("DictRuleTableCompanion"),
        { TXT("name", name), TXT("url_rule", urlRule), TXT("show_rule", showRule), INT("enabled", enabled),
            INT("sort_number", sortNumber) },
        keys({ "name" }));
    return t;
}

const Table<Discovery> &discovery()
{
    using R = Discovery;
    static const Table<R> t(QStringLiteral("discoveries"), QStringLiteral("DiscoveryTableCompanion"),
        { TXT("url", url), TXT("name", name), TXT("icon", icon), TXT("group", group), BOOL("enabled", enabled),
            jsonField<R, QList<DiscoveryChild>>(
                "children", &R::children,
                [](const QList<DiscoveryChild> &list) {
                    ojson a = ojson::array();
                    for (const auto &c : list)
                        a.push_back(c.toJson());
                    return jsonread::dumpCompact(a);
                },
                discoveryChildrenFromSql) },
        keys({ "url" }));
    return t;
}

const Table<DownTask> &downTask()
{
    using R = DownTask;
    static const Table<R> t(QStringLiteral("down_task"), QStringLiteral("DownTaskTableCompanion"),
        { TXT("id", id), TXT("url", url), TXT("folder", folder), TXT("file_name", fileName), TXT("book_url", bookUrl),
            INT("total_unit_count", totalUnitCount), INT("completed_unit_count", completedUnitCount),
            enumField<R, DownStatus>("status", &R::status, downStatusNames()),
            nullableBlobField<R>("resume_data", &R::resumeData), INT("create_at", createAt), INT("update_at", updateAt),
            INT("complete_at", completeAt) },
        keys({ "id" }));
    return t;
}

const Table<HttpTts> &httpTts()
{
    using R = HttpTts;
    static const Table<R> t(QStringLiteral("httpTTS"), QStringLiteral("HttpTtsTableCompanion"),
        { INT("id", id).optionalOnInsert(), TXT("name", name), TXT("url", url), TXT("content_type", contentType),
            TXT("concurrent_rate", concurrentRate), TXT("login_url", loginUrl), TXT("login_ui", loginUi),
            TXT("header", header), TXT("js_lib", jsLib), INT("enabled_cookie_jar", enabledCookieJar),
            TXT("login_check_js", loginCheckJs), INT("last_update_time", lastUpdateTime) },
        keys({ "id" }), false);
    return t;
}

const Table<Interceptor> &interceptor()
{
    using R = Interceptor;
    static const Table<R> t(QStringLiteral("interceptors"), QStringLiteral("InterceptorTableCompanion"),
        { TXT("regex", regex), INT("enabled", enabled) }, keys({ "regex" }));
    return t;
}

const Table<KeyboardAssist> &keyboardAssist()
{
    using R = KeyboardAssist;
    static const Table<R> t(QStringLiteral("keyboardAssists"), QStringLiteral("KeyboardAssistTableCompanion"),
        { INT("type", type), TXT("key", key), TXT("value", value), INT("serial_no", serialNo) },
        keys({ "key", "type" }));
    return t;
}

const Table<ReadRecord> &readRecord()
{
    using R = ReadRecord;
    static const Table<R> t(QStringLiteral("readRecord"), QStringLiteral("ReadRecordTableCompanion"),
        { TXT("device_id", deviceId), TXT("book_name", bookName), INT("read_time", readTime),
            INT("last_read", lastRead) },
        keys({ "device_id", "book_name" }));
    return t;
}

const Table<ReplaceRule> &replaceRule()
{
    using R = ReplaceRule;
    static const Table<R> t(QStringLiteral("replace_rules"), QStringLiteral("ReplaceRuleTableCompanion"),
        { INT("id", id).autoIncrementKey(), TXT("name", name), TXT("group", group), TXT("pattern", pattern),
            TXT("replacement", replacement), TXT("scope", scope), BOOL("scope_title", scopeTitle),
            BOOL("scope_content", scopeContent), TXT("exclude_scope", excludeScope), BOOL("is_enabled", isEnabled),
            BOOL("is_regex", isRegex), INT("timeout_millisecond", timeoutMillisecond), INT("sort_order", sortOrder) },
        {}, false);
    return t;
}

const Table<RoleRule> &roleRule()
{
    using R = RoleRule;
    static const Table<R> t(QStringLiteral("role_rules"), QStringLiteral("RoleRuleTableCompanion"),
        { TXT("id", id), BOOL("activate", activate), TXT("group", group), BOOL("is_abstract", isAbstract),
            BOOL("match_after", matchAfter), BOOL("match_before", matchBefore), TXT("message", message),
            TXT("name", name), TXT("regex", regex), TXT("speaker_id", speakerId), TXT("speaker_name", speakerName),
            TXT("custom_speaker_id", customSpeakerId), TXT("custom_speaker_name", customSpeakerName),
            TXT("scope", scope), TXT("reversed", reversed) },
        keys({ "id" }));
    return t;
}

const Table<RoomMasterTable> &roomMasterTable()
{
    using R = RoomMasterTable;
    static const Table<R> t(QStringLiteral("room_master_table"), QStringLiteral("RoomMasterTableTableCompanion"),
        { INT("id", id).optionalOnInsert(), TXT("identity_hash", identityHash) }, keys({ "id" }), false);
    return t;
}

const Table<RssArticle> &rssArticle()
{
    using R = RssArticle;
    static const Table<R> t(QStringLiteral("rssArticles"), QStringLiteral("RssArticleTableCompanion"),
        { TXT("origin", origin), TXT("sort", sort), TXT("title", title), INT("order", order), TXT("link", link),
            TXT("pub_date", pubDate), TXT("description", description), TXT("content", content), TXT("image", image),
            INT("read", read), TXT("variable", variable) },
        keys({ "origin", "link" }));
    return t;
}

const Table<RssReadRecord> &rssReadRecord()
{
    using R = RssReadRecord;
    static const Table<R> t(QStringLiteral("rssReadRecords"), QStringLiteral("RssReadRecordTableCompanion"),
        { TXT("record", record), INT("read", read) }, keys({ "record" }));
    return t;
}

const Table<RssSource> &rssSource()
{
    using R = RssSource;
    static const Table<R> t(QStringLiteral("rssSources"), QStringLiteral("RssSourceTableCompanion"),
        { TXT("source_url", sourceUrl), TXT("source_name", sourceName), TXT("source_icon", sourceIcon),
            TXT("source_group", sourceGroup), TXT("source_comment", sourceComment), INT("enabled", enabled),
            TXT("variable_comment", variableComment), TXT("js_lib", jsLib), INT("enabled_cookie_jar", enabledCookieJar),
            TXT("concurrent_rate", concurrentRate), TXT("header", header), TXT("login_url", loginUrl),
            TXT("login_ui", loginUi), TXT("login_check_js", loginCheckJs), TXT("cover_decode_js", coverDecodeJs),
            TXT("sort_url", sortUrl), INT("single_url", singleUrl), INT("article_style", articleStyle),
            TXT("rule_articles", ruleArticles), TXT("rule_next_page", ruleNextPage), TXT("rule_title", ruleTitle),
            TXT("rule_pub_date", rulePubDate), TXT("rule_description", ruleDescription), TXT("rule_image", ruleImage),
            TXT("rule_link", ruleLink), TXT("rule_content", ruleContent), TXT("content_whitelist", contentWhitelist),
            TXT("content_blacklist", contentBlacklist), TXT("style", style), INT("enable_js", enableJs),
            INT("load_with_base_url", loadWithBaseUrl), TXT("inject_js", injectJs),
            INT("last_update_time", lastUpdateTime), INT("custom_order", customOrder) },
        keys({ "source_url" }));
    return t;
}

const Table<RssStar> &rssStar()
{
    using R = RssStar;
    static const Table<R> t(QStringLiteral("rssStars"), QStringLiteral("RssStarTableCompanion"),
        { TXT("origin", origin), TXT("sort", sort), TXT("title", title), INT("star_time", starTime), TXT("link", link),
            TXT("pub_date", pubDate), TXT("description", description), TXT("content", content), TXT("image", image),
            TXT("variable", variable) },
        keys({ "origin", "link" }));
    return t;
}

const Table<RssSub> &rssSub()
{
    using R = RssSub;
    static const Table<R> t(QStringLiteral("rssSubs"), QStringLiteral("RssSubTableCompanion"),
        { INT("id", id).optionalOnInsert(), TXT("name", name), TXT("url", url), INT("type", type),
            INT("custom_order", customOrder), INT("auto_update", autoUpdate), INT("update", update) },
        keys({ "id" }), false);
    return t;
}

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
        { INT("id", id).optionalOnInsert(), TXT("name", name), TXT("type", type), TXT("config", config),
            INT("sort_number", sortNumber) },
        keys({ "id" }), false);
    return t;
}

const Table<Site> &site()
{
    using R = Site;
    static const Table<R> t(QStringLiteral("favorites"), QStringLiteral("SiteTableCompanion"),
        { TXT("id", id), TXT("name", name), TXT("url", url), TXT("icon", icon), BOOL("top", top),
            TXT("reserved", reserved), DATE("create_at", createAt), DATE("update_at", updateAt) },
        keys({ "id" }));
    return t;
}

const Table<SpeechRecord> &speechRecord()
{
    using R = SpeechRecord;
    static const Table<R> t(QStringLiteral("speech_record"), QStringLiteral("SpeechRecordTableCompanion"),
        { TXT("book_url", bookUrl), TXT("book_name", bookName), INT("chapter_idx", chapterIdx),
            REAL("progress", progress), INT("first_read", firstRead), INT("last_read", lastRead),
            INT("duration", duration) },
        keys({ "book_url" }));
    return t;
}

const Table<TtsProvider> &ttsProvider()
{
    using R = TtsProvider;
    static const Table<R> t(QStringLiteral("tts_provider"), QStringLiteral("TtsProviderTableCompanion"),
        { enumField<R, TtsApi>("api", &R::api, ttsApiNames()), TXT("app_id", appId), SECRET("api_key", appKey),
            SECRET("api_secret", appSecret), TXT("region", region), TXT("reserved", reserved) },
        keys({ "api" }));
    return t;
}

// Ids of TXT title rules are never handed out again: a TXT book names its rule by id.
const Table<TxtTocRule> &txtTocRule()
{
    using R = TxtTocRule;
    static const Table<R> t(QStringLiteral("txtTocRules"), QStringLiteral("TxtTocRuleTableCompanion"),
        { INT("id", id).autoIncrementKey(), TXT("name", name), TXT("rule", rule), TXT("example", example),
            INT("serial_number", serialNumber), INT("enable", enable) },
        {}, false);
    return t;
}

const Table<TtsVoice> &ttsVoice()
{
    using R = TtsVoice;
    static const Table<R> t(QStringLiteral("voice"), QStringLiteral("TtsVoiceTableCompanion"),
        { TXT("id", id), TXT("name", name), enumField<R, TtsApi>("api", &R::api, ttsApiNames()), TXT("url", url),
            INT("custom_order", customOrder), TXT("content_type", contentType), TXT("concurrent_rate", concurrentRate),
            TXT("login_url", loginUrl), TXT("login_ui", loginUi), TXT("header", header), TXT("js_lib", jsLib),
            INT("enabled_cookie_jar", enabledCookieJar), TXT("login_check_js", loginCheckJs),
            INT("last_update_time", lastUpdateTime), TXT("quality", quality), TXT("identifier", identifier),
            TXT("display_name", displayName), TXT("local_name", localName), TXT("short_name", shortName),
            TXT("gender", gender), TXT("locale", locale), TXT("sample_rate_hertz", sampleRateHertz),
            TXT("voice_type", voiceType), TXT("status", status) },
        keys({ "id" }));
    return t;
}

const Table<WebDavItem> &webDavItem()
{
    using R = WebDavItem;
    static const Table<R> t(QStringLiteral("webdavItems"), QStringLiteral("WebDavItemTableCompanion"),
        { INT("id", id).autoIncrementKey(), TXT("url", url), TXT("name", name), TXT("username", username),
            SECRET("password", password), TXT("extra", extra), TXT("reserved", reserved), INT("enable", enable) },
        {}, false);
    return t;
}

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

const Table<DialogRecord> &noticeRecord()
{
    static const Table<DialogRecord> t = dialogRecord().renamed(QStringLiteral("noticeRecords"));
    return t;
}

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

const std::vector<const TableDef *> &namedTables()
{
    static const std::vector<const TableDef *> named = { &engine().def(), &history().def(), &noticeRecord().def() };
    return named;
}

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
Companion companion(const WebDavItem &r)
{
    return webDavItem().fromRecord(r, { QStringLiteral("id") });
}

Companion companion(const Book &r)
{
    Companion c = book().fromRecord(r);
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
    Companion c = downTask().fromRecord(r, { QStringLiteral("resumeData") });
    c.set(QStringLiteral("url"), persistUrl(r.url));
    return c;
}

Companion dynamicCompanion(const DownTask &r)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Companion c = downTask().empty();
    c.set(QStringLiteral("totalUnitCount"), r.totalUnitCount);
    c.set(QStringLiteral("completedUnitCount"), r.completedUnitCount);
    c.set(QStringLiteral("status"), downStatusNames().value(int(r.status)));
    c.set(QStringLiteral("resumeData"), r.resumeData ? SqlValue(*r.resumeData) : SqlValue());
    c.set(QStringLiteral("updateAt"), now);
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
    c.set(QStringLiteral("bookSourceUrl"), uriRemoveTrailingSlash(r.bookSourceUrl));
    return c;
}

Companion companion(const RssSource &r)
{
    return rssSource().fromRecord(r);
}

Companion companion(const Site &r, const Table<Site> &table)
{
    Companion c = table.fromRecord(r);
    c.set(QStringLiteral("url"), persistUrl(r.url));
    c.set(QStringLiteral("icon"), persistUrl(r.icon));
    return c;
}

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
    return c.transaction([&] {
        qint64 n = 0;
        for (const SearchBook &b : books)
            n += insertRow(c, companion(b), InsertMode::insertOrReplace) != 0 ? 1 : 0;
        return n;
    });
}

qint64 deleteBookGroup(Connection &c, qint64 groupId)
{
    return c.transaction([&] {
        const qint64 n = deleteRows(c, bookGroup().def(), bookGroup().col(QStringLiteral("groupId")).eq(groupId));
        Companion ungroup = book().empty();
        ungroup.set(QStringLiteral("group"), qint64(0));
        ungroup.set(QStringLiteral("customTag"), QString());
        updateRows(c, ungroup, book().col(QStringLiteral("group")).eq(groupId));
        return n;
    });
}

} // namespace tables
