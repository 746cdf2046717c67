/*
 * Checks paging, sorting, filtering and counting of book rows against a real SQLite file. The
 * fixture fills the table before each of its tests with 60 rows whose fields follow from the loop
 * index, so an expected count or first row can be worked out by arithmetic. A test builds a
 * BookFetch and passes it to books for the rows and to bookTotal for the count; both must apply
 * the same filters, but the total ignores the page. The last test opens its own database for the
 * generic countX and exists calls.
 */
#include "tests/business/db/DbTestUtil.h"

using namespace dbtest;

namespace {

// 60 books: b00..b59. order > 0 for even i; read (dur_chapter_time > 0) for i % 3 != 0;
// group i % 4; names "Name XX", author "Author YY"; last_check_time descends with i.
class ShelfQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<ReaderDatabase>(dataPath(QStringLiteral("shelf.sqlite")));
        await(db->transaction<void>([](db::Connection &c) {
            for (int i = 0; i < 60; ++i) {
                Book b;
                b.bookUrl = QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'));
                b.name = QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0'));
                // The author number runs backwards and has no zero padding: b00 is "Author 59",
                // b59 is "Author 0".
                b.author = i == 7 ? QStringLiteral("Special_Author") : QStringLiteral("Author %1").arg(59 - i);
                // i + 1 rather than i, so that b00 gets order 1 and counts as on the shelf.
                b.order = i % 2 == 0 ? i + 1 : 0;
                b.durChapterTime = i % 3 == 0 ? 0 : 1000 + i;
                b.lastCheckTime = 5000 - i;
                b.group = i % 4;
                b.totalChapterNum = 20;
                b.durChapterIndex = i % 20;
                db::insertRow(c, tables::companion(b));
            }
        }));
    }

    QStringList urls(const BookFetch &f)
    {
        QStringList out;
        for (const Book &b : await(db->books(f)))
            out << b.bookUrl;
        return out;
    }

    std::unique_ptr<ReaderDatabase> db;
};

TEST_F(ShelfQuery, PagesOfTheDefaultOrder)
{
    // With the largest qint64 as page size, page 1 holds the whole table; the smaller pages below
    // are compared with slices of that list.
    const qint64 all = std::numeric_limits<qint64>::max();
    // Default order: dur_chapter_time DESC, then last_check_time DESC (unread books by check time).
    QStringList expected = urls(BookFetch(1, all));
    ASSERT_EQ(expected.size(), 60);
    EXPECT_EQ(expected.first(), QStringLiteral("b59"));
    // The 40 read books fill positions 0 to 39, so position 40 is the first unread one; b00 has
    // check time 5000, the highest.
    EXPECT_EQ(expected.mid(40, 20).first(), QStringLiteral("b00")); // unread: highest check time first
    EXPECT_EQ(urls(BookFetch(3, 20)), expected.mid(40, 20));
    EXPECT_EQ(urls(BookFetch(2, 7)), expected.mid(7, 7));
    // Page 4 of 20 would start at row 60, past the end: no rows come back, yet the total is still
    // 60.
    EXPECT_TRUE(urls(BookFetch(4, 20)).isEmpty());
    EXPECT_EQ(await(db->bookTotal(BookFetch(4, 20))), 60);
    // Page numbers below 1 give the first page.
    EXPECT_EQ(urls(BookFetch(0, 5)), expected.mid(0, 5));
    EXPECT_EQ(urls(BookFetch(-3, 5)), expected.mid(0, 5));
    // No fetch: every row, and the count of every row.
    EXPECT_EQ(await(db->books()).size(), 60u);
    EXPECT_EQ(await(db->bookTotal()), 60);
    // A huge page number does not overflow the offset.
    EXPECT_TRUE(urls(BookFetch(std::numeric_limits<qint64>::max(), 1000)).isEmpty());
}

