/*
 * Runs the pages for changing a book's source, browsing one group of results and choosing a cover
 * against a fake book site. Stored sources point their searches at that site, whose delayed
 * answers are held until the test advances a manual clock, so a test decides when a slow source
 * replies. Searcher collects the answers, and the pages show them as groups, flat lists and tabs.
 * A pick closes its page and travels back as the result of the router push that opened it, which
 * pushKeepingResult() catches. Sources must be stored before a page's ready() starts the search.
 */
#include "ui/library/ChangeCoverLogic.h"

#include "tests/support/NotifyWatch.h"
#include "ui/library/ChangeSourceLogic.h"
#include "ui/library/LibraryScreens.h"
#include "ui/library/MoreBookLogic.h"

#include "JsEngine.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "business/prefs/Prefs.h"
#include "common/Tr.h"
#include "context/ClockTimer.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::waitUntil;

namespace {

// The arguments are taken by value because the coroutine goes on after its caller has returned,
// until the pushed page closes. The shared pointer keeps the place for the result alive that long,
// even if the test has already ended.
QCoro::Task<void> keepResult(QString name, QVariant argument, QVariantMap parameters, std::shared_ptr<QVariant> out)
{
    *out = co_await Router::instance().push(name, argument, parameters);
}

std::shared_ptr<QVariant> pushKeepingResult(
    const QString &name, const QVariant &argument = {}, const QVariantMap &parameters = {})
{
    // A marker string is used because an invalid QVariant is itself a possible result, the one a
    // page gives when it closes without a pick.
    auto out = std::make_shared<QVariant>(QStringLiteral("pending"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    keepResult(name, argument, parameters, out);
    return out;
}

bool resultArrived(const std::shared_ptr<QVariant> &result)
{
    return *result != QVariant(QStringLiteral("pending"));
}

// Holds the fake site with its clock and prepares the directories, preferences, scripts and routes
// the pages need. The helpers store sources and build the books those sources answer with, matched
// by a short id.
class CoverAndGroupLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        // This is a static setting, so it holds for every search the tests start.
        Searcher::taskTimeout = 3000ms;
        // From here on a delayed answer waits for siteClock rather than real time, and stays held
        // until a test advances it.
        site.server().delayOn(&siteClock);
        LibraryScreens::install();
        Router::instance().pushNamed(QStringLiteral("/")); // the last route is never popped
    }
    void TearDown() override
    {
        // The site lets go of the clock before anything else is torn down.
        site.server().delayOn(nullptr);
        Router::instance().reset();
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // A stored source searching /multi/ID, answering `delayMs` after it is asked on the site's
    // clock; `covers` false drops
    // the cover rule of its search.
    std::shared_ptr<BookSource> source(const QString &id, int delayMs = 0, bool covers = true)
    {
        auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        EXPECT_TRUE(s);
        // The id makes this URL differ for each source, so several made from the same template are
        // stored side by side.
        s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s->bookSourceName = QStringLiteral("source ") + id;
        // arg() fills only %1 and %2 and leaves {{key}} for the search to replace. The id "b" with
        // a delay of 300 gives /multi/b/search?q={{key}}&delay=300.
        s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}&delay=%2").arg(id).arg(delayMs);
        if (!covers)
            s->ruleSearch.coverUrl.clear();
        s->weight = 1;
        s->enabled = true;
        await(Dbm::source()->upsert({ *s }));
        return s;
    }
    Book bookOf(const QString &id) const
    {
        // The URL is the one the site answers with for this id, and the origin equals the
        // bookSourceUrl set by source(). A book built here therefore matches a search result
        // without being stored.
        Book b;
        b.bookUrl = site.url(QStringLiteral("/multi/%1/book/1").arg(id));
        b.origin = site.url(QStringLiteral("/src/") + id);
        b.name = QStringLiteral("星河旅人");
        b.author = QStringLiteral("林远");
        return b;
    }

    // Waits until `done`, releasing every answer the site holds as it comes.
    bool waitReleasing(const std::function<bool()> &done)
    {
        // The clock moves on at every poll, not once, because a request may reach the site only
        // after the wait has begun. A step of 1000 exceeds the delays used with this helper, so
        // one poll releases whatever is held.
        return waitUntil([&] {
            siteClock.advance(1000);
            return done();
        });
    }

    // Members are destroyed in reverse order of declaration, so this one has to stay above the
    // site that points to it.
    ManualTimerClock siteClock; // outlives the site
    FakeBookSite site;
};

} // namespace

