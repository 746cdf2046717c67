#include "models/BookSource.h"

#include "AnalyzeRule.h"
#include "JsEngine.h"
#include "JsonValue.h"
#include "models/Discovery.h"

#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>

using namespace jsonread;

namespace {
Q_LOGGING_CATEGORY(lcSource, "com.brevan.reader.source")

struct RuleKey {
    const char *key;
};

// Reads `keys` of an object into `fields` in order; a non-object gives all empty.
void readRule(const ojson &v, std::initializer_list<std::pair<const char *, QString *>> fields)
{
    if (!v.is_object())
        return;
    for (const auto &[key, field] : fields)
        *field = text(v, key, QString());
}

ojson writeRule(std::initializer_list<std::pair<const char *, const QString *>> fields)
{
    ojson o = ojson::object();
    for (const auto &[key, field] : fields)
        o[key] = fromQString(*field);
    return o;
}

} // namespace

#define RULE_SEARCH_FIELDS(r)                                                                                          \
    { "author", &r.author }, { "bookList", &r.bookList }, { "bookUrl", &r.bookUrl }, { "coverUrl", &r.coverUrl },      \
        { "intro", &r.intro }, { "kind", &r.kind }, { "lastChapter", &r.lastChapter }, { "name", &r.name },            \
    {                                                                                                                  \
        "wordCount", &r.wordCount                                                                                      \
    }
#define RULE_BOOKINFO_FIELDS(r)                                                                                        \
    { "init", &r.init }, { "author", &r.author }, { "coverUrl", &r.coverUrl }, { "intro", &r.intro },                  \
        { "kind", &r.kind }, { "lastChapter", &r.lastChapter }, { "name", &r.name }, { "canReName", &r.canReName },    \
        { "tocUrl", &r.tocUrl },                                                                                       \
    {                                                                                                                  \
        "wordCount", &r.wordCount                                                                                      \
    }
#define RULE_TOC_FIELDS(r)                                                                                             \
    { "chapterList", &r.chapterList }, { "chapterName", &r.chapterName }, { "chapterUrl", &r.chapterUrl },             \
        { "isVip", &r.isVip }, { "isVolume", &r.isVolume }, { "nextTocUrl", &r.nextTocUrl },                           \
    {                                                                                                                  \
        "updateTime", &r.updateTime                                                                                    \
    }
#define RULE_CONTENT_FIELDS(r)                                                                                         \
    { "content", &r.content }, { "nextContentUrl", &r.nextContentUrl }, { "imageStyle", &r.imageStyle },               \
        { "webJs", &r.webJs }, { "sourceRegex", &r.sourceRegex },                                                      \
    {                                                                                                                  \
        "replaceRegex", &r.replaceRegex                                                                                \
    }

RuleSearch RuleSearch::fromJson(const ojson &v)
{
    RuleSearch r;
    readRule(v, { RULE_SEARCH_FIELDS(r) });
    return r;
}
ojson RuleSearch::toJson() const
{
    return writeRule({ RULE_SEARCH_FIELDS((*this)) });
}
RuleSearch RuleSearch::fromV2Json(const ojson &f)
{
    RuleSearch r;
    readRule(f,
        { { "ruleSearchAuthor", &r.author }, { "ruleSearchList", &r.bookList }, { "ruleSearchNoteUrl", &r.bookUrl },
            { "ruleSearchCoverUrl", &r.coverUrl }, { "ruleSearchIntroduce", &r.intro }, { "ruleSearchKind", &r.kind },
            { "ruleSearchLastChapter", &r.lastChapter }, { "ruleSearchName", &r.name },
            { "ruleSearchWordCount", &r.wordCount } });
    return r;
}

