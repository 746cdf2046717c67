#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/RuleData.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Rule records: every field a rule text, empty by default; JSON keys are the field names.
struct RuleSearch {
    QString author, bookList, bookUrl, coverUrl, intro, kind, lastChapter, name, wordCount;

    static RuleSearch fromJson(const ojson &v); // throws jsonread::TypeError on a non-text value
    static RuleSearch fromV2Json(const ojson &flat);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const RuleSearch &) const = default;
};

struct RuleBookInfo {
    QString init, author, coverUrl, intro, kind, lastChapter, name, canReName, tocUrl, wordCount;

    static RuleBookInfo empty() { return {}; }
    static RuleBookInfo fromJson(const ojson &v);
    static RuleBookInfo fromV2Json(const ojson &flat);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const RuleBookInfo &) const = default;
};

struct RuleToc {
    QString chapterList, chapterName, chapterUrl, isVip, isVolume, nextTocUrl, updateTime;

    static RuleToc fromJson(const ojson &v);
    static RuleToc fromV2Json(const ojson &flat);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const RuleToc &) const = default;
};

struct RuleContent {
    QString content, nextContentUrl, imageStyle, webJs, sourceRegex, replaceRegex;

    static RuleContent fromJson(const ojson &v);
    static RuleContent fromV2Json(const ojson &flat);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const RuleContent &) const = default;
};

struct RuleReview {
    QString review;

    static RuleReview fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const RuleReview &) const = default;
};

// The rule records' keys; `flat` names a key of the older flat source form.
template <> struct rec::Fields<RuleSearch> {
    using R = RuleSearch;
    static constexpr auto list = List { field("author", &R::author).flat("ruleSearchAuthor"),
        field("bookList", &R::bookList).flat("ruleSearchList"), field("bookUrl", &R::bookUrl).flat("ruleSearchNoteUrl"),
        field("coverUrl", &R::coverUrl).flat("ruleSearchCoverUrl"),
        field("intro", &R::intro).flat("ruleSearchIntroduce"), field("kind", &R::kind).flat("ruleSearchKind"),
        field("lastChapter", &R::lastChapter).flat("ruleSearchLastChapter"),
        field("name", &R::name).flat("ruleSearchName"), field("wordCount", &R::wordCount).flat("ruleSearchWordCount") };
};

template <> struct rec::Fields<RuleBookInfo> {
    using R = RuleBookInfo;
    static constexpr auto list = List { field("init", &R::init).flat("ruleBookInfoInit"),
        field("author", &R::author).flat("ruleBookAuthor"), field("coverUrl", &R::coverUrl).flat("ruleCoverUrl"),
        field("intro", &R::intro).flat("ruleIntroduce"), field("kind", &R::kind).flat("ruleBookKind"),
        field("lastChapter", &R::lastChapter).flat("ruleBookLastChapter"), field("name", &R::name).flat("ruleBookName"),
        field("canReName", &R::canReName), field("tocUrl", &R::tocUrl).flat("ruleChapterUrl"),
        field("wordCount", &R::wordCount).flat("ruleBookWordCount") };
};

template <> struct rec::Fields<RuleToc> {
    using R = RuleToc;
    static constexpr auto list = List { field("chapterList", &R::chapterList).flat("ruleChapterList"),
        field("chapterName", &R::chapterName).flat("ruleChapterName"),
        field("chapterUrl", &R::chapterUrl).flat("ruleChapterUrl"), field("isVip", &R::isVip),
        field("isVolume", &R::isVolume, noFlat), field("nextTocUrl", &R::nextTocUrl).flat("ruleChapterUrlNext"),
        field("updateTime", &R::updateTime).flat("ruleChapterUpdateTime") };
};

template <> struct rec::Fields<RuleContent> {
    using R = RuleContent;
    static constexpr auto list = List { field("content", &R::content).flat("ruleBookContent"),
        field("nextContentUrl", &R::nextContentUrl).flat("ruleContentUrlNext"),
        field("imageStyle", &R::imageStyle, noFlat), field("webJs", &R::webJs).flat("ruleBookContentWebJs"),
        field("sourceRegex", &R::sourceRegex).flat("ruleBookContentSourceRegex"),
        field("replaceRegex", &R::replaceRegex).flat("ruleBookContentReplaceRegex") };
};

template <> struct rec::Fields<RuleReview> {
    static constexpr auto list = List { field("review", &RuleReview::review) };
};

enum class Mode { defaultMode, xpath, json, js, regex };
QString toString(Mode mode);

// Levels of a run's step log; the engine writes only INFO and WARNING.
enum class AnaLogLevel { ALL, FINEST, FINER, FINE, CONFIG, INFO, WARNING, SEVERE, SHOUT, OFF };
QString toString(AnaLogLevel level);

class AnalyzeRule;
class Discovery;
class JsEngine;

// One web site's rule set.
class BookSource : public RuleDataInterface
{
public:
    QString bookSourceComment;
    QString bookSourceGroup;
    QString bookSourceName;
    qint64 bookSourceType = 0;
    QString bookSourceUrl;
    QString bookUrlPattern;
    QString concurrentRate;
    QString coverDecodeJs;
    qint64 customOrder = 0;
    bool enabled = true;
    bool enabledCookieJar = false;
    bool enabledExplore = false;
    QString exploreUrl;
    QString exploreScreen;
    QString header;
    qint64 lastUpdateTime = 0;
    QString loginCheckJs;
    QString loginUi;
    QString loginUrl;
    qint64 respondTime = 0;
    RuleBookInfo ruleBookInfo;
    RuleContent ruleContent;
    RuleSearch ruleExplore;
    RuleReview ruleReview;
    RuleSearch ruleSearch;
    RuleToc ruleToc;
    QString searchUrl;
    QString variableComment;
    qint64 weight = 0;
    QString jsLib; // always empty; stored, never in JSON