TEST_F(CoverAndGroupLogicTest, GroupOfTheChangeOfSourceGrowsMarksAndReturnsThePick)
{
    source("a");
    // Held for 300 on the site's clock, so the group opens with the answer of "a" alone.
    source("b", 300);
    const Book current = bookOf("a");
    const auto changed = pushKeepingResult(QStringLiteral("/change"), BookExtra::routeArgument(current));
    // The controller appears only once the pushed page has been built, so it can't be looked up
    // straight after the push.
    ASSERT_TRUE(waitUntil([] { return ControllerRegistry::instance().isRegistered<ChangeSourceLogic>(); }));
    auto *change = ControllerRegistry::instance().find<ChangeSourceLogic>();
    change->ready();
    ASSERT_TRUE(waitUntil([&] { return change->all()->count() == 1; }));
    // This is the searcher's own group, shared and not copied, so a book found later also reaches
    // the page opened on it.
    const Searcher::GroupPtr group = change->searcher().allGroups().front();

    Router::instance().pushNamed(QStringLiteral("/changeMore"));
    MoreBookLogic more(QVariant::fromValue(group), {});
    // The tester watches the model for inconsistent row signals while the second book is inserted.
    QAbstractItemModelTester tester(more.books());
    more.ready();
    EXPECT_EQ(more.title(), QStringLiteral("星河旅人(1)"));
    EXPECT_EQ(more.currentRow(), 0);
    EXPECT_EQ(more.mark(0), QStringLiteral("current"));
    // The slower source joins the group while the page is open.
    ASSERT_TRUE(waitUntil([&] { return site.server().delayedOnClock() == 1; }));
    siteClock.advance(300);
    ASSERT_TRUE(waitUntil([&] { return more.books()->count() == 2; }));
    EXPECT_EQ(more.title(), QStringLiteral("星河旅人(2)"));
    // The rows may be reordered when the second book arrives, so the other row is worked out from
    // the current one.
    const int other = more.currentRow() == 0 ? 1 : 0;
    EXPECT_EQ(more.mark(other), QString());

    // The pick closes this page, then the change of source with the picked book.
    more.pick(other);
    ASSERT_TRUE(waitUntil([&] { return resultArrived(changed); }));
    EXPECT_EQ(changed->value<std::shared_ptr<Book>>()->bookUrl, bookOf("b").bookUrl);
    EXPECT_EQ(R::baseName(Router::instance().currentRoute()), QStringLiteral("/"));
}

TEST_F(CoverAndGroupLogicTest, GroupWithoutTheCurrentBookOrWithoutTheChangeOfSource)
{
    source("a");
    source("b");
    // No source is stored for "z", so the search never returns the current book.
    const auto changed = pushKeepingResult(QStringLiteral("/change"), BookExtra::routeArgument(bookOf("z")));
    ASSERT_TRUE(waitUntil([] { return ControllerRegistry::instance().isRegistered<ChangeSourceLogic>(); }));
    auto *change = ControllerRegistry::instance().find<ChangeSourceLogic>();
    change->ready();
    // Both sources answer with the same title and author, which fall into one group: one row here,
    // two books inside it.
    ASSERT_TRUE(waitUntil([&] { return change->searcher().isCompleted() && change->all()->count() == 1; }));
    const QVariant group = QVariant::fromValue(change->searcher().allGroups().front());

    MoreBookLogic more(group, {});
    more.ready();
    EXPECT_EQ(more.books()->count(), 2);
    EXPECT_EQ(more.currentRow(), -1); // nothing to scroll to
    EXPECT_EQ(more.mark(0), QString());

    // Under a tag nobody holds: no marks, and a pick only leaves the page.
    Router::instance().pushNamed(QStringLiteral("/changeMore"));
    MoreBookLogic lone(group, QStringLiteral("no such tag"));
    lone.ready();
    EXPECT_EQ(lone.books()->count(), 2);
    EXPECT_EQ(lone.currentRow(), -1);
    lone.pick(0);
    EXPECT_EQ(R::baseName(Router::instance().currentRoute()), QStringLiteral("/change"));
    // Gives a result sent by mistake time to arrive before checking that the change of source is
    // still open.
    testsupport::drainEvents(10);
    EXPECT_FALSE(resultArrived(changed));
}

