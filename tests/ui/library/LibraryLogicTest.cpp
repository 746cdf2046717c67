/*
 * Runs the search, results, group and change-of-source controllers without a window, against a
 * fake book site and the stored sources, books and keywords. A test stores sources, makes a
 * controller and calls its ready(); the searcher then asks the site, and the answers come back as
 * exact books, author matches and groups that the tests read through the list models. Delayed
 * answers wait on a clock the test moves by hand, so the order of arrival is part of each test and
 * does not depend on machine speed. Results controllers are registered under their trimmed
 * keyword, which is how a group page finds the running search. Router, registry, databases and the
 * static members of Searcher are shared by the whole process, so tests clean up between runs and
 * between rounds of a loop.
 */
#include "ui/library/ChangeSourceLogic.h"
#include "ui/library/MoreResultLogic.h"
#include "ui/library/ResultLogic.h"
#include "ui/library/SearchLogic.h"

#include "JsEngine.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "business/prefs/Prefs.h"
#include "common/Tr.h"
#include "context/ClockTimer.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/ModelSignals.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::waitUntil;

namespace {

// Keeps the fake site and its clock as members, so each test starts with fresh request counts and
// a fresh clock, while the process-wide singletons are prepared in SetUp and reset in TearDown.
class LibraryLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        Searcher::taskTimeout = 3000ms;
        // From here an answer with a delay is held until a test calls siteClock.advance(); real
        // time does not release it.
        site.server().delayOn(&siteClock);
        // The hook below is a static that stays set after this fixture is gone. Capturing a copy
        // of the shared pointer, and not `this`, keeps the list alive for as long as the hook can
        // be called.
        auto opened = m_opened;
        // Opening a book is recorded instead of carried out, so a test can tell a detail request
        // from a reader request by the prefix and need no page for either.
        Searcher::openBook = [opened](Book book, bool inReader) -> QCoro::Task<void> {
            opened->push_back((inReader ? QStringLiteral("read:") : QStringLiteral("info:")) + book.bookUrl);
            co_return;
        };
    }
    void TearDown() override
    {
        // The clock is detached before the event loop runs again below, so nothing in the teardown
        // depends on the manual clock. The databases come last, after the events queued by the
        // route reset have been handled.
        site.server().delayOn(nullptr);
        Router::instance().reset();
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // A stored source searching /multi/ID (its own book URLs), answering `delayMs` after it is
    // asked on the site's clock.
    std::shared_ptr<BookSource> source(const QString &id, int delayMs = 0)
    {
        // The JSON supplies the parsing rules; the fields set below give each source its own key,
        // name and search path, so several sources can be stored side by side from one template.
        auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        EXPECT_TRUE(s);
        s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s->bookSourceName = QStringLiteral("source ") + id;
        // With id "b" and a delay of 400 this gives "/multi/b/search?q={{key}}&delay=400". The
        // {{key}} part passes through arg(), which replaces just %1 and %2, and is filled in when
        // the search runs.
        s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}&delay=%2").arg(id).arg(delayMs);
        s->weight = 1;
        s->respondTime = 100;
        s->enabled = true;
        // The store is awaited, so a controller made on the next line of a test already finds the
        // source. A later change to the returned object needs another upsert to reach the
        // database.
        await(Dbm::source()->upsert({ *s }));
        return s;
    }
    // A results controller made and registered as its page does.
    ResultLogic *openResult(const QString &keyword, QVariant argument = {})
    {
        // The test does not delete the controller itself; it is ended through
        // ControllerRegistry::remove with its tag. Two controllers with one keyword share a tag,
        // so a test that searches the same keyword twice removes the first before it opens the
        // second.
        auto *logic = new ResultLogic(keyword, {}, std::move(argument));
        ControllerRegistry::instance().put(logic, logic->tag());
        return logic;
    }
    static QStringList rowsOf(const ResultBookModel &model)
    {
        // Reads through data() and the URL role, as a view would, so the result also checks the
        // order of the model's rows.
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.data(model.index(i), ResultBookModel::UrlRole).toString();
        return out;
    }

    // A search over two sources whose one group holds the first source's book; the second
    // answers 400 ms later on the site's clock.
    ResultLogic *groupSearch()
    {
        source("a");
        source("b", 400);
        ResultLogic *logic = openResult(QStringLiteral("山海行记"));
        logic->ready();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a pointer. The callers therefore assert the count
        // again before they use the group.
        EXPECT_TRUE(waitUntil([&] { return logic->all()->count() == 1; }));
        return logic;
    }

    // Waits until the site holds its `count`th delayed answer, then moves its clock by `ms`.
    void advanceOnceHeld(int count, qint64 ms)
    {
        // `count` is a running total for the whole test, not the number held at this moment.
        // Moving the clock before the request has arrived would start its delay at the later time
        // and leave the answer held. A failed ASSERT leaves just this helper; the calling test
        // goes on.
        ASSERT_TRUE(waitUntil([&] { return site.server().delayedOnClock() >= count; }));
        siteClock.advance(ms);
    }

    ManualTimerClock siteClock; // outlives the site
    FakeBookSite site;
    // The calls to open a book in the order they came, each as "info:" or "read:" followed by the
    // book's URL.
    std::shared_ptr<std::vector<QString>> m_opened = std::make_shared<std::vector<QString>>();
};

} // namespace

