#include "ui/home/HomeShelfLogic.h"
#include "ui/home/ShelfLogic.h"

#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ModelSignals.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/FileServices.h"
#include "ui/home/BookListModel.h"
#include "ui/home/BookRowsModel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::await;

namespace {

constexpr qint64 kDay = 24LL * 3600 * 1000;

class HomeShelfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        now = QDateTime::currentMSecsSinceEpoch();
    }
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }

    // A book on the shelf (order 1) or off it, read `readDaysAgo` days ago (none: never).
    Book book(const QString &name, std::optional<int> readDaysAgo = std::nullopt, bool onShelf = true, qint64 group = 0)
    {
        Book b = Book::empty();
        b.bookUrl = QStringLiteral("https://site.test/") + name;
        b.origin = QStringLiteral("https://site.test");
        b.name = name;
        b.order = onShelf ? 1 : 0;
        b.group = group;
        b.durChapterTime = readDaysAgo ? now - *readDaysAgo * kDay : 0;
        b.lastCheckTime = now;
        return b;
    }
    // Stores the books with their own times and shelf place (adding stamps them with now).
    static void add(std::vector<Book> books)
    {
        for (const Book &b : books) {
            Book copy = b;
            await(Dbm::book()->add(copy, false));
            ojson values = ojson::object();
            values["dur_chapter_time"] = b.durChapterTime;
            values["last_check_time"] = b.lastCheckTime;
            values["order"] = b.order;
            await(Dbm::book()->update(b.bookUrl, std::move(values)));
        }
    }
    static QStringList names(const BookTabLogic &tab)
    {
        QStringList out;
        for (const auto &b : tab.books())
            out << b->name;
        return out;
    }
    static QStringList groupNames(const HomeShelfLogic &home)
    {
        QStringList out;
        for (const QVariant &name : testsupport::column(*home.groupModel(), "name"))
            out << name.toString();
        return out;
    }

    qint64 now = 0;
};

// A reload whose books keep their order moves the rows in place: the views keep the rows and
// items of the books that stay, which show the reload's copy. Other lists reset the model.
TEST(BookListModelTest, ReloadsUpdateInPlaceWhereTheOrderHolds)
{
    auto books = [](const QStringList &names, const QString &tag = {}) {
        std::vector<BookListModel::BookPtr> out;
        for (const QString &n : names) {
            auto b = std::make_shared<Book>(Book::empty());
            b->bookUrl = QStringLiteral("https://site.test/") + n;
            b->name = n + tag;
            out.push_back(b);
        }
        return out;
    };
    auto rows = [](const BookListModel &m) {
        QStringList out;
        for (int i = 0; i < m.count(); ++i)
            out << m.itemAt(i)->name();
        return out;
    };
    BookListModel model(false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setBooks(books({ "a", "b", "c", "d", "e" }));
    ASSERT_EQ(resets.size(), 1);
    BookItem *b = model.itemAt(1);
    BookItem *d = model.itemAt(3);

    // A filter narrows the list: two runs leave, b and d keep their items with the new copies.
    model.setBooks(books({ "b", "d" }, "2"));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(removed.size(), 3); // e, c, a
    EXPECT_EQ(rows(model), QStringList({ "b2", "d2" }));
    EXPECT_EQ(model.itemAt(0), b);
    EXPECT_EQ(model.itemAt(1), d);
    EXPECT_EQ(model.rowOf(QStringLiteral("https://site.test/d")), 1);

    // Taken back: the others come in around them.
    model.setBooks(books({ "a", "b", "c", "d", "e" }, "3"));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(rows(model), QStringList({ "a3", "b3", "c3", "d3", "e3" }));
    EXPECT_EQ(model.itemAt(1), b);
    EXPECT_EQ(model.urlAt(4), QStringLiteral("https://site.test/e"));

    // A new order, a doubled book and an empty list reset.
    model.setBooks(books({ "e", "d", "c", "b", "a" }));
    EXPECT_EQ(resets.size(), 2);
    EXPECT_EQ(rows(model).first(), QStringLiteral("e"));
    model.setBooks(books({ "e", "e" }));
    EXPECT_EQ(resets.size(), 3);
    model.setBooks({});
    EXPECT_EQ(resets.size(), 4);
    EXPECT_EQ(model.count(), 0);

    // A list scattered into hundreds of runs is cheaper to reset than to tell run by run.
    QStringList many, everyOther;
    for (int i = 0; i < 1000; ++i) {
        many << QString::number(i);
        if (i % 2)
            everyOther << QString::number(i);
    }
    model.setBooks(books(many));
    const auto before = resets.size();
    model.setBooks(books(everyOther));
    EXPECT_EQ(resets.size(), before + 1);
    EXPECT_EQ(model.count(), 500);
}

// The shelf's rows of `columns` books: the names in each row, read through the row model.
QList<QStringList> rowNames(const BookRowsModel &rows)
{
    QList<QStringList> out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList names;
        for (const QVariant &cell : rows.data(rows.index(r), BookRowsModel::CellsRole).toList())
            names << cell.toMap().value(QStringLiteral("book")).value<BookItem *>()->name();
        out << names;
    }
    return out;
}

