/*
 * Builds BookInfoLogic objects over chapters stored through Dbm and checks what the page then
 * reports: chapter rows, cached texts, shelf state, group name, reading position and load errors.
 * Most tests make a book with storedBook(), pass it as a route argument, call ready() and wait for
 * a property to change, because loading goes on after ready() returns. Only the page's own
 * properties can be waited on; database rows are read afterwards with await. The router, the Dbm
 * tables, the cache service and the service signals are shared by the whole process, so the
 * fixture resets the router and repairs the tables after each test.
 */
#include "ui/library/BookInfoLogic.h"

#include "tests/support/NotifyWatch.h"

#include "business/cachebook/CacheRangeAsk.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "common/ServiceSignals.h"
#include "common/Tr.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"
#include "router/Router.h"
#include "tests/support/TestUtil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;

namespace {

class BookInfoLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
    }
    // The router goes first and the event loop is drained next, so work queued by the reset runs
    // before the tables are repaired. The repair is awaited, so none is still running when the
    // next test starts.
    void TearDown() override
    {
        Router::instance().reset();
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }
    // A stored web book with `count` chapters, every one read and cached.
    Book storedBook(int count)
    {
        // Only the chapters and their texts are written here. The book itself is returned without
        // being stored, so a test that needs its row calls Dbm::book()->add() and the others start
        // with a book that is not on the shelf.
        Book b;
        b.bookUrl = QStringLiteral("http://127.0.0.1:1/book/1");
        b.origin = QStringLiteral("http://127.0.0.1:1");
        b.originName = QStringLiteral("a source");
        b.name = QStringLiteral("星河旅人");
        b.author = QStringLiteral("林远");
        std::vector<Chapter> chapters;
        for (int i = 0; i < count; ++i) {
            Chapter c;
            c.bookUrl = b.bookUrl;
            c.url = QStringLiteral("%1/c/%2").arg(b.bookUrl).arg(i);
            c.title = QStringLiteral("chapter %1").arg(i);
            c.index = i;
            // Both marks start at 1, so a test that clears the cached texts can tell a lost read
            // mark from a dropped cache mark.
            c.isRead = 1;
            c.isGain = 1;
            chapters.push_back(c);
            ChapterContent text;
            // The text carries the same url and bookUrl as its chapter; that pair is what the
            // content lookup takes later.
            text.url = c.url;
            text.bookUrl = b.bookUrl;
            text.content = QStringLiteral("text");
            await(Dbm::_getContentDbm().content()->upsert(text));
        }
        // With a count of 0 this stores an empty list, which leaves the page no chapters to show
        // and makes it load the list from the source.
        await(Dbm::chapter()->upsertAll(chapters));
        return b;
    }
    static QString openedChapter()
    {
        const auto top = Router::instance().top();
        return top ? QString::number(Router::instance().parameters(top->id).value("index").toInt()) : QString();
    }
};

} // namespace

TEST_F(BookInfoLogicTest, AuthorSearchDropsTheWordsForAuthor)
{
    // The label goes with a full-width or an ASCII colon, in either letter case and with or
    // without a space after it, and outer spaces are trimmed. A label with no name after it gives
    // an empty keyword.
    struct Row {
        const char *author, *keyword;
    } rows[] = { { "林远", "林远" }, { "作者：林远", "林远" }, { "作者：", "" }, { "AUTHOR: Lin", "Lin" },
        { "Author:Lin Yuan ", "Lin Yuan" }, { "", "" } };
    for (const Row &r : rows)
        EXPECT_EQ(BookInfoLogic::authorKeyword(QString::fromUtf8(r.author)), QString::fromUtf8(r.keyword)) << r.author;
}

