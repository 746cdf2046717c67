#pragma once

#include "core/models/JsonRead.h"
#include "models/Book.h"
#include "models/BookSource.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Writing books out: one book as a text file, several as a ZIP of text files, and book lists
// that another installation imports.
namespace BookExport {

// Fills a chapter's texts from what is stored only; nothing is fetched.
using ChapterTextLoader = std::function<QCoro::Task<void>(std::shared_ptr<Book>, std::shared_ptr<Chapter>)>;

// The chapter's cleaned title and text from what is stored (the text road without fetching).
QCoro::Task<void> loadStoredText(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter);

// Title, "\n\n", text, "\n\n" of one chapter: the cleaned title when not empty, else the title;
// the cleaned text when not empty, else the text, else nothing.
QString chapterBlock(const Chapter &chapter);

// Reads the stored chapter list into the book when it holds none.
QCoro::Task<void> ensureChapters(std::shared_ptr<Book> book);

// The number of chapters whose text is not cached.
qsizetype uncachedCount(const Book &book);

// Writes the book's text (UTF-8) to `path`, replacing the file; true when every chapter was
// written.
QCoro::Task<bool> saveTo(std::shared_ptr<Book> book, QString path, ChapterTextLoader load = loadStoredText);

// A file name for the book: its name without separators, control characters or "..", then
// ".txt"; " (2)", " (3)" … before the extension when `taken` holds it already (case-insensitive).
// The name is added to `taken`.
QString exportFileName(const QString &bookName, QSet<QString> &taken);

// Writes the book's text as its cleaned file name in `folder`; the path, or none when the
// text could not be written.
QCoro::Task<std::optional<QString>> exportText(
    std::shared_ptr<Book> book, QString folder, ChapterTextLoader load = loadStoredText);

struct ArchiveResult {
    QString archivePath; // empty when no book could be written
    QStringList names; // the exported file names without extension, in book order
};

// Writes each book's text into `folder` and packs them into the ZIP "books-<time>.zip" in
// `archiveFolder`; the text files are deleted again. A book that cannot be written is left out.
QCoro::Task<ArchiveResult> exports(QList<std::shared_ptr<Book>> books, QString folder, QString archiveFolder,
    QDateTime time, ChapterTextLoader load = loadStoredText);

// The book-list document: {"bookList": [{"book": share object, "source": source or null}, …]}.
ojson bookList(const QList<std::shared_ptr<Book>> &books, const QList<std::optional<BookSource>> &sources);

// Writes the book list of the books, each with its stored source, as "ShuDan-<time>.json" in
// `folder` (compact UTF-8 JSON); the path, or none when it could not be written.
QCoro::Task<std::optional<QString>> shareList(QList<std::shared_ptr<Book>> books, QString folder, QDateTime time);

} // namespace BookExport
