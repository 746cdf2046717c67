/*
 * Runs the steps of a book source: search or discovery, book details, chapter list, chapter text,
 * and debug runs that chain them. A step fetches a page through fetch(), gives its text to the
 * caller's AnalyzeRule and reads fields with the source's rules. That AnalyzeRule is shared state:
 * its content is the last page set, so a next-page rule must be read before another page replaces
 * it. Request failures become log lines, weight codes and empty results. The coroutines pause
 * between rule evaluations to let the event loop run.
 */
#include "SourceAnalyze.h"

#include "NetworkUtils.h"
#include "SourceJsEngine.h"
#include "context/AppContext.h"
#include "core/net/RequestRunner.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <stdexcept>

// Suspends the coroutine on a timer so that the event loop gets a turn between rule evaluations,
// which run without a pause. Data the caller reaches through pointers can change meanwhile.
QCoro::Task<void> roundRobin()
{
    co_await QCoro::sleepFor(std::chrono::microseconds(50));
}

namespace SourceAnalyze {

namespace {

// A failed fetch of a run, with the text the step log shows.
class FetchError : public std::runtime_error
{
public:
    explicit FetchError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// "20 MB", or a number of bytes when not whole megabytes.
QString sizeText(qint64 bytes)
{
    // 20971520 gives "20 MB", 1500 gives "1500 bytes".
    constexpr qint64 kMB = qint64(1) << 20;
    return bytes % kMB == 0 ? QStringLiteral("%1 MB").arg(bytes / kMB) : QStringLiteral("%1 bytes").arg(bytes);
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

// An empty text that is not null is shown as empty, so the log tells the two apart.
QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("null") : text;
}

// Builds the message only when the source has a log callback. `build` must return a QString,
// not a string-builder expression whose parts are gone when it returns.
template <typename Build>
requires std::is_same_v<std::invoke_result_t<const Build &>, QString>
void log(const BookSource &source, AnaLogLevel level, const Build &build, std::optional<QString> detail = std::nullopt)
{
    // Without a callback the message is never built, so `build` must not carry work that the step
    // depends on.
    if (source.onLog)
        source.onLog(level, build(), detail);
}

template <typename Build> void info(const BookSource &source, Build build)
{
    log(source, AnaLogLevel::INFO, build);
}

template <typename Build> void warning(const BookSource &source, Build build)
{
    log(source, AnaLogLevel::WARNING, build);
}

// Step timing, measured only when there is a log callback.
class StepTimer
{
public:
    explicit StepTimer(const BookSource &source)
        : m_on(bool(source.onLog))
        , m_start(now())
    {
    }
    qint64 elapsed() const { return m_on ? now() - m_start : 0; }
    QString text() const { return QString::number(elapsed()); }

private:
    qint64 now() const { return m_on ? AppContext::current().clock().monotonicMs() : 0; }
    // Declared before m_start, because now() reads it while m_start is being initialised.
    bool m_on;
    qint64 m_start;
};

// Matches the author label with its colons and spaces, so "作 者：X" becomes "X". The Unicode option
// lets \s take the full-width space too.
const QRegularExpression &pureAuthor()
{
    static const QRegularExpression re(
        QStringLiteral("作\\s*者[：:]*\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Takes both written forms of the second character, so "字数：12万" and "字數:12万" both become "12万".
const QRegularExpression &pureWordCount()
{
    static const QRegularExpression re(
        QStringLiteral("字\\s*[数數][：:]*\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString removeAll(QString text, const QRegularExpression &re)
{
    return text.remove(re);
}

// Links read by rules, made absolute against a base without decoding their escapes.
QString absolute(const QString &base, const QString &url)
{
    return NetworkUtils::getAbsoluteURL(base, url, false);
}

// A listed book's address made absolute against the source, so that the stored key is a full
// URL. Only a plain address is rewritten; one carrying a script or an inline part is kept as
// the rule to be analysed when it is fetched.
QString storedBookUrl(const QString &sourceUrl, const QString &bookUrl)
{
    // Finds the comma before an option object; the lookahead leaves the "{" unconsumed.
    static const QRegularExpression options(QStringLiteral("\\s*,\\s*(?=\\{)"));
    if (bookUrl.isEmpty() || bookUrl.contains(QLatin1String("{{"))
        || bookUrl.contains(QLatin1String("<js>"), Qt::CaseInsensitive)
        || bookUrl.contains(QLatin1String("@js:"), Qt::CaseInsensitive))
        return bookUrl;
    const QRegularExpressionMatch m = options.match(bookUrl);
    if (!m.hasMatch())
        return absolute(sourceUrl, bookUrl);
    // Only the part before the options is resolved: "/b/1,{...}" splits at index 4, and ",{...}"
    // is added back unchanged.
    return absolute(sourceUrl, bookUrl.left(m.capturedStart())) + bookUrl.mid(m.capturedStart());
}

// Next-page addresses already read, compared in their absolute form so that a relative and a
// full spelling of one page are the same page.
class Visited
{
public:
    explicit Visited(QString base)
        : m_base(std::move(base))
    {
    }
    void insert(const QString &url) { m_urls.insert(key(url)); }
    bool contains(const QString &url) const { return m_urls.contains(key(url)); }

private:
    // An empty address is kept as it is instead of being resolved against the base.
    QString key(const QString &url) const { return url.isEmpty() ? url : absolute(m_base, url); }
    QString m_base;
    QSet<QString> m_urls;
};

// Counts the pages of one chain against its bound; the first page is read already.
class PageBound
{
public:
    explicit PageBound(int max)
        : m_max(max)
    {
    }
    // True while one more page may be read; once the bound is reached, false with a log line.
    bool next(const BookSource &s, const char16_t *stepName, const QString &step)
    {
        // The count starts at 1 for the page already read, so a bound of 3 allows two more pages,
        // and a bound of 1 or less allows none.
        if (m_pages < m_max) {
            ++m_pages;
            return true;
        }
        warning(s, [&]() -> QString {
            return QString::fromUtf16(stepName) + QStringLiteral("[停止]: [") + step
                + QStringLiteral("], 已达页数上限 ") + QString::number(m_max);
        });
        return false;
    }

private:
    int m_max;
    int m_pages = 1;
};

// URL rules read from pages may hold scripts: they run in the source's own engine, never in
// the app-wide one.
void ensureEngine(BookSource &source)
{
    // One engine per source, made on first use and kept in the source, so later runs share it and
    // its state.
    if (source.jsEngine)
        return;
    source.jsEngine = std::make_shared<JsEngine>();
    source.jsEngine->setupOnFirstUse();
    SourceJsEngine::setupChannels(source);
}

// The script budget of one run, on the engine its scripts run in.
JsEngine::RunScope runScope(BookSource &source)
{
    // Callers hold the result in a local variable until their coroutine ends, so the same scope
    // covers the scripts of the later pages of a step.
    ensureEngine(source);
    return JsEngine::RunScope(source.jsEngine, runScriptTime);
}

// The other parameters are taken by value, so they live in the coroutine's frame across its
// pauses. `rule` is a raw pointer, so its owner must keep it alive until the task ends.
QCoro::Task<BookPtr> _parseBook(SourcePtr source, RuleValue element, AnalyzeRule *rule, RuleSearch rules)
{
    const BookSource &s = *source;
    const StepTimer timer(s);
    auto book = std::make_shared<Book>(Book::empty());
    book->origin = s.bookSourceUrl;
    book->originName = s.bookSourceName;
    book->type = s.bookSourceType;
    book->respondTime = s.respondTime;
    book->sourceWeight = s.weight;
    book->source = source;

    book->name = rule->getString(rules.name, element);
    co_await roundRobin();
    book->author = removeAll(rule->getString(rules.author, element), pureAuthor());
    co_await roundRobin();
    book->bookUrl = storedBookUrl(s.bookSourceUrl, rule->getString(rules.bookUrl, element, true));
    co_await roundRobin();
    const QString cover = rule->getString(rules.coverUrl, element, true);
    book->coverUrl = cover.isEmpty() ? cover : absolute(s.bookSourceUrl, cover);
    co_await roundRobin();
    book->latestChapterTitle = rule->getString(rules.lastChapter, element);
    co_await roundRobin();
    book->intro = rule->getString(rules.intro, element);
    co_await roundRobin();
    book->wordCount = removeAll(rule->getString(rules.wordCount, element), pureWordCount());
    co_await roundRobin();
    book->kind = rule->getString(rules.kind, element);
    co_await roundRobin();

    info(s, [&]() -> QString {
        return QStringLiteral("列表书籍[解析][") + timer.text() + QStringLiteral("]: [") + s.bookSourceName + u']';
    });
    co_return book;
}

// The books of a search or discovery page: the list selected with `rules.bookList`, then one
// book per element (in debug mode only the first).
QCoro::Task<QList<BookPtr>> booksOfPage(
    SourcePtr source, QString page, AnalyzeRule *rule, RuleSearch rules, QString stepName, QString stepText, bool debug)
{
    const BookSource &s = *source;
    // The rules read the content and base set on `rule`, so both are set before the list is
    // selected.
    rule->baseUrl = s.bookSourceUrl;
    rule->setContent(page);
    // One more than are kept tells whether the page held more.
    const qsizetype kept = std::max(0, int(maxPageResults));
    // With a limit of 100, 101 entries are asked for: 101 found means a cut, and the extra one is
    // dropped by the resize below.
    QList<RuleValue> elements = rule->getElements(rules.bookList, kept + 1);
    const bool cut = elements.size() > kept;
    co_await roundRobin();
    info(s, [&]() -> QString {
        return stepName + QStringLiteral("[成功]: [") + stepText + QStringLiteral("], 共")
            + (cut ? QStringLiteral("多于") + QString::number(kept) : QString::number(elements.size()))
            + QStringLiteral("本");
    });
    if (!debug && cut)
        warning(s, [&]() -> QString {
            return stepName + QStringLiteral("[截断]: [") + stepText + QStringLiteral("], 多于") + QString::number(kept)
                + QStringLiteral("本, 只保留前") + QString::number(kept) + QStringLiteral("本");
        });
    QList<BookPtr> books;
    // Entries past the limit are dropped before parsing, so no field rule runs on them.
    elements.resize(std::min(debug ? 1 : kept, elements.size()));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // One at a time, because all books share the same `rule`.
        books << co_await _parseBook(source, elements[i], rule, rules);
        co_await roundRobin();
    }
    co_return books;
}

// A book-info field: null for an empty rule or an empty value.
QCoro::Task<std::optional<QString>> getRuleValue(const SourcePtr source, AnalyzeRule *rule, QString ruleText,
    bool hasInit, std::optional<QString> page, bool isUrl = false)
{
    if (ruleText.isEmpty())
        co_return std::nullopt;
    // No element is passed, so the rule reads the content set by _updateBookInfo(): the result of
    // the init rule if there is one.
    QString value = rule->getString(ruleText, std::nullopt, isUrl);
    co_await roundRobin();
    // The init result may cover only part of the page, so a field not found in it is looked up
    // again on the whole page.
    if (value.isEmpty() && hasInit) {
        value = rule->getString(ruleText, page ? RuleValue(*page) : RuleValue(), isUrl);
        co_await roundRobin();
    }
    if (!value.isEmpty() && isUrl)
        value = absolute(source->bookSourceUrl, value);
    co_await roundRobin();
    if (value.isEmpty())
        co_return std::nullopt;
    co_return value;
}

// Expects `rule` to hold the book page already, because the init rule is evaluated before the
// content is changed. Fields without a value keep what the book had, for example from the search.
QCoro::Task<void> _updateBookInfo(SourcePtr source, BookPtr book, std::optional<QString> page, AnalyzeRule *rule)
{
    const BookSource &s = *source;
    const RuleBookInfo &r = s.ruleBookInfo;
    const StepTimer timer(s);
    RuleValue infoContent = page ? RuleValue(*page) : RuleValue();
    const bool hasInit = !r.init.isEmpty();
    if (hasInit) {
        const RuleValue element = rule->getElement(r.init);
        // An init rule that selects nothing gives an empty text, not the page; the fields are then
        // left to the second try in getRuleValue().
        infoContent = element.isNone() ? RuleValue(QString()) : element;
        co_await roundRobin();
    }
    rule->setRuleData(book.get());
    rule->setContent(infoContent);

    auto take = [](QString &field, const std::optional<QString> &value) {
        if (value)
            field = *value;
    };
    // A renamed book keeps its name whatever the page says.
    if (!book->isRenamed())
        take(book->name, co_await getRuleValue(source, rule, r.name, hasInit, page));
    if (auto author = co_await getRuleValue(source, rule, r.author, hasInit, page))
        book->author = removeAll(*author, pureAuthor());
    take(book->coverUrl, co_await getRuleValue(source, rule, r.coverUrl, hasInit, page, true));
    take(book->intro, co_await getRuleValue(source, rule, r.intro, hasInit, page));
    take(book->kind, co_await getRuleValue(source, rule, r.kind, hasInit, page));
    take(book->latestChapterTitle, co_await getRuleValue(source, rule, r.lastChapter, hasInit, page));
    take(book->tocUrl, co_await getRuleValue(source, rule, r.tocUrl, hasInit, page, true));
    if (auto words = co_await getRuleValue(source, rule, r.wordCount, hasInit, page))
        book->wordCount = removeAll(*words, pureWordCount());
    if (!book->source)
        book->source = source;

    info(s, [&]() -> QString {
        return QStringLiteral("书籍详情[解析][") + timer.text() + QStringLiteral("]: [") + s.bookSourceName + u']';
    });
}

// A chapter field over one element: trimmed, the rule text itself counting as empty.
QString chapterField(AnalyzeRule *rule, const QString &ruleText, const RuleValue &element, bool isUrl)
{
    if (ruleText.isEmpty())
        return {};
    const QString text
        = rule->getStringFromRules(rule->splitSourceRuleCacheString(ruleText, element.isMatch()), element, isUrl)
              .trimmed();
    return text == ruleText ? QString() : text;
}

QString sourceAndBook(const BookSource &s, const Book &book)
{
    return s.bookSourceName + u'|' + book.name;
}

// Returns without touching `rule` when the page is missing or empty, so the content of the page
// before stays set; ana_getChapters() allows for that.
QCoro::Task<QList<ChapterPtr>> _parseChaptersPage(
    SourcePtr source, std::optional<QString> page, BookPtr book, bool debug, AnalyzeRule *rule)
{
    QList<ChapterPtr> chapters;
    if (!page || page->isEmpty())
        co_return chapters;
    const BookSource &s = *source;
    const RuleToc &r = s.ruleToc;
    const StepTimer timer(s);
    rule->setContent(*page);
    rule->setRuleData(book.get());
    info(s, [&]() -> QString { return QStringLiteral("目录单页[解析]: [") + sourceAndBook(s, *book) + u']'; });
    const QList<RuleValue> elements = rule->getElements(r.chapterList);
    co_await roundRobin();
    // Lets the log split the time into total, selection and chapter fields: 120 ms in all with 40
    // for the selection is shown as "120|40|80".
    const qint64 selectMs = timer.elapsed();

    // Null becomes an empty text, so the chapter step logs an empty name rather than "null".
    const QString bookName = book->name.isNull() ? QStringLiteral("") : book->name;
    // Links on the page are compared with the book's own address in their absolute form.
    const QString bookBase = NetworkUtils::getAbsoluteURL(s.bookSourceUrl, book->bookUrl);
    // Debug runs read only a sample: with 50 entries three are read, with two both.
    const qsizetype count = debug ? std::min<qsizetype>(3, elements.size()) : elements.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString url = chapterField(rule, r.chapterUrl, elements[i], true);
        co_await roundRobin();
        // Drops entries without a link and links that lead back to the book page, in either
        // spelling. The title is read only after this test, so skipped entries cost no further
        // rule.
        if (url.isEmpty() || url == book->bookUrl || absolute(bookBase, url) == bookBase)
            continue;
        auto chapter = std::make_shared<Chapter>(Chapter::empty());
        chapter->url = url;
        chapter->bookUrl = book->bookUrl;
        chapter->bookName = bookName;
        chapter->baseUrl = s.bookSourceUrl;
        chapter->title = chapterField(rule, r.chapterName, elements[i], false);
        co_await roundRobin();
        chapters << chapter;
    }

    info(s, [&]() -> QString {
        const qint64 total = timer.elapsed();
        return QStringLiteral("目录单页[解析][") + QString::number(total) + u'|' + QString::number(selectMs) + u'|'
            + QString::number(total - selectMs) + QStringLiteral("]: [") + sourceAndBook(s, *book)
            + QStringLiteral("] : ") + QString::number(elements.size()) + QStringLiteral("条数据 -> ")
            + QString::number(chapters.size()) + QStringLiteral("章");
    });
    co_return chapters;
}

// An empty page returns at once and leaves the content of `rule` as it was.
QCoro::Task<QString> _parseContentPage(SourcePtr source, QString page, AnalyzeRule *rule)
{
    if (page.isEmpty())
        co_return QString();
    const BookSource &s = *source;
    const StepTimer timer(s);
    rule->setContent(page);
    const QString text = rule->getString(s.ruleContent.content);
    co_await roundRobin();
    if (rule->contentCut())
        warning(s, [&]() -> QString {
            return QStringLiteral("内容单页[截断]: [") + s.bookSourceName
                + QStringLiteral("]: 页面嵌套超过%1层, 更深处展平, 文字保留").arg(HtmlTree::kMaxDepth);
        });
    // A text of fewer than 50 characters is attached whole as the detail; a longer one appears
    // only as a count.
    log(
        s, AnaLogLevel::INFO,
        [&]() -> QString {
            return QStringLiteral("内容单页[解析][") + timer.text() + QStringLiteral("]: [") + s.bookSourceName
                + QStringLiteral("]: 共") + QString::number(text.size()) + QStringLiteral("字");
        },
        text.size() < 50 ? text : QString());
    co_return text;
}

// Keeps the first failure's reason for a caller that asked for it.
void noteFailure(const std::shared_ptr<QString> &failure, const QString &reason)
{
    // The pointer is optional, and a later failure does not overwrite the reason already stored.
    if (failure && failure->isEmpty())
        *failure = reason;
}

// Fetches one address of a run; the error text on failure instead of throwing, so the caller
// can log it outside a handler.
struct Fetched {
    std::optional<QString> text;
    QString error;
    // Cancelled by the caller: no failure of the source, so no weight code.
    bool cancelled = false;
};

// Cancellation arrives as a RuleRequestError and is marked, so callers can skip the weight change.
// A page that was fetched but is empty still has a value in `text`; a failure leaves it unset.
QCoro::Task<Fetched> fetch(SourcePtr source, QString urlRule, CancelTokenPtr cancelToken,
    std::optional<QString> baseUrl, std::optional<QString> key = std::nullopt, std::optional<int> page = std::nullopt)
{
    Fetched out;
    try {
        out.text = co_await _getUrlData(source, urlRule, cancelToken, baseUrl, key, page);
    } catch (const RuleRequestError &e) {
        // Caught ahead of std::exception, its base, which would otherwise take it and lose the
        // kind.
        out.error = errorText(e);
        out.cancelled = e.kind == RuleRequestErrorKind::cancel;
    } catch (const std::exception &e) {
        out.error = errorText(e);
    }
    co_return out;
}

// One answer of the speed test: the status, or the reason there is none.
struct Probe {
    bool answered = false;
    QString error;
};

QCoro::Task<Probe> headRequest(QString address, std::chrono::milliseconds timeout)
{
    Probe probe;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a host, or with a scheme other than http or https, is turned down before
    // a request is made.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        probe.error = QStringLiteral("Invalid URL: ") + address;
        co_return probe;
    }
    RequestSpec spec;
    spec.method = "HEAD";
    spec.url = url;
    // The same limit is set for the phases and for the whole, so slow phases cannot add up beyond
    // it.
    spec.connectTimeout = timeout;
    spec.sendTimeout = timeout;
    spec.receiveTimeout = timeout;
    spec.totalDeadline = timeout;
    try {
        const RequestAnswer answer = co_await RequestRunner::run(std::move(spec));
        // An error status such as 404 or 500 counts as an answer too; 0 means none arrived.
        probe.answered = answer.statusCode != 0;
    } catch (const RequestError &e) {
        // A refused redirect still answered.
        if (e.answerStatus() != 0) {
            probe.answered = true;
            co_return probe;
        }
        const bool timedOut = e.kind == RequestErrorKind::connectionTimeout
            || e.kind == RequestErrorKind::receiveTimeout || e.kind == RequestErrorKind::sendTimeout;
        probe.error = timedOut
            ? QStringLiteral("Connection timed out after ") + QString::number(timeout.count()) + QStringLiteral(" ms")
            : e.message;
    }
    // Covers status 0 and an error without text, so a failed probe carries a reason.
    if (!probe.answered && probe.error.isEmpty())
        probe.error = QStringLiteral("No answer");
    co_return probe;
}

DiscoveryChild lastEntryWithUrl(const BookSource &s)
{
    const QList<DiscoveryChild> children = getDiscoveryChildren(s);
    // Searched from the end; with no usable entry a default one is returned, and callers test its
    // url for being empty.
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (!children[i].url.isEmpty())
            return children[i];
    return {};
}

} // namespace

// A pinned weight is never changed here, and a code equal to the current weight does not trigger
// onUpdate. The weight is written first, so the callback sees the new value.
void ana_updateWeight(BookSource &source, qint64 code)
{
    if (source.weight == Weight::pinned || source.weight == code)
        return;
    source.weight = code;
    if (source.onUpdate)
        source.onUpdate(source);
}

// Reports failures by throwing, FetchError for its own and RuleRequestError for those of the
// request; fetch() turns both into a result.
QCoro::Task<QString> _getUrlData(SourcePtr source, QString urlRule, CancelTokenPtr cancelToken,
    std::optional<QString> baseUrl, std::optional<QString> key, std::optional<int> page)
{
    const BookSource &s = *source;
    if (urlRule.isEmpty()) {
        warning(s, [&]() -> QString {
            return QStringLiteral("请求数据[错误]: [") + s.bookSourceName + QStringLiteral("]: url 为空");
        });
        throw FetchError(QStringLiteral("url is empty"));
    }
    // Needed before AnalyzeUrl is built, because a script in the address runs in the source's
    // engine.
    ensureEngine(*source);
    // A relative base is completed against the source first; without a base the source address is
    // used.
    const QString base = NetworkUtils::getAbsoluteURL(s.bookSourceUrl, baseUrl.value_or(s.bookSourceUrl));
    AnalyzeUrl analyzeUrl(urlRule, AnalyzeUrl::Args { key, page, std::nullopt, base, source.get() });
    co_await roundRobin();
    info(s, [&]() -> QString {
        return QStringLiteral("请求数据[开始]: [") + s.bookSourceName + QStringLiteral("]: url: ")
            + analyzeUrl.urlNoQuery + QStringLiteral(" , query: ") + orNull(analyzeUrl.encodedQuery)
            + QStringLiteral(" , body: ") + orNull(analyzeUrl.body);
    });
    const qint64 pageBound = maxPageBytes;
    // The lower bound wins: the address rule may ask for less than maxPageBytes but not for more,
    // and the general limit applies when it names none.
    analyzeUrl.maxBytes = std::min(analyzeUrl.maxBytes.value_or(AnalyzeUrl::maxResponseBytes.get()), pageBound);
    StrResponse response;
    // A flag is carried out of the handler, because co_await is not allowed inside a catch block
    // and both size checks share the log line below.
    bool tooLarge = false;
    try {
        response = co_await analyzeUrl.getStrResponse(cancelToken);
    } catch (const RuleRequestError &e) {
        // Other kinds, cancellation among them, go on to the caller with their kind intact.
        if (e.kind != RuleRequestErrorKind::tooLarge)
            throw;
        tooLarge = true;
    }
    co_await roundRobin();
    if (tooLarge || (response.body && response.body->size() > pageBound)) {
        const QString error = QStringLiteral("the page is larger than %1, the bound of a source page: %2")
                                  .arg(sizeText(pageBound), analyzeUrl.urlNoQuery);
        warning(s, [&]() -> QString {
            return QStringLiteral("请求数据[失败]: [") + s.bookSourceName + QStringLiteral("]: ") + error;
        });
        throw FetchError(error);
    }
    // An error body is a failure even though the request itself returned.
    if (response.errorBody) {
        warning(s, [&]() -> QString {
            return QStringLiteral("请求数据[失败]: [") + s.bookSourceName + QStringLiteral("]: url: ")
                + analyzeUrl.urlNoQuery + QStringLiteral(" , ") + *response.errorBody;
        });
        throw FetchError(*response.errorBody);
    }
    info(s, [&]() -> QString {
        return QStringLiteral("请求数据[成功]: [") + s.bookSourceName + QStringLiteral("]: url: ")
            + analyzeUrl.urlNoQuery + QStringLiteral(" , 数据长度: ")
            + QString::number(response.body ? response.body->size() : 0);
    });
    // No body becomes an empty page, which the chapter and text parsers answer with nothing.
    co_return response.body.value_or(QString());
}

QCoro::Task<QList<BookPtr>> ana_searchBooks(
    SourcePtr source, QString keyword, int page, AnalyzeRule *rule, CancelTokenPtr cancelToken, bool debug)
{
    BookSource &s = *source;
    // A weight below 1 is probed first, but the search goes on whatever the outcome. The script
    // scope is opened afterwards, so the probe lies outside it.
    if (s.weight < 1)
        co_await ana_testSpeed(source);
    const JsEngine::RunScope scripts = runScope(s);
    const auto step = [&]() -> QString { return s.bookSourceName + u'|' + keyword; };
    info(s, [&]() -> QString { return QStringLiteral("搜索书籍[开始]: [") + step() + u']'; });
    const Fetched fetched = co_await fetch(source, s.searchUrl, cancelToken, s.bookSourceUrl, keyword, page);
    if (!fetched.text) {
        // A cancelled search says nothing about the source, so its weight stays.
        if (!fetched.cancelled)
            ana_updateWeight(s, Weight::searchFailed);
        warning(s, [&]() -> QString {
            return QStringLiteral("搜索书籍[失败]: [") + step() + QStringLiteral("], ") + fetched.error;
        });
        co_return {};
    }
    co_return co_await booksOfPage(
        source, *fetched.text, rule, s.ruleSearch, QStringLiteral("搜索书籍"), step(), debug);
}

// Returns the page text besides filling `book`, so ana_getChapters() can read the list from it
// without another request. On failure the result is null and the fields of `book` are not updated.
QCoro::Task<std::optional<QString>> ana_getBookInfo(
    SourcePtr source, BookPtr book, AnalyzeRule *rule, CancelTokenPtr cancelToken, std::shared_ptr<QString> failure)
{
    BookSource &s = *source;
    const JsEngine::RunScope scripts = runScope(s);
    info(s, [&]() -> QString { return QStringLiteral("书籍详情[开始]: [") + s.bookSourceName + u']'; });
    const Fetched fetched = co_await fetch(source, book->bookUrl, cancelToken, s.bookSourceUrl);
    if (!fetched.text) {
        if (!fetched.cancelled) {
            ana_updateWeight(s, Weight::infoFailed);
            noteFailure(failure, fetched.error);
        }
        warning(s, [&]() -> QString {
            return QStringLiteral("书籍详情[失败]: [") + s.bookSourceName + QStringLiteral("], ") + fetched.error;
        });
        co_return std::nullopt;
    }
    // Set before _updateBookInfo(), whose init rule reads this content at once.
    rule->baseUrl = book->bookUrl;
    rule->setContent(*fetched.text);
    co_await _updateBookInfo(source, book, fetched.text, rule);
    co_await roundRobin();
    info(s, [&]() -> QString {
        return QStringLiteral("书籍详情[成功]: [") + s.bookSourceName + QStringLiteral("], ") + book->toShortString();
    });
    co_return fetched.text;
}

// Works in three stages: the first list page, further pages, then the outcome. `onChapters`
// receives the whole list so far after each parsed page, not just the new chapters.
QCoro::Task<QList<ChapterPtr>> ana_getChapters(SourcePtr source, BookPtr book, std::optional<QString> bookPage,
    AnalyzeRule *rule, CancelTokenPtr cancelToken, bool debug, ChaptersCallback onChapters,
    std::shared_ptr<QString> failure)
{
    BookSource &s = *source;
    const RuleToc &r = s.ruleToc;
    const JsEngine::RunScope scripts = runScope(s);
    const auto step = [&]() -> QString { return sourceAndBook(s, *book); };
    Visited visited(NetworkUtils::getAbsoluteURL(s.bookSourceUrl, book->bookUrl));
    // The book page, and below it the list page, count as read, so a next link back to either ends
    // the chain.
    visited.insert(book->bookUrl);
    QList<ChapterPtr> chapters;
    const auto publish = [&] {
        if (onChapters)
            onChapters(chapters);
    };

    // Starts from the book page, so a failed fetch of the list page still leaves something to
    // parse.
    std::optional<QString> firstContent = bookPage;
    if (!book->tocUrl.isEmpty()) {
        visited.insert(book->tocUrl);
        info(s, [&]() -> QString {
            return QStringLiteral("目录首页[开始]: [") + step() + QStringLiteral("], ") + book->tocUrl;
        });
        const Fetched fetched = co_await fetch(source, book->tocUrl, cancelToken, book->bookUrl);
        if (fetched.text) {
            firstContent = fetched.text;
        } else {
            if (!fetched.cancelled) {
                ana_updateWeight(s, Weight::tocFailed);
                noteFailure(failure, fetched.error);
            }
            warning(s, [&]() -> QString {
                return QStringLiteral("目录首页[失败]: [") + step() + QStringLiteral("], ") + book->tocUrl
                    + QStringLiteral(", ") + fetched.error;
            });
        }
    }

    rule->baseUrl = book->bookUrl;
    QList<ChapterPtr> first = co_await _parseChaptersPage(source, firstContent, book, debug, rule);
    // The list page gave no chapter, so the book page is tried. The comparison avoids parsing the
    // same text twice when no other page was fetched.
    if (first.isEmpty() && firstContent != bookPage) {
        first = co_await _parseChaptersPage(source, bookPage, book, debug, rule);
        firstContent = bookPage;
    }
    chapters << first;
    publish();
    info(s, [&]() -> QString {
        return QStringLiteral("目录首页[解析]: [") + step() + QStringLiteral("], 共") + QString::number(chapters.size())
            + QStringLiteral("章");
    });
    co_await roundRobin();
    // The content is the first list page already, unless that page was empty and never set.
    if (!firstContent || firstContent->isEmpty())
        rule->setContent(QString());

    // Fetches and parses one further list page; false when its request failed.
    const auto nextPage = [&](QString address) -> QCoro::Task<bool> {
        info(s, [&]() -> QString {
            return QStringLiteral("目录分页[开始]: [") + step() + QStringLiteral("], ") + address;
        });
        const Fetched fetched = co_await fetch(source, address, cancelToken, book->bookUrl);
        if (!fetched.text) {
            // The failure is noted, but the weight stays: it is judged at the end by whether there
            // are chapters.
            if (!fetched.cancelled)
                noteFailure(failure, fetched.error);
            warning(s, [&]() -> QString {
                return QStringLiteral("目录分页[失败]: [") + step() + QStringLiteral("], ") + address
                    + QStringLiteral(", ") + fetched.error;
            });
            co_return false;
        }
        const QList<ChapterPtr> more = co_await _parseChaptersPage(source, fetched.text, book, debug, rule);
        chapters << more;
        publish();
        info(s, [&]() -> QString {
            return QStringLiteral("目录分页[解析]: [") + step() + QStringLiteral("], ") + address
                + QStringLiteral(", 共") + QString::number(more.size()) + QStringLiteral("章");
        });
        co_return true;
    };

    PageBound bound(maxTocPages);
    const auto mayRead = [&]() { return bound.next(s, u"目录分页", step()); };

    if (!r.nextTocUrl.isEmpty()) {
        // Read from the first list page, which is still the content of `rule`.
        const QStringList next = rule->getStringList(r.nextTocUrl);
        co_await roundRobin();
        if (next.size() >= 2) {
            // Several addresses are taken as the full list of remaining pages: they are read in
            // order, without looking for further links in them.
            const qsizetype count = debug ? 1 : next.size();
            for (qsizetype i = 0; i < count; ++i)
                if (!mayRead() || !co_await nextPage(next[i]))
                    break;
        } else if (next.size() == 1) {
            QString address = next.first();
            // A single address starts a chain in which one page names the next. It ends on an
            // empty link, a page seen before, the bound or a failed request.
            while (!address.isEmpty() && !visited.contains(address)) {
                if (!mayRead())
                    break;
                // Marked before the fetch, so a page that links to itself is not read again.
                visited.insert(address);
                if (!co_await nextPage(address) || debug)
                    break;
                // _parseChaptersPage() has set the new page, so the rule now finds that page's
                // link. An empty page is not set; the rule then finds the old address, already
                // visited, and the chain stops.
                const QStringList further = rule->getStringList(r.nextTocUrl);
                address = further.isEmpty() ? QString() : further.first();
                co_await roundRobin();
            }
        }
    }

    if (!chapters.isEmpty()) {
        info(s, [&]() -> QString {
            return QStringLiteral("目录获取[成功]: [") + step() + QStringLiteral("], 共")
                + QString::number(chapters.size()) + QStringLiteral("章");
        });
    } else {
        warning(s,
            [&]() -> QString { return QStringLiteral("目录获取[失败]: [") + step() + QStringLiteral("], 目录为空"); });
        ana_updateWeight(s, Weight::tocFailed);
    }
    co_return chapters;
}

// Joins the text of the chapter's pages without a separator. A failed later page ends the reading
// but keeps the text so far, and if there is text the weight is still that of a success.
QCoro::Task<QString> ana_getChapterContent(SourcePtr source, ChapterPtr chapter, QStringList chapterUrls,
    AnalyzeRule *rule, CancelTokenPtr cancelToken, bool debug)
{
    BookSource &s = *source;
    const RuleContent &r = s.ruleContent;
    const JsEngine::RunScope scripts = runScope(s);
    const auto step
        = [&]() -> QString { return s.bookSourceName + u'|' + orNull(chapter->bookName) + u'|' + chapter->title; };
    info(s, [&]() -> QString {
        return QStringLiteral("章节首页[开始]: [") + step() + QStringLiteral("], ") + chapter->url;
    });
    const Fetched first = co_await fetch(source, chapter->url, cancelToken, chapter->bookUrl);
    if (!first.text) {
        if (!first.cancelled)
            ana_updateWeight(s, Weight::contentFailed);
        warning(s, [&]() -> QString {
            return QStringLiteral("章节首页[失败]: [") + step() + QStringLiteral("], ") + chapter->url
                + QStringLiteral(", ") + first.error;
        });
        co_return QString();
    }

    Visited visited(NetworkUtils::getAbsoluteURL(s.bookSourceUrl, chapter->bookUrl));
    visited.insert(chapter->url);
    // These addresses count as read too, so a single next link that leads to one of them ends the
    // chain before its text is added to this chapter.
    for (const QString &url : chapterUrls)
        visited.insert(url);

    rule->baseUrl = chapter->url;
    rule->setRuleData(chapter.get());
    QString text = co_await _parseContentPage(source, *first.text, rule);
    co_await roundRobin();

    // Remembers a cancelled later page, so that an empty text is not held against the source.
    bool cancelled = false;
    // Fetches one further page and appends its text; false when its request failed.
    const auto nextPage = [&](QString address, QString shown) -> QCoro::Task<bool> {
        info(s,
            [&]() -> QString { return QStringLiteral("章节分页[开始]: [") + step() + QStringLiteral("], ") + shown; });
        const Fetched fetched = co_await fetch(source, address, cancelToken, chapter->bookUrl);
        if (!fetched.text) {
            cancelled = fetched.cancelled;
            warning(s, [&]() -> QString {
                return QStringLiteral("章节分页[失败]: [") + step() + QStringLiteral("], ") + shown
                    + QStringLiteral(", ") + fetched.error;
            });
            co_return false;
        }
        const QString more = co_await _parseContentPage(source, *fetched.text, rule);
        if (!more.isEmpty())
            text += more;
        co_await roundRobin();
        co_return true;
    };
    PageBound bound(maxContentPages);
    const auto mayRead = [&]() { return bound.next(s, u"章节分页", step()); };

    if (!r.nextContentUrl.isEmpty() && !debug) {
        // An empty first page was never set, so without this the rule would read the content of an
        // earlier call.
        if (first.text->isEmpty()) // otherwise the content is the first page already
            rule->setContent(QString());
        const QStringList next = rule->getStringList(r.nextContentUrl);
        co_await roundRobin();
        if (next.size() >= 2) {
            // Several addresses are read in the given order, and `visited` is not consulted.
            for (const QString &address : next)
                if (!mayRead() || !co_await nextPage(address, chapter->title + QStringLiteral(", ") + address))
                    break;
        } else if (next.size() == 1) {
            QString address = next.first();
            while (!address.isEmpty() && !visited.contains(address)) {
                if (!mayRead())
                    break;
                visited.insert(address);
                if (!co_await nextPage(address, address))
                    break;
                // Works on the page that nextPage() has just set.
                const QStringList further = rule->getStringList(r.nextContentUrl);
                address = further.isEmpty() ? QString() : further.first();
                co_await roundRobin();
            }
        }
    }

    if (!text.isEmpty()) {
        info(s, [&]() -> QString {
            return QStringLiteral("章节内容[成功]: [") + step() + QStringLiteral("], 共") + QString::number(text.size())
                + QStringLiteral("字");
        });
    } else {
        warning(s,
            [&]() -> QString { return QStringLiteral("章节内容[失败]: [") + step() + QStringLiteral("], 内容为空"); });
    }
    // A respondTime of 999 gives Weight::content and 1000 gives Weight::slowContent. An empty text
    // counts as a failure unless the reading was cancelled.
    if (!text.isEmpty())
        ana_updateWeight(s, s.respondTime >= 1000 ? Weight::slowContent : Weight::content);
    else if (!cancelled)
        ana_updateWeight(s, Weight::contentFailed);
    co_return text;
}

// Differs from a search in its handling of the weight: only an untested source is probed first,
// and a failed fetch changes the weight only while it is untested. A weight set by other steps, or
// by a failed probe just before, therefore stays.
QCoro::Task<QList<BookPtr>> ana_getDiscoveryBooks(
    SourcePtr source, DiscoveryChild entry, AnalyzeRule *rule, bool debug, int page)
{
    BookSource &s = *source;
    if (s.weight == Weight::untested)
        co_await ana_testSpeed(source);
    const JsEngine::RunScope scripts = runScope(s);
    const auto step = [&]() -> QString { return s.bookSourceName + u'|' + entry.title; };
    info(s, [&]() -> QString { return QStringLiteral("发现书籍[开始]: [") + step() + u']'; });
    // Discovery has no cancel token and no keyword; the address rule is given only the page
    // number.
    const Fetched fetched = co_await fetch(source, entry.url, nullptr, s.bookSourceUrl, std::nullopt, page);
    if (!fetched.text) {
        if (s.weight == Weight::untested)
            ana_updateWeight(s, Weight::searchFailed);
        warning(s, [&]() -> QString {
            return QStringLiteral("发现书籍[失败]: [") + step() + QStringLiteral("], ") + fetched.error;
        });
        co_return {};
    }
    co_return co_await booksOfPage(
        source, *fetched.text, rule, s.ruleExplore, QStringLiteral("发现书籍"), step(), debug);
}

// Measures a HEAD request to the source's address in milliseconds. Success stores only the time
// and leaves the weight for the later steps to judge.
QCoro::Task<bool> ana_testSpeed(SourcePtr source)
{
    BookSource &s = *source;
    info(s, [&]() -> QString { return QStringLiteral("测试连接[开始]: [") + s.bookSourceName + u']'; });
    Clock &clock = AppContext::current().clock();
    const qint64 start = clock.monotonicMs();
    const Probe probe = co_await headRequest(s.bookSourceUrl, speedTestTimeout);
    if (probe.answered) {
        s.respondTime = clock.monotonicMs() - start;
        info(s, [&]() -> QString {
            return QStringLiteral("测试连接[成功]: [") + s.bookSourceName + QStringLiteral("], 响应时间: ")
                + QString::number(s.respondTime) + QStringLiteral("ms");
        });
        co_return true;
    }
    // Written before the weight, so onUpdate sees both new values.
    s.respondTime = kUnreachableRespondTime;
    ana_updateWeight(s, Weight::unreachable);
    warning(s, [&]() -> QString {
        return QStringLiteral("测试连接[失败]: [") + s.bookSourceName + QStringLiteral("], ") + probe.error;
    });
    co_return false;
}

// Runs details, chapter list and the text of the last sampled chapter. A failed details step does
// not stop it, because the list may have its own address in tocUrl.
QCoro::Task<bool> ana_debugBook(SourcePtr source, BookPtr book, AnalyzeRule *rule)
{
    const std::optional<QString> page = co_await ana_getBookInfo(source, book, rule);
    const QList<ChapterPtr> chapters = co_await ana_getChapters(source, book, page, rule, nullptr, true);
    book->chapters = chapters;
    if (chapters.isEmpty())
        co_return false;
    // In debug mode a page gives at most three chapters and at most one further page is read, so
    // this is the sixth chapter at the latest.
    const ChapterPtr last = chapters.last();
    const QString text = co_await ana_getChapterContent(source, last, {}, rule, nullptr, true);
    last->content = text;
    co_return !text.isEmpty();
}

namespace {

QString debugEnd(const BookSource &s, const char16_t *what, const StepTimer &timer, bool result)
{
    return QString::fromUtf16(what) + QStringLiteral("[结束][") + timer.text() + QStringLiteral("]: [")
        + s.bookSourceName + u'|' + s.bookSourceUrl + QStringLiteral("]: ")
        + (result ? QStringLiteral("成功") : QStringLiteral("失败"));
}

void resetForDebug(BookSource &s)
{
    // Set directly rather than through ana_updateWeight(), so onUpdate is not called. Untested
    // makes the next step probe the source again; a pinned weight stays.
    if (s.weight != Weight::pinned)
        s.weight = Weight::untested;
}

} // namespace

QCoro::Task<bool> ana_debugSource(SourcePtr source, QString keyword)
{
    BookSource &s = *source;
    const StepTimer timer(s);
    info(s, [&]() -> QString {
        return QStringLiteral("调试书源[开始]: [") + s.bookSourceName + u'|' + s.bookSourceUrl + u']';
    });
    resetForDebug(s);
    // Lives in this coroutine's frame and is lent as a pointer to the steps, which are awaited
    // before it is destroyed.
    AnalyzeRule rule(source.get());
    QList<BookPtr> books = co_await ana_searchBooks(source, keyword, 1, &rule, nullptr, true);
    // Without a search result, the last discovery entry with an address supplies a book to test.
    if (books.isEmpty() && !s.exploreUrl.isEmpty()) {
        const DiscoveryChild entry = lastEntryWithUrl(s);
        if (!entry.url.isEmpty())
            books << co_await ana_getDiscoveryBooks(source, entry, &rule, true);
    }
    bool result = false;
    if (!books.isEmpty()) {
        result = co_await ana_debugBook(source, books.first(), &rule);
        // Applies only if none of the book steps set a weight.
        if (s.weight == Weight::untested)
            ana_updateWeight(s, Weight::infoFailed);
    }
    // No book was found and no failure was recorded on the way, so the weight is still the one set
    // by resetForDebug().
    if (s.weight == Weight::untested)
        ana_updateWeight(s, Weight::debugNoBook);
    info(s, [&]() -> QString { return debugEnd(s, u"调试书源", timer, result); });
    co_return result;
}

// Like ana_debugSource() without the search, and without a closing weight: the weight stays as the
// steps left it.
QCoro::Task<bool> ana_debugExplore(SourcePtr source)
{
    BookSource &s = *source;
    const StepTimer timer(s);
    info(s, [&]() -> QString {
        return QStringLiteral("调试发现[开始]: [") + s.bookSourceName + u'|' + s.bookSourceUrl + u']';
    });
    resetForDebug(s);
    AnalyzeRule rule(source.get());
    QList<BookPtr> books;
    if (!s.exploreUrl.isEmpty()) {
        const DiscoveryChild entry = lastEntryWithUrl(s);
        if (!entry.url.isEmpty())
            books = co_await ana_getDiscoveryBooks(source, entry, &rule, true);
    }
    bool result = false;
    if (!books.isEmpty())
        result = co_await ana_debugBook(source, books.first(), &rule);
    info(s, [&]() -> QString { return debugEnd(s, u"调试发现", timer, result); });
    co_return result;
}

} // namespace SourceAnalyze