TEST_F(LibraryLogicTest, ResultsFillTheTabsAndMoveOnceToTheExactTab)
{
    // The delays of 0, 100 and 200 ms make three separate arrivals: the first source answers at
    // once, the second at the first step of the clock and the third at the second step.
    source("a");
    source("b", 100);
    source("c", 200);
    ResultLogic *logic = openResult(QStringLiteral(" 星河旅人 "));
    // The testers check the model's rules after every change, so an insert announced with wrong
    // rows fails here even when the final count is right.
    QAbstractItemModelTester exactTester(logic->exact());
    QAbstractItemModelTester allTester(logic->all());
    EXPECT_EQ(logic->tag(), QStringLiteral("星河旅人"));
    // Before any result the page stands on the tab of all results; the first exact match moves it
    // to tab 0.
    EXPECT_EQ(logic->tabIndex(), 2);
    logic->ready();
    // Waiting for both delayed requests makes both delays start at the same clock time. The step
    // of 100 then releases the second source and leaves the third with 100 ms to go.
    advanceOnceHeld(2, 100);
    ASSERT_TRUE(waitUntil([&] { return logic->exact()->count() == 2; }));
    siteClock.advance(100);
    // The end of the search and the filling of the model are waited for together, since the
    // searcher can be done before its last books have reached the model.
    ASSERT_TRUE(waitUntil([&] { return logic->searcher().isCompleted() && logic->exact()->count() == 3; }));
    // Every source found the same name: one row per book on the exact tab, one group on the all tab.
    EXPECT_EQ(logic->tabIndex(), 0);
    EXPECT_TRUE(logic->tabMoved());
    EXPECT_EQ(logic->all()->count(), 1);
    EXPECT_EQ(logic->all()->data(logic->all()->index(0), ResultGroupModel::SizeRole).toInt(), 3);
    // The last label counts books and not rows: the tab has one row, a group of three books, and
    // shows (3).
    EXPECT_EQ(logic->tabLabels(),
        QStringList(
            { Tr::text("search_hint") + "(3)", Tr::text("book_author") + "(0)", Tr::text("search_all") + "(3)" }));
    EXPECT_EQ(logic->progressText(), QStringLiteral("星河旅人 (3/3)"));
    EXPECT_FALSE(logic->searching());

    // A group of three opens the group page with the group and this page's tag; an exact row
    // opens the detail page, its cover the reader.
    logic->openRow(2, 0);
    ASSERT_TRUE(waitUntil([] { return R::baseName(Router::instance().currentRoute()) == "/resultMore"; }));
    const RouteRef more = *Router::instance().top();
    EXPECT_EQ(Router::instance().parameters(more.id).value("tag").toString(), logic->tag());
    // The route carries the very group object of the searcher and not a copy, so books that the
    // search adds later are visible to the group page.
    EXPECT_EQ(Router::instance().arguments(more.id).value<Searcher::GroupPtr>(), logic->searcher().allGroups().front());
    logic->openRow(0, 1);
    logic->openCover(0, 2);
    ASSERT_TRUE(waitUntil([&] { return m_opened->size() == 2; }));
    // The two calls used different rows, 1 and 2, so the recorded URLs show that the row was
    // respected as well as the kind of opening.
    EXPECT_EQ(m_opened->at(0), "info:" + rowsOf(*logic->exact()).at(1));
    EXPECT_EQ(m_opened->at(1), "read:" + rowsOf(*logic->exact()).at(2));
}