RuleBookInfo RuleBookInfo::fromJson(const ojson &v)
{
    RuleBookInfo r;
    readRule(v, { RULE_BOOKINFO_FIELDS(r) });
    return r;
}
ojson RuleBookInfo::toJson() const
{
    return writeRule({ RULE_BOOKINFO_FIELDS((*this)) });
}
RuleBookInfo RuleBookInfo::fromV2Json(const ojson &f)
{
    RuleBookInfo r;
    readRule(f,
        { { "ruleBookInfoInit", &r.init }, { "ruleBookAuthor", &r.author }, { "ruleCoverUrl", &r.coverUrl },
            { "ruleIntroduce", &r.intro }, { "ruleBookKind", &r.kind }, { "ruleBookLastChapter", &r.lastChapter },
            { "ruleBookName", &r.name }, { "canReName", &r.canReName }, { "ruleChapterUrl", &r.tocUrl },
            { "ruleBookWordCount", &r.wordCount } });
    return r;
}

RuleToc RuleToc::fromJson(const ojson &v)
{
    RuleToc r;
    readRule(v, { RULE_TOC_FIELDS(r) });
    return r;
}
ojson RuleToc::toJson() const
{
    return writeRule({ RULE_TOC_FIELDS((*this)) });
}
RuleToc RuleToc::fromV2Json(const ojson &f)
{
    RuleToc r;
    readRule(f,
        { { "ruleChapterList", &r.chapterList }, { "ruleChapterName", &r.chapterName },
            { "ruleChapterUrl", &r.chapterUrl }, { "isVip", &r.isVip }, { "ruleChapterUrlNext", &r.nextTocUrl },
            { "ruleChapterUpdateTime", &r.updateTime } });
    return r;
}

RuleContent RuleContent::fromJson(const ojson &v)
{
    RuleContent r;
    readRule(v, { RULE_CONTENT_FIELDS(r) });
    return r;
}
ojson RuleContent::toJson() const
{
    return writeRule({ RULE_CONTENT_FIELDS((*this)) });
}
RuleContent RuleContent::fromV2Json(const ojson &f)
{
    RuleContent r;
    readRule(f,
        { { "ruleBookContent", &r.content }, { "ruleContentUrlNext", &r.nextContentUrl },
            { "ruleBookContentWebJs", &r.webJs }, { "ruleBookContentSourceRegex", &r.sourceRegex },
            { "ruleBookContentReplaceRegex", &r.replaceRegex } });
    return r;
}

RuleReview RuleReview::fromJson(const ojson &v)
{
    RuleReview r;
    readRule(v, { { "review", &r.review } });
    return r;
}
ojson RuleReview::toJson() const
{
    return writeRule({ { "review", &review } });
}

QString toString(Mode mode)
{
    static const char *names[] = { "defaultMode", "xpath", "json", "js", "regex" };
    return QStringLiteral("Mode.") + QLatin1String(names[int(mode)]);
}

QString uriRemoveTrailingSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url;
}

BookSource BookSource::empty()
{
    BookSource s;
    s.lastUpdateTime = QDateTime::currentMSecsSinceEpoch();
    return s;
}

BookSource BookSource::fromJson(const ojson &v)
{
    BookSource s = empty();
    if (!v.is_object())
        return s;
    if (present(v, "ruleSearchList") && present(v, "ruleChapterList")) {
        s.fromV2Json(v);
        return s;
    }
    try {
        s.readJson(v, false);
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << "BookSource.fromJson: " + QString::fromUtf8(e.what());
    }
    return s;
}

void BookSource::updateFromJson(const ojson &v)
{
    if (!v.is_object())
        return;
    if (present(v, "ruleSearchList") && present(v, "ruleChapterList")) {
        fromV2Json(v);
        return;
    }
    try {
        readJson(v, true);
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << "BookSource.updateFromJson: " + QString::fromUtf8(e.what());
    }
}

