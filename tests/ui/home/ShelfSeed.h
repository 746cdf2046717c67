#pragma once

#include "business/db/Schema.h"
#include "business/dbm/Dbm.h"
#include "business/table/Tables.h"
#include "models/Book.h"

#include <QCoroTask>

#include <functional>
#include <vector>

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