TEST_F(LibraryLogicTest, AuthorMatchesMoveToTheAuthorTabUnlessTheUserMovedFirst)
{
    // No title equals the searched name, so the exact tab stays empty and the move goes to tab 1.
    // Both sources return the same two titles, which gives two groups and four books.
    source("a");
    source("b");
    {
        ResultLogic *logic = openResult(QStringLiteral("林远"));
        logic->ready();
        ASSERT_TRUE(waitUntil([&] { return logic->searcher().isCompleted() && logic->authors()->count() == 2; }));
        EXPECT_EQ(logic->tabIndex(), 1);
        EXPECT_EQ(logic->exact()->count(), 0);
        // Two books per name; the author tab counts groups, the all tab books.
        EXPECT_EQ(logic->tabLabels().at(1), Tr::text("book_author") + "(2)");
        EXPECT_EQ(logic->tabLabels().at(2), Tr::text("search_all") + "(4)");
        // The second search below uses the same keyword and so the same tag; the first controller
        // has to leave the registry before the new one is put there.
        ControllerRegistry::instance().remove<ResultLogic>(logic->tag());
    }
    // Drops the results stored for the keyword, so the second controller has to ask the sources
    // again instead of showing what the first one found.
    await(Dbm::searchBook()->deleteKeyword(QStringLiteral("林远")));
    ResultLogic *logic = openResult(QStringLiteral("林远"));
    // The index is already 2, so its value does not change, yet the call counts as the user's
    // choice and blocks the automatic move that the first half of the test saw.
    logic->setTabIndex(2); // a tap on the shown tab before any result
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->searcher().isCompleted() && logic->authors()->count() == 2; }));
    EXPECT_EQ(logic->tabIndex(), 2);
}

TEST_F(LibraryLogicTest, NothingToSearchShowsTheEmptyStateNotASpinner)
{
    struct Case {
        const char *name;
        QString keyword;
        bool withSource;
    } cases[] = { { "empty keyword", QString(), true }, { "blank keyword", QStringLiteral("   "), true },
        { "no source", QStringLiteral("星河旅人"), false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The database keeps its rows from one round to the next. Removing the source first is
        // what leaves the last case without any; in the first round there is nothing to remove.
        await(Dbm::source()->removeIds({ site.url("/src/a") }));
        if (c.withSource)
            source("a");
        ResultLogic *logic = openResult(c.keyword);
        logic->ready();
        // No signal says that a search did not start, so the test lets pending events run and then
        // looks for traces of one.
        testsupport::drainEvents(10);
        EXPECT_TRUE(logic->empty());
        EXPECT_FALSE(logic->searching());
        // The server counts over all rounds, so a request sent in an earlier case would also fail
        // the later ones.
        EXPECT_EQ(site.server().count("/multi/a/search"), 0);
        // The blank keyword is trimmed to the empty string and so has the same tag as the empty
        // one; without this removal the second round would meet the controller of the first.
        ControllerRegistry::instance().remove<ResultLogic>(logic->tag());
    }
}

TEST_F(LibraryLogicTest, ChosenSourcesAndTypesLimitTheSearch)
{
    auto a = source("a");
    source("b");
    // The route argument is a list of sources and overrides the stored set: the second source is
    // enabled and stored, yet gets no request.
    ResultLogic *logic = openResult(QStringLiteral("星河旅人"), QVariant::fromValue(SourceList { a }));
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->searcher().isCompleted() && logic->exact()->count() == 1; }));
    EXPECT_EQ(site.server().count("/multi/b/search"), 0);
    ControllerRegistry::instance().remove<ResultLogic>(logic->tag());

    // Type pieces that are not numbers are dropped; type 2 has no source here.
    auto *typed = new ResultLogic(QStringLiteral("山海行记"), QStringLiteral("2,x,"), QVariant::fromValue(42));
    ControllerRegistry::instance().put(typed, typed->tag());
    typed->ready();
    // "2,x," splits into "2", "x" and an empty piece, and just 2 survives. The argument 42 is not
    // a list of sources, so the types alone decide which sources are searched.
    ASSERT_TRUE(waitUntil([&] { return typed->searcher().types() == QSet<int>({ 2 }); }));
    EXPECT_TRUE(typed->searcher().sources().empty());
}