TEST_F(ShelfQuery, FiltersAndOrders)
{
    struct Case {
        const char *name;
        std::function<void(BookFetch &)> set;
        qint64 count;
        QString first;
    };
    // Cases without a collation use the default order, so the first row is the matching book read
    // last. Group 1 holds b57, but 57 is a multiple of 3 and therefore unread, which leaves b53 in
    // front. Hiding groups 3 and 1 leaves the even books, 30 in all. For the chapter filter, 20
    // chapters with index i % 20 means that indexes 10 to 19 match: 10 books in each run of 20, so
    // 30.
    const Case cases[] = {
        { "onShelf", [](BookFetch &f) { f.onShelf = true; }, 30, "b58" },
        { "hasRead", [](BookFetch &f) { f.hasRead = true; }, 40, "b59" },
        { "onShelfAndRead",
            [](BookFetch &f) {
                f.onShelf = true;
                f.hasRead = true;
            },
            20, "b58" },
        { "groupZero", [](BookFetch &f) { f.group = 0; }, 15, "b56" },
        { "groupIgnoresHidden",
            [](BookFetch &f) {
                f.group = 1;
                f.hiddenGroups = { 1 };
            },
            15, "b53" },
        { "hiddenGroups",
            [](BookFetch &f) {
                f.group = -1;
                f.hiddenGroups = { 3, 1 };
            },
            30, "b58" },
        { "nameMatchesNameOrAuthorWithoutCase", [](BookFetch &f) { f.name = QStringLiteral("name 1"); }, 10, "b19" },
        { "authorMatch", [](BookFetch &f) { f.name = QStringLiteral("author 59"); }, 1, "b00" },
        { "underscoreIsAWildcard", [](BookFetch &f) { f.name = QStringLiteral("Specia__Author"); }, 1, "b07" },
        { "percentMatchesAll", [](BookFetch &f) { f.name = QStringLiteral("%"); }, 60, "b59" },
        { "emptyNameAddsNothing", [](BookFetch &f) { f.name = QString(); }, 60, "b59" },
        { "shelfFilterChaptersLeft", [](BookFetch &f) { f.wheres = { ShelfFilter::chapterL10 }; }, 30, "b59" },
        { "collationName", [](BookFetch &f) { f.collation = Collation::name; }, 60, "b59" },
        { "collationUpdateFirst", [](BookFetch &f) { f.collation = Collation::updateFirst; }, 60, "b00" },
        { "collationReadFirst",
            [](BookFetch &f) {
                f.collation = Collation::readFirst;
                f.onShelf = true;
            },
            30, "b58" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The page size exceeds the 60 rows, so no case is cut short and the list size can be
        // compared with the total.
        BookFetch f(1, 1000);
        c.set(f);
        const QStringList got = urls(f);
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(await(db->bookTotal(f)), c.count);
        if (!got.isEmpty()) {
            EXPECT_EQ(got.first(), c.first);
        }
    }
}

// The filters reach SQL only through the fixed table: a label key maps to its filter, any
// other text to none, and every filter's condition runs.
TEST_F(ShelfQuery, ShelfFiltersComeOnlyFromTheFixedTable)
{
    EXPECT_EQ(shelfFilterOfKey(QStringLiteral("shelf_filter_readE0")), ShelfFilter::readE0);
    EXPECT_FALSE(shelfFilterOfKey(QStringLiteral("1=1) OR (1=1")).has_value());
    EXPECT_FALSE(shelfFilterOfKey(QString()).has_value());
    EXPECT_EQ(shelfFilterItems().size(), 14u);
    for (const ShelfFilterItem &item : shelfFilterItems()) {
        SCOPED_TRACE(item.key);
        BookFetch f(1, 10);
        f.wheres = { item.filter };
        // Only the absence of an SQL error is checked here, not which books match.
        EXPECT_TRUE(errorOf(db->bookTotal(f)).isEmpty());
    }
}

TEST(CountX, EmptyTableCountsZeroAndDoesNotExist)
{
    ReaderDatabase db(dataPath(QStringLiteral("count.sqlite")));
    EXPECT_EQ(await(db.countX(db.rssSourceTable().def())), 0);
    EXPECT_FALSE(await(db.exists(db.rssSourceTable().def())));
    await(db.insert(tables::companion(SearchKeyword { QStringLiteral("Word"), 1, 5 })));
    // Differs from the row before only in case; both must be kept as separate rows for the final
    // count of 2.
    await(db.insert(tables::companion(SearchKeyword { QStringLiteral("word"), 1, 5 })));
    EXPECT_TRUE(await(db.exists(db.searchKeywordTable().def(),
        db.searchKeywordTable().col(QStringLiteral("word")).eq(QStringLiteral("word")))));
    EXPECT_EQ(await(db.countX(db.searchKeywordTable().def())), 2);
}

} // namespace