void BookSource::readJson(const ojson &o, bool update)
{
    bookSourceComment = text(o, "bookSourceComment", bookSourceComment);
    bookSourceGroup = text(o, "bookSourceGroup", bookSourceGroup);
    bookSourceName = text(o, "bookSourceName", bookSourceName);
    bookSourceType = integer(o, "bookSourceType", bookSourceType);
    bookSourceUrl = text(o, "bookSourceUrl", bookSourceUrl);
    bookUrlPattern = text(o, "bookUrlPattern", bookUrlPattern);
    if (update) {
        concurrentRate = text(o, "concurrentRate", concurrentRate);
    } else if (const ojson *v = present(o, "concurrentRate")) {
        concurrentRate = textForm(*v);
    }
    coverDecodeJs = text(o, "coverDecodeJs", coverDecodeJs);
    customOrder = integer(o, "customOrder", customOrder);
    enabled = boolean(o, "enabled", enabled);
    enabledCookieJar = boolean(o, "enabledCookieJar", enabledCookieJar);
    enabledExplore = boolean(o, "enabledExplore", enabledExplore);
    exploreUrl = text(o, "exploreUrl", exploreUrl);
    exploreScreen = text(o, "exploreScreen", exploreScreen);
    header = text(o, "header", header);
    lastUpdateTime = integer(o, "lastUpdateTime", lastUpdateTime);
    loginCheckJs = text(o, "loginCheckJs", loginCheckJs);
    loginUi = text(o, "loginUi", loginUi);
    loginUrl = text(o, "loginUrl", loginUrl);
    {
        const ojson *v = present(o, "respondTime");
        const QString t = v ? textForm(*v) : QString::number(respondTime);
        const auto n = parseInt(t);
        if (!n)
            throw TypeError("FormatException: Invalid radix-10 number (respondTime: " + t.toStdString() + ")");
        respondTime = *n;
    }
    // Rule records: an update keeps the records whose keys are absent.
    auto rule = [&](const char *key, auto &field, auto reader) {
        auto it = o.find(key);
        if (it == o.end()) {
            if (!update)
                field = {};
            return;
        }
        field = it->is_null() ? std::decay_t<decltype(field)> {} : reader(*it);
    };
    rule("ruleBookInfo", ruleBookInfo, RuleBookInfo::fromJson);
    rule("ruleContent", ruleContent, RuleContent::fromJson);
    rule("ruleExplore", ruleExplore, RuleSearch::fromJson);
    rule("ruleReview", ruleReview, RuleReview::fromJson);
    rule("ruleSearch", ruleSearch, RuleSearch::fromJson);
    rule("ruleToc", ruleToc, RuleToc::fromJson);
    searchUrl = text(o, "searchUrl", searchUrl);
    variableComment = text(o, "variableComment", variableComment);
    weight = integer(o, "weight", weight);
}

void BookSource::fromV2Json(const ojson &f, const char *who)
{
    try {
        bookSourceComment = text(f, "bookSourceComment", bookSourceComment);
        bookSourceGroup = text(f, "bookSourceGroup", bookSourceGroup);
        bookSourceName = text(f, "bookSourceName", bookSourceName);
        bookSourceType = integer(f, "bookSourceType", bookSourceType);
        bookSourceUrl = text(f, "bookSourceUrl", bookSourceUrl);
        bookUrlPattern = text(f, "ruleBookUrlPattern", bookUrlPattern);
        concurrentRate = text(f, "concurrentRate", concurrentRate);
        coverDecodeJs = text(f, "coverDecodeJs", coverDecodeJs);
        customOrder = integer(f, "customOrder", customOrder);
        enabled = boolean(f, "enable", enabled);
        enabledCookieJar = boolean(f, "enabledCookieJar", enabledCookieJar);
        enabledExplore = boolean(f, "enabledExplore", enabledExplore);
        exploreUrl = text(f, "exploreUrl", exploreUrl);
        exploreScreen = text(f, "exploreScreen", exploreScreen);
        header = text(f, "header", header);
        lastUpdateTime = integer(f, "lastUpdateTime", lastUpdateTime);
        loginCheckJs = text(f, "loginCheckJs", loginCheckJs);
        loginUi = text(f, "loginUi", loginUi);
        loginUrl = text(f, "loginUrl", loginUrl);
        respondTime = integer(f, "respondTime", respondTime);
        ruleBookInfo = RuleBookInfo::fromV2Json(f);
        ruleContent = RuleContent::fromV2Json(f);
        ruleExplore = RuleSearch::fromV2Json(f);
        ruleReview = RuleReview { text(f, "review", QString()) };
        ruleSearch = RuleSearch::fromV2Json(f);
        ruleToc = RuleToc::fromV2Json(f);
        searchUrl = text(f, "ruleSearchUrl", searchUrl);
        variableComment = text(f, "variableComment", variableComment);
        weight = integer(f, "weight", weight);
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << QString::fromUtf8(who) + QString::fromUtf8(e.what());
    }
}