TEST_F(LibraryLogicTest, GroupPageFollowsTheSearchAndWorksWithoutIt)
{
    ResultLogic *logic = groupSearch();
    ASSERT_EQ(logic->all()->count(), 1);
    // Holds the same group that the searcher goes on filling; both pages below are built on it.
    const Searcher::GroupPtr group = logic->searcher().allGroups().front();
    ASSERT_EQ(group->books.size(), 1u);

    // The tag is the link to the search: with it the page looks up the results controller and
    // follows it. The second page below gets a tag nobody registered and works from the group
    // alone.
    MoreResultLogic more(QVariant::fromValue(group), logic->tag());
    QAbstractItemModelTester tester(more.books());
    more.ready();
    EXPECT_TRUE(more.following());
    EXPECT_EQ(more.title(), QStringLiteral("山海行记(1)"));
    // The slower source adds its book to the group: the page grows without being asked.
    advanceOnceHeld(1, 400);
    ASSERT_TRUE(waitUntil([&] { return more.books()->count() == 2; }));
    EXPECT_EQ(more.title(), QStringLiteral("山海行记(2)"));
    EXPECT_EQ(more.sourceName(1), QStringLiteral("source b"));

    MoreResultLogic lone(QVariant::fromValue(group), QStringLiteral("no such tag"));
    lone.ready();
    EXPECT_FALSE(lone.following());
    // Both books are there although this page follows nothing, because the slower answer had
    // already been added to the shared group before ready() read it.
    EXPECT_EQ(lone.books()->count(), 2);
    EXPECT_EQ(lone.sourceName(0), QString()); // no source dialog without the search
}

// Each answer, pause and tab of the results page announces the properties it changed, and only
// those: a pause re-runs no binding on the tab counts.
TEST_F(LibraryLogicTest, ResultsPageNotifiesOnlyWhatChanged)
{
    source("a");
    source("b", 100);
    ResultLogic *logic = openResult(QStringLiteral("星河旅人"));
    // The properties that depend on the number of results. The steps that bring no result list
    // them as properties that must stay silent.
    const QStringList counts { "tabCounts", "empty", "progressText" };
    // Each step gives a name, an action, a condition to wait for, then the properties that must
    // notify and those that must not. The steps build on one another: the first also waits until
    // the slow request is held, so that the last can release it. In the last step tabIndex stays
    // silent, because the one automatic move is spent and the user has since chosen tab 2.
    testsupport::checkSteps(logic,
        {
            { "first answer", [&] { logic->ready(); },
                [&] { return logic->exact()->count() == 1 && site.server().delayedOnClock() >= 1; },
                { "tabCounts", "empty", "progressText", "searching", "tabIndex" }, {}, { "progress" } },
            { "pause", [&] { logic->pause(); }, [&] { return !logic->searching(); }, { "searching" },
                counts + QStringList { "tabIndex" } },
            { "resume", [&] { logic->resume(); }, [&] { return logic->searching(); }, { "searching" },
                counts + QStringList { "tabIndex" } },
            { "tab by the user", [&] { logic->setTabIndex(2); }, [] { return true; }, { "tabIndex" },
                counts + QStringList { "searching", "progress" } },
            { "last answer", [&] { siteClock.advance(100); },
                [&] { return logic->searcher().isCompleted() && logic->exact()->count() == 2; },
                { "tabCounts", "progressText", "searching", "progress" }, { "empty", "tabIndex" } },
        });
}

TEST_F(LibraryLogicTest, GroupPageNotifiesOnlyWhatChanged)
{
    ResultLogic *logic = groupSearch();
    ASSERT_EQ(logic->all()->count(), 1);
    MoreResultLogic more(QVariant::fromValue(logic->searcher().allGroups().front()), logic->tag());
    // Pausing changes the search but not the group, so neither property may notify. Removing the
    // results controller ends the following, while the title stays, since the page still holds the
    // group and its two books.
    testsupport::checkSteps(&more,
        {
            { "ready", [&] { more.ready(); }, [] { return true; }, { "following", "title" } },
            { "search moved, group kept", [&] { logic->pause(); }, [] { return true; }, {}, { "following", "title" } },
            { "book joins", [&] { advanceOnceHeld(1, 400); }, [&] { return more.books()->count() == 2; }, { "title" },
                { "following" } },
            { "results page gone", [&] { ControllerRegistry::instance().remove<ResultLogic>(logic->tag()); },
                [&] { return !more.following(); }, { "following" }, { "title" } },
        });
}

TEST_F(LibraryLogicTest, DisablingASourceDropsItsBooks)
{
    source("a");
    source("b");
    ResultLogic *logic = openResult(QStringLiteral("星河旅人"));
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->searcher().isCompleted() && logic->exact()->count() == 2; }));
    // Read before the call below, because afterwards the row belongs to the other source's book or
    // is gone.
    const QString name = logic->sourceName(0, 0);
    logic->disableSource(0, 0);
    // The label counts books, so it falls from (2) to (1) while the tab keeps its single group.
    ASSERT_TRUE(waitUntil([&] { return logic->tabLabels().at(2) == Tr::text("search_all") + "(1)"; }));
    // The change has to reach the database and not just the page: of the two stored sources one is
    // still active, and it is the other one.
    const auto stored = await(Dbm::source()->getActives());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored.front().bookSourceName, name);
}