// Rows are places: a new list, a filter or a reset of the books rebinds the rows that stay
// (data changed) and adds or removes only the rows past the end, so a view of pooled rows
// makes none again; a selection changes the one row that holds the book.
TEST(BookRowsModelTest, RowsFollowTheBooksWithoutAReset)
{
    auto books = [](int count) {
        std::vector<BookListModel::BookPtr> out;
        for (int i = 0; i < count; ++i) {
            auto b = std::make_shared<Book>(Book::empty());
            b->bookUrl = QStringLiteral("https://site.test/%1").arg(i);
            b->name = QString::number(i);
            out.push_back(b);
        }
        return out;
    };
    BookListModel model(false);
    BookRowsModel rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    rows.setColumns(3);
    rows.setBooks(&model);
    EXPECT_EQ(rows.rowCount(), 0);

    model.setBooks(books(7));
    EXPECT_EQ(rowNames(rows), QList<QStringList>({ { "0", "1", "2" }, { "3", "4", "5" }, { "6" } }));
    EXPECT_EQ(rows.data(rows.index(2), BookRowsModel::FirstRole).toInt(), 6);
    EXPECT_EQ(rows.rowOfBook(6), 2);
    EXPECT_EQ(rows.rowOfBook(7), -1);

    // The books reset (a new order): the three rows stay and all say so.
    auto reversed = books(7);
    std::reverse(reversed.begin(), reversed.end());
    changed.clear();
    model.setBooks(reversed);
    EXPECT_EQ(rowNames(rows), QList<QStringList>({ { "6", "5", "4" }, { "3", "2", "1" }, { "0" } }));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);

    // A selection changes the row of its book only.
    changed.clear();
    model.setSelected({ QStringLiteral("https://site.test/3") });
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(rows.data(rows.index(1), BookRowsModel::CellsRole)
                    .toList()
                    .value(0)
                    .toMap()
                    .value(QStringLiteral("selected"))
                    .toBool());

    // Books removed in place in two runs (a filter): the rows past the new end go, the row
    // that stays says it changed once, not once per run.
    const std::vector<BookListModel::BookPtr> narrowed { reversed[0], reversed[2], reversed[3] };
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    changed.clear();
    model.setBooks(narrowed);
    EXPECT_EQ(rowNames(rows), QList<QStringList>({ { "6", "4", "3" } }));
    EXPECT_EQ(removed.size(), 2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);

    // Wider and narrower windows regroup the books; an empty shelf has no rows.
    model.setBooks(books(7));
    rows.setColumns(5);
    EXPECT_EQ(rowNames(rows), QList<QStringList>({ { "0", "1", "2", "3", "4" }, { "5", "6" } }));
    rows.setColumns(0);
    EXPECT_EQ(rows.columns(), 1);
    EXPECT_EQ(rows.rowCount(), 7);
    model.setBooks({});
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(HomeShelfTest, ShelfOrderPinsFirstAndSortsNamesByTheLanguage)
{
    std::vector<Book> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(book(QStringLiteral("b%1").arg(i), i + 1));
    BookProps::setPin(rows[4], true);
    BookProps::setPin(rows[7], true);
    add(rows);
    HomeShelfLogic home;
    QAbstractItemModelTester tester(home.shelf()->model());
    await(home.shelf()->reloadBooks());
    // Newest read first; the two pinned books lead, each part in query order.
    EXPECT_EQ(names(*home.shelf()), QStringList({ "b4", "b7", "b0", "b1", "b2", "b3", "b5", "b6", "b8", "b9" }));

    for (Book &b : rows)
        BookProps::setPin(b, false), await(Dbm::book()->updateConfig(b));
    add({ book(QStringLiteral("Zebra"), 1), book(QStringLiteral("apple"), 1), book(QStringLiteral("Äpfel"), 1),
        book(QStringLiteral("b10"), 1) });
    home.changeSort(int(Collation::name));
    EXPECT_EQ(PrefsOther::collation(), Collation::name);
    await(home.shelf()->reloadBooks());
    // Ascending by the collation (accents and case are not first), numbers by value.
    EXPECT_EQ(names(*home.shelf()).mid(0, 3), QStringList({ "Äpfel", "apple", "b0" }));
    EXPECT_EQ(names(*home.shelf()).last(), "Zebra");
    EXPECT_LT(names(*home.shelf()).indexOf("b9"), names(*home.shelf()).indexOf("b10"));
}

