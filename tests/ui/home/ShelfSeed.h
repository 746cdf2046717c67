#pragma once

#include "business/db/Schema.h"
#include "business/dbm/DbmRegistry.h"
#include "business/table/Tables.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

// Shelf book `i` of a seeded shelf: on the shelf, read to a place, last read `i` minutes
// before the others, with `chapters` chapters.
inline Book shelfBook(int i, const QString &name, int chapters)
{
    Book b = Book::empty();
    b.bookUrl = QStringLiteral("https://site.test/book/%1").arg(i);
    b.origin = QStringLiteral("https://site.test");
    b.originName = QStringLiteral("Site");
    b.name = name;
    b.author = QStringLiteral("Author %1").arg(i % 50);
    b.totalChapterNum = chapters;
    b.durChapterIndex = i % 90;
    b.latestChapterTitle = QStringLiteral("Chapter %1").arg(chapters);
    b.order = 1;
    b.durChapterTime = 1700000000000LL - qint64(i) * 60000;
    b.lastCheckTime = b.durChapterTime;
    return b;
}

// Stores books as they are (times, shelf place, group) in one transaction: a large shelf in
// a second, where the app's own add stamps each book and commits it alone.
inline QCoro::Task<void> seedBooks(std::vector<Book> books)
{
    std::vector<db::Companion> rows;
    rows.reserve(books.size());
    for (const Book &b : books)
        rows.push_back(tables::companion(b));
    std::function<int(db::Connection &)> unit = [rows = std::move(rows)](db::Connection &c) {
        for (const db::Companion &row : rows)
            db::insertRow(c, row, db::InsertMode::upsert);
        return 0;
    };
    co_await Dbm::_getShared().database()->transaction<int>(std::move(unit));
}
