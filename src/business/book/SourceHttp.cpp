/*
 * Starts the runs of a book source and keeps its engine, health record and crash marker in step
 * with them. A fresh search or discovery run sends a marker, puts a new engine on the source,
 * reads the books, detaches a check of the first one, sends the marker's removal and drops the
 * engine if it is still its own. Reading runs for chapter lists and texts reuse the engine on the
 * source and leave it there. Since other runs can replace that engine during a wait, each run that
 * sets one up also holds its own reference to it.
 */
#include "business/book/SourceHttp.h"

#include "business/book/BookOnRead.h"

#include "JsEngine.h"
#include "SourceAnalyze.h"
#include "SourceJsEngine.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/DeviceInfoExt.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "context/AppContext.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBook)

namespace SourceHttp {

namespace {

const QString kWebViewUa
    = QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                     "Version/16.6 Mobile/15E148 Safari/604.1 Edg/135.0.0.0");

// Keeps the source's log callback and installs the default update callback when none is set.
void prepareCallbacks(BookSource &source)
{
    if (!source.onUpdate)
        source.onUpdate = &_updater;
}

QCoro::Task<void> saveWeight(BookSource source)
{
    // Works on its own copy of the source, taken at the call, so a detached write does not depend
    // on the caller's object and does not see later changes to it.
    co_await Dbm::source()->updateWeight(std::move(source));
}

QCoro::Task<void> writeCrashMarker(QString url)
{
    co_await Dbm::crashSource()->add(std::move(url));
}

QCoro::Task<void> removeCrashMarker(QString url)
{
    co_await Dbm::crashSource()->remove(std::move(url));
}

QCoro::Task<void> cacheResults(std::vector<SearchBook> results)
{
    try {
        co_await Dbm::searchBook()->addAll(std::move(results));
    } catch (const std::exception &e) {
        // The write runs detached with nobody waiting for it, so a failure ends here in the log
        // and the search still returns its results.
        qCWarning(lcBook) << "search results not cached:" << e.what();
    }
}

// Checks the first book found by a run when the source is not yet known to work.
QCoro::Task<void> _detect(SourcePtr source, QList<BookPtr> books)
{
    if (books.isEmpty() || source->weight >= 1)
        co_return;
    // QCoro tasks start at once, so this reference is taken before the run that detached the check
    // goes on to drop the source's engine.
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    co_await SourceAnalyze::ana_debugBook(source, books.constFirst(), &source->analyzeRule());
    // A weight still at 0 after the check means that none was assigned, which is recorded as
    // infoFailed; a weight set during the check is kept.
    if (source->weight == 0)
        SourceAnalyze::ana_updateWeight(*source, SourceAnalyze::Weight::infoFailed);
    co_await saveWeight(*source);
}

} // namespace

void _updater(BookSource &source)
{
    Async::detach(saveWeight(source));
}

void initJsEngine(BookSource &source, bool reset)
{
    if (source.jsEngine) {
        // Reading runs come without reset and share the engine already there; fresh searches,
        // discovery and debug runs pass true and get a new one.
        if (!reset)
            return;
        disposeJsEngine(source);
    }
    auto engine = std::make_shared<JsEngine>();
    engine->setupOnFirstUse();
    // Must be on the source before the channels are set up: setupMoreChannels returns at once when
    // the source has no engine.
    source.jsEngine = engine;
    SourceJsEngine::setupChannels(source);
    setupMoreChannels(source);
}

void setupMoreChannels(BookSource &source)
{
    if (!source.jsEngine)
        return;
    JsEngine &engine = *source.jsEngine;
    // Read at each call: start-up sets the id once, and an engine may be made before that.
    const auto deviceId
        = [](const JsEngine::Value &) { return JsEngine::Value(DeviceInfoExt::deviceId().toStdString()); };
    engine.onMessage(QStringLiteral("java_deviceID"), deviceId);
    engine.onMessage(QStringLiteral("java_androidId"), deviceId);
    engine.onMessage(QStringLiteral("java_toast"), [](const JsEngine::Value &message) {
        // With no first argument or an empty text no toast is sent; the script gets a default
        // value back either way.
        const std::optional<QString> text = jsChannelGetFirstArg(message);
        if (text && !text->isEmpty())
            ServiceSignals::toast(*text, 2000);
        return JsEngine::Value();
    });
    engine.onMessage(QStringLiteral("java_longToast"), [](const JsEngine::Value &message) {
        const std::optional<QString> text = jsChannelGetFirstArg(message);
        if (text && !text->isEmpty())
            ServiceSignals::toast(*text, 10000);
        return JsEngine::Value();
    });
    engine.onMessage(QStringLiteral("java_getWebViewUA"),
        [](const JsEngine::Value &) { return JsEngine::Value(kWebViewUa.toStdString()); });
}

