#include "business/dbm/BookmarkDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "business/model/Bookmark.h"

using namespace readertest;

namespace {

using Read3rdBookmarkTest = ReaderFixture;

} // namespace

TEST_F(Read3rdBookmarkTest, ThePageShownIsMarkedAndUnmarked)
{
    Book book = txtBook(2, 40);
    Reader3rdLogic &r = open(book);
    turn(true);
    const QString firstLine = page().columnList().at(0).at(0).text;
    await(r.bookmarks()->toggleBookmark());
    ASSERT_TRUE(waitUntil([&] { return r.bookmarks()->inBookmark(); }));
    const std::vector<Bookmark> marks = await(Dbm::bookmark()->gets(book.bookUrl));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].chapterIndex, 0);
    EXPECT_EQ(marks[0].chapterPos, 1);
    EXPECT_EQ(marks[0].content, QString(firstLine).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    EXPECT_EQ(r.book()->bookmarks.size(), 1) << "the book's list follows the stored marks";

    // The mark is the page's: the page before has none, the marked one has it again.
    turn(false);
    ASSERT_TRUE(waitUntil([&] { return !r.bookmarks()->inBookmark(); }));
    turn(true);
    ASSERT_TRUE(waitUntil([&] { return r.bookmarks()->inBookmark(); }));

    await(r.bookmarks()->toggleBookmark()); // the same page again: removed
    ASSERT_TRUE(waitUntil([&] { return !r.bookmarks()->inBookmark(); }));
    EXPECT_TRUE(await(Dbm::bookmark()->gets(book.bookUrl)).empty());
}

// A mark stored elsewhere (the chapter panel's list, another window) shows on the page it names.
TEST_F(Read3rdBookmarkTest, AMarkStoredElsewhereShowsOnItsPage)
{
    Book book = txtBook(2, 40);
    Reader3rdLogic &r = open(book);
    turn(true);
    Bookmark mark = Bookmark::empty();
    mark.bookUrl = book.bookUrl;
    mark.chapterIndex = 0;
    mark.chapterPos = 1;
    await(Dbm::bookmark()->add(mark));
    ASSERT_TRUE(waitUntil([&] { return r.bookmarks()->inBookmark(); }));

    // Chosen in the panel, the mark opens its page and closes the panels.
    jump(1, 0);
    r.setPanel(ReadPanel::toc);
    r.bookmarks()->toBookmark(0, 1);
    settleAt({ 0, 1 });
    EXPECT_EQ(r.panel(), ReadPanel::none);
    EXPECT_TRUE(waitUntil([&] { return r.bookmarks()->inBookmark(); }));
}
