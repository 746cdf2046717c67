/*
 * Turns an EPUB file into a book with a flat, numbered chapter list and stores the chapter texts.
 * Reading and converting run on a worker, which hands back its result or its error as values; the
 * awaiting side then throws the error or fills the book, calls the hook and writes to the
 * database. A chapter's URL is built from its place in the navigation, so reading the same file
 * again gives the same URLs, which loading a single chapter without a stored row relies on.
 */
#include "business/localbook/BookOnEpub.h"

#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Records.h"
#include "core/StringExt.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

Book bookFromEpub(const QString &path)
{
    return localBookFrom(path, QStringLiteral("EPUB"));
}

namespace BookOnEpub {

namespace {

// The chapter's text without its first line when that line is the title (a heading repeating
// it). A title mentioned further down is text of the chapter and stays, with all above it.
QString withoutTitleLine(const QString &text, const QString &title)
{
    // Both sides are simplified, so "Chapter  1 " still equals "Chapter 1". An empty title would
    // equal a blank first line, hence the early return.
    const QString wanted = title.simplified();
    if (wanted.isEmpty())
        return text;
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (QStringView(text).left(end < 0 ? text.size() : end).toString().simplified() != wanted)
        return text;
    // A text that is nothing but the title becomes empty; chaptersOf then gives it the
    // placeholder.
    return end < 0 ? QString() : text.mid(end + 1);
}

struct ReadResult {
    EpubBook epub;
    QString error;
    // Stays at this value for exceptions that carry no fault of their own.
    LocalFault fault = LocalFault::unreadable;
};

} // namespace

EpubBook readBook(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EpubError("cannot open " + path.toStdString());
    // Checked before readAll, which takes the whole file into memory.
    if (f.size() > kMaxFileSize)
        throw EpubError(LocalFault::tooLarge, "file too large to open: " + path.toStdString());
    EpubBook book = EpubReader::read(f.readAll());
    if (!book.tooLarge.isEmpty())
        throw EpubError(LocalFault::entryTooLarge,
            "chapter entry too large to open: " + book.tooLarge.join(QStringLiteral(", ")).toStdString());
    return book;
}

namespace {

// Turns a thrown error into fields, with an empty `error` meaning success, so that the worker
// returns normally and readChapters can throw after the await.
ReadResult readFile(const QString &path)
{
    ReadResult r;
    try {
        r.epub = readBook(path);
    } catch (const LocalBookError &e) {
        r.error = QString::fromUtf8(e.what());
        r.fault = e.fault;
    } catch (const std::exception &e) {
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace

namespace {

// Reads and converts the book's file off the UI thread; throws EpubError when it cannot.
QCoro::Task<std::tuple<EpubBook, ChapterList>> readChapters(std::shared_ptr<Book> book)
{
    const QString filePath = BookProps::file(*book);
    if (filePath.isEmpty())
        throw EpubError("book file outside the book folder");
    Book facts; // only what the chapters take, copied to the worker
    facts.bookUrl = book->bookUrl;
    // Named before it is awaited (g++ 12 destroys a temporary lambda twice).
    const auto work = [filePath, facts] {
        ReadResult r = readFile(filePath);
        ChapterList list = r.error.isEmpty() ? chaptersOf(facts, r.epub) : ChapterList {};
        return std::tuple(std::move(r.epub), std::move(list), std::move(r.error), r.fault);
    };
    auto [epub, chapters, error, fault] = co_await QtConcurrent::run(work);
    if (!error.isEmpty())
        throw EpubError(fault, error.toStdString());
    co_return std::tuple(std::move(epub), std::move(chapters));
}

} // namespace

// Builds the parent first and lets its sub-entries extend its URL: in book "a.epub" an entry with
// file "c1.html" gets "a.epub_c1.html", and its sub-entry with anchor "s2" gets
// "a.epub_c1.html_s2". The anchor goes before the file name, since several entries can point into
// one file.
std::shared_ptr<Chapter> epubChapter2Chapter(
    const Book &book, const EpubChapter &entry, const std::optional<QString> &parent, qsizetype &position)
{
    auto c = std::make_shared<Chapter>();
    c->title = entry.title.value_or(QString());
    QString text = entry.htmlContent ? StringExt::pureText(EpubReader::htmlText(*entry.htmlContent)) : QString();
    c->content = withoutTitleLine(text, c->title);
    QString key;
    if (entry.anchor && !entry.anchor->isEmpty())
        key = *entry.anchor;
    else if (entry.contentFileName && !entry.contentFileName->isEmpty())
        key = *entry.contentFileName;
    else
        key = QString::number(position);
    // Counted for entries with a key too, and before the sub-entries, so the numbers follow
    // document order: a third entry without a key gets "_2".
    ++position;
    c->url = parent.value_or(book.bookUrl) + QLatin1Char('_') + key;
    c->tag = parent.value_or(QString());
    c->bookUrl = book.bookUrl;
    c->isGain = 1;
    for (const EpubChapter &sub : entry.subChapters)
        c->children.append(epubChapter2Chapter(book, sub, c->url, position));
    return c;
}

ChapterList chaptersOf(const Book &book, const EpubBook &epub)
{
    ChapterList tree;
    qsizetype position = 0;
    for (const EpubChapter &entry : epub.chapters)
        tree.append(epubChapter2Chapter(book, entry, std::nullopt, position));
    ChapterList flat = Chapter::expand(tree);
    for (qsizetype i = 0; i < flat.size(); ++i) {
        flat[i]->index = i;
        if (flat[i]->content.value_or(QString()).isEmpty())
            flat[i]->content = QStringLiteral("-----");
    }
    return flat;
}

QCoro::Task<void> loadFromEpub(std::shared_ptr<Book> book, ChapterListHook onChapters)
{
    // Throws before the book is touched, so a failed read leaves it unchanged.
    auto [epub, chapters] = co_await readChapters(book);

    book->author = epub.author.value_or(QString());
    if (epub.cover) {
        book->coverUrl = book->name + QStringLiteral(".png");
        if (const std::optional<QString> coverPath = PathGuard::inside(Folder::cover().directory(), book->coverUrl)) {
            // The lambda holds its own image and path, because this coroutine and `epub` may be
            // gone before the file is written.
            const QImage image = *epub.cover;
            const QString target = *coverPath;
            // Written in the background; the book does not wait for its cover.
            auto written = QtConcurrent::run([image, target] {
                if (!image.save(target, "PNG"))
                    qWarning().noquote() << QStringLiteral("--> cover not written: ") + target;
            });
            Q_UNUSED(written);
        }
    }
    // The rows are formed before the hook runs, so what it does to the chapters does not reach the
    // stored texts.
    std::vector<ChapterContent> rows;
    rows.reserve(size_t(chapters.size()));
    for (const auto &c : chapters)
        rows.push_back(ChapterContent::formChapter(*c));
    book->chapters = chapters;
    if (onChapters)
        onChapters(book->chapters);
    co_await Dbm::book()->replace(book->bookUrl, book);
    co_await Dbm::_getContentDbm().content()->upsertAll(std::move(rows));
}

} // namespace BookOnEpub

namespace ChapterOnEpub {

QCoro::Task<void> loadContentFromEpub(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter)
{
    const std::optional<ChapterContent> row
        = co_await Dbm::_getContentDbm().content()->get(chapter->url, book->bookUrl);
    if (row) {
        chapter->content = row->content;
        chapter->pureContent = row->pureContent;
        chapter->pureTitle = row->pureTitle;
        co_return;
    }
    // Cleared before the read, which can throw: the chapter then holds no stale text.
    chapter->content.reset();
    chapter->pureContent.reset();
    chapter->pureTitle.reset();
    // Converts the whole book for one chapter. The URLs agree as long as the bookUrl and the
    // file's navigation are the same as when the list was made.
    auto [epub, chapters] = co_await BookOnEpub::readChapters(book);
    for (const auto &c : chapters) {
        if (c->url == chapter->url) {
            // Goes through formChapter so that the content has the form a stored row would have.
            chapter->content = ChapterContent::formChapter(*c).content;
            break;
        }
    }
}

} // namespace ChapterOnEpub
