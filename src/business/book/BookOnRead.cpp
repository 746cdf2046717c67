/*
 * Supplies a book's chapter list from memory, the database or the loader of its family, and
 * refreshes it on request. Both list calls go through loadChapters, which lets one load run per
 * book object and makes other callers wait for it. A load merges reading marks from the old list,
 * accepts or rejects the new one, writes it through BookUtils and announces the book's URL on the
 * TocController. Once loading has begun, a failure puts the old list back and leaves its message
 * in loadError.
 */
#include "business/book/BookOnRead.h"

#include "business/book/BookUtils.h"

#include "common/Async.h"
#include "common/ServiceSignals.h"

#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "common/Tr.h"
#include "context/AppContext.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>

Q_LOGGING_CATEGORY(lcBook, "com.brevan.reader.book")

namespace BookOnRead {

QCoro::Task<void> sleepFor(std::chrono::milliseconds ms)
{
    co_await QCoro::sleepFor(ms);
}

BookFamily family(const Book &book)
{
    return BookFamilies::of(book);
}

bool isWeb(const Book &book)
{
    return BookFamilies::isNetwork(family(book));
}

QString displayOrigin(const Book &book)
{
    // A stored origin name wins. Without one, a source book falls through to the "unknown" text,
    // as its family says nothing about which source it is.
    if (!book.originName.isEmpty())
        return book.originName;
    switch (family(book)) {
    case BookFamily::txt:
        return QStringLiteral("TXT");
    case BookFamily::web:
        return QStringLiteral("WEB");
    case BookFamily::epub:
        return QStringLiteral("EPUB");
    case BookFamily::source:
    case BookFamily::unsupported:
        break;
    }
    return Tr::text(QStringLiteral("common_unknown"));
}

bool coverEmbedded(const Book &book)
{
    return family(book) == BookFamily::epub;
}

QString shelfKey(const Book &book)
{
    // The layout is part of the key, so one book has different keys in grid and list view, such as
    // "shelf-grid-" or "shelf-list-" followed by its bookUrl.
    return QStringLiteral("shelf-") + (PrefsOther::shelfGrid() ? QStringLiteral("grid") : QStringLiteral("list"))
        + QLatin1Char('-') + book.bookUrl;
}

QString recordKey(const Book &book)
{
    return QStringLiteral("record-") + shelfKey(book);
}

TocController &tocController()
{
    return AppContext::current().get<TocController>();
}

namespace {

bool listMissing(const Book &book)
{
    // A list too short for the reading position counts as missing too: with 10 chapters, a
    // durChapterIndex of 10 already lies past the end.
    return book.chapters.isEmpty() || book.durChapterIndex >= book.chapters.size();
}

ChapterList toList(const std::vector<Chapter> &rows)
{
    ChapterList list;
    list.reserve(qsizetype(rows.size()));
    for (const Chapter &c : rows)
        list.append(std::make_shared<Chapter>(c));
    return list;
}

// What one chapter-list load remembers of the list it started from.
struct ListMerge {
    ChapterList old;
    // When the old list repeats a URL, the later chapter replaces the earlier one here.
    QHash<QString, std::shared_ptr<Chapter>> oldByUrl;
    // Collects over all reports of one load, partial ones included, and decides whether the load
    // brought anything new.
    QSet<QString> newUrls;
};

// Numbers the list, carries the marks of known URLs over and collects the new URLs.
void mergeMarks(ListMerge &merge, const ChapterList &list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        Chapter &c = *list[i];
        c.index = i;
        auto it = merge.oldByUrl.constFind(c.url);
        if (it != merge.oldByUrl.constEnd()) {
            c.isGain = (*it)->isGain;
            c.isRead = (*it)->isRead;
        } else {
            merge.newUrls.insert(c.url);
        }
    }
}

// The error a failed chapter list ends with: a local book's file names why it cannot be read.
BookError asBookError(std::exception_ptr error, const Book &book)
{
    try {
        std::rethrow_exception(error);
    } catch (const LocalBookError &e) {
        // The fault travels with the message, so callers can tell why the file failed without
        // reading the text.
        return BookError(LocalFaults::message(e.fault, QFileInfo(book.bookUrl).fileName()), e.fault);
    } catch (const BookError &e) {
        return e; // already says what failed and why
    } catch (...) {
    }
    // Other errors become one general message for the user; loadChapters logs the detail through
    // describeError before it converts the error.
    return BookError(Tr::text(QStringLiteral("common_loadFailure")));
}

QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BookError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

QCoro::Task<ChapterList> api_getChapters(std::shared_ptr<Book> book, bool calib, BookCancelToken cancel)
{
    if (listMissing(*book)) {
        const std::vector<Chapter> stored = co_await Dbm::chapter()->gets(book->bookUrl);
        // The list is tested again because another load may have filled it while the query was
        // suspended; its chapter objects are then kept.
        if (book->chapters.isEmpty())
            book->chapters = toList(stored);
        if (listMissing(*book)) {
            co_await loadChapters(book, cancel, calib);
            co_return ChapterList(book->chapters); // a copy: return_value moves from an lvalue
        }
    }
    // Brings the stored count in line with the list, and skips the write when they already agree.
    if (book->totalChapterNum != book->chapters.size()) {
        book->totalChapterNum = book->chapters.size();
        co_await Dbm::book()->updateChapterNum(book->bookUrl, book->totalChapterNum);
    }
    co_return ChapterList(book->chapters); // a copy: return_value moves from an lvalue
}

// Runs one load in steps: register it, remember the old list, run the family's loader, then keep
// or restore. The coroutine that starts the load returns normally even on failure; coroutines
// waiting on it get the error rethrown by PendingLoad.
QCoro::Task<void> loadChapters(std::shared_ptr<Book> book, BookCancelToken cancel, bool calib)
{
    if (std::shared_ptr<PendingLoad> running = book->chapterLoad) {
        if (!running->isDone())
            co_await *running;
        co_return;
    }
    auto pending = std::make_shared<PendingLoad>();
    book->chapterLoad = pending;
    book->updating = true;
    // The load is unregistered before finish, because finish resumes the waiters at once and one
    // of them may start a new load. The pointer is compared so that only this load's own entry is
    // cleared.
    auto end = [book, pending](std::exception_ptr error) {
        book->updating = false;
        if (book->chapterLoad == pending)
            book->chapterLoad.reset();
        pending->finish(error);
    };

    auto merge = std::make_shared<ListMerge>();
    merge->old = book->chapters;
    for (const auto &c : std::as_const(merge->old))
        merge->oldByUrl.insert(c->url, c);
    const qsizetype oldLength = merge->old.size();

    const BookFamily fam = family(*book);
    if (fam == BookFamily::unsupported) {
        end(std::make_exception_ptr(BookError(Tr::text(QStringLiteral("book_unsupported")))));
        co_return;
    }
    const FamilyLoader loader = BookLoaders::current().of(fam);

    ChapterListHook hook = [book, merge, oldLength](ChapterList list) {
        mergeMarks(*merge, list);
        qCDebug(lcBook).noquote() << QStringLiteral("更新章节[部分]: ") << oldLength << " -> " << list.size() << ", "
                                  << merge->newUrls.size() << ", " << book->bookUrl;
        // A partial list is taken over only when it is no shorter than the old one and something
        // new has turned up. With 100 old chapters, a partial list of 40 leaves the old list in
        // place; on a first load, 40 chapters can show straight away.
        if (!list.isEmpty() && list.size() >= oldLength && !merge->newUrls.isEmpty())
            book->chapters = list;
        tocController().add(book->bookUrl);
    };

    std::exception_ptr failure;
    try {
        if (!loader.chapters)
            throw BookError(QStringLiteral("no chapter loader for the family ") + BookFamilies::name(fam));
        co_await loader.chapters(book, cancel, hook);
        qCDebug(lcBook).noquote() << QStringLiteral("更新章节[全部]: ") << oldLength << " -> " << book->chapters.size()
                                  << ", " << merge->newUrls.size() << ", " << book->bookUrl;
        // The finished list must pass the same test. Going from 100 chapters to 103 with new URLs
        // is accepted; 99 chapters, or 100 with the same URLs, brings the old list back and skips
        // the database writes.
        const bool accepted
            = !book->chapters.isEmpty() && book->chapters.size() >= oldLength && !merge->newUrls.isEmpty();
        if (!accepted) {
            book->chapters = merge->old;
        } else {
            // This step comes first because it replaces the book's chapter objects by ones read
            // from the database. The book facts, the reading position and the cleaned titles below
            // must work on those objects.
            co_await BookUtils::updateDbChapters(book);
            co_await BookUtils::updateBookInfo(book, oldLength);
            if (calib)
                calibrate(*book);
            co_await pureChapterTitles(book);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcBook).noquote() << "chapter list of" << book->bookUrl << "failed:" << describeError(failure);
        // The loader or its hook may already have changed the list, so the one from before the
        // load is put back.
        book->chapters = merge->old;
        const BookError error = asBookError(failure, *book);
        book->loadError = error.text();
        end(std::make_exception_ptr(error));
        co_return;
    }
    // A load that ends without an error clears an earlier message, even when its list was not
    // accepted.
    book->loadError.reset();
    tocController().add(book->bookUrl);
    end(nullptr);
}

QCoro::Task<ChapterList> api_upgradeChapters(std::shared_ptr<Book> book, BookCancelToken cancel, bool showToast)
{
    if (book->chapters.isEmpty())
        co_await api_getChapters(book, false, cancel);
    if (BookFamilies::isLocal(family(*book)))
        co_return ChapterList(book->chapters); // a copy: return_value moves from an lvalue
    // Network books pass here with a time window: 119,999 ms after the last check still takes the
    // short wait below, 120,000 ms starts a real load.
    const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
    if (now - book->lastCheckTime > 119999) {
        // Stamped before the load, so a failed refresh also uses up the window.
        book->lastCheckTime = now;
        qCDebug(lcBook).noquote() << "--> real upgrade: " + book->name;
        co_await loadChapters(book, cancel, false);
    } else {
        if (showToast)
            ServiceSignals::toast(Tr::text(QStringLiteral("shelf_updateLimit")), 2000);
        book->updating = true;
        qCDebug(lcBook).noquote() << "--> fake upgrade: " + book->name;
        // The random part is 0 to 7, giving a wait of 2 to 9 seconds during which the book shows
        // as updating, though nothing is loaded.
        const int seconds = 2 + int(QRandomGenerator::global()->bounded(8));
        co_await sleeper(std::chrono::seconds(seconds));
        book->updating = false;
    }
    co_return ChapterList(book->chapters); // a copy: return_value moves from an lvalue
}

void calibrate(Book &book)
{
    if (book.durChapterTitle.isEmpty())
        return;
    // Searching from the end makes the last of several equal titles win: for the titles A, B, A
    // and a stored A, the index becomes 2. Without a match, the index stays as it was.
    for (qsizetype i = book.chapters.size() - 1; i >= 0; --i) {
        if (book.chapters[i]->title == book.durChapterTitle) {
            book.durChapterIndex = i;
            return;
        }
    }
}

} // namespace BookOnRead
