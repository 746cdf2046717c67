/*
 * Exercises the book table's access object on a real database: queries, whole-row and partial
 * writes, and the events that tell the rest of the app about them. Tests seed rows with store,
 * which bypasses the access object and so raises no event, then call the method under test and
 * compare its return value, the row read back and the events drained from a Recorder. Each take
 * empties the Recorder, so an expected list covers just the calls since the previous take. A last
 * test, outside the fixture, follows a book from its tile to the reader route through the shared
 * Router.
 */
#include "business/dbm/BookDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

#include "business/table/Tables.h"
#include "router/AppRoutesObserver.h"
#include "router/BookExtra.h"
#include "router/Router.h"

using namespace dbmtest;

namespace {

class BookDbmTest : public DbmFixture
{
protected:
    std::shared_ptr<BookDbm> dbm() { return Dbm::book(); }

    // Writes rows as stored, without the stamps of add.
    void store(const std::vector<Book> &books)
    {
        // The lambda holds its own copy of the rows, so the transaction does not depend on the
        // caller's vector. All rows go in together or not at all.
        await(Dbm::_getShared().db().transaction<void>([books](db::Connection &c) {
            for (const Book &b : books)
                db::insertRow(c, tables::companion(b));
        }));
    }

    QStringList urlsOf(const std::vector<Book> &books)
    {
        QStringList out;
        for (const Book &b : books)
            out << b.bookUrl;
        return out;
    }
};

// Shelf of 12: b00..b11; group i % 3 (group 2 hidden); on the shelf when i is even; read
// (dur_chapter_time 100 + i) unless i % 4 == 3; names "Name i", author "A_b" for b05 only.
TEST_F(BookDbmTest, ShelfQueries)
{
    std::vector<Book> books;
    for (int i = 0; i < 12; ++i) {
        Book b = book(QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 == 0 ? i + 1 : 0);
        b.name = QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0'));
        b.author = i == 5 ? QStringLiteral("A_b") : QStringLiteral("Axb");
        b.group = i % 3;
        b.durChapterTime = i % 4 == 3 ? 0 : 100 + i;
        b.lastCheckTime = 1000 - i;
        b.totalChapterNum = 50;
        b.durChapterIndex = i;
        books.push_back(b);
    }
    store(books);

    struct Case {
        const char *name;
        std::function<void(BookFetch &)> set;
        QStringList expected;
    };
    const auto shelf = [](BookFetch &f) { f.onShelf = true; };
    // Expected lists are complete and ordered, so a wrong sort fails as well as a wrong filter.
    // With group 2 hidden, the shelf books b02 and b08 drop out and b00, b04, b06, b10 remain.
    // "Name 0" among the read books covers b00 to b09 without b03 and b07, whose read time is 0.
    // "A_b" also matches the author "Axb", hence all 12 rows and not just b05. The readE0 filter
    // goes by read time: b00 stands at chapter index 0 but was read at 100, so it is left out.
    const std::vector<Case> cases {
        { "shelfReadFirst",
            [&](BookFetch &f) {
                shelf(f);
                f.collation = Collation::readFirst;
            },
            { "b10", "b08", "b06", "b04", "b02", "b00" } },
        { "hiddenGroupsLeftOutWhenNoGroup",
            [&](BookFetch &f) {
                shelf(f);
                f.group = -1;
                f.hiddenGroups = { 2 };
                f.collation = Collation::updateFirst;
            },
            { "b00", "b04", "b06", "b10" } },
        { "groupZeroIgnoresHidden",
            [](BookFetch &f) {
                f.group = 0;
                f.hiddenGroups = { 0 };
                f.collation = Collation::updateFirst;
            },
            { "b00", "b03", "b06", "b09" } },
        { "nameDescending",
            [](BookFetch &f) {
                f.hasRead = true;
                f.collation = Collation::name;
                f.name = QStringLiteral("Name 0");
            },
            { "b09", "b08", "b06", "b05", "b04", "b02", "b01", "b00" } },
        { "underscoreIsAnyOneCharacter",
            [](BookFetch &f) {
                f.name = QStringLiteral("A_b");
                f.collation = Collation::name;
            },
            { "b11", "b10", "b09", "b08", "b07", "b06", "b05", "b04", "b03", "b02", "b01", "b00" } },
        { "percentIsAnyRun", [](BookFetch &f) { f.name = QStringLiteral("me%11"); }, { "b11" } },
        { "shelfFilterFromTheFixedTable",
            [](BookFetch &f) {
                f.wheres = { ShelfFilter::readE0 };
                f.collation = Collation::updateFirst;
            },
            { "b03", "b07", "b11" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookFetch f(1, 100);
        c.set(f);
        EXPECT_EQ(urlsOf(await(dbm()->gets(f))), c.expected);
        EXPECT_EQ(await(dbm()->total(f)), c.expected.size());
    }

    // Page 2 of 5 in the default order (read time, then check time, both descending).
    const QStringList all = urlsOf(await(dbm()->gets(BookFetch(1, 100))));
    EXPECT_EQ(all.size(), 12);
    // The full order is b10, b09, b08, b06, b05, b04, b02, b01, b00, then the unread b03, b07,
    // b11. Page 2 is therefore b04, b02, b01, b00, b03 and crosses from read to unread books.
    EXPECT_EQ(urlsOf(await(dbm()->gets(BookFetch(2, 5)))), all.mid(5, 5));
    EXPECT_EQ(await(dbm()->total(BookFetch(2, 5))), 12);
    EXPECT_EQ(await(dbm()->gets()).size(), 12u);
    EXPECT_EQ(await(dbm()->total()), 12);

    EXPECT_EQ(urlsOf(await(dbm()->getsBy(QStringLiteral("Name 03")))), QStringList { "b03" });
    EXPECT_TRUE(await(dbm()->getUrls({})).empty());
    // Unknown keys are passed over without an error.
    EXPECT_EQ(await(dbm()->getUrls({ "b01", "b02", "nope" })).size(), 2u);
    EXPECT_TRUE(await(dbm()->inShelf(QStringLiteral("b02"))));
    // b01 has a row, but its order is 0; being stored is not the same as being on the shelf.
    EXPECT_FALSE(await(dbm()->inShelf(QStringLiteral("b01"))));
    EXPECT_FALSE(await(dbm()->inShelf(QStringLiteral("nope"))));
    // Each group has four rows, but only shelf books are counted: b00 and b06 in group 0, b04 and
    // b10 in group 1, b02 and b08 in group 2.
    const std::map<qint64, qint64> grouped { { 0, 2 }, { 1, 2 }, { 2, 2 } };
    EXPECT_EQ(await(dbm()->getGroupedCount()), grouped);
}

TEST_F(BookDbmTest, KeyValuesReadNamedColumnsAndRefuseAnyOtherName)
{
    Book b = book(QStringLiteral("u1"));
    b.durChapterTitle = QStringLiteral("Ch 3");
    b.durChapterIndex = 3;
    store({ b });
    const auto rows = await(dbm()->getKeyValues({ "book_url", "dur_chapter_title", "dur_chapter_index" }));
    ASSERT_EQ(rows.size(), 1u);
    // The comparison is on the dumped text, so it also fixes the key order, which follows the
    // request, and the types: the index stays a number.
    EXPECT_EQ(rows.front().dump(), R"({"book_url":"u1","dur_chapter_title":"Ch 3","dur_chapter_index":3})");

    // Names are those of the SQL columns: the field name bookUrl is refused just like an unknown
    // name, text with a quote in it, or an empty name. One bad name fails the whole call even
    // though book_url beside it is valid.
    for (const char *bad : { "bookUrl", "no_such", "book_url\" FROM books; DROP TABLE books; --", "" }) {
        SCOPED_TRACE(bad);
        const QString error = errorOf(dbm()->getKeyValues({ "book_url", QString::fromUtf8(bad) }));
        EXPECT_TRUE(error.startsWith(QStringLiteral("not a column of books"))) << error.toStdString();
    }
    EXPECT_EQ(await(dbm()->total()), 1);
}

TEST_F(BookDbmTest, AddStampsRaisesOrderAndFiresUnlessTold)
{
    Recorder events;
    // Order 0 means off the shelf; add must raise it to 1, while the 7 of the next book has to
    // stay.
    Book zero = book(QStringLiteral("u0"), 0);
    Book seven = book(QStringLiteral("u7"), 7);
    seven.readConfig = QStringLiteral(R"({"pin":true})");
    BookGroup group = BookGroup::empty().copyWith(4, QStringLiteral("G"));
    EXPECT_GT(await(dbm()->add(zero)), 0);
    // The false suppresses the event, so the list below names u0 alone. The group supplies both
    // the group id and, through its name, the customTag.
    await(dbm()->add(seven, false, group));
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [u0]}" });

    const auto stored0 = await(dbm()->get(QStringLiteral("u0")));
    const auto stored7 = await(dbm()->get(QStringLiteral("u7")));
    EXPECT_EQ(stored0->order, 1);
    EXPECT_EQ(stored7->order, 7);
    EXPECT_EQ(stored7->group, 4);
    EXPECT_EQ(stored7->customTag, QStringLiteral("G"));
    EXPECT_GT(stored0->durChapterTime, 0);
    // Read time and check time come from one stamp; two separate clock readings could differ and
    // break this equality.
    EXPECT_EQ(stored0->durChapterTime, stored0->lastCheckTime);
    const ojson config = ojson::parse(stored7->readConfig.toStdString());
    // createTime is merged into the existing JSON, so settings already there, such as pin,
    // survive.
    EXPECT_TRUE(config["pin"].get<bool>());
    EXPECT_EQ(config["createTime"].get<qint64>(), stored7->durChapterTime);

    // A second add overwrites every column, the reading position included.
    Book again = book(QStringLiteral("u0"), 0);
    again.durChapterIndex = 9;
    again.name = QStringLiteral("Renamed");
    await(dbm()->add(again));
    const auto over = await(dbm()->get(QStringLiteral("u0")));
    EXPECT_EQ(over->durChapterIndex, 9);
    EXPECT_EQ(over->name, QStringLiteral("Renamed"));

    std::vector<Book> three { book("a"), book("b"), book("c") };
    await(dbm()->addAll(three, std::nullopt));
    // Adding a list fires one event with all its keys, not one per book.
    EXPECT_EQ(events.take(), (QStringList { "ShelfEvent{bookUrls: [u0]}", "ShelfEvent{bookUrls: [a, b, c]}" }));
    // u0, u7, a, b and c: the second add of u0 replaced its row instead of creating another.
    EXPECT_EQ(await(dbm()->total()), 5);
}

// Each event arrives when its write is already visible to a reader on another connection.
TEST_F(BookDbmTest, EventsArriveAfterTheirWritesCommitted)
{
    Recorder events;
    QStringList seen;
    const QString path = Dbm::_getShared().db().path();
    // Runs as each event is delivered. A second connection to the same file sees committed data
    // only, so an event sent too early would record "a:none" for the insert or "a:0" for the
    // update.
    events.onEvent = [&](const AppEvent &e) {
        const auto *shelf = dynamic_cast<const ShelfEvent *>(&e);
        ASSERT_NE(shelf, nullptr);
        db::Connection other(path);
        // The event of updateMulti carries an empty key list, so the row to look up, "a", is
        // filled in here.
        const QStringList urls = shelf->bookUrls.isEmpty() ? QStringList { "a" } : shelf->bookUrls;
        for (const QString &url : urls) {
            const auto row = tables::book().selectOne(other, tables::book().col(QStringLiteral("bookUrl")).eq(url));
            seen << url + QLatin1Char(':') + (row ? QString::number(row->durChapterIndex) : QStringLiteral("none"));
        }
    };
    Book a = book(QStringLiteral("a"));
    Book b = book(QStringLiteral("b"));
    await(dbm()->add(a));
    await(dbm()->add(b));
    std::vector<ojson> maps { ojson { { "book_url", "a" }, { "dur_chapter_index", 4 } } };
    await(dbm()->updateMulti(maps));
    events.take();
    EXPECT_EQ(seen, (QStringList { "a:0", "b:0", "a:4" }));
}

TEST_F(BookDbmTest, ReplaceKeepsStoredStatusUnderTheNewKey)
{
    Recorder events;
    auto incoming = std::make_shared<Book>(book(QStringLiteral("new")));
    // With no row under the old key there is nothing to replace: the result is 0, no row is
    // inserted and no event is sent.
    EXPECT_EQ(await(dbm()->replace(QStringLiteral("old"), incoming)), 0);
    EXPECT_TRUE(events.take().isEmpty());

    Book old = book(QStringLiteral("old"), 3);
    old.durChapterIndex = 12;
    old.group = 2;
    store({ old });
    incoming->name = QStringLiteral("From the file");
    EXPECT_EQ(await(dbm()->replace(QStringLiteral("old"), incoming)), 1);
    // Both keys are in the event, since listeners may hold the book under either one.
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [old, new]}" });
    EXPECT_FALSE(await(dbm()->get(QStringLiteral("old"))).has_value());
    const auto stored = await(dbm()->get(QStringLiteral("new")));
    EXPECT_EQ(stored->name, QStringLiteral("From the file"));
    // Descriptive fields such as the name come from the incoming book, while the reading position
    // and order come from the stored row.
    EXPECT_EQ(stored->durChapterIndex, 12);
    EXPECT_EQ(stored->order, 3);
    // The caller's object is updated too, so it matches the row without being read again.
    EXPECT_EQ(incoming->durChapterIndex, 12);
    EXPECT_TRUE(incoming->readConfig.contains(QStringLiteral("createTime")));

    // Onto a key another row has: the constraint error, no event.
    store({ book(QStringLiteral("taken")) });
    EXPECT_TRUE(errorOf(dbm()->replace(QStringLiteral("new"), std::make_shared<Book>(book(QStringLiteral("taken")))))
                    .contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(BookDbmTest, UpdateAcceptsOnlyBookColumns)
{
    Recorder events;
    store({ book(QStringLiteral("u")) });
    // An empty change set writes nothing and returns 0.
    EXPECT_EQ(await(dbm()->update(QStringLiteral("u"), ojson::object())), 0);
    EXPECT_EQ(await(dbm()->update(QStringLiteral("u"), ojson { { "type", 2 }, { "can_update", false } })), 1);
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [u]}" });
    const auto stored = await(dbm()->get(QStringLiteral("u")));
    EXPECT_EQ(stored->type, 2);
    // The JSON false ends up as 0 in an integer column.
    EXPECT_EQ(stored->canUpdate, 0);

    // None of these is a column name of the table. SQLite itself would accept rowid, so the
    // refusal has to come from the check of the key and not from the database.
    for (const char *key : { "type\" = 1, \"order", "canUpdate", "nope", "rowid" }) {
        SCOPED_TRACE(key);
        const QString error = errorOf(dbm()->update(QStringLiteral("u"), ojson { { key, 5 } }));
        EXPECT_TRUE(error.startsWith(QStringLiteral("not a column that may be updated"))) << error.toStdString();
    }
    // The column is valid here but an array is no value for it, so the call must fail as well.
    EXPECT_FALSE(errorOf(dbm()->update(QStringLiteral("u"), ojson { { "name", ojson::array() } })).isEmpty());
    EXPECT_TRUE(events.take().isEmpty());
    // Still the 2 from the successful update: the refused calls left the row as it was.
    EXPECT_EQ(await(dbm()->get(QStringLiteral("u")))->type, 2);
}

TEST_F(BookDbmTest, UpdateMultiWritesReadPositionsInOneTransaction)
{
    Recorder events;
    store({ book(QStringLiteral("a")), book(QStringLiteral("b")) });
    EXPECT_EQ(await(dbm()->updateMulti({})), 0);
    EXPECT_TRUE(events.take().isEmpty());

    const std::vector<ojson> maps {
        ojson { { "book_url", "a" }, { "dur_chapter_title", "T" }, { "dur_chapter_index", 5 }, { "dur_chapter_pos", 7 },
            { "dur_chapter_time", 99 } },
        ojson { { "dur_chapter_index", 1 } }, // no book_url: skipped
        ojson { { "book_url", "b" } }, // nothing to change
        ojson { { "book_url", "missing" }, { "dur_chapter_index", 2 } },
    };
    // The result counts changed rows: only the first map changes one. The map for "missing" is
    // valid but matches no row, and it does not make the call fail.
    EXPECT_EQ(await(dbm()->updateMulti(maps)), 1);
    // One event stands for the whole batch, with an empty list in place of the keys.
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: []}" });
    const auto a = await(dbm()->get(QStringLiteral("a")));
    EXPECT_EQ(a->durChapterTitle, QStringLiteral("T"));
    EXPECT_EQ(a->durChapterPos, 7);
    EXPECT_EQ(a->durChapterTime, 99);

    // Any other key refuses the whole call before a statement: "a" keeps its position.
    const std::vector<ojson> refused { ojson { { "book_url", "a" }, { "dur_chapter_index", 8 } },
        ojson { { "book_url", "b" }, { "order", 0 } } };
    EXPECT_TRUE(errorOf(dbm()->updateMulti(refused)).contains(QStringLiteral("order")));
    // A failing statement rolls every map back.
    const std::vector<ojson> failing { ojson { { "book_url", "a" }, { "dur_chapter_index", 8 } },
        ojson { { "book_url", "b" }, { "dur_chapter_title", nullptr } } };
    EXPECT_FALSE(errorOf(dbm()->updateMulti(failing)).isEmpty());
    EXPECT_EQ(await(dbm()->get(QStringLiteral("a")))->durChapterIndex, 5);
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(BookDbmTest, PartialWritesAndTheirEvents)
{
    Recorder events;
    Book b = book(QStringLiteral("u"));
    b.origin = QStringLiteral("https://s.example");
    store({ b, book(QStringLiteral("v")) });

    b.readConfig = QStringLiteral(R"({"x":1})");
    // Each call from here on writes its own few columns, from a book object that is changed step
    // by step. Checking the row only at the end shows that no call overwrites what an earlier one
    // stored.
    await(dbm()->updateConfig(b));
    b.totalChapterNum = 40;
    b.intro = QStringLiteral("Intro");
    b.durChapterIndex = 30; // not written by updateBookInfo
    await(dbm()->updateBookInfo(b));
    await(dbm()->changeCover(b, QStringLiteral("cover.png")));
    // The new cover is also set on the passed book, as the rule is on tocUrl below.
    EXPECT_EQ(b.customCoverUrl, QStringLiteral("cover.png"));
    await(dbm()->changeTocRule(b, QStringLiteral("^Chapter")));
    EXPECT_EQ(b.tocUrl, QStringLiteral("^Chapter"));
    await(dbm()->updateChapterNum(QStringLiteral("u"), 41));
    BookSource source = BookSource::empty();
    source.bookSourceUrl = QStringLiteral("https://t.example");
    source.bookSourceName = QStringLiteral("T");
    source.customOrder = 6;
    // Books are found by their old origin: u has it and v does not, so one row changes. The row
    // takes over the address of the source and its customOrder as originOrder.
    EXPECT_EQ(await(dbm()->updateSource(source, QStringLiteral("https://s.example"))), 1);
    // The six calls above give five events, so one of them is silent.
    EXPECT_EQ(events.take(),
        (QStringList { "ShelfEvent{bookUrls: [u]}", "ShelfEvent{bookUrls: [u]}", "ShelfEvent{bookUrls: [u]}",
            "ShelfEvent{bookUrls: [u]}", "ShelfEvent{bookUrls: []}" }));
    auto stored = await(dbm()->get(QStringLiteral("u")));
    EXPECT_EQ(stored->readConfig, QStringLiteral(R"({"x":1})"));
    EXPECT_EQ(stored->intro, QStringLiteral("Intro"));
    // The object said 30, but updateBookInfo leaves the reading position alone; the row keeps its
    // initial 0.
    EXPECT_EQ(stored->durChapterIndex, 0);
    EXPECT_EQ(stored->customCoverUrl, QStringLiteral("cover.png"));
    EXPECT_EQ(stored->tocUrl, QStringLiteral("^Chapter"));
    // updateBookInfo wrote 40 first, then updateChapterNum replaced it with 41.
    EXPECT_EQ(stored->totalChapterNum, 41);
    EXPECT_EQ(stored->origin, QStringLiteral("https://t.example"));
    EXPECT_EQ(stored->originOrder, 6);

    await(dbm()->saveSource(b, source));
    stored = await(dbm()->get(QStringLiteral("u")));
    // The source is stored as text in customIntro, and it must parse back into an equivalent
    // source.
    EXPECT_EQ(BookSource::fromString(stored->customIntro)->bookSourceName, QStringLiteral("T"));

    std::vector<Book> moving { *stored, book(QStringLiteral("v")) };
    // A group without a name counts as no group: move resets its id from 9 to 0 and moves the
    // books to group 0. Both the group and the books in the vector are changed in place.
    BookGroup none = BookGroup::empty().copyWith(9, QString());
    EXPECT_EQ(await(dbm()->move(moving, none)), 2);
    EXPECT_EQ(none.groupId, 0);
    EXPECT_EQ(moving[1].group, 0);
    // Drops the events of saveSource and of the first move, so that the next list shows the second
    // move alone.
    events.take();
    BookGroup g = BookGroup::empty().copyWith(3, QStringLiteral("G"));
    await(dbm()->move(moving, g));
    // The order matters: the shelf event comes before the group event.
    EXPECT_EQ(events.take(), (QStringList { "ShelfEvent{bookUrls: [u, v]}", "GroupEvent" }));
    EXPECT_EQ(await(dbm()->get(QStringLiteral("v")))->customTag, QStringLiteral("G"));

    stored = await(dbm()->get(QStringLiteral("u")));
    stored->name = QStringLiteral("Upgraded");
    await(dbm()->upgrade(*stored));
    EXPECT_EQ(await(dbm()->get(QStringLiteral("u")))->name, QStringLiteral("Upgraded"));
}

TEST_F(BookDbmTest, ReadRecordsThePositionOnce)
{
    Recorder events;
    // Order 5 puts the book on the shelf in memory only; there is no row yet. The first read must
    // store it with order 0 and reset the object as well.
    auto b = std::make_shared<Book>(book(QStringLiteral("r"), 5));
    for (int i = 0; i < 3; ++i) {
        auto ch = std::make_shared<Chapter>();
        ch->title = QStringLiteral("Chapter %1").arg(i);
        b->chapters << ch;
    }
    EXPECT_EQ(await(dbm()->read(std::make_shared<Book>(), 1, 1)), 0);

    // Not yet in the table: inserted off the shelf, in the history.
    EXPECT_GT(await(dbm()->read(b, 1, 20)), 0);
    EXPECT_EQ(events.take(), QStringList { "ShelfEvent{bookUrls: [r]}" });
    auto stored = await(dbm()->get(QStringLiteral("r")));
    EXPECT_EQ(stored->order, 0);
    EXPECT_GT(stored->durChapterTime, 0);
    EXPECT_EQ(stored->durChapterTitle, QStringLiteral("Chapter 1"));
    // Taken from the length of the chapter list, not from a value set on the book.
    EXPECT_EQ(stored->totalChapterNum, 3);
    EXPECT_EQ(b->order, 0);

    EXPECT_EQ(await(dbm()->read(b, 1, 20)), 0); // same position: nothing
    EXPECT_TRUE(events.take().isEmpty());
    // Index 7 with only 3 chapters is still saved as the position; the title lookup must not run
    // past the list.
    EXPECT_EQ(await(dbm()->read(b, 7, 0)), 1); // beyond the list: empty title
    stored = await(dbm()->get(QStringLiteral("r")));
    EXPECT_EQ(stored->durChapterIndex, 7);
    EXPECT_EQ(stored->durChapterTitle, QString());
    EXPECT_EQ(b->durChapterIndex, 7);

    // Two quick first readings of one book: one insert, one update, no failure.
    auto twin = std::make_shared<Book>(book(QStringLiteral("twin")));
    // Both calls are made before either is awaited, so the second can start while the row is still
    // missing. It gets its own copy of the book, so the two share no object and can meet only at
    // the table.
    auto first = dbm()->read(twin, 0, 1);
    auto second = dbm()->read(std::make_shared<Book>(*twin), 0, 2);
    EXPECT_GT(await(std::move(first)), 0);
    EXPECT_EQ(await(std::move(second)), 1);
    // The later call wins: position 2, not 1.
    EXPECT_EQ(await(dbm()->get(QStringLiteral("twin")))->durChapterPos, 2);
}

} // namespace

namespace {

TEST(BookExtra, ATileOpensTheReaderUnlessItHasItsOwnAction)
{
    // The Router is one object for the whole process, so routes left by another test would change
    // what currentRoute returns.
    Router::instance().reset();
    Router::instance().start();
    Book b = book(QStringLiteral("https://b/1"));
    b.durChapterIndex = 3;
    QStringList acted;
    await(BookExtra::toReadOrAction(b, [&](const Book &x) { acted << x.bookUrl; }));
    EXPECT_EQ(acted, QStringList { "https://b/1" });
    // The given action takes the place of navigation: it receives the book and the reader is not
    // opened.
    EXPECT_NE(Router::instance().currentRoute(), AppRoutesObserver::kReader);

    bool finished = false;
    // The captures live in the lambda object and not in the coroutine frame, so opening has to
    // stay alive until the coroutine has ended.
    auto opening = [&]() -> QCoro::Task<void> {
        co_await BookExtra::toReadOrAction(b);
        finished = true;
    };
    auto open = opening();
    // ASSERT and not EXPECT, because the next line dereferences the top route. Navigation is
    // asynchronous, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([] { return Router::instance().currentRoute() == AppRoutesObserver::kReader; }));
    const QVariant argument = Router::instance().arguments(Router::instance().top()->id);
    EXPECT_EQ(argument.toMap().value(QStringLiteral("bookUrl")).toString(), QStringLiteral("https://b/1"));
    EXPECT_EQ(argument.toMap().value(QStringLiteral("durChapterIndex")).toInt(), 3);
    // The call stays suspended while the reader is open and completes after the pop below, so a
    // caller can run code once the user comes back.
    EXPECT_FALSE(finished);
    Router::instance().pop();
    EXPECT_TRUE(testsupport::waitUntil([&] { return finished; }));
    Router::instance().reset();
}

} // namespace