void disposeJsEngine(BookSource &source)
{
    // Takes the source's reference over first, so that a use count of 1 below means this local is
    // the sole owner and no run still needs the engine.
    std::shared_ptr<JsEngine> engine = std::move(source.jsEngine);
    source.jsEngine.reset();
    // A run that started with this engine still holds it; it goes when that run ends.
    if (engine && engine.use_count() == 1)
        engine->close();
}

QCoro::Task<std::vector<SearchBook>> search(SourcePtr source, QString keyword, BookCancelToken cancel, int page)
{
    prepareCallbacks(*source);
    // A source without a search url skips the cache as well, so that searchFresh can record the
    // failure.
    if (!source->searchUrl.isEmpty()) {
        std::vector<SearchBook> cached = co_await Dbm::searchBook()->gets(source->bookSourceUrl, keyword);
        // Only the first row is tested: if its bookUrl is empty, the whole cached list is passed
        // over and a fresh run starts.
        if (!cached.empty() && !cached.front().bookUrl.isEmpty()) {
            for (SearchBook &row : cached) {
                // Cached rows carry the health from the time of their search, so it is replaced
                // with the source's present values.
                row.sourceWeight = source->weight;
                row.respondTime = source->respondTime;
            }
            co_return cached;
        }
    }
    co_return co_await searchFresh(std::move(source), std::move(keyword), std::move(cancel), page);
}

QCoro::Task<std::vector<SearchBook>> searchFresh(SourcePtr source, QString keyword, BookCancelToken cancel, int page)
{
    prepareCallbacks(*source);
    if (source->searchUrl.isEmpty()) {
        // A pinned weight survives the failure; any other is overwritten.
        if (source->weight != SourceAnalyze::Weight::pinned)
            source->weight = SourceAnalyze::Weight::searchFailed;
        co_await saveWeight(*source);
        co_await roundRobin();
        co_return {};
    }
    // Copied so that the marker is added and removed under the same url, whatever happens to the
    // source during the run.
    const QString sourceUrl = source->bookSourceUrl;
    // Sent before the engine is made, with the removal sent only once the results are read, so a
    // run that does not get that far leaves its marker behind.
    Async::detach(writeCrashMarker(sourceUrl));
    initJsEngine(*source, true);
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    const QList<BookPtr> books
        = co_await SourceAnalyze::ana_searchBooks(source, keyword, page, &source->analyzeRule(), cancel);
    // Not awaited: the caller gets the results without waiting for the check of the first book.
    Async::detach(_detect(source, books));

    std::vector<SearchBook> results;
    results.reserve(size_t(books.size()));
    for (const BookPtr &b : books)
        results.push_back(searchBookOf(*b));
    // One time for all rows, so the results of one run carry the same stamp.
    const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
    for (SearchBook &row : results) {
        row.time = now;
        row.keyword = keyword;
        // The weight as it stands now; the detached check may still change it later and then saves
        // it itself.
        row.sourceWeight = source->weight;
        row.respondTime = source->respondTime;
    }
    // The run ends with its results: the cache, the health and the marker's removal are sent to the
    // database now and written behind it, in this order (one worker runs every statement in turn).
    if (!results.empty())
        Async::detach(cacheResults(results));
    Async::detach(saveWeight(*source));
    Async::detach(removeCrashMarker(sourceUrl));
    // Another run may have put its own engine on the source during the waits, and that one must
    // stay. The local reference still counts as an owner, so disposal here only detaches the
    // engine, which goes when its last holder lets go.
    if (source->jsEngine == engine)
        disposeJsEngine(*source);
    co_return results;
}

QCoro::Task<QList<BookPtr>> discoveryBooks(SourcePtr source, DiscoveryChild entry, int page)
{
    prepareCallbacks(*source);
    const QString sourceUrl = source->bookSourceUrl;
    Async::detach(writeCrashMarker(sourceUrl));
    initJsEngine(*source, true);
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    // The books go back as read: unlike a search, nothing is cached or stamped, and apart from the
    // check this function saves no weight.
    const QList<BookPtr> books
        = co_await SourceAnalyze::ana_getDiscoveryBooks(source, std::move(entry), &source->analyzeRule(), false, page);
    Async::detach(_detect(source, books));
    Async::detach(removeCrashMarker(sourceUrl));
    if (source->jsEngine == engine)
        disposeJsEngine(*source);
    co_return books;
}

