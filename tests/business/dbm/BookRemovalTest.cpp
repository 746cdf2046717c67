/*
 * Checks what is deleted when books leave the shelf, the history or both, and which events
 * announce it. A book with order 0 is off the shelf, and one with durChapterTime 0 is outside the
 * history; it loses its row and its data once both hold. The tests store books with one row in
 * each per-book table, call a removal, then compare row counts, files in the books folder and the
 * exact order of events. Steps inside a test build on each other, so the state left by one removal
 * decides what the next one does.
 */
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TaskDbm.h"
#include "fs/Folder.h"
#include "tests/business/dbm/DbmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace dbmtest;

// One day in milliseconds, 24 * 60 * 60 * 1000. The 64-bit type matters: 31 * kDay is 2678400000,
// which no longer fits a signed 32-bit int.
constexpr qint64 kDay = 86400000;

class BookRemovalTest : public DbmEventFixture
{
protected:
    Book book(const QString &url, qint64 order, qint64 durChapterTime)
    {
        Book b;
        b.bookUrl = url;
        b.origin = url.startsWith(QStringLiteral("http")) ? QStringLiteral("https://source.example")
                                                          : QStringLiteral("local");
        b.name = url;
        b.order = order;
        b.group = 3;
        b.customTag = QStringLiteral("tag");
        b.durChapterTime = durChapterTime;
        return b;
    }

    // A stored book with a chapter, a chapter text, a bookmark, a cache and a listening record.
    void store(const Book &b)
    {
        await(mainDb().insert(tables::companion(b)));
        Chapter c;
        // The suffix gives each book a chapter URL of its own, which also links the chapter row to
        // its text below.
        c.url = b.bookUrl + QStringLiteral("#1");
        c.bookUrl = b.bookUrl;
        await(mainDb().insert(tables::companion(c)));
        // The text goes into the separate content database, so a clean-up has to reach both files
        // to bring every count to zero.
        await(Dbm::_getContentDbm().db().insert(tables::companion(
            ChapterContent { c.url, b.bookUrl, QStringLiteral("t"), QStringLiteral("text"), {}, {} })));
        Bookmark m = Bookmark::empty();
        m.bookUrl = b.bookUrl;
        await(Dbm::bookmark()->add(m));
        CacheBook cache = CacheBook::empty();
        cache.bookUrl = b.bookUrl;
        await(Dbm::cacheBook()->add(cache));
        await(Dbm::speechRecord()->record(b.bookUrl, b.name, 0, 1000, 0.5));
        // Drops the events of the set-up writes, so that a test sees only those of the removal it
        // calls.
        events.take();
    }

    // How many rows each per-book table still holds for the URL.
    QList<qint64> dataOf(const QString &url)
    {
        // The order is fixed: book row, chapter, chapter text, bookmark, cache, listening record.
        // The lists all and none, and the literal { 0, 1, 1, 1, 1, 1 } for a deleted row with its
        // data left, rely on it.
        QList<qint64> n;
        n << await(mainDb().countX(tables::book().def(), tables::book().col(QStringLiteral("bookUrl")).eq(url)));
        n << await(mainDb().countX(tables::chapter().def(), tables::chapter().col(QStringLiteral("bookUrl")).eq(url)));
        ReaderDatabase &content = Dbm::_getContentDbm().db();
        n << await(content.countX(
            tables::chapterContent().def(), tables::chapterContent().col(QStringLiteral("bookUrl")).eq(url)));
        n << await(
            mainDb().countX(tables::bookmark().def(), tables::bookmark().col(QStringLiteral("bookUrl")).eq(url)));
        n << await(
            mainDb().countX(tables::cacheBook().def(), tables::cacheBook().col(QStringLiteral("bookUrl")).eq(url)));
        n << await(mainDb().countX(
            tables::speechRecord().def(), tables::speechRecord().col(QStringLiteral("bookUrl")).eq(url)));
        return n;
    }
    // Gives nullopt when the book is gone; callers that dereference the result at once expect the
    // row to have survived.
    std::optional<Book> row(const QString &url)
    {
        const auto rows = await(mainDb().select(
            tables::book(), db::Query { tables::book().col(QStringLiteral("bookUrl")).eq(url), {}, {}, 0 }));
        return rows.empty() ? std::nullopt : std::optional<Book>(rows.front());
    }
    QString bookFile(const QString &name)
    {
        const QString path = Folder::book().filePath(name);
        // The file object closes when the function returns, so the text is on disk before a
        // removal looks for the file.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
        return path;
    }