TEST_F(HomeShelfTest, GroupTabsAndWhatEachGroupShows)
{
    HomeShelfLogic home;
    await(home.reloadGroups());
    EXPECT_EQ(groupNames(home), QStringList { AppTranslation::text("group_all") }) << "no groups: one tab";

    const qint64 shown = await(Dbm::group()->add(QStringLiteral("Shown")));
    const qint64 hidden = await(Dbm::group()->add(QStringLiteral("Hidden"), false));
    add({ book(QStringLiteral("loose"), 1), book(QStringLiteral("inShown"), 2, true, shown),
        book(QStringLiteral("inHidden"), 3, true, hidden), book(QStringLiteral("off"), 4, false) });
    testsupport::ModelSignals tabs(home.groupModel());
    await(home.reloadGroups());
    EXPECT_EQ(groupNames(home),
        QStringList({ AppTranslation::text("group_all"), "Shown", AppTranslation::text("group_ungrouped") }));
    EXPECT_EQ(tabs.take(), QStringList { "insert 1-2" }) << "the first tab stays";
    await(home.reloadGroups());
    EXPECT_EQ(tabs.take(), QStringList()) << "an unchanged reload is quiet";
    // No stored choice: every shelf book outside the hidden groups.
    EXPECT_EQ(home.groupIndex(), 0);
    EXPECT_EQ(names(*home.shelf()), QStringList({ "loose", "inShown" }));

    home.changeGroupIndex(2); // the books in no group
    await(home.shelf()->reloadBooks());
    EXPECT_EQ(names(*home.shelf()), QStringList({ "loose" }));
    EXPECT_EQ(PrefsOther::shelfGroup(), -1) << "not remembered while defaultLastGroup is off";
    home.changeGroupIndex(7); // ignored
    EXPECT_EQ(home.groupIndex(), 2);

    // A remembered hidden group: its books, with the first tab still marked.
    PrefsOther::shelfGroup(hidden);
    HomeShelfLogic again;
    await(again.reloadGroups());
    EXPECT_EQ(names(*again.shelf()), QStringList({ "inHidden" }));
    EXPECT_EQ(again.groupIndex(), 0);
}

TEST_F(HomeShelfTest, OnlyHiddenGroupsGiveAllAndUngrouped)
{
    await(Dbm::group()->add(QStringLiteral("Hidden"), false));
    HomeShelfLogic home;
    await(home.reloadGroups());
    EXPECT_EQ(
        groupNames(home), QStringList({ AppTranslation::text("group_all"), AppTranslation::text("group_ungrouped") }));
}