TEST_F(CoverAndGroupLogicTest, CoverSearchMovesToExactNamesUnlessATabWasTouchedAndReturnsTheCover)
{
    source("a");
    // Its results have no cover, since its search has no rule for one, and they arrive after those
    // of "a".
    source("b", 100, false);
    struct Case {
        const char *name;
        bool touch;
        int expectedTab;
    } cases[] = { { "the page moves to the exact names", false, 0 }, { "a tapped tab stays", true, 1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Results kept from the previous case are removed, so each case starts its search from
        // nothing.
        await(Dbm::searchBook()->deleteKeyword(QStringLiteral("星河旅人")));
        // The spaces around the name are trimmed, as the progress text below shows.
        ChangeCoverLogic logic(QStringLiteral(" 星河旅人 "), QStringLiteral("old.png"));
        QAbstractItemModelTester tester(logic.all());
        // Both calls put the page on tab 1, but only touchTab() counts as the user's choice. After
        // setTabIndex() the page is still free to move to tab 0 when exact names are found.
        if (c.touch)
            logic.touchTab(1);
        else
            logic.setTabIndex(1);
        logic.ready();
        ASSERT_TRUE(waitReleasing([&] { return logic.searcher().isCompleted() && logic.exact()->count() == 2; }));
        EXPECT_EQ(logic.tabIndex(), c.expectedTab);
        EXPECT_EQ(logic.all()->count(), 2);
        EXPECT_EQ(logic.progressText(), QStringLiteral("星河旅人 (2/2)"));
        EXPECT_EQ(logic.tabLabels().at(0), Tr::text("search_hint") + "(2)");
        EXPECT_FALSE(logic.searching());
    }

    // A pick ends the page with the result's cover URL; a result without a cover gives "".
    for (const bool withCover : { true, false }) {
        SCOPED_TRACE(withCover ? "with a cover" : "without a cover");
        ChangeCoverLogic logic(QStringLiteral("星河旅人"), {});
        logic.ready();
        ASSERT_TRUE(waitReleasing([&] { return logic.exact()->count() == 2; }));
        int row = 0;
        // Skips rows of the wrong kind: those without a cover when one is wanted, those with one
        // when not. It ends because both results are in, one of each kind.
        while (logic.exact()->bookAt(row)->coverUrl.isEmpty() == withCover)
            ++row;
        const QString cover = logic.exact()->bookAt(row)->coverUrl;
        EXPECT_EQ(cover.isEmpty(), !withCover);
        // The page is pushed only now, to give the pick a route to close and a result to deliver.
        const auto result = pushKeepingResult(QStringLiteral("/changeCover"));
        logic.pickResult(0, row);
        EXPECT_TRUE(logic.searcher().isPaused() || logic.searcher().isCompleted());
        ASSERT_TRUE(waitUntil([&] { return resultArrived(result); }));
        // The type matters for the result without a cover: an empty string still says that
        // something was picked, while leaving with back gives no string at all.
        EXPECT_EQ(result->typeId(), QMetaType::QString);
        EXPECT_EQ(result->toString(), cover);
    }
}

// The search's progress and a tab change notify their own properties, and only those.
TEST_F(CoverAndGroupLogicTest, CoverPageInputsNotifyOnlyWhatTheyChanged)
{
    source("a");
    source("b", 100, false);
    await(Dbm::searchBook()->deleteKeyword(QStringLiteral("星河旅人")));
    ChangeCoverLogic logic(QStringLiteral("星河旅人"), QStringLiteral("old.png"));
    // A touched tab keeps the end of the search from moving the page, so tabIndex can be listed as
    // quiet in the first step.
    logic.touchTab(1);
    // `flickers` holds properties that change and come back within a step, as `searching` does
    // when it turns on and off again.
    struct Step {
        const char *name;
        std::function<void()> change;
        std::function<bool()> done;
        QStringList changed, quiet, flickers;
    };
    const std::vector<Step> steps {
        { "search", [&] { logic.ready(); },
            [&] { return logic.searcher().isCompleted() && logic.exact()->count() == 2; },
            { "progressText", "tabLabels" }, { "cover", "tabIndex" }, { "searching" } },
        { "tab", [&] { logic.setTabIndex(2); }, [] { return true; }, { "tabIndex" },
            { "cover", "tabLabels", "progress", "progressText", "searching", "images" }, {} },
    };
    // Created after the tab was touched, so that change is not counted in the first step.
    testsupport::NotifyWatch watch(&logic);
    for (const Step &step : steps) {
        step.change();
        ASSERT_TRUE(waitReleasing(step.done)) << step.name;
        EXPECT_TRUE(watch.check(step.changed, step.quiet, step.flickers)) << step.name;
    }
}

TEST_F(CoverAndGroupLogicTest, ReadsItsRouteAndSearchesNothingWithoutAName)
{
    source("a");
    // The name and the cover come as route parameters here, not as constructor arguments, and the
    // name is trimmed in the same way.
    const auto result = pushKeepingResult(
        QStringLiteral("/changeCover"), {}, { { "book", QStringLiteral(" 星河旅人 ") }, { "cover", "c.png" } });
    ASSERT_TRUE(waitUntil([] { return ControllerRegistry::instance().isRegistered<ChangeCoverLogic>(); }));
    auto *logic = ControllerRegistry::instance().find<ChangeCoverLogic>();
    logic->ready();
    EXPECT_EQ(logic->keyword(), QStringLiteral("星河旅人"));
    EXPECT_EQ(logic->cover(), QStringLiteral("c.png"));
    ASSERT_TRUE(waitUntil([&] { return logic->exact()->count() == 1; }));
    logic->back();
    ASSERT_TRUE(waitUntil([&] { return resultArrived(result); }));
    EXPECT_FALSE(result->isValid() && result->typeId() == QMetaType::QString); // no cover on back

    ChangeCoverLogic empty({}, {});
    empty.ready();
    // A search started by mistake would have time to show itself here.
    testsupport::drainEvents(20);
    EXPECT_EQ(empty.all()->count(), 0);
    EXPECT_FALSE(empty.searching()); // the empty state, not a spinner
}

TEST_F(CoverAndGroupLogicTest, ImageFolderListsPicturesOnlyAndImportsReadableOnes)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The suffix counts in any letter case, and only the last one: "f.gif.bak" is not a picture.
    for (const char *name : { "a.PNG", "b.jpeg", "c.ttf", "d.txt", "e.WebP", "f.gif.bak" })
        QFile(folder + "/" + name).open(QIODevice::WriteOnly);
    // A directory with a picture's name must not be listed either.
    QDir(folder).mkdir(QStringLiteral("g.png"));
    EXPECT_EQ(ChangeCoverLogic::imageNames(folder), QStringList({ "a.PNG", "b.jpeg", "e.WebP" }));

    // A real picture is copied in and listed through the file event; a damaged one and a
    // missing one are refused.
    ChangeCoverLogic logic({}, QStringLiteral("red.png"));
    logic.ready();
    EXPECT_TRUE(logic.images().isEmpty());
    QImage red(8, 12, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "/red.png"));
    QFile damaged(folder + "/damaged.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a picture");
    // Closing writes out the buffered bytes, so the import reads a file with wrong content rather
    // than an empty one.
    damaged.close();
    // The count covers only the files taken in: one of these three.
    const int taken = logic.importImages({ QUrl::fromLocalFile(folder + "/red.png"),
        QUrl::fromLocalFile(folder + "/damaged.png"), QUrl::fromLocalFile(folder + "/missing.png") });
    EXPECT_EQ(taken, 1);
    // The list is refreshed by the file event and not by the import call, so it has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return logic.images() == QStringList({ "red.png" }); }));
    // A refused file must leave nothing behind in the image folder.
    EXPECT_FALSE(QFile::exists(Folder::image().filePath(QStringLiteral("damaged.png"))));
    EXPECT_EQ(logic.tabLabels().at(2), Tr::text("common_local") + "(1)");
}