    // Defaults of a new source, lastUpdateTime the current time.
    static BookSource empty();
    static BookSource fromJson(const ojson &v);
    // Null when the text is no JSON or names no bookSourceUrl.
    static std::shared_ptr<BookSource> fromString(const QString &text);
    void updateFromJson(const ojson &v);
    void fromV2Json(const ojson &flat, const char *who = "BookSource.fromV2Json: ");

    BookSource copyWith() const;
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    bool operator==(const BookSource &other) const { return bookSourceUrl == other.bookSourceUrl; }
    size_t hashCode() const { return qHash(bookSourceUrl); }
    qint64 compareTo(const BookSource &other) const;

    QString put(const QString &key, const QString &value)
    {
        variableMap.insert(key, value);
        return value;
    }

    // Request headers from `header`: a JSON object text, or a script ("@js:" / "<js>") run through
    // the script hook. Never throws.
    QMap<QString, QString> getHeaderMap() const;

    // Run-time fields, set by the content pipeline for one run (null after every constructor of
    // copyWith and fromJson).
    using LogCallback
        = std::function<void(AnaLogLevel level, const QString &text, const std::optional<QString> &detail)>;
    LogCallback onLog;
    std::function<void(BookSource &source)> onUpdate;
    std::shared_ptr<JsEngine> jsEngine;

    // Runs a script with the bindings "source" and "baseUrl" on jsEngine, else on the app-wide
    // engine; null when the script fails.
    ojson evalJS(const QString &script) const;
    // The source's own rule evaluator, made on first use.
    AnalyzeRule &analyzeRule();

    // Lenient JSON reading: JSON, else a script object literal, else null.
    static ojson tryJsonDecode(const QString &text);

    // The source's discovery entry (cached on the source once built). Its `source` is this
    // source (not owned: the entry lives with the source).
    std::shared_ptr<Discovery> discovery();

private:
    void readJson(const ojson &obj, bool update);

    // Caches bound to this object: never copied or moved with the source.
    struct Caches {
        Caches();
        Caches(const Caches &);
        Caches(Caches &&) noexcept;
        Caches &operator=(const Caches &);
        Caches &operator=(Caches &&) noexcept;
        ~Caches();
        std::shared_ptr<Discovery> discovery;
        std::unique_ptr<AnalyzeRule> analyzeRule;
    };
    Caches m_caches;
};

// Reading rules of the source form that differ from the plain ones.
namespace sourcejson {
// A new source takes any value as its text (a number as its digits); an update and the flat
// form take text only.
void concurrentRate(QString &value, const ojson &obj, const char *key, rec::Form form);
// The current form reads the text form of the value as a radix-10 (or 0x) integer and fails on
// anything else; the flat form reads it leniently.
void respondTime(qint64 &value, const ojson &obj, const char *key, rec::Form form);
// A rule record: null gives an empty record; a missing key empties it for a new source and keeps
// it on an update. The flat form reads the record from the whole flat object.
template <typename M> void ruleRecord(M &value, const ojson &obj, const char *key, rec::Form form)
{
    if (form == rec::Form::flat) {
        if constexpr (requires { M::fromV2Json(obj); })
            value = M::fromV2Json(obj);
        else
            value = M::fromJson(obj);
        return;
    }
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (form == rec::Form::create)
            value = {};
        return;
    }
    value = it->is_null() ? M {} : M::fromJson(*it);
}
} // namespace sourcejson

template <> struct rec::Fields<BookSource> {
    using R = BookSource;
    static constexpr auto list = List { field("bookSourceComment", &R::bookSourceComment),
        field("bookSourceGroup", &R::bookSourceGroup), field("bookSourceName", &R::bookSourceName),
        field("bookSourceType", &R::bookSourceType), field("bookSourceUrl", &R::bookSourceUrl),
        field("bookUrlPattern", &R::bookUrlPattern).flat("ruleBookUrlPattern"),
        field("concurrentRate", &R::concurrentRate).reads(sourcejson::concurrentRate),
        field("coverDecodeJs", &R::coverDecodeJs), field("customOrder", &R::customOrder),
        field("enabled", &R::enabled).flat("enable"), field("enabledCookieJar", &R::enabledCookieJar),
        field("enabledExplore", &R::enabledExplore), field("exploreUrl", &R::exploreUrl),
        field("exploreScreen", &R::exploreScreen), field("header", &R::header),
        field("lastUpdateTime", &R::lastUpdateTime), field("loginCheckJs", &R::loginCheckJs),
        field("loginUi", &R::loginUi), field("loginUrl", &R::loginUrl),
        field("respondTime", &R::respondTime).reads(sourcejson::respondTime),
        field("ruleBookInfo", &R::ruleBookInfo).reads(sourcejson::ruleRecord<RuleBookInfo>),
        field("ruleContent", &R::ruleContent).reads(sourcejson::ruleRecord<RuleContent>),
        field("ruleExplore", &R::ruleExplore).reads(sourcejson::ruleRecord<RuleSearch>),
        field("ruleReview", &R::ruleReview).reads(sourcejson::ruleRecord<RuleReview>),
        field("ruleSearch", &R::ruleSearch).reads(sourcejson::ruleRecord<RuleSearch>),
        field("ruleToc", &R::ruleToc).reads(sourcejson::ruleRecord<RuleToc>),
        field("searchUrl", &R::searchUrl).flat("ruleSearchUrl"), field("variableComment", &R::variableComment),
        field("weight", &R::weight), field("jsLib", &R::jsLib, noJson | noCopy) };
};