TEST_F(LibraryLogicTest, EngineAddressReplacesOnlyTheFirstPlaceholder)
{
    // The text is put in as typed: the space in "a b" is not percent-encoded at this step. A
    // pattern without the placeholder comes back unchanged, so the keyword is then lost from the
    // address.
    struct Row {
        const char *pattern, *expected;
    } rows[] = { { "https://e.test/?q={query}", "https://e.test/?q=a b" },
        { "https://e.test/plain", "https://e.test/plain" },
        { "https://e.test/{query}/{query}", "https://e.test/a b/{query}" } };
    for (const Row &r : rows)
        EXPECT_EQ(
            SearchLogic::engineUrl(QString::fromUtf8(r.pattern), QStringLiteral("a b")), QString::fromUtf8(r.expected))
            << r.pattern;
}

TEST_F(LibraryLogicTest, KeywordQueriesKeepOnlyTheLatestAnswer)
{
    std::vector<Book> books(3);
    const char *names[] = { "alpha", "alps", "beta" };
    // The order of 1 puts the books on the shelf, which is what the search page lists; the
    // numbered URLs keep the three apart.
    for (int i = 0; i < 3; ++i) {
        books[size_t(i)].bookUrl = QStringLiteral("local://%1").arg(i);
        books[size_t(i)].name = QString::fromLatin1(names[i]);
        books[size_t(i)].order = 1;
        await(Dbm::book()->add(books[size_t(i)]));
    }
    SearchLogic logic;
    // Keystrokes faster than the database answers: only the last text's books show.
    for (const char *text : { "a", "al", "alp", "alph" })
        logic.onChanged(QString::fromLatin1(text));
    // "al" and "alp" match both alpha and alps, while "alph" matches alpha alone, so a count of 1
    // can come just from the last text.
    ASSERT_TRUE(waitUntil([&] { return logic.books()->count() == 1; }));
    // Gives a late answer to an earlier text the chance to arrive; if it were accepted, the checks
    // below would see its books.
    testsupport::drainEvents(10);
    EXPECT_EQ(logic.books()->bookAt(0)->name, QStringLiteral("alpha"));
    EXPECT_EQ(logic.keyword(), QStringLiteral("alph"));
    // An empty field is no filter: the whole shelf of three books comes back.
    logic.onChanged(QString());
    ASSERT_TRUE(waitUntil([&] { return logic.books()->count() == 3; }));
}

// Each input of the search page announces the properties it changed, and only those: a new
// keyword in the history re-runs no binding on the type chips or the engines.
TEST_F(LibraryLogicTest, SearchPageInputsNotifyOnlyWhatTheyChanged)
{
    SearchLogic logic;
    const qint64 type = Book::supportedTypes().front();
    // Events queued by the constructor are handled before the recorders start, so they are not
    // counted against the first step.
    testsupport::drainEvents();
    testsupport::ModelSignals types(logic.types()), engines(logic.engines());
    testsupport::checkSteps(&logic,
        {
            { "type chip", [&] { logic.setTypeChecked(int(type), true); },
                [&] { return testsupport::column(*logic.types(), "checked").value(0).toBool(); }, {},
                { "hotKeywords", "recentKeywords" } },
            { "keyword kept", [&] { await(logic.addKeyword(QStringLiteral("星河"))); },
                [&] { return logic.recentKeywords().contains(QStringLiteral("星河")); }, { "recentKeywords" },
                { "activeCount" } },
            { "history cleaned", [&] { logic.cleanKeywords(); }, [&] { return logic.recentKeywords().isEmpty(); },
                { "recentKeywords" }, { "activeCount" } },
        });
    // Only the chosen chip changed; the engines stayed.
    EXPECT_EQ(types.take(), QStringList { "change 0-0" });
    // The recorders ran through all the steps, so this also shows that adding and clearing
    // keywords left the engines alone.
    EXPECT_EQ(engines.take(), QStringList());
    EXPECT_EQ(testsupport::column(*logic.types(), "type").value(0), QVariant(int(type)));
}