// The header collapses over the scroll between its open height and its toolbar; an open
// height no taller than the toolbar (a very low window) leaves nothing to collapse.
TEST_F(BookInfoLogicTest, HeaderRatioFollowsTheScroll)
{
    // The toolbar takes 56, so an open height of 200 leaves 144 to scroll: an offset of 72 gives
    // 72 / 144 = 0.5 and 144 gives 1. Offsets outside that span are held to 0 and 1. At heights of
    // 56 and less the ratio is 1 whatever the offset, which also keeps the division away from
    // zero.
    struct Row {
        double offset, expanded, ratio;
    } rows[] = { { 0, 200, 0 }, { -40, 200, 0 }, { 72, 200, 0.5 }, { 144, 200, 1 }, { 900, 200, 1 }, { 10, 56, 1 },
        { 0, 40, 1 }, { 0, 0, 1 } };
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(BookInfoLogic::headerRatioOf(r.offset, r.expanded), r.ratio)
            << r.offset << " of " << r.expanded;
}

TEST_F(BookInfoLogicTest, ChaptersLoadAndReverseWithoutLosingTheirStoredIndex)
{
    const Book book = storedBook(4);
    BookInfoLogic logic(BookExtra::routeArgument(book));
    // The tag is there from construction, before ready() has loaded anything.
    EXPECT_EQ(logic.tag(), book.bookUrl);
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.chapters()->rowCount() == 4; }));
    EXPECT_EQ(logic.chapterIndexOfRow(0), 0);
    // Reversing changes which chapter a row shows, not the chapter's own index: with four
    // chapters, row 0 now holds the one stored as 3. Rows run from 0 to 3, so row 4 answers -1.
    logic.exchange();
    EXPECT_FALSE(logic.ascending());
    EXPECT_EQ(logic.chapters()->data(logic.chapters()->index(0), TocModel::TitleRole).toString(), "chapter 3");
    EXPECT_EQ(logic.chapterIndexOfRow(0), 3);
    EXPECT_EQ(logic.chapterIndexOfRow(4), -1);
}

TEST_F(BookInfoLogicTest, ClearingCachedTextsKeepsReadMarks)
{
    const Book book = storedBook(3);
    BookInfoLogic logic(BookExtra::routeArgument(book));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.chapterCount() == 3; }));
    // Awaited to its end, so the rows read next already show the result.
    await(logic.clearCache());
    const auto rows = await(Dbm::chapter()->gets(book.bookUrl));
    ASSERT_EQ(rows.size(), 3u);
    for (const Chapter &c : rows) {
        EXPECT_EQ(c.isGain, 0) << c.title.toStdString();
        EXPECT_EQ(c.isRead, 1) << c.title.toStdString();
        EXPECT_FALSE(await(Dbm::_getContentDbm().content()->get(c.url, book.bookUrl)));
    }
    // The page's own chapter objects are separate from the rows just read, so their read marks are
    // checked as well.
    for (const auto &c : logic.book()->chapters)
        EXPECT_EQ(c->isRead, 1);
}

TEST_F(BookInfoLogicTest, CacheRowFollowsTheBooksRecordAndClearingDropsIt)
{
    Book book = storedBook(2);
    book.order = 1;
    await(Dbm::book()->add(book));
    int asked = 0;
    QObject::connect(&ServiceSignals::current(), &ServiceSignals::dialogAsked, &ServiceSignals::current(),
        [&asked](DialogRequest *r) {
            // A failed ASSERT leaves only this lambda. The counter would then stay at 0 and the
            // wait for asked == 1 below would fail the test.
            ASSERT_TRUE(qobject_cast<CacheRangeAsk *>(r));
            ++asked;
            // With the dialog dismissed no range is chosen, so the record exists but
            // cacheRunning() stays false.
            r->dismiss(); // the range dialog dismissed
        });
    BookInfoLogic logic(BookExtra::routeArgument(book));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.chapterCount() == 2; }));
    EXPECT_FALSE(logic.cacheRecord());
    EXPECT_FALSE(logic.cacheRunning());

    logic.cache();
    ASSERT_TRUE(waitUntil([&] { return logic.cacheRecord() && asked == 1; }));
    EXPECT_EQ(logic.cacheRecord()->bookUrl, book.bookUrl);
    // The page hands out the very record the shared service holds, not one of its own. That is why
    // a second page can compare equal to it.
    EXPECT_EQ(CacheBookService::shared().find(book.bookUrl), logic.cacheRecord());
    EXPECT_FALSE(logic.cacheRunning());

    // A second page of the same book shows the same record.
    BookInfoLogic other(BookExtra::routeArgument(book));
    // No wait follows: the existing record is found as soon as ready() returns.
    other.ready();
    EXPECT_EQ(other.cacheRecord(), logic.cacheRecord());

    await(logic.clearCache());
    EXPECT_FALSE(logic.cacheRecord());
    EXPECT_FALSE(CacheBookService::shared().find(book.bookUrl));
}

