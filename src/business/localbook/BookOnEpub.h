#pragma once

#include "business/localbook/BookOnTxt.h"
#include "business/localbook/EpubReader.h"

// A new EPUB book for a file of the book folder.
Book bookFromEpub(const QString &path);

namespace BookOnEpub {

// Larger files are not read.
constexpr qint64 kMaxFileSize = 512LL << 20;

// The book in an EPUB file (any thread). Throws EpubError when the file cannot be read, is too
// large, or a chapter's entry was left out for its size.
EpubBook readBook(const QString &path);

// Reads the book's file (off the UI thread), takes over its author and cover, sets the
// flattened chapter list, tells `onChapters` once and stores every chapter's text. Throws
// EpubError when the file cannot be read; the book's chapters are left as they were then.
QCoro::Task<void> loadFromEpub(std::shared_ptr<Book> book, ChapterListHook onChapters = {});

// One navigation entry and its sub-entries as chapters. `position` numbers the entries of the
// whole book in document order; an entry with neither anchor nor file takes its URL from it.
std::shared_ptr<Chapter> epubChapter2Chapter(
    const Book &book, const EpubChapter &entry, const std::optional<QString> &parent, qsizetype &position);

// The chapter list of a read book, flattened depth-first, numbered and with its texts.
ChapterList chaptersOf(const Book &book, const EpubBook &epub);

} // namespace BookOnEpub

namespace ChapterOnEpub {
// Fills the chapter's texts from its stored row. Without a row (the text road deletes it before
// it asks again) the chapter's text is read from the book file: the entry with the chapter's
// URL. Nothing is filled when neither has it.
QCoro::Task<void> loadContentFromEpub(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter);
} // namespace ChapterOnEpub