std::shared_ptr<BookSource> BookSource::fromString(const QString &t)
{
    const std::optional<ojson> v = JsonValue::strictDecode(t);
    if (!v)
        return nullptr;
    auto s = std::make_shared<BookSource>(fromJson(*v));
    if (s->bookSourceUrl.isEmpty())
        return nullptr;
    return s;
}

BookSource BookSource::copyWith() const
{
    BookSource s;
    s.bookSourceComment = bookSourceComment;
    s.bookSourceGroup = bookSourceGroup;
    s.bookSourceName = bookSourceName;
    s.bookSourceType = bookSourceType;
    s.bookSourceUrl = bookSourceUrl;
    s.bookUrlPattern = bookUrlPattern;
    s.concurrentRate = concurrentRate;
    s.coverDecodeJs = coverDecodeJs;
    s.customOrder = customOrder;
    s.enabled = enabled;
    s.enabledCookieJar = enabledCookieJar;
    s.enabledExplore = enabledExplore;
    s.exploreUrl = exploreUrl;
    s.exploreScreen = exploreScreen;
    s.header = header;
    s.lastUpdateTime = lastUpdateTime;
    s.loginCheckJs = loginCheckJs;
    s.loginUi = loginUi;
    s.loginUrl = loginUrl;
    s.respondTime = respondTime;
    s.ruleBookInfo = ruleBookInfo;
    s.ruleContent = ruleContent;
    s.ruleExplore = ruleExplore;
    s.ruleReview = ruleReview;
    s.ruleSearch = ruleSearch;
    s.ruleToc = ruleToc;
    s.searchUrl = searchUrl;
    s.variableComment = variableComment;
    s.weight = weight;
    return s;
}

ojson BookSource::toJson() const
{
    ojson o = ojson::object();
    o["bookSourceComment"] = fromQString(bookSourceComment);
    o["bookSourceGroup"] = fromQString(bookSourceGroup);
    o["bookSourceName"] = fromQString(bookSourceName);
    o["bookSourceType"] = bookSourceType;
    o["bookSourceUrl"] = fromQString(bookSourceUrl);
    o["bookUrlPattern"] = fromQString(bookUrlPattern);
    o["concurrentRate"] = fromQString(concurrentRate);
    o["coverDecodeJs"] = fromQString(coverDecodeJs);
    o["customOrder"] = customOrder;
    o["enabled"] = enabled;
    o["enabledCookieJar"] = enabledCookieJar;
    o["enabledExplore"] = enabledExplore;
    o["exploreUrl"] = fromQString(exploreUrl);
    o["exploreScreen"] = fromQString(exploreScreen);
    o["header"] = fromQString(header);
    o["lastUpdateTime"] = lastUpdateTime;
    o["loginCheckJs"] = fromQString(loginCheckJs);
    o["loginUi"] = fromQString(loginUi);
    o["loginUrl"] = fromQString(loginUrl);
    o["respondTime"] = respondTime;
    o["ruleBookInfo"] = ruleBookInfo.toJson();
    o["ruleContent"] = ruleContent.toJson();
    o["ruleExplore"] = ruleExplore.toJson();
    o["ruleReview"] = ruleReview.toJson();
    o["ruleSearch"] = ruleSearch.toJson();
    o["ruleToc"] = ruleToc.toJson();
    o["searchUrl"] = fromQString(searchUrl);
    o["variableComment"] = fromQString(variableComment);
    o["weight"] = weight;
    return o;
}

