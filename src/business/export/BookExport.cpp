/*
 * Writes books as plain text files, packs several of them into one zip, and saves book lists as
 * JSON. Both text exports go through saveTo, which fills the chapter list, awaits the loader for
 * each chapter and then appends that chapter's block. The loader returns no text: it leaves it in
 * the shared Chapter object, where chapterBlock picks it up, so the two must run in that order.
 */
#include "business/export/BookExport.h"

#include "business/book/BookOnRead.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Records.h"
#include "common/DateTimeExt.h"
#include "context/CheckedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace BookExport {

QCoro::Task<void> loadStoredText(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter)
{
    co_await BookOnRead::api_getChapterContent(std::move(book), std::move(chapter), true);
}

QString chapterBlock(const Chapter &chapter)
{
    // An empty pureTitle or pureContent counts as missing. With title "One", an empty pureTitle
    // and only content "abc", the block is One, a blank line, abc and another blank line.
    const QString title = chapter.pureTitle.value_or(QString()).isEmpty() ? chapter.title : *chapter.pureTitle;
    QString text = chapter.pureContent.value_or(QString());
    if (text.isEmpty())
        text = chapter.content.value_or(QString());
    return title + QStringLiteral("\n\n") + text + QStringLiteral("\n\n");
}

QCoro::Task<void> ensureChapters(std::shared_ptr<Book> book)
{
    // Chapters already in memory are kept as they are; reading the table again would append each
    // one twice.
    if (!book->chapters.isEmpty())
        co_return;
    for (Chapter &c : co_await Dbm::chapter()->gets(book->bookUrl))
        book->chapters.append(std::make_shared<Chapter>(std::move(c)));
}

qsizetype uncachedCount(const Book &book)
{
    // An isGain of 1 or more counts as cached, so chapters with 1, 0 and 2 give a count of 1.
    return std::count_if(book.chapters.cbegin(), book.chapters.cend(), [](const auto &c) { return c->isGain < 1; });
}

QCoro::Task<bool> saveTo(std::shared_ptr<Book> book, QString path, ChapterTextLoader load)
{
    // The file appears only when every chapter was written; a failure leaves what was there.
    CheckedSaveFile file(path);
    if (!file.open(CheckedSaveFile::kUsual))
        co_return false;
    try {
        co_await ensureChapters(book);
        // A copy of the list, so the loop stays valid if book->chapters changes while a chapter
        // loads.
        const QList<std::shared_ptr<Chapter>> chapters = book->chapters;
        for (const auto &chapter : chapters) {
            co_await load(book, chapter);
            if (!file.write(chapterBlock(*chapter).toUtf8()))
                co_return false;
        }
    } catch (const std::exception &) {
        file.cancel();
        co_return false;
    }
    co_return file.commit();
}

QString exportFileName(const QString &bookName, QSet<QString> &taken)
{
    QString base;
    for (const QChar ch : bookName)
        base += (ch == u'/' || ch == u'\\' || ch == u':' || ch.category() == QChar::Other_Control) ? u'_' : ch;
    base = base.trimmed();
    // Keeps a title from naming a parent folder: "a/../b" is "a_.._b" after the first loop and
    // "a___b" after this one.
    while (base.contains(QLatin1String("..")))
        base.replace(QLatin1String(".."), QLatin1String("_"));
    // A title with nothing usable left still needs a file name.
    if (base.isEmpty() || base == QLatin1String("."))
        base = QStringLiteral("book");
    QString name = base + QStringLiteral(".txt");
    // Names are compared in lower case because some file systems ignore case. After "Tale", the
    // title "tale" gives "tale (2).txt".
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = base + QStringLiteral(" (%1).txt").arg(n);
    taken.insert(name.toLower());
    return name;
}

QCoro::Task<std::optional<QString>> exportText(std::shared_ptr<Book> book, QString folder, ChapterTextLoader load)
{
    QSet<QString> taken;
    const QString path = QDir(folder).filePath(exportFileName(book->name, taken));
    if (!co_await saveTo(book, path, load))
        co_return std::nullopt;
    co_return path;
}