TEST_F(HomeShelfTest, HistoryListsTheHundredLastReadOutsideHiddenGroups)
{
    const qint64 hidden = await(Dbm::group()->add(QStringLiteral("Hidden"), false));
    std::vector<Book> rows;
    for (int i = 0; i < 150; ++i)
        rows.push_back(book(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), i + 1, i % 2 == 0));
    rows.push_back(book(QStringLiteral("neverRead"), std::nullopt));
    rows.push_back(book(QStringLiteral("hiddenRead"), 0, true, hidden));
    BookProps::setPin(rows[140], true); // outside the newest 100: missing
    add(rows);
    HomeShelfLogic home;
    await(home.record()->reloadBooks());
    const QStringList listed = names(*home.record());
    ASSERT_EQ(listed.size(), 100);
    EXPECT_EQ(listed.first(), "r000");
    EXPECT_EQ(listed.last(), "r099");
    EXPECT_FALSE(listed.contains("r140"));
    EXPECT_FALSE(listed.contains("neverRead"));
    EXPECT_FALSE(listed.contains("hiddenRead"));
}

TEST_F(HomeShelfTest, FilterConditionsReachBothTabs)
{
    Book fresh = book(QStringLiteral("fresh"), 0);
    Book unread = book(QStringLiteral("unread"), std::nullopt);
    Book old = book(QStringLiteral("old"), 60);
    add({ fresh, unread, old });
    HomeShelfLogic home;
    await(home.reloadGroups());

    // A confirm with nothing chosen: three empty texts, no filter.
    home.toggleFilterShow();
    home.onFilterConfirm({ QString(), QString(), QString() });
    EXPECT_FALSE(home.filterShow());
    EXPECT_FALSE(home.filterActive());
    await(home.shelf()->reloadBooks());
    EXPECT_EQ(names(*home.shelf()).size(), 3);

    home.onFilterConfirm({ QString(), QStringLiteral("shelf_filter_readE0"), QString() });
    EXPECT_TRUE(home.filterActive());
    await(home.shelf()->reloadBooks());
    await(home.record()->reloadBooks());
    EXPECT_EQ(names(*home.shelf()), QStringList({ "unread" }));
    EXPECT_TRUE(home.record()->books().empty()) << "a never-read book is not in the history";

    home.onFilterConfirm({ QString(), QStringLiteral("shelf_filter_readG30"), QString() });
    await(home.shelf()->reloadBooks());
    // Never read counts as read long ago.
    EXPECT_EQ(names(*home.shelf()), QStringList({ "old", "unread" }));

    // A value that is not one of the table's keys never reaches the query.
    home.onFilterConfirm({ QStringLiteral("1=1); DROP TABLE books; --"), QString(), QString() });
    EXPECT_FALSE(home.filterActive());

    home.onFilterConfirm({ QStringLiteral("shelf_filter_chapterE0"), QString(), QString() });
    home.cleanFilter(0);
    EXPECT_FALSE(home.filterActive());
    await(home.shelf()->reloadBooks());
    EXPECT_EQ(names(*home.shelf()).size(), 3);
}