TEST_F(LibraryLogicTest, PinOnASearchedBookTogglesAsOnTheShelf)
{
    Book book;
    book.bookUrl = QStringLiteral("local://pin");
    book.name = QStringLiteral("pinned");
    book.order = 1;
    await(Dbm::book()->add(book));
    SearchLogic logic;
    logic.onChanged(QStringLiteral("pin"));
    ASSERT_TRUE(waitUntil([&] { return logic.books()->count() == 1; }));
    // The same action is sent twice: the first call sets the pin and the second takes it off.
    for (const bool expected : { true, false }) {
        logic.onAction(0, QStringLiteral("common_pin"));
        // The stored book and the listed one are awaited separately, since the list is updated on
        // its own after the database. The size is checked first, so that front() is not called on
        // an empty result.
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<Book> stored = await(Dbm::book()->getsBy(book.name));
            return stored.size() == 1 && BookProps::pin(stored.front()) == expected;
        }));
        ASSERT_TRUE(waitUntil(
            [&] { return logic.books()->count() == 1 && BookProps::pin(*logic.books()->bookAt(0)) == expected; }));
    }
}

TEST_F(LibraryLogicTest, EditModeSelectsAcrossKeywordsAndShiftsTheSelectionOut)
{
    // Two of the three names contain "al"; the third shows that selecting everything stops at the
    // listed books.
    for (const char *name : { "alpha", "alps", "beta" }) {
        Book b;
        b.bookUrl = QStringLiteral("local://") + QString::fromLatin1(name);
        b.name = QString::fromLatin1(name);
        b.order = 1;
        await(Dbm::book()->add(b));
    }
    SearchLogic logic;
    logic.onChanged(QStringLiteral("al"));
    ASSERT_TRUE(waitUntil([&] { return logic.books()->count() == 2; }));
    logic.toggleEdit();
    EXPECT_TRUE(logic.editing());
    // A tap selects instead of opening; a second tap drops it again.
    logic.openBook(0);
    EXPECT_EQ(logic.selection(), QStringList({ logic.books()->bookAt(0)->bookUrl }));
    // The recording hook from SetUp was not called, so the tap did not reach the opening of a
    // book.
    EXPECT_TRUE(m_opened->empty());
    logic.openBook(0);
    EXPECT_TRUE(logic.selection().isEmpty());
    // With nothing selected the toggle takes every listed book, here two.
    logic.toggleSelection();
    EXPECT_TRUE(logic.allSelected());
    EXPECT_EQ(logic.selectedElements().size(), 2u);

    // Another keyword keeps the selection; only its listed books are acted on.
    logic.onChanged(QStringLiteral("alph"));
    ASSERT_TRUE(waitUntil([&] { return logic.books()->count() == 1; }));
    // The selection holds the URLs of alpha and alps, while the list shows just alpha.
    // selectedElements() is the overlap of the two, one book, and allSelected() asks about listed
    // books, so it is still true.
    EXPECT_EQ(logic.selection().size(), 2);
    ASSERT_EQ(logic.selectedElements().size(), 1u);
    EXPECT_TRUE(logic.allSelected());
    logic.shiftOutSelection();
    // The whole selection is cleared, including alps, which was selected but not listed and is
    // therefore left on the shelf, as the check of its order shows.
    ASSERT_TRUE(waitUntil([&] { return logic.selection().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = await(Dbm::book()->getsBy(QStringLiteral("alpha")));
        return stored.empty() || stored.front().order < 1; // off the shelf, or gone without a history
    }));
    EXPECT_GE(await(Dbm::book()->getsBy(QStringLiteral("alps"))).front().order, 1);
    EXPECT_TRUE(logic.editing());
    logic.toggleSelection();
    logic.changeEdit();
    EXPECT_FALSE(logic.editing());
    EXPECT_TRUE(logic.selection().isEmpty());
}