namespace {

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;

bool addFile(archive *zip, const QString &entryName, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), entryName.toUtf8().constData());
    // The size goes into the header ahead of the data, so the file must be complete before it is
    // added; saveTo has committed it by then.
    archive_entry_set_size(entry.get(), f.size());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK)
        return false;
    while (!f.atEnd()) {
        // Read in pieces of 1 MiB, so a large book is never held whole in memory.
        const QByteArray chunk = f.read(1 << 20);
        // An empty read before the end is a read error; going on would loop forever.
        if (chunk.isEmpty() || archive_write_data(zip, chunk.constData(), size_t(chunk.size())) != chunk.size())
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<ArchiveResult> exports(
    QList<std::shared_ptr<Book>> books, QString folder, QString archiveFolder, QDateTime time, ChapterTextLoader load)
{
    ArchiveResult result;
    const QString archivePath
        = QDir(archiveFolder)
              .filePath(QStringLiteral("books-") + DateTimeExt::toSerialString(time) + QStringLiteral(".zip"));
    ArchivePtr zip(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (archive_write_open_filename(zip.get(), QFile::encodeName(archivePath).constData()) != ARCHIVE_OK)
        co_return result;
    // Shared by all books of the archive, so two with the same title get different entries. A book
    // that is later skipped still keeps its name taken.
    QSet<QString> taken;
    QStringList written;
    bool failed = false;
    for (const auto &book : books) {
        const QString name = exportFileName(book->name, taken);
        const QString path = QDir(folder).filePath(name);
        // A book that cannot be saved is left out and the rest go on, so names can be shorter than
        // books. A failure of the archive itself ends the loop.
        if (!co_await saveTo(book, path, load))
            continue;
        // Noted before the file is added, so it is cleaned up even when adding fails.
        written << path;
        if (!addFile(zip.get(), name, path)) {
            failed = true;
            break;
        }
        // Only the last suffix is cut: "Vol.1.txt" is reported as "Vol.1".
        result.names << QFileInfo(name).completeBaseName();
    }
    // The close stands first in the condition so that it runs even after a failure. It also
    // finishes the zip, so its result decides whether the archive is usable.
    failed = archive_write_close(zip.get()) != ARCHIVE_OK || failed;
    // The text files were only needed to fill the archive, so they go whether or not it succeeded.
    for (const QString &path : written)
        QFile::remove(path);
    // An archive without a single book counts as a failure too: it is deleted, and the caller gets
    // an empty result.
    if (failed || result.names.isEmpty()) {
        QFile::remove(archivePath);
        co_return ArchiveResult {};
    }
    result.archivePath = archivePath;
    co_return result;
}

ojson bookList(const QList<std::shared_ptr<Book>> &books, const QList<std::optional<BookSource>> &sources)
{
    ojson list = ojson::array();
    for (qsizetype i = 0; i < books.size(); ++i) {
        ojson entry = ojson::object();
        entry["book"] = books[i]->toShareJson();
        // Books and sources pair up by position. A book beyond the end of sources, or with an
        // empty entry there, gets a JSON null.
        const std::optional<BookSource> &source = i < sources.size() ? sources[i] : std::nullopt;
        entry["source"] = source ? source->toJson() : ojson(nullptr);
        list.push_back(std::move(entry));
    }
    ojson doc = ojson::object();
    doc["bookList"] = std::move(list);
    return doc;
}

QCoro::Task<std::optional<QString>> shareList(QList<std::shared_ptr<Book>> books, QString folder, QDateTime time)
{
    QList<std::optional<BookSource>> sources;
    for (const auto &book : books) {
        std::optional<BookSource> source;
        if (book->origin.startsWith(QLatin1String("http")))
            source = co_await Dbm::source()->get(book->origin);
        // Added for every book, even without a source, to keep both lists in step.
        sources << source;
    }
    const QString path = QDir(folder).filePath(
        QStringLiteral("ShuDan-") + DateTimeExt::toSerialString(time) + QStringLiteral(".json"));
    // An empty return from writeWhole means success here; anything else gives the caller no path.
    if (!CheckedSaveFile::writeWhole(path, jsonread::dumpCompact(bookList(books, sources)).toUtf8()).isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace BookExport