qint64 BookSource::compareTo(const BookSource &other) const
{
    if (weight != other.weight)
        return weight - other.weight;
    if (respondTime != other.respondTime)
        return respondTime - other.respondTime;
    return lastUpdateTime - other.lastUpdateTime;
}

BookSource::Caches::Caches() = default;
BookSource::Caches::Caches(const Caches &) { }
BookSource::Caches::Caches(Caches &&) noexcept { }
BookSource::Caches &BookSource::Caches::operator=(const Caches &)
{
    return *this;
}
BookSource::Caches &BookSource::Caches::operator=(Caches &&) noexcept
{
    return *this;
}
BookSource::Caches::~Caches() = default;

QString toString(AnaLogLevel level)
{
    static const char *names[]
        = { "ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "SHOUT", "OFF" };
    return QStringLiteral("AnaLogLevel.") + QLatin1String(names[int(level)]);
}

ojson BookSource::evalJS(const QString &script) const
{
    ojson bindings = ojson::object();
    bindings["source"] = toJson();
    bindings["baseUrl"] = fromQString(bookSourceUrl);
    JsEngine &engine = jsEngine ? *jsEngine : JsEngine::shared();
    return engine.eval(script, bindings);
}

AnalyzeRule &BookSource::analyzeRule()
{
    if (!m_caches.analyzeRule)
        m_caches.analyzeRule = std::make_unique<AnalyzeRule>(this);
    return *m_caches.analyzeRule;
}

ojson BookSource::tryJsonDecode(const QString &t)
{
    return JsonValue::tryJsonDecode(t).value_or(nullptr);
}

QMap<QString, QString> BookSource::getHeaderMap() const
{
    QMap<QString, QString> map;
    if (header.isEmpty())
        return map;
    try {
        QString t = header;
        const QString lower = header.toLower();
        if (lower.startsWith(QStringLiteral("@js:"))) {
            t = textForm(evalJS(header.mid(4)));
        } else if (lower.startsWith(QStringLiteral("<js>"))) {
            const qsizetype end = header.lastIndexOf(QLatin1Char('<'));
            if (end < 4)
                throw std::runtime_error("script has no closing tag");
            t = textForm(evalJS(header.mid(4, end - 4)));
        }
        const ojson v = tryJsonDecode(t);
        if (v.is_null())
            return map;
        if (!v.is_object())
            throw TypeError("header is not a JSON object");
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!it.value().is_string())
                throw TypeError("header value of " + it.key() + " is not text");
            map.insert(QString::fromStdString(it.key()), toQString(it.value()));
        }
    } catch (const std::exception &e) {
        qCDebug(lcSource).noquote() << QStringLiteral("获取请求头[失败]: ") + bookSourceName + QStringLiteral(", ")
                + QString::fromUtf8(e.what());
    }
    return map;
}

std::shared_ptr<Discovery> BookSource::discovery()
{
    if (m_caches.discovery)
        return m_caches.discovery;
    if (ruleExplore.bookList.isEmpty())
        return std::make_shared<Discovery>(Discovery::empty());
    auto d = std::make_shared<Discovery>(Discovery::empty());
    d->name = bookSourceName;
    d->url = bookSourceUrl;
    d->group = bookSourceGroup;
    d->enabled = enabledExplore;
    d->children = getDiscoveryChildren(*this);
    // Not owning: the entry is kept by this source, and a run over the entry must see (and set)
    // this source's variables.
    d->source = std::shared_ptr<BookSource>(std::shared_ptr<BookSource>(), this);
    m_caches.discovery = d;
    return d;
}
