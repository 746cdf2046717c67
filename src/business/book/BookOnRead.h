#pragma once

#include "business/book/BookFamily.h"
#include "business/book/BookLoaders.h"
#include "business/model/Records.h"

#include "context/ContextSetting.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

using ChapterList = QList<std::shared_ptr<Chapter>>;

// The app-wide stream of book URLs whose chapter list may have changed.
class TocController : public QObject
{
    Q_OBJECT
public:
    void add(const QString &bookUrl) { Q_EMIT changed(bookUrl); }
Q_SIGNALS:
    void changed(const QString &bookUrl);
};

// The operations every screen asks of a book, whatever its family. Books and chapters are
// held by shared pointers for as long as a load needs them.
namespace BookOnRead {

BookFamily family(const Book &book);
bool isWeb(const Book &book);
QString displayOrigin(const Book &book);
bool coverEmbedded(const Book &book);
QString shelfKey(const Book &book);
QString recordKey(const Book &book);

// The book's chapter list (the list held in `chapters`), from the database or its loader.
QCoro::Task<ChapterList> api_getChapters(std::shared_ptr<Book> book, bool calib = false, BookCancelToken cancel = {});
// The list after a refresh; network books are really refreshed at most every 120 s.
QCoro::Task<ChapterList> api_upgradeChapters(
    std::shared_ptr<Book> book, BookCancelToken cancel = {}, bool toast = false);
// One chapter-list load per book object at a time: other callers wait for the running one and
// see its failure as a BookError.
QCoro::Task<void> loadChapters(std::shared_ptr<Book> book, BookCancelToken cancel = {}, bool calib = false);
// Moves durChapterIndex to the last chapter titled durChapterTitle.
void calibrate(Book &book);
TocController &tocController();

// The chapter with its cleaned title and text filled as far as possible.
QCoro::Task<std::shared_ptr<Chapter>> api_getChapterContent(
    std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter, bool onlyDb = false);
// The same from the chapter's stored row (none: no text stored), read after the book's rules
// were computed (getEnabledRules), so its cleaned text was made under them.
QCoro::Task<std::shared_ptr<Chapter>> api_getChapterContentOf(
    std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter, std::optional<ChapterContent> row, bool onlyDb);
// Computes enabledRules once per book object; drops stale cleaned texts.
QCoro::Task<void> getEnabledRules(std::shared_ptr<Book> book);
// Fills pureName and every missing pureTitle.
QCoro::Task<void> pureChapterTitles(std::shared_ptr<Book> book);
// Loads the texts at index, then two after and two before, one after another.
QCoro::Task<void> preloadAt(std::shared_ptr<Book> book, qint64 index);

// Waits; tests make it return at once and record the waits.
QCoro::Task<void> sleepFor(std::chrono::milliseconds ms);
inline ContextSetting<std::function<QCoro::Task<void>(std::chrono::milliseconds ms)>> sleeper { &sleepFor };

} // namespace BookOnRead

namespace ChapterOnRead {

// One raw-text load per chapter object; failures leave the chapter without text.
QCoro::Task<void> _loadContent(std::shared_ptr<Chapter> chapter, std::shared_ptr<Book> book);

} // namespace ChapterOnRead