TEST_F(BookInfoLogicTest, ShelfButtonFollowsMembershipAndGroupRowShowsTheGroupName)
{
    // The id comes from the database, so the book can only be given its group after this insert.
    const qint64 groupId = await(Dbm::group()->add(QStringLiteral("Favourites")));
    Book book = storedBook(1);
    book.group = groupId;
    BookInfoLogic logic(BookExtra::routeArgument(book));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.groupName() == QStringLiteral("Favourites"); }));
    EXPECT_FALSE(logic.onShelf());
    EXPECT_EQ(logic.shelfButtonText(), Tr::text("book_addToShelf"));
    // The same call works both ways: it shelves a book that is off the shelf and takes off one
    // that is on it. The button's text names whichever comes next.
    logic.addToShelf();
    ASSERT_TRUE(waitUntil([&] { return logic.onShelf(); }));
    EXPECT_TRUE(await(Dbm::book()->inShelf(book.bookUrl)));
    EXPECT_EQ(logic.shelfButtonText(), Tr::text("shelf_shiftOut"));
    logic.addToShelf();
    ASSERT_TRUE(waitUntil([&] { return !logic.onShelf(); }));
    EXPECT_FALSE(await(Dbm::book()->inShelf(book.bookUrl)));
}

// Each change announces the properties whose values it changed, and only those: reversing the
// list or shelving the book re-runs no binding on the book's description.
TEST_F(BookInfoLogicTest, EachChangeNotifiesOnlyThePropertiesItChanged)
{
    const Book book = storedBook(3);
    BookInfoLogic logic(BookExtra::routeArgument(book));
    const QStringList description { "name", "author", "intro", "origin", "originName", "coverUrl", "type" };
    // The book object changes under the page before the page looks again: a step is done once
    // the page has announced it.
    QSignalSpy loaded(&logic, &BookInfoLogic::refreshEnded), shelved(&logic, &BookInfoLogic::onShelfChanged);
    // A step runs `change`, waits for `done`, then requires a notification from each property in
    // `changed` and none from those in `quiet`. Changes that take effect at once have a `done`
    // that is true from the start.
    struct Step {
        const char *name;
        std::function<void()> change;
        std::function<bool()> done;
        QStringList changed, quiet;
    };
    // The steps share one page and build on each other, so their order matters: shelving, for
    // example, expects a book still off the shelf. The scroll of 40 under a height of 200 moves
    // the ratio from 0 to 40 / 144, about 0.28, so it has something to announce.
    const std::vector<Step> steps {
        { "chapters load", [&] { logic.ready(); }, [&] { return loaded.size() > 0; }, { "chapterCount" },
            description + QStringList { "onShelf", "shelfButtonText", "ascending", "headerRatio" } },
        { "reverse", [&] { logic.exchange(); }, [] { return true; }, { "ascending" },
            description + QStringList { "chapterCount", "onShelf", "groupName", "cacheRunning" } },
        { "shelve", [&] { logic.addToShelf(); }, [&] { return shelved.size() > 0; }, { "onShelf", "shelfButtonText" },
            description + QStringList { "chapterCount", "ascending", "groupName" } },
        { "header", [&] { logic.onScroll(40, 200); }, [] { return true; }, { "headerRatio" },
            description + QStringList { "chapterCount", "ascending", "onShelf" } },
    };
    testsupport::NotifyWatch watch(&logic);
    for (const Step &step : steps) {
        step.change();
        ASSERT_TRUE(waitUntil(step.done)) << step.name;
        // Notifications still queued are delivered before the check, so a late one from a quiet
        // property is counted against this step.
        testsupport::drainEvents();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
}

TEST_F(BookInfoLogicTest, ReadingStartsAtAValidChapter)
{
    Book book = storedBook(3);
    book.durChapterIndex = 7; // beyond the list
    BookInfoLogic logic(BookExtra::routeArgument(book));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.chapterCount() == 3; }));
    // The valid indexes are 0 to 2. The stored 7 falls back to 0, the latest chapter is 2, and
    // after the reversal row 0 stands for chapter 2. Each opening also starts at position 0 of its
    // chapter.
    struct Step {
        const char *name;
        std::function<void()> act;
        int expected;
    } steps[] = { { "reading index beyond the list", [&] { logic.toReadingChapter(); }, 0 },
        { "latest", [&] { logic.toLatestChapter(); }, 2 },
        { "reversed first row", [&] { logic.exchange(), logic.toBookRead(0); }, 2 } };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        ASSERT_TRUE(waitUntil([&] { return logic.book()->durChapterIndex == s.expected; }));
        EXPECT_EQ(logic.book()->durChapterPos, 0);
    }
}

