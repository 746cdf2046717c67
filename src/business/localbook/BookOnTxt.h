#pragma once

#include "business/localbook/LocalBookError.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The same aliases as the chapter-list load's (which hands its list hook to the loaders).
using ChapterList = QList<std::shared_ptr<Chapter>>;
using ChapterListHook = std::function<void(QList<std::shared_ptr<Chapter>> list)>;

// Patterns of the TXT splitter (case-sensitive).
namespace BookExp {
// The default title pattern: a closing word after numerals, with up to ten characters before
// and thirty after on the same line.
const QRegularExpression &chapter();
QStringView numerals();
QStringView closings();
const QRegularExpression &punctuation();
const QRegularExpression &splitLines();
const QRegularExpression &sentence();
const QRegularExpression &newline();
} // namespace BookExp

// A new book on the shelf for a local file: URL and origin the path, named by the file name
// without extension.
Book localBookFrom(const QString &path, const QString &originName);

// A new TXT book for a file of the book folder.
Book bookFromTxt(const QString &path);

// A file that cannot be a TXT book.
struct TxtError : LocalBookError {
    using LocalBookError::LocalBookError;
};

namespace BookOnTxt {

// Larger files are not read (their text is empty, with a log line).
constexpr qint64 kMaxFileSize = 512LL << 20;

// The stored chapter length limit, clamped to the range its setter accepts.
int chapterMaxLen();

// Reads the file, splits it with the book's chosen rule (or the default pattern), sets the
// chapters, tells `onChapters` once and stores every chapter's text. Throws TxtError, and
// changes nothing, for a file that is empty, too large or holds no text; a missing file gives
// one empty chapter.
QCoro::Task<void> loadFromTxt(std::shared_ptr<Book> book, ChapterListHook onChapters = {});

// The chapters of the book's text (read into the book when not held yet). The text is split off
// the UI thread.
QCoro::Task<ChapterList> split(std::shared_ptr<Book> book, std::optional<QRegularExpression> pattern = std::nullopt);

// The pure splitting steps over a decoded text (any thread).
ChapterList splitText(const Book &book, const QString &text, const QRegularExpression &pattern, int maxLen);
ChapterList _splitByCount(
    const Book &book, const QString &text, qsizetype start, qsizetype end, const QString &title, int maxLen);
ChapterList dealChaptersForDb(const Book &book, const QString &text, ChapterList chapters);

// The decoded file text; empty when the file is missing, cannot be decoded or holds no text.
QString getTxtContent(const Book &book);

} // namespace BookOnTxt

namespace ChapterOnTxt {
// Cuts the chapter's text from the book's text when the chapter holds none.
void loadContentFromTxt(Chapter &chapter, Book &book);
} // namespace ChapterOnTxt