namespace {

QCoro::Task<bool> debugRun(SourcePtr source, std::optional<QString> keyword, std::shared_ptr<Logger> logger)
{
    // A log callback already on the source wins over the logger passed in.
    if (!source->onLog && logger)
        source->onLog = LoggerExt::hub(logger);
    prepareCallbacks(*source);
    initJsEngine(*source, true);
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    // Tests whether a keyword was given, not whether it has text: an empty one still runs the
    // search debug, and only nullopt runs the explore debug.
    const bool ok = keyword ? co_await SourceAnalyze::ana_debugSource(source, *keyword)
                            : co_await SourceAnalyze::ana_debugExplore(source);
    if (source->jsEngine == engine)
        disposeJsEngine(*source);
    co_return ok;
}

} // namespace

QCoro::Task<bool> debugSource(SourcePtr source, QString keyword, std::shared_ptr<Logger> logger)
{
    co_return co_await debugRun(std::move(source), std::move(keyword), std::move(logger));
}

QCoro::Task<bool> debugDiscovery(SourcePtr source, std::shared_ptr<Logger> logger)
{
    co_return co_await debugRun(std::move(source), std::nullopt, std::move(logger));
}

QCoro::Task<bool> testSpeed(SourcePtr source)
{
    prepareCallbacks(*source);
    // Needs no set-up beyond the callbacks here: no engine is made or dropped and no crash marker
    // is sent.
    co_return co_await SourceAnalyze::ana_testSpeed(source);
}

QCoro::Task<void> updateBook(SourcePtr source, BookPtr book, BookCancelToken cancel, ChapterListHook hook)
{
    prepareCallbacks(*source);
    initJsEngine(*source);
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    // Shared by both steps below, so that a reason recorded by either can replace the general
    // message in the error thrown at the end.
    auto failure = std::make_shared<QString>();
    const std::optional<QString> page
        = co_await SourceAnalyze::ana_getBookInfo(source, book, &source->analyzeRule(), cancel, failure);
    // Wraps the hook so that an unset one is skipped instead of being called.
    SourceAnalyze::ChaptersCallback onChapters = [hook](const QList<std::shared_ptr<Chapter>> &list) {
        if (hook)
            hook(list);
    };
    const QList<std::shared_ptr<Chapter>> chapters = co_await SourceAnalyze::ana_getChapters(
        source, book, page, &source->analyzeRule(), cancel, false, onChapters, failure);
    if (!chapters.isEmpty()) {
        // Cancellation is asked about only when the list is empty, so a cancelled run that did
        // return chapters still stores them. With an empty list the book keeps the chapters it
        // had.
        book->chapters = chapters;
        co_return;
    }
    // No list is a failure the reader must see, with the site's reason when a request failed.
    if (cancel && cancel->isCancelled())
        co_return;
    throw BookError(failure->isEmpty() ? Tr::text(QStringLiteral("search_noChapter")) : *failure);
}

QCoro::Task<void> getChapterContent(
    SourcePtr source, std::shared_ptr<Chapter> chapter, BookPtr book, BookCancelToken cancel)
{
    prepareCallbacks(*source);
    // Takes the engine an earlier reading run left on the source, or makes one if there is none,
    // and leaves it for the next chapter.
    initJsEngine(*source);
    std::shared_ptr<JsEngine> engine = source->jsEngine;
    QStringList urls;
    urls.reserve(book->chapters.size());
    // Iterates a const view because a plain range-for over a shared QList would detach it and copy
    // the chapter list.
    for (const auto &c : std::as_const(book->chapters))
        urls.append(c->url);
    // Assigned only after the read has finished, so an exception leaves the chapter's earlier
    // content in place.
    chapter->content = co_await SourceAnalyze::ana_getChapterContent(
        source, chapter, std::move(urls), &source->analyzeRule(), cancel);
}

} // namespace SourceHttp

namespace BookOnSource {

QCoro::Task<void> loadFromSource(std::shared_ptr<Book> book, BookCancelToken cancel, ChapterListHook hook)
{
    std::shared_ptr<BookSource> source = co_await BookProps::bookSource(book);
    if (!source)
        throw BookError(Tr::text(QStringLiteral("book_webIsUnsupported")));
    co_await SourceHttp::updateBook(source, book, std::move(cancel), std::move(hook));
}

} // namespace BookOnSource

namespace ChapterOnSource {

QCoro::Task<void> loadContentFromSource(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter)
{
    std::shared_ptr<BookSource> source = co_await BookProps::bookSource(book);
    if (!source) {
        // Unlike loadFromSource, a missing source is no error here: the web family's loader is
        // tried, and if it has no content function the chapter stays as it was.
        const FamilyLoader web = BookLoaders::current().of(BookFamily::web);
        if (web.content)
            co_await web.content(book, chapter);
        co_return;
    }
    co_await SourceHttp::getChapterContent(source, chapter, book);
}

} // namespace ChapterOnSource