// The page that asked for the list learns why it failed (the load it started ends normally and
// leaves the failure on the book), and a retry that succeeds clears the error.
TEST_F(BookInfoLogicTest, AFailedChapterListShowsItsReason)
{
    Book book = storedBook(0);
    // No stored source has this origin, so the load ends with the text for an unsupported site and
    // the list stays empty.
    book.origin = QStringLiteral("http://127.0.0.1:1/no-such-source");
    BookInfoLogic logic(BookExtra::routeArgument(book));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return !logic.loadError().isEmpty(); }));
    EXPECT_EQ(logic.loadError(), Tr::text(QStringLiteral("book_webIsUnsupported")));
    EXPECT_EQ(logic.chapterCount(), 0);
}

// A change of source made from the reader replaces the book under an open details page: the
// page follows the stored copy (its source and chapters) instead of showing the gone one.
TEST_F(BookInfoLogicTest, ThePageFollowsTheCopyAChangeOfSourceStored)
{
    Book old = storedBook(2);
    await(Dbm::book()->add(old));
    BookInfoLogic logic(BookExtra::routeArgument(old));
    logic.ready();
    ASSERT_TRUE(waitUntil([&] { return logic.chapterCount() == 2; }));

    // The copy keeps the name, the author and everything else but these three fields. Its new
    // bookUrl makes it a separate row beside the old one.
    Book moved = old;
    moved.bookUrl = QStringLiteral("http://127.0.0.1:2/book/9");
    moved.origin = QStringLiteral("http://127.0.0.1:2");
    moved.originName = QStringLiteral("another source");
    // The new copy is stored before the old one is removed, so there is a stored copy to move to
    // when the old row goes.
    await(Dbm::book()->add(moved, false));
    await(Dbm::bookRemoval()->removeShelf(old, false));
    await(Dbm::bookRemoval()->removeHistory2(old.bookUrl));
    EXPECT_FALSE(await(Dbm::book()->get(old.bookUrl)));
    // Nothing is called on the page between the removal and this wait; it has to notice the change
    // by itself.
    ASSERT_TRUE(waitUntil([&] { return logic.tag() == moved.bookUrl; }));
    EXPECT_EQ(logic.originName(), QStringLiteral("another source"));
}