TEST_F(LibraryLogicTest, SearchOpensWebResultsOrSourcesAndReusesAnOpenResultsPage)
{
    SearchLogic logic;
    logic.ready();
    // Awaited, so that search() decides on a loaded set of sources, which is empty at this point.
    await(logic.loadSearch());
    // A web address opens the web view unchanged and is not recorded.
    logic.setField(QStringLiteral("HTTPS://Example.test/Book"));
    logic.search();
    // The route is opened asynchronously, and baseName() leaves out the parameters, so the
    // comparison is with the bare path.
    ASSERT_TRUE(waitUntil([] { return R::baseName(Router::instance().currentRoute()) == "/web"; }));
    EXPECT_EQ(Router::instance().parameters(Router::instance().top()->id).value("url").toString(),
        QStringLiteral("HTTPS://Example.test/Book"));
    Router::instance().pop();
    // No source to search: the source list opens instead of the results.
    logic.setField(QStringLiteral("星河旅人"));
    logic.search();
    ASSERT_TRUE(waitUntil([] { return R::baseName(Router::instance().currentRoute()) == "/source"; }));
    Router::instance().pop();
    testsupport::drainEvents(10);
    // Covers both attempts above: neither the web address nor the keyword without a source went
    // into the history.
    EXPECT_TRUE(await(Dbm::searchKeyword()->getRecents()).empty());

    source("a");
    // A source has been stored since the first load, so the set is loaded again before the same
    // field text, still in place, is searched.
    await(logic.loadSearch());
    EXPECT_EQ(logic.activeCount(), 1);
    logic.search();
    ASSERT_TRUE(waitUntil([] { return R::baseName(Router::instance().currentRoute()) == "/result"; }));
    const RouteRef result = *Router::instance().top();
    EXPECT_EQ(Router::instance().parameters(result.id).value("keyword").toString(), QStringLiteral("星河旅人"));
    ASSERT_TRUE(waitUntil([] { return await(Dbm::searchKeyword()->getRecents()).size() == 1; }));

    // With the results page open further down, a search of the same keyword goes back to it.
    auto *open = openResult(QStringLiteral("星河旅人"));
    // No page is built in this test, so the controller that the results page would make is made by
    // hand, under the tag the next search looks for.
    open->ready();
    ASSERT_TRUE(waitUntil([&] { return open->searcher().isCompleted() && open->exact()->count() == 1; }));
    Router::instance().pushNamed(QStringLiteral("/search"));
    // Each run has a higher id than the one before. Remembering it lets the test wait for a new
    // run instead of mistaking the finished one for it.
    const quint64 run = open->searcher().runId();
    logic.search();
    ASSERT_TRUE(waitUntil([&] { return open->searcher().runId() > run; }));
    // The same route id means that the pages above were closed and no second results page was
    // pushed.
    EXPECT_EQ(Router::instance().top()->id, result.id);
    ASSERT_TRUE(waitUntil([&] { return open->searcher().isCompleted() && open->exact()->count() == 1; }));
    EXPECT_EQ(site.server().count("/multi/a/search"), 2); // its cache was dropped
}

namespace {

// Awaits the value with which the route is closed. The caller does not wait, so the coroutine
// outlives the call: its parameters are taken by value and the result goes into shared storage.
QCoro::Task<void> keepRouteResult(QString name, QVariant argument, std::shared_ptr<QVariant> out)
{
    *out = co_await Router::instance().push(name, argument);
}

} // namespace

TEST_F(LibraryLogicTest, ChangeOfSourceMarksTheCurrentBookAndReturnsThePick)
{
    source("a");
    source("b", 100);
    source("c", 200);
    // The same URL that the first source returns for this title, so one of the three result rows
    // is the current book and the other two are alternatives.
    Book current;
    current.bookUrl = site.url("/multi/a/book/1");
    current.origin = site.url("/src/a");
    current.name = QStringLiteral("星河旅人");
    current.author = QStringLiteral("林远");
    const QVariant argument = BookExtra::routeArgument(current);
    Router::instance().pushNamed(QStringLiteral("/")); // the last route is never popped

    struct Case {
        const char *name;
        const char *pickedSource; // null: the current book
    } cases[] = { { "another source", "b" }, { "the current source", nullptr } };
    // The total of delayed answers so far. Each round adds two, for the second and third source,
    // so the waits are for 2 and then for 4.
    int held = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second round could be served from the results the first one stored, and
        // the two delayed requests it waits for would not come.
        await(Dbm::searchBook()->deleteKeyword(current.name));
        // A string marks "no result yet". The current book yields a null result, so emptiness
        // alone could not tell a finished route from one still open; a change of type can.
        auto result = std::make_shared<QVariant>(QStringLiteral("pending"));
        keepRouteResult(QStringLiteral("/change"), argument, result);
        // Works beside the route pushed above and from the same argument; pick() closes that
        // route, and the value arrives in `result`.
        ChangeSourceLogic logic(argument);
        logic.ready();
        held += 2;
        // One step of 200 releases both delays, 100 and 200, at once.
        advanceOnceHeld(held, 200);
        ASSERT_TRUE(waitUntil([&] { return logic.searcher().isCompleted() && logic.exact()->count() == 3; }))
            << logic.searcher().totalCount() << " sources, " << logic.exact()->count() << " exact";
        EXPECT_EQ(logic.searcher().author(), QStringLiteral("林远"));
        EXPECT_EQ(logic.tabIndex(), 0);
        int row = -1;
        // The rows stand in the order the answers were taken in, so the row to pick is looked up
        // by URL. The same loop checks that no other row is marked as current.
        for (int i = 0; i < 3; ++i) {
            const QString url = logic.exact()->bookAt(i)->bookUrl;
            EXPECT_EQ(logic.mark(0, i), url == current.bookUrl ? "current" : "") << url.toStdString();
            if (url
                == (c.pickedSource ? site.url(QStringLiteral("/multi/%1/book/1").arg(c.pickedSource))
                                   : current.bookUrl))
                row = i;
        }
        ASSERT_GE(row, 0);
        // Picking pauses the search and hands the book back. A different book is then marked as
        // tried, while the current one keeps its mark and returns nothing.
        logic.pick(0, row);
        EXPECT_TRUE(logic.searcher().isPaused());
        EXPECT_EQ(logic.mark(0, row), c.pickedSource ? "tried" : "current");
        ASSERT_TRUE(waitUntil([&] { return result->metaType() != QMetaType::fromType<QString>(); }));
        if (c.pickedSource)
            EXPECT_EQ(result->value<std::shared_ptr<Book>>()->bookUrl, site.url("/multi/b/book/1"));
        else
            EXPECT_TRUE(result->isNull() || !result->isValid());
    }
}

