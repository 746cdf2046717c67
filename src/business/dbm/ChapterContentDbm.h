#pragma once

#include "business/dbm/DbmManager.h"
#include "business/model/Records.h"

#include <QCoroTask>

#include <optional>
#include <vector>

// Stored chapter texts ("chapter_contents"). The content registry's manager holds them; the
// main registry's one reaches the main file's table, which the move at start empties.
class ChapterContentDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

    QCoro::Task<qint64> upsert(ChapterContent content);
    // Deletes the first item's book, then writes every item (two steps).
    QCoro::Task<void> upsertAll(std::vector<ChapterContent> contents);
    QCoro::Task<std::optional<ChapterContent>> get(QString url, QString bookUrl);
    // The same read as a unit of the worker that runs it (its connection given).
    static std::optional<ChapterContent> get(db::Connection &c, const QString &url, const QString &bookUrl);
    QCoro::Task<qint64> remove(QString url, QString bookUrl);
    QCoro::Task<qint64> removeBook(QString bookUrl);
    // Clears the cleaned title and text of every chapter of the book.
    QCoro::Task<qint64> removePure(QString bookUrl);
    // The book's chapters whose text holds `text` (LIKE): url, title, pure_title, book_url, pos,
    // pure_pos (1-based, 0 when absent) and snippets content / pure_content, in stored order.
    QCoro::Task<std::vector<db::SqlRow>> search(QString bookUrl, QString text);
};