// A filter reads the URLs alone and takes the books read before from memory: the same rows in
// the same order as a whole read, each key of the table, with pins and hidden groups; books it
// lacks are read by URL.
TEST_F(HomeShelfTest, FilterFromMemoryListsWhatAWholeReadLists)
{
    const qint64 hidden = await(Dbm::group()->add(QStringLiteral("Hidden"), false));
    std::vector<Book> rows { book(QStringLiteral("fresh"), 0), book(QStringLiteral("unread")),
        book(QStringLiteral("old"), 60), book(QStringLiteral("week"), 5), book(QStringLiteral("yesterday"), 1),
        book(QStringLiteral("hidden"), 2, true, hidden), book(QStringLiteral("off"), 3, false) };
    rows[1].totalChapterNum = 200;
    rows[3].totalChapterNum = 30;
    rows[3].durChapterIndex = 29;
    BookProps::setPin(rows[2], true);
    add(rows);
    await(Dbm::book()->updateConfig(rows[2]));
    HomeShelfLogic home;
    await(home.reloadGroups());
    ShelfLogic &shelf = *home.shelf();

    for (const ShelfFilterItem &item : shelfFilterItems()) {
        SCOPED_TRACE(item.key);
        home.onFilterConfirm({ QLatin1String(item.key) });
        await(shelf.reloadBooks());
        const QStringList whole = names(shelf);
        home.onFilterConfirm({});
        await(shelf.reloadBooks());
        home.onFilterConfirm({ QLatin1String(item.key) });
        await(shelf.refilterBooks());
        EXPECT_EQ(names(shelf), whole);
    }
    // Taken back, the whole shelf again, in its objects of the last whole read.
    home.onFilterConfirm({});
    await(shelf.reloadBooks());
    const BookTabLogic::BookPtr fresh = shelf.bookOf(QStringLiteral("https://site.test/fresh"));
    home.onFilterConfirm({ QStringLiteral("shelf_filter_readE0") });
    await(shelf.refilterBooks());
    home.onFilterConfirm({});
    await(shelf.refilterBooks());
    EXPECT_EQ(names(shelf), QStringList({ "old", "fresh", "yesterday", "week", "unread" }));
    EXPECT_EQ(shelf.bookOf(QStringLiteral("https://site.test/fresh")), fresh);

    // After a whole read under a filter, taking it back reads the missing books by URL.
    home.onFilterConfirm({ QStringLiteral("shelf_filter_readE0") });
    await(shelf.reloadBooks());
    EXPECT_EQ(names(shelf), QStringList({ "unread" }));
    home.onFilterConfirm({});
    await(shelf.refilterBooks());
    EXPECT_EQ(names(shelf), QStringList({ "old", "fresh", "yesterday", "week", "unread" }));
}

// Reads overlap: one started later is never replaced by one started earlier that ends later
// (here the earlier one still reads the books it lacks by URL when the later one is shown).
TEST_F(HomeShelfTest, ALaterFilterWinsOverAnEarlierOneThatEndsLater)
{
    add({ book(QStringLiteral("fresh"), 0), book(QStringLiteral("unread")), book(QStringLiteral("old"), 60) });
    HomeShelfLogic home;
    await(home.reloadGroups());
    ShelfLogic &shelf = *home.shelf();
    home.onFilterConfirm({ QString(), QStringLiteral("shelf_filter_readE0"), QString() });
    await(shelf.reloadBooks());
    ASSERT_EQ(names(shelf), QStringList({ "unread" }));

    QList<QStringList> shown;
    QObject::connect(&shelf, &BookTabLogic::reloaded, &shelf, [&] { shown << names(shelf); });
    home.onFilterConfirm({}); // lacks two books: one more read
    home.onFilterConfirm({ QString(), QStringLiteral("shelf_filter_readE0"), QString() });
    QSignalSpy reloaded(&shelf, &BookTabLogic::reloaded);
    ASSERT_TRUE(reloaded.wait(5000));
    // Once these later reads are answered, the earlier filter's are too.
    await(Dbm::group()->gets());
    await(Dbm::book()->getUrls({ QStringLiteral("https://site.test/old") }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringList({ "unread" })) << "the earlier filter shown after the later one";
    EXPECT_EQ(names(shelf), QStringList({ "unread" }));
}

TEST_F(HomeShelfTest, BookMenuKeys)
{
    add({ book(QStringLiteral("a"), 1), book(QStringLiteral("b"), 2), book(QStringLiteral("c"), 3) });
    HomeShelfLogic home;
    ShelfLogic &shelf = *home.shelf();
    await(shelf.reloadBooks());
    auto byName = [&shelf](const QString &name) {
        for (const auto &b : shelf.books())
            if (b->name == name)
                return b;
        return std::shared_ptr<Book>();
    };

    // Pin twice: first in line, then back in its place.
    await(shelf.runAction(byName("c"), QStringLiteral("common_pin")));
    await(shelf.reloadBooks());
    EXPECT_EQ(names(shelf), QStringList({ "c", "a", "b" }));
    await(shelf.runAction(byName("c"), QStringLiteral("common_pin")));
    await(shelf.reloadBooks());
    EXPECT_EQ(names(shelf), QStringList({ "a", "b", "c" }));

    // The update switch is stored: it holds after a reload, and update-all leaves the book out.
    await(shelf.runAction(byName("a"), QStringLiteral("book_canUpdate")));
    await(shelf.reloadBooks());
    EXPECT_EQ(byName("a")->canUpdate, 0);
    for (const char *n : { "b", "c" })
        await(shelf.runAction(byName(n), QStringLiteral("book_canUpdate")));
    await(shelf.reloadBooks());
    shelf.upgradeAll();
    EXPECT_FALSE(shelf.refreshing()) << "nothing to update ends the refresh at once";
    EXPECT_EQ(shelf.queue().addedCount(), 0);

    // Taking a book off the shelf: gone at the next reload, still in the history.
    await(shelf.runAction(byName("b"), QStringLiteral("shelf_shiftOut")));
    await(shelf.reloadBooks());
    await(home.record()->reloadBooks());
    EXPECT_EQ(names(shelf), QStringList({ "a", "c" }));
    EXPECT_TRUE(names(*home.record()).contains("b"));

    // An unknown key only tells the user.
    const QStringList before = names(shelf);
    await(shelf.runAction(byName("a"), QStringLiteral("no_such_key")));
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text("common_unsupported"));
    await(shelf.reloadBooks());
    EXPECT_EQ(names(shelf), before);
}