// Sources that answer at once reach the models in batches: whatever the batches, the tabs end with
// every book once, in the order the searcher holds them, and no model was reset on the way (a
// view keeps the rows it shows). Two sources of one site answer the same books: one row each.
TEST_F(LibraryLogicTest, ResultsArrivingInBatchesEndCompleteInOrderAndOnce)
{
    constexpr int kSites = 8;
    for (int i = 0; i < kSites; ++i)
        source(QStringLiteral("s%1").arg(i));
    auto twin = source(QStringLiteral("twin"));
    twin->searchUrl = QStringLiteral("/multi/s3/search?q={{key}}&delay=0");
    // source() has already stored the twin with a path of its own. Writing it again under the same
    // key points it at the path of s3, so it answers with the URLs that s3 also returns.
    await(Dbm::source()->upsert({ *twin }));

    ResultLogic *logic = openResult(QStringLiteral("星河旅人"));
    // In fatal mode a broken model rule ends the test program on the spot, so a fault in one batch
    // cannot be hidden by the next.
    QAbstractItemModelTester exactTester(logic->exact(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester allTester(logic->all(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy exactResets(logic->exact(), &QAbstractItemModel::modelReset);
    QSignalSpy allResets(logic->all(), &QAbstractItemModel::modelReset);
    int inserted = 0;
    // The row range includes both ends: an insert of rows 2 to 4 adds 3.
    QObject::connect(logic->exact(), &QAbstractItemModel::rowsInserted,
        [&inserted](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    logic->ready();
    // Nine sources have to be counted and finished, and the model has to have caught up with the
    // searcher, which can be a batch ahead of it.
    ASSERT_TRUE(waitUntil([&] {
        return logic->searcher().totalCount() == kSites + 1 && logic->searcher().isCompleted()
            && logic->exact()->count() == int(logic->searcher().exactBooks().size());
    }));

    QStringList want;
    for (const auto &book : logic->searcher().exactBooks())
        want << book->bookUrl;
    const QStringList rows = rowsOf(*logic->exact());
    EXPECT_EQ(rows, want);
    // Nine sources give eight rows, because the twin's book has the URL of one already there.
    EXPECT_EQ(rows.size(), kSites) << rows.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), rows.size());
    for (int i = 0; i < kSites; ++i)
        EXPECT_TRUE(rows.contains(site.url(QStringLiteral("/multi/s%1/book/1").arg(i)))) << i;
    // Rows inserted over the whole run equal the rows at the end, so none was taken out and put
    // back on the way.
    EXPECT_EQ(inserted, kSites);
    EXPECT_EQ(exactResets.size(), 0);
    // One name: one group on the all tab, holding every book in the same order.
    ASSERT_EQ(logic->all()->count(), 1);
    EXPECT_EQ(logic->all()->groupAt(0), logic->searcher().allGroups().front());
    EXPECT_EQ(logic->all()->data(logic->all()->index(0), ResultGroupModel::SizeRole).toInt(), kSites);
    EXPECT_EQ(allResets.size(), 0);
    // Exact books, author groups and all books, in the order of the tabs: 8, 0 and 8.
    EXPECT_EQ(logic->tabCounts(), (QList<int> { kSites, 0, kSites }));
}
