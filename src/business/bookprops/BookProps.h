#pragma once

#include "models/Book.h"
#include "models/BookSource.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// Typed per-book settings kept as one JSON object in the book's `readConfig`, the book's local
// file and its book source. A `readConfig` that is empty, damaged or not an object reads as an
// empty object; each setter writes its key and keeps every other one.
class BookProps
{
public:
    static QString theme(const Book &book);
    static bool pin(const Book &book);
    static bool visited(const Book &book);
    static QString opencc(const Book &book);
    static QString replaceRuleIds(const Book &book);
    static bool renamed(const Book &book);

    // Each sets its key in `readConfig` and writes that column (not awaited; fires ShelfEvent).
    static void setTheme(Book &book, const QString &value);
    static void setPin(Book &book, bool value);
    static void setOpencc(Book &book, const QString &value);
    static void setReplaceRuleIds(Book &book, const QString &value);
    static void setVisited(Book &book);
    static void setRenamed(Book &book);
    // In memory only: the caller writes the whole row afterwards.
    static void setCreateTime(Book &book, qint64 ms);

    // The local book file: the books folder joined with the book's `bookUrl`; empty when that
    // does not name a file inside the books folder.
    static QString file(const Book &book);

    // The book's source: the one held on the book; else the one in `customIntro` (then held);
    // else the stored source of the book's `origin`, enabled or not (then held and written into
    // the book's row). Null when there is none.
    static QCoro::Task<std::shared_ptr<BookSource>> bookSource(std::shared_ptr<Book> book);
};
