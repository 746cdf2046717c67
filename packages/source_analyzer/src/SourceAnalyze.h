#pragma once

#include "AnalyzeRule.h"
#include "AnalyzeUrl.h"
#include "context/ContextSetting.h"
#include "models/Book.h"
#include "models/BookSource.h"
#include "models/Discovery.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A yield to the event loop (a timer of 50 microseconds) between the steps of a long run.
QCoro::Task<void> roundRobin();

// The runs of a book source: search, book details, table of contents, chapter text, discovery,
// the speed test and the debug runs. A run never raises for a failed request: it logs a WARNING
// step, sets the source's weight code and answers an empty result. Rule errors reach the caller.
//
// Every run takes the source by shared pointer (books found keep it) and the evaluator to use
// (the source's own `analyzeRule()` for the pipeline); the evaluator must outlive the run.
namespace SourceAnalyze {

using SourcePtr = std::shared_ptr<BookSource>;
using BookPtr = std::shared_ptr<Book>;
using ChapterPtr = std::shared_ptr<Chapter>;
using CancelTokenPtr = CancelToken;
// Called with the whole list gathered so far after every parsed table-of-contents page.
using ChaptersCallback = std::function<void(const QList<ChapterPtr> &chapters)>;

// The weight codes a run leaves in BookSource::weight.
namespace Weight {
constexpr qint64 pinned = 9;
constexpr qint64 slowContent = 2;
constexpr qint64 content = 1;
constexpr qint64 untested = 0;
constexpr qint64 debugNoBook = -1;
constexpr qint64 contentFailed = -2;
constexpr qint64 tocFailed = -3;
constexpr qint64 infoFailed = -4;
constexpr qint64 searchFailed = -5;
constexpr qint64 unreachable = -6;
} // namespace Weight

// respondTime of a source whose site did not answer the speed test.
constexpr qint64 kUnreachableRespondTime = 300000;

// Connect, send and receive time-out of the speed test.
inline ContextSetting<std::chrono::milliseconds> speedTestTimeout { std::chrono::milliseconds(30000) };

// Bounds of one run, so that a site handing out ever new next-page addresses or a page of
// countless results cannot keep a run going or fill the memory: the pages one chapter list reads
// (its first page included), the pages one chapter text reads, the books kept from one search
// or discovery page (no more are collected), and the script time one run may use (a search or
// discovery page, a book page, a chapter list, a chapter text). A run that reaches a bound keeps
// what it read and logs it. A page larger than maxPageBytes (bytes received, or characters of
// its text) is not read: its fetch fails with an error saying so.
inline ContextSetting<int> maxTocPages { 1000 };
inline ContextSetting<int> maxContentPages { 100 };
inline ContextSetting<int> maxPageResults { 5000 };
inline ContextSetting<std::chrono::milliseconds> runScriptTime { std::chrono::milliseconds(30000) };
inline ContextSetting<qint64> maxPageBytes { qint64(20) << 20 };

// Sets the weight code and persists it through onUpdate, unless the source is pinned (9) or
// already holds the code.
void ana_updateWeight(BookSource &source, qint64 code);

QCoro::Task<QList<BookPtr>> ana_searchBooks(SourcePtr source, QString keyword, int page, AnalyzeRule *rule,
    CancelTokenPtr cancelToken = nullptr, bool debug = false);

// Fills the book in place; answers the book page's text, or none when its request failed.
// `failure`, when given and still empty, takes the reason a request failed (not a cancel).
QCoro::Task<std::optional<QString>> ana_getBookInfo(SourcePtr source, BookPtr book, AnalyzeRule *rule,
    CancelTokenPtr cancelToken = nullptr, std::shared_ptr<QString> failure = {});

// The table of contents over every page, in page order (indexes left at 0). `failure` as for
// ana_getBookInfo.
QCoro::Task<QList<ChapterPtr>> ana_getChapters(SourcePtr source, BookPtr book, std::optional<QString> bookPage,
    AnalyzeRule *rule, CancelTokenPtr cancelToken = nullptr, bool debug = false, ChaptersCallback onChapters = {},
    std::shared_ptr<QString> failure = {});

// The chapter's text over its pages (empty on failure); `chapterUrls` are the book's chapter
// addresses, where following pages stop.
QCoro::Task<QString> ana_getChapterContent(SourcePtr source, ChapterPtr chapter, QStringList chapterUrls,
    AnalyzeRule *rule, CancelTokenPtr cancelToken = nullptr, bool debug = false);

// One URL rule fetched as page text; throws with the request's error text when it fails.
QCoro::Task<QString> _getUrlData(SourcePtr source, QString urlRule, CancelTokenPtr cancelToken,
    std::optional<QString> baseUrl = std::nullopt, std::optional<QString> key = std::nullopt,
    std::optional<int> page = std::nullopt);

QCoro::Task<QList<BookPtr>> ana_getDiscoveryBooks(
    SourcePtr source, DiscoveryChild entry, AnalyzeRule *rule, bool debug = false, int page = 1);

// A HEAD request to bookSourceUrl: true when the site answered (any status). Sets respondTime.
QCoro::Task<bool> ana_testSpeed(SourcePtr source);

// Book details, the table of contents and the last chapter's text in debug mode: true when
// that text is not empty. The book keeps its chapters and the chapter its text.
QCoro::Task<bool> ana_debugBook(SourcePtr source, BookPtr book, AnalyzeRule *rule);
QCoro::Task<bool> ana_debugSource(SourcePtr source, QString keyword);
QCoro::Task<bool> ana_debugExplore(SourcePtr source);

} // namespace SourceAnalyze