    // One row per table is what a single store() call writes, so a test must store each URL only
    // once before comparing with this.
    const QList<qint64> all = { 1, 1, 1, 1, 1, 1 };
    const QList<qint64> none = { 0, 0, 0, 0, 0, 0 };
};

// Both books start on the shelf with order 1; durChapterTime decides their fate. The one with 5000
// stays as a history entry, the one with 0 has nothing left to keep it and goes together with its
// file.
TEST_F(BookRemovalTest, OffTheShelfKeepsAHistoryBookAndDeletesAnUnreadOneWithAllItsData)
{
    Book read = book(QStringLiteral("https://b.example/read"), 1, 5000);
    Book unread = book(QStringLiteral("unread.txt"), 1, 0);
    store(read);
    store(unread);
    const QString file = bookFile(QStringLiteral("unread.txt"));

    EXPECT_EQ(await(Dbm::bookRemoval()->removeShelf(read)), 1);
    // The object passed in is changed like the stored row, so the caller need not load it again.
    EXPECT_EQ(read.order, 0);
    EXPECT_EQ(read.group, 0);
    EXPECT_EQ(read.customTag, QString());
    const Book kept = *row(read.bookUrl);
    EXPECT_EQ(kept.order, 0);
    EXPECT_EQ(kept.group, 0);
    EXPECT_EQ(kept.customTag, QString());
    EXPECT_EQ(dataOf(read.bookUrl), all);
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [https://b.example/read]}" });

    EXPECT_EQ(await(Dbm::bookRemoval()->removeShelf(unread, false)), 1);
    EXPECT_EQ(dataOf(unread.bookUrl), none);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The clean-up's own writes announce themselves; no ShelfEvent with fire off.
    EXPECT_EQ(events.take(), (QStringList { "BookmarkEvent", "CacheBookEvent" }));
}

TEST_F(BookRemovalTest, ListFormsChangeOnlyTheOrderInMemoryAndHistoryFiresBeforeTheCleanUp)
{
    auto a = std::make_shared<Book>(book(QStringLiteral("https://b.example/a"), 2, 100));
    auto b = std::make_shared<Book>(book(QStringLiteral("https://b.example/b"), 3, 0));
    store(*a);
    store(*b);
    // The count covers both outcomes: a is kept and updated because it was read, b is deleted
    // because it was not.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeShelves({ a, b })), 2);
    EXPECT_EQ(a->order, 0);
    // Unlike the single form, the list form leaves group and tag of the caller's object as they
    // were, while the tag in the stored row is cleared. Code that goes on using these objects
    // holds stale values.
    EXPECT_EQ(a->group, 3);
    EXPECT_EQ(a->customTag, QStringLiteral("tag"));
    EXPECT_EQ(row(a->bookUrl)->customTag, QString());
    EXPECT_FALSE(row(b->bookUrl).has_value());
    EXPECT_EQ(events.take(),
        (QStringList {
            "BookmarkEvent", "CacheBookEvent", "ShelfEvent{bookUrls: [https://b.example/a, https://b.example/b]}" }));

    Book onShelf = book(QStringLiteral("https://b.example/c"), 1, 100);
    store(onShelf);
    // The book is still on the shelf with order 1, so only its reading time is reset and the row
    // stays.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeHistory(onShelf)), 1);
    EXPECT_EQ(onShelf.durChapterTime, 0);
    EXPECT_EQ(row(onShelf.bookUrl)->durChapterTime, 0);
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [https://b.example/c]}" });

    // Out of the history too: the event comes first, then the clean-up's.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeHistory2(a->bookUrl)), 1);
    EXPECT_EQ(events.take(),
        (QStringList { "ShelfEvent{bookUrls: [https://b.example/a]}", "BookmarkEvent", "CacheBookEvent" }));
    EXPECT_EQ(dataOf(a->bookUrl), none);

    // Its history was cleared above, so leaving the shelf now deletes the book and its data. Here
    // the clean-up's events come before the ShelfEvent, the reverse of the history form.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeShelf2(onShelf.bookUrl)), 1);
    EXPECT_EQ(dataOf(onShelf.bookUrl), none);
    // Unknown URLs change no row and return 0, yet a ShelfEvent naming them is still fired.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeShelves2({ QStringLiteral("nothing") })), 0);
    EXPECT_EQ(await(Dbm::bookRemoval()->removeHistories2({ QStringLiteral("x"), QStringLiteral("y") })), 0);
    EXPECT_EQ(events.take(),
        (QStringList { "BookmarkEvent", "CacheBookEvent", "ShelfEvent{bookUrls: [https://b.example/c]}",
            "ShelfEvent{bookUrls: [nothing]}", "ShelfEvent{bookUrls: [x, y]}" }));
}

TEST_F(BookRemovalTest, DeleteAllRemovesRowsAndDataAndAnnouncesEvenUnknownUrls)
{
    Book a = book(QStringLiteral("https://b.example/a"), 1, 100);
    store(a);
    EXPECT_EQ(await(Dbm::bookRemoval()->deleteAll({ QStringLiteral("missing") })), 0);
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [missing]}" });
    // The result counts deleted rows, 1 here, while the event lists both URLs that were asked for.
    EXPECT_EQ(await(Dbm::bookRemoval()->deleteAll({ a.bookUrl, QStringLiteral("missing") })), 1);
    EXPECT_EQ(dataOf(a.bookUrl), none);
    EXPECT_EQ(events.take(),
        (QStringList { "BookmarkEvent", "CacheBookEvent", "ShelfEvent{bookUrls: [https://b.example/a, missing]}" }));

    Book b = book(QStringLiteral("https://b.example/b"), 1, 100);
    store(b);
    // Removes the book row and nothing else; the chapter, text, bookmark, cache and listening rows
    // stay behind.
    EXPECT_EQ(await(Dbm::bookRemoval()->deleteBook(b.bookUrl)), 1);
    EXPECT_EQ(dataOf(b.bookUrl), (QList<qint64> { 0, 1, 1, 1, 1, 1 })); // the row only
}

TEST_F(BookRemovalTest, ExpiredHistoryGoesAfter30DaysAndItsEventsFollowTheCommit)
{
    // The ages sit on both sides of the 30-day limit: 31 and 40 days are expired, 29 is not. The
    // shelf book is 365 days old but has order 1, so its age does not count.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    store(book(QStringLiteral("https://b.example/old"), 0, now - 31 * kDay));
    store(book(QStringLiteral("https://b.example/recent"), 0, now - 29 * kDay));
    store(book(QStringLiteral("https://b.example/shelf"), 1, now - 365 * kDay));
    store(book(QStringLiteral("old-local.txt"), 0, now - 40 * kDay));
    const QString file = bookFile(QStringLiteral("old-local.txt"));

    EXPECT_EQ(await(Dbm::bookRemoval()->removeExpiredHistories()), 2);
    EXPECT_EQ(dataOf(QStringLiteral("https://b.example/old")), none);
    EXPECT_EQ(dataOf(QStringLiteral("old-local.txt")), none);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(dataOf(QStringLiteral("https://b.example/recent")), all);
    EXPECT_EQ(dataOf(QStringLiteral("https://b.example/shelf")), all);
    const QStringList fired = events.take();
    // Stops the test here if too few events arrived, because the next lines index the list
    // directly.
    ASSERT_GE(fired.size(), 2);
    EXPECT_TRUE(fired[0].startsWith(QStringLiteral("ShelfEvent")));
    EXPECT_TRUE(fired[1].startsWith(QStringLiteral("ShelfEvent")));
    EXPECT_EQ(fired.size(), 6); // then bookmark and cache events of both clean-ups

    // A failing deletion rolls back every row and fires nothing.
    await(mainDb().customStatement(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON books WHEN old.book_url = 'https://b.example/y' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")));
    store(book(QStringLiteral("https://b.example/x"), 0, now - 60 * kDay));
    store(book(QStringLiteral("https://b.example/y"), 0, now - 50 * kDay));
    // Both books are past the limit, but the trigger refuses y. That error reaches the caller, and
    // x must still have all its rows because the deletions share one transaction.
    EXPECT_TRUE(errorOf(Dbm::bookRemoval()->removeExpiredHistories()).contains(QStringLiteral("refused")));
    EXPECT_EQ(dataOf(QStringLiteral("https://b.example/x")), all);
    EXPECT_EQ(events.take(), QStringList());
}

TEST_F(BookRemovalTest, LocalFilesAreDeletedOnlyByBareNamesInsideTheBooksFolder)
{
    // Files outside the books folder that hostile book URLs point at.
    const QString outside = Folder::data().filePath(QStringLiteral("x"));
    const QString absolute = Folder::data().filePath(QStringLiteral("abs.txt"));
    for (const QString &path : { outside, absolute }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // No stored book refers to this file, so it must still be there after the clean-ups below.
    const QString upper = bookFile(QStringLiteral("HTTPS:__upper.txt"));
    for (const QString &url : { QStringLiteral("../data/x"), QStringLiteral("../x"), absolute }) {
        SCOPED_TRACE(url.toStdString());
        // Order 0 and reading time 0 put the book on neither shelf nor history, which is what
        // removeUnlinks() looks for. Its rows must go even when its URL may not be used as a file
        // name.
        store(book(url, 0, 0));
        await(Dbm::bookRemoval()->removeUnlinks());
        EXPECT_EQ(dataOf(url), none);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(absolute));
    EXPECT_TRUE(QFileInfo::exists(upper));

    // A web book in upper-case letters is not local: no file is touched for it.
    const QString web = bookFile(QStringLiteral("page"));
    store(book(QStringLiteral("HTTP://b.example/page"), 0, 0));
    await(Dbm::bookRemoval()->removeUnlinks());
    EXPECT_TRUE(QFileInfo::exists(web));
}

TEST_F(BookRemovalTest, StrayFileCleanUpKeepsEveryShelfFileWhateverItsName)
{
    store(book(QStringLiteral("http_notes.txt"), 1, 0)); // local, though it starts with "http"
    store(book(QStringLiteral("httpbook.epub"), 0, 100)); // local, in the history
    store(book(QStringLiteral("https://b.example/web"), 1, 0)); // not local
    const QString keptA = bookFile(QStringLiteral("http_notes.txt"));
    const QString keptB = bookFile(QStringLiteral("httpbook.epub"));
    const QString stray = bookFile(QStringLiteral("stray.txt"));
    const QString hidden = bookFile(QStringLiteral(".stray"));
    ASSERT_TRUE(QDir(Folder::book().directory()).mkdir(QStringLiteral("sub")));

    // The two deleted files are stray.txt and .stray. The dot file needs a listing that includes
    // hidden entries, which QDir leaves out by default, and the directory sub must be passed over.
    EXPECT_EQ(await(Dbm::bookRemoval()->removeUnlinkLocalBooks()), 2);
    EXPECT_TRUE(QFileInfo::exists(keptA));
    EXPECT_TRUE(QFileInfo::exists(keptB));
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_FALSE(QFileInfo::exists(hidden));
    EXPECT_TRUE(QFileInfo(Folder::book().filePath(QStringLiteral("sub"))).isDir());
    EXPECT_EQ(await(mainDb().countX(tables::book().def())), 3); // rows are never touched
    EXPECT_EQ(events.take(), QStringList());
}

} // namespace