TEST_F(HomeShelfTest, HistoryShelfButton)
{
    const qint64 group = await(Dbm::group()->add(QStringLiteral("G")));
    Book onShelf = book(QStringLiteral("onShelf"), 1, true, group);
    Book found = book(QStringLiteral("fromSearch"), 2, false);
    add({ onShelf, found });
    HomeShelfLogic home;
    RecordLogic &record = *home.record();
    await(record.reloadBooks());
    const auto storedBefore = await(Dbm::book()->get(onShelf.bookUrl));

    // The check mark of a book on the shelf changes nothing.
    await(record.runAction(record.bookOf(onShelf.bookUrl), QStringLiteral("shelf_shiftIn")));
    const auto storedAfter = await(Dbm::book()->get(onShelf.bookUrl));
    ASSERT_TRUE(storedBefore && storedAfter);
    EXPECT_EQ(storedAfter->group, group);
    EXPECT_EQ(storedAfter->durChapterTime, storedBefore->durChapterTime);
    EXPECT_EQ(storedAfter->readConfig, storedBefore->readConfig);

    // The plus puts the found book on the shelf; the row then shows the check mark.
    const int row = record.model()->rowOf(found.bookUrl);
    EXPECT_FALSE(record.model()->data(record.model()->index(row), BookListModel::OnShelfRole).toBool());
    await(record.runAction(record.bookOf(found.bookUrl), QStringLiteral("shelf_shiftIn")));
    EXPECT_TRUE(await(Dbm::book()->inShelf(found.bookUrl)));
    const int after = record.model()->rowOf(found.bookUrl);
    EXPECT_TRUE(record.model()->data(record.model()->index(after), BookListModel::OnShelfRole).toBool());
}

TEST_F(HomeShelfTest, SelectionAllOrNoneAndTheShiftChoice)
{
    add({ book(QStringLiteral("on1"), 1), book(QStringLiteral("on2"), 2), book(QStringLiteral("off"), 3, false) });
    HomeShelfLogic home;
    RecordLogic &record = *home.record();
    await(record.reloadBooks());
    const QString on1 = record.books()[0]->bookUrl, on2 = record.books()[1]->bookUrl, off = record.books()[2]->bookUrl;

    record.toggleEdit();
    record.toggleSelect(on2);
    record.toggleSelect(on1);
    EXPECT_EQ(record.selected(), QStringList({ on2, on1 })) << "selection order";
    EXPECT_FALSE(record.isShiftIn()) << "only books on the shelf: shift out";
    record.toggleSelect(off);
    EXPECT_TRUE(record.isShiftIn()) << "a mixed selection puts them all on the shelf";
    record.toggleSelect(off);
    record.toggleSelection(); // some selected: select all
    EXPECT_EQ(record.selectedCount(), 3);
    EXPECT_TRUE(record.allSelected());
    record.toggleSelection(); // all selected: none
    EXPECT_EQ(record.selectedCount(), 0);

    // Switching tabs ends the selection mode of both.
    record.toggleSelect(on1);
    home.changeTab(1);
    EXPECT_FALSE(record.editing());
    EXPECT_EQ(record.selectedCount(), 0);
}

