#pragma once

#include "models/JsonRead.h"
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
    QString jsLib; // always empty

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

// Removes one trailing "/" from a source URL.
QString uriRemoveTrailingSlash(const QString &url);
