#pragma once

#include "business/dbm/DbmManager.h"
#include "models/Book.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// The chapter lists ("chapters"). Only the three flag writes fire an event (ReadEvent).
class ChapterDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    // One transaction, insert-or-replace.
    QCoro::Task<void> upsertAll(std::vector<Chapter> chapters);
    QCoro::Task<qint64> remove(QString bookUrl);
    QCoro::Task<std::vector<Chapter>> gets(QString bookUrl);
    // The same read as a unit of the worker that runs it (its connection given).
    static std::vector<Chapter> gets(db::Connection &c, const QString &bookUrl);
    // The chapter at `index` of the book's list, as a unit of the worker that runs it.
    static std::optional<Chapter> at(db::Connection &c, const QString &bookUrl, qint64 index);
    QCoro::Task<std::optional<Chapter>> get(QString bookUrl, QString chapterUrl);

    // The flag writes match the chapter's book as well as its URL. The chapter changes
    // before the statement is sent; true when a row changed.
    QCoro::Task<bool> gain(Chapter &chapter);
    QCoro::Task<bool> removeGain(Chapter &chapter);
    QCoro::Task<bool> updateStatus(const Chapter &chapter);

private:
    QCoro::Task<bool> writeFlags(QString bookUrl, QString url, std::optional<qint64> read, qint64 gain);
};