TEST_F(HomeShelfTest, NoticesFromTheFeedAndTheirClose)
{
    testsupport::LoopbackHttpServer server;
    QByteArray feed = R"([{"id":"n1","type":0,"condition":-1,"message":"First notice","messageUrl":""},
                          {"id":"n2","type":0,"condition":-1,"message":"Second","messageUrl":"https://site.test/n2"}])";
    server.route("GET", "/notices.json", [&feed](const testsupport::HttpRequest &) {
        return testsupport::HttpResponse::text(feed, "application/json");
    });
    ShelfLogic::noticesUrl = server.url(QStringLiteral("/notices.json"));
    HomeShelfLogic home;
    await(home.shelf()->loadNotices());
    ASSERT_EQ(home.shelf()->notices().size(), 2);
    EXPECT_EQ(home.shelf()->noticeLine(), "First notice  Second");
    home.shelf()->onClickNotice(0); // no link: nothing
    home.shelf()->closeNotices();
    EXPECT_TRUE(home.shelf()->notices().isEmpty());
    EXPECT_EQ(home.shelf()->noticeLine(), QString());
    ASSERT_TRUE(testsupport::waitUntil([] {
        return await(Dbm::dialogRecord()->getByIds({ QStringLiteral("n1"), QStringLiteral("n2") })).size() == 2;
    }));

    // Damaged feeds leave no notices.
    for (const QByteArray &bad :
        { QByteArray("{\"not\":\"a list\"}"), QByteArray("[{\"id\":5,\"type\":\"x\"}]"), QByteArray("[[[[") }) {
        feed = bad;
        HomeShelfLogic other;
        await(other.shelf()->loadNotices());
        EXPECT_TRUE(other.shelf()->notices().isEmpty()) << bad.toStdString();
    }
}

} // namespace

