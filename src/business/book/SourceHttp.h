#pragma once

#include "business/book/BookLoaders.h"
#include "business/book/LoggerExt.h"

#include "business/model/Records.h"
#include "context/ContextSetting.h"
#include "models/Book.h"
#include "models/BookSource.h"
#include "models/Discovery.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class JsEngine;

// The runs of one book source as the rest of the app starts them: each prepares the source's
// callbacks and script engine, records the source's health and, for searches and discovery,
// brackets the run with a crash marker. The source stays alive for the whole run (shared
// pointer), and so does the engine the run started with, even when another run replaces it.
namespace SourceHttp {

using SourcePtr = std::shared_ptr<BookSource>;
using BookPtr = std::shared_ptr<Book>;

// Cached results of (source, keyword) when there are any, else a fresh run whose results are cached.
QCoro::Task<std::vector<SearchBook>> search(
    SourcePtr source, QString keyword, BookCancelToken cancel = {}, int page = 1);
// A fresh run without looking at the cache first (for a caller that replayed the cache itself);
// its results are cached. The run ends once they are read: the writes it sends follow on the
// database's worker.
QCoro::Task<std::vector<SearchBook>> searchFresh(
    SourcePtr source, QString keyword, BookCancelToken cancel = {}, int page = 1);
QCoro::Task<QList<BookPtr>> discoveryBooks(SourcePtr source, DiscoveryChild entry, int page);
// Book details, then the chapter list (reported through the hook); a non-empty list becomes
// the book's chapters. The source keeps its engine for the texts.
QCoro::Task<void> updateBook(SourcePtr source, BookPtr book, BookCancelToken cancel, ChapterListHook hook);
// Fills the chapter's content (what was read when the run is cancelled).
QCoro::Task<void> getChapterContent(
    SourcePtr source, std::shared_ptr<Chapter> chapter, BookPtr book, BookCancelToken cancel = {});
QCoro::Task<bool> debugSource(SourcePtr source, QString keyword, std::shared_ptr<Logger> logger);
QCoro::Task<bool> debugDiscovery(SourcePtr source, std::shared_ptr<Logger> logger);
QCoro::Task<bool> testSpeed(SourcePtr source);

// Gives the source a script engine with the host channels (a new one with `reset`).
void initJsEngine(BookSource &source, bool reset = false);
void setupMoreChannels(BookSource &source);
// Drops the source's engine; it is closed unless a run still holds it.
void disposeJsEngine(BookSource &source);
// The default update callback: stores weight and response time (no event).
void _updater(BookSource &source);

} // namespace SourceHttp

// The loaders of books of family `source`.
namespace BookOnSource {
QCoro::Task<void> loadFromSource(std::shared_ptr<Book> book, BookCancelToken cancel, ChapterListHook hook);
}

namespace ChapterOnSource {
QCoro::Task<void> loadContentFromSource(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter);
}
