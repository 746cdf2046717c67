#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

// The bookmarks of every book (table "bookmarks").
class BookmarkDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // Plain insert: a key already marked fails. Fires BookmarkEvent.
    QCoro::Task<qint64> add(Bookmark bookmark);
    QCoro::Task<qint64> remove(Bookmark bookmark);
    QCoro::Task<qint64> removeAll(QString bookUrl);
    QCoro::Task<std::vector<Bookmark>> gets(QString bookUrl);
    QCoro::Task<bool> has(Bookmark bookmark);
    QCoro::Task<bool> has2(QString bookUrl, qint64 chapterIndex, qint64 chapterPos);
};
