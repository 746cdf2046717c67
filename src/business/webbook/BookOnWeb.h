#pragma once

#include "business/model/Story.h"
#include "models/Book.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

// Web pages as books: the chapter-list loader of the web family.
namespace BookOnWeb {

// Receives each chapter list a loader finds, partial lists included.
using ChapterListHook = std::function<void(const QList<std::shared_ptr<Chapter>> &chapters)>;

// Walks the table of contents from the book's `tocUrl` and reports the chapters after every
// page, each carrying the book's `bookUrl`.
QCoro::Task<void> loadFromWeb(QString tocUrl, QString bookUrl, ChapterListHook hook);
QCoro::Task<void> loadFromWeb(const Book &book, ChapterListHook hook);

// A new book for the page at `pageUrl` described by `story`; fails with "无效的网页: " or
// "无效的目录" when the page is not a book page or has no table of contents.
QCoro::Task<Book> fromStory(Story story, QString pageUrl);

// Every non-empty fact replaces the book's field.
void mesh(Book &book, const StoryBook &facts);

} // namespace BookOnWeb

// The chapter-text loader of the web family.
namespace ChapterOnWeb {

// Shown in place of a chapter whose pages give no text.
inline const QString kEmptyText = QStringLiteral("<章节内容为空>或<解析失败>");

// The joined text of the chapter's pages.
QCoro::Task<QString> contentFromWeb(QString chapterUrl, QString bookUrl);
// Loads the text into the chapter's `content`.
QCoro::Task<void> loadContentFromWeb(std::shared_ptr<Chapter> chapter);

// The plain text of one page's `textContent`.
QString pageText(const QString &textContent);

} // namespace ChapterOnWeb