// The fixes tied to the app's version run once per change of version or build.
TEST_F(HomeShelfTest, VersionCheckRunsItsFixesOncePerUpdate)
{
    struct Case {
        const char *lastVersion, *lastBuild, *version, *build;
        bool voiceForgotten, weightsReset, webAppRemoved;
    };
    const Case cases[] = {
        { "", "1", "1.0.0", "1", true, true, true }, // a fresh install
        { "2.2.9", "5", "2.3.0", "5", false, true, true }, { "2.2.9", "6", "2.3.0", "6", false, false, true },
        { "2.2.10", "6", "2.2.10", "6", false, false, false },
        { "2.3.0", "7", "2.2.10", "7", false, false, false }, // a downgrade, same build
        { "2.3.0", "7", "2.3.0", "8", false, false, true }, // a new build
    };
    const QString doc = FsEntities::doc();
    for (const Case &c : cases) {
        const std::string label = std::string(c.lastVersion) + "/" + c.lastBuild + " -> " + c.version + "/" + c.build;
        PrefsSystem::lastVersion(QString::fromLatin1(c.lastVersion));
        PrefsSystem::lastBuildNumber(QString::fromLatin1(c.lastBuild));
        PrefsReadControl::speechVoice(QStringLiteral("{\"id\":\"v\"}"));
        BookSource source;
        source.bookSourceUrl = QStringLiteral("https://source.test");
        source.bookSourceName = QStringLiteral("S");
        source.weight = 7;
        await(Dbm::source()->upsert({ source }));
        SearchBook found;
        found.bookUrl = QStringLiteral("https://source.test/b");
        found.origin = source.bookSourceUrl;
        found.keyword = QStringLiteral("k");
        await(Dbm::searchBook()->deleteAll());
        await(Dbm::searchBook()->addAll({ found }));
        QDir(doc).mkpath(QStringLiteral("web/app"));
        QDir(doc).mkpath(QStringLiteral("own"));
        QFile index(QDir(doc).filePath(QStringLiteral("index.html")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.close();

        await(FileServices::versionCheck(QString::fromLatin1(c.version), QString::fromLatin1(c.build)));
        EXPECT_EQ(PrefsReadControl::speechVoice().isEmpty(), c.voiceForgotten) << label;
        EXPECT_EQ(await(Dbm::source()->get(source.bookSourceUrl))->weight == 0, c.weightsReset) << label;
        EXPECT_EQ(await(Dbm::searchBook()->getsByKeyword(QStringLiteral("k"))).empty(), c.weightsReset) << label;
        EXPECT_EQ(!QFileInfo::exists(QDir(doc).filePath(QStringLiteral("web"))), c.webAppRemoved) << label;
        EXPECT_EQ(!QFileInfo::exists(QDir(doc).filePath(QStringLiteral("own"))), c.webAppRemoved) << label;
        EXPECT_EQ(!QFileInfo::exists(index.fileName()), c.webAppRemoved) << label;
        EXPECT_EQ(PrefsSystem::lastVersion(), QString::fromLatin1(c.version)) << label;
        EXPECT_EQ(PrefsSystem::lastBuildNumber(), QString::fromLatin1(c.build)) << label;
        QFile::remove(index.fileName());
    }
    // A build number that is no integer counts as a change of build and the check goes through.
    const QString web = QDir(doc).filePath(QStringLiteral("web"));
    for (const char *stored : { "x", "1" }) {
        QDir(doc).mkpath(QStringLiteral("web"));
        PrefsSystem::lastVersion(QStringLiteral("2.0.0"));
        PrefsSystem::lastBuildNumber(QString::fromLatin1(stored));
        const QString current
            = QString::fromLatin1(stored) == QLatin1String("x") ? QStringLiteral("1") : QStringLiteral("1+local");
        EXPECT_NO_THROW(await(FileServices::versionCheck(QStringLiteral("2.0.0"), current))) << stored;
        EXPECT_FALSE(QFileInfo::exists(web)) << stored;
        EXPECT_EQ(PrefsSystem::lastBuildNumber(), current) << stored;
    }
    // The same non-integer build again is no change.
    QDir(doc).mkpath(QStringLiteral("web"));
    await(FileServices::versionCheck(QStringLiteral("2.0.0"), QStringLiteral("1+local")));
    EXPECT_TRUE(QFileInfo::exists(web));
}

// Cache files go once their age in whole days is above seven, at any depth; folders stay.
TEST_F(HomeShelfTest, ExpiredCacheFilesAreDeletedByWholeDays)
{
    const QString cache = FsEntities::cache();
    const QDateTime now = AppContext::current().clock().now();
    const struct {
        const char *name;
        qint64 ageSeconds;
        bool kept;
    } cases[] = {
        { "fresh.mp3", 60, true },
        { "seven-days-23-hours.mp3", (7 * 24 + 23) * 3600, true },
        { "eight-days.mp3", 8 * 24 * 3600 + 60, false },
        { "voice/deep/eight-days.mp3", 8 * 24 * 3600 + 60, false },
        { "voice/deep/seven-days.mp3", 7 * 24 * 3600, true },
        { "old/a year.bin", 365LL * 24 * 3600, false },
    };
    for (const auto &c : cases) {
        const QString path = QDir(cache).filePath(QString::fromUtf8(c.name));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(now.addSecs(-c.ageSeconds), QFileDevice::FileModificationTime)) << c.name;
        f.close();
    }
    EXPECT_EQ(await(FileServices::cleanUpExpiredCache()), 3);
    for (const auto &c : cases)
        EXPECT_EQ(QFile::exists(QDir(cache).filePath(QString::fromUtf8(c.name))), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo(QDir(cache).filePath(QStringLiteral("old"))).isDir()) << "folders stay";
}
