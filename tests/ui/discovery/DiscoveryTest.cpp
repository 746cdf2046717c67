/*
 * Drives the discovery page's controllers, and finally its QML, against a local fake book site, a
 * real source database and stored preferences. Sources are stored first, then the page controller
 * picks one of them, the categories' controller picks one of its categories, and that category's
 * books controller fetches list pages over HTTP. Tests steer this chain from the outside by
 * picking, tabbing, hiding, deleting or changing preferences, then wait for the controllers' flags
 * before reading results. The controllers live in a shared registry, so each test ends by clearing
 * it and repairing the database. Some tests check the resulting values, others check which
 * property notifications a step fires.
 */
#include "ui/discovery/ChildrenLogic.h"
#include "ui/discovery/DiscoveryLogic.h"
#include "ui/discovery/DiscoveryRoutes.h"

#include "JsEngine.h"
#include "business/book/BookUtils.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/PrefsOther.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/images/NetImageProvider.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::waitUntil;

namespace {

// %1 stands in both the link and the author, so the id fills both; the name goes into %2 last,
// which keeps a percent sign inside it from being substituted again. For id 2 the link is /book/2.
QString bookHtml(int id, const QString &name)
{
    return QStringLiteral("<div class=\"book\"><h3 class=\"name\"><a href=\"/book/%1\">%2</a></h3>"
                          "<span class=\"author\">作者%1</span></div>\n")
        .arg(id)
        .arg(name);
}

// An empty id list still gives a valid page with status and body, just without books; that is how
// the routes express the end of a category. The charset is spelled out because the names are not
// ASCII.
HttpResponse bookPage(const QList<int> &ids)
{
    QString body = QStringLiteral("<html><body>");
    for (int id : ids)
        body += bookHtml(id, QStringLiteral("书%1").arg(id));
    return HttpResponse::text((body + QStringLiteral("</body></html>")).toUtf8(), "text/html; charset=utf-8");
}

// "page=" is five characters, so for /overlap?page=2 the text from q + 5 on is "2". A target
// without the parameter counts as page 1. The number has to be the last thing in the target,
// because toInt() gives 0 when other text follows it.
int pageOf(const HttpRequest &req)
{
    const int q = req.target.indexOf("page=");
    return q < 0 ? 1 : req.target.mid(q + 5).toInt();
}

class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        JsEngine::loadPresetJsSync();
        // This is a static setting, so it outlives the test. At zero a refresh starts without the
        // usual pause and the waits below stay short.
        ChildBooksLogic::refreshDelay = std::chrono::milliseconds(0);
        // Page 2 repeats a book of page 1; page 3 is the end.
        site.server().route("GET", "/overlap", [](const HttpRequest &req) {
            const int page = pageOf(req);
            return bookPage(page == 1 ? QList<int> { 1, 2 } : page == 2 ? QList<int> { 2, 3 } : QList<int> {});
        });
        site.server().routePrefix("GET", "/cover/", [](const HttpRequest &) {
            QImage image(60, 80, QImage::Format_RGB32);
            image.fill(QColor(0x5c6bc0));
            return HttpResponse::png(image);
        });
        site.server().route("GET", "/empty", [](const HttpRequest &) { return bookPage({}); });
        // A server error with a readable body: the request itself completes, so this exercises a
        // bad answer rather than a lost connection.
        site.server().route("GET", "/broken", [](const HttpRequest &) {
            HttpResponse r = HttpResponse::text("down");
            r.status = 500;
            return r;
        });
    }
    void TearDown() override
    {
        // The controllers go first, so that no page of the finished test is left to react to the
        // database repair. Draining then lets events already queued run out before the next test
        // creates its own controllers.
        ControllerRegistry::instance().clear();
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // A source whose discovery lists the given categories ("title::path" lines).
    BookSource source(const QString &name, const QString &path, const QString &explore, qint64 weight = 1)
    {
        // The template supplies the parsing rules; the lines below replace what tells sources
        // apart. The sources share one server, so path merely makes bookSourceUrl, the key used
        // for lookup, distinct. Category paths begin with a slash and therefore reach the site's
        // root routes, whichever source they belong to.
        std::shared_ptr<BookSource> s = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
        EXPECT_TRUE(s);
        s->bookSourceName = name;
        s->bookSourceUrl = site.url(path);
        s->exploreUrl = explore;
        s->enabledExplore = true;
        s->weight = weight;
        return *s;
    }
    // Waits for the write, so a controller created or asked to choose afterwards finds the sources
    // in the database.
    void store(std::vector<BookSource> sources) { await(Dbm::source()->upsert(std::move(sources))); }

    // The page controller and the categories' controller, the first choice made.
    ChildBooksLogic *openPage()
    {
        // Sources and preferences have to be in place before this call, since ready() starts the
        // first choice from them. The page controller comes before the categories because the
        // books take their source from it.
        page = DiscoveryLogic::shared();
        page->ready();
        children = ChildrenLogic::shared();
        children->ready();
        ChildBooksLogic *books = children->books();
        // This wait covers the choice of discovery, not the books: their first page may still be
        // on its way. Tests that need the books wait further for page() == 2.
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return books;
    }
    static QStringList names(ChildBooksLogic *books)
    {
        QStringList list;
        for (const auto &b : books->model()->books())
            list << b->name;
        return list;
    }
    // Also true before a load has begun, so waits pair it with a page number, noMore() or failed()
    // that shows the load has happened.
    static bool settled(ChildBooksLogic *books) { return !books->refreshing() && !books->loadingMore(); }

    FakeBookSite site;
    // Borrowed from the registry, not owned. Both pointers are good only until the registry drops
    // the controllers, at the latest in TearDown.
    DiscoveryLogic *page = nullptr;
    ChildrenLogic *children = nullptr;
};

// The order matters, as tests address categories by index: 0 has overlapping pages, 1 is empty, 2
// answers with status 500. {{page}} is replaced by the page number when a request is built.
const QString kCategories
    = QStringLiteral("重叠::/overlap?page={{page}}\n空::/empty?page={{page}}\n坏::/broken?page={{page}}");

TEST_F(DiscoveryTest, WithoutUsableDiscoveryThePageIsEmptyAndStopsLoading)
{
    auto *logic = DiscoveryLogic::shared();
    EXPECT_TRUE(logic->loading()) << "loading from creation until the first choice ends";
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return !logic->loading(); }));
    EXPECT_EQ(logic->count(), 0);
    EXPECT_TRUE(logic->title().isEmpty());

    // A source without categories is counted but never shown.
    store({ source(QStringLiteral("无分类"), QStringLiteral("/none"), QStringLiteral("  ")) });
    // The blank category text gives nothing to choose, so this second choice must end like the one
    // on no sources at all, with an empty title.
    await(logic->changeDiscovery());
    EXPECT_TRUE(logic->title().isEmpty());
}

TEST_F(DiscoveryTest, ChoiceFollowsTheRememberedDiscoveryAndFallsBack)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories, 5),
        source(QStringLiteral("乙"), QStringLiteral("/b"), QStringLiteral("都市::/explore/dushi?page={{page}}"), 1) });
    // Both preferences are set before the page opens, because the first choice reads them. /b is
    // remembered although /a carries the greater weight, so a title of 乙 proves that the
    // preference decided.
    PrefsOther::discovery(site.url(QStringLiteral("/b")));
    PrefsOther::discoveryChild(QStringLiteral("/gone"));
    ChildBooksLogic *books = openPage();
    EXPECT_EQ(page->count(), 2);
    EXPECT_EQ(page->title(), QStringLiteral("乙"));
    // The remembered category is missing from this discovery: its first category.
    EXPECT_EQ(children->index(), 0);
    // page() names the next page to ask for: it reads 2 once the first page has been handled, 3
    // after the second.
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    EXPECT_EQ(names(books), QStringList { FakeBookSite::books().at(2).name });
    // The category is remembered by its path as written in the source, placeholder included, and
    // the fallback has replaced the stale /gone.
    EXPECT_EQ(PrefsOther::discoveryChild(), QStringLiteral("/explore/dushi?page={{page}}"));

    // Hiding the shown discovery fires the source event; the page moves to the next usable one.
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/b")), false));
    ASSERT_TRUE(waitUntil([&] { return page->title() == QStringLiteral("甲") && !page->loading(); }));
    EXPECT_EQ(PrefsOther::discovery(), site.url(QStringLiteral("/a")));
    EXPECT_EQ(children->titles(), (QStringList { "重叠", "空", "坏" }));

    // Deleting the shown source: its stored discovery entry stays behind, yet the page leaves it.
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/b")), true));
    // 乙 was enabled again just before, so the count of three needs all of 甲, 乙 and 丙 to be usable.
    store({ source(QStringLiteral("丙"), QStringLiteral("/c"), kCategories, 9) });
    ASSERT_TRUE(waitUntil([&] { return page->count() == 3 && !page->loading(); }));
    // 丙 has to be the shown discovery before it is deleted; otherwise the removal would not force
    // the page to move.
    page->pick(site.url(QStringLiteral("/c")));
    ASSERT_TRUE(waitUntil([&] { return page->title() == QStringLiteral("丙") && !page->loading(); }));
    await(Dbm::source()->remove(site.url(QStringLiteral("/c"))));
    // Either remaining source is accepted here. Hiding 乙 afterwards leaves 甲 as the one usable
    // discovery, so the title is certain again whichever was chosen.
    ASSERT_TRUE(waitUntil([&] { return page->title() != QStringLiteral("丙") && !page->loading(); }));
    EXPECT_EQ(page->count(), 2);
    EXPECT_NE(PrefsOther::discovery(), site.url(QStringLiteral("/c")));
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/b")), false));
    ASSERT_TRUE(waitUntil([&] { return page->title() == QStringLiteral("甲") && !page->loading(); }));

    // The last one hidden too: the empty state, no tabs, the books left as they were.
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/a")), false));
    ASSERT_TRUE(waitUntil([&] { return page->count() == 0 && !page->loading(); }));
    EXPECT_TRUE(children->titles().isEmpty());
}

TEST_F(DiscoveryTest, PageInputsNotifyOnlyWhatTheyChanged)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories, 5),
        source(QStringLiteral("乙"), QStringLiteral("/b"), QStringLiteral("都市::/explore/dushi?page={{page}}"), 1) });
    PrefsOther::discovery(site.url(QStringLiteral("/b")));
    openPage();
    // The step below writes the opposite of the stored value, so it is a real change whatever the
    // preference held before.
    const bool drawer = PrefsOther::drawer();
    const QStringList all { "count", "title", "currentUrl", "drawer" };
    // A step gives its action, the condition that ends it, the properties that must notify and
    // those that must stay silent; a last list names those that may flip on the way, such as
    // loading. Steps run in order on the same page, so each starts from the state the previous one
    // left: "same choice again" relies on 甲 having been picked.
    testsupport::checkSteps(page,
        {
            { "drawer preference", [&] { PrefsOther::drawer(!drawer); }, [&] { return page->drawer() != drawer; },
                { "drawer" }, { "count", "title", "currentUrl" } },
            { "pick", [&] { page->pick(site.url(QStringLiteral("/a"))); },
                [&] { return page->title() == QStringLiteral("甲") && !page->loading(); }, { "title", "currentUrl" },
                { "count", "drawer" }, { "loading" } },
            { "books loaded", [&] { page->touch(); }, [] { return true; }, {}, all },
            { "same choice again", [&] { await(page->changeDiscovery()); }, [] { return true; }, {}, all,
                { "loading" } },
            { "source added",
                [&] {
                    // A third usable source raises the count from 2 to 3, while the choice stays
                    // on the remembered 甲, so title and URL must not notify.
                    store({ source(QStringLiteral("丙"), QStringLiteral("/c"), kCategories, 0) });
                    await(page->changeDiscovery());
                },
                [&] { return page->count() == 3; }, { "count" }, { "title", "currentUrl", "drawer" }, { "loading" } },
        });
}

TEST_F(DiscoveryTest, CategoryInputsNotifyOnlyWhatTheyChanged)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories, 5),
        source(QStringLiteral("乙"), QStringLiteral("/b"), QStringLiteral("都市::/explore/dushi?page={{page}}"), 1) });
    PrefsOther::discovery(site.url(QStringLiteral("/a")));
    openPage();
    // Three titles mean valid indexes 0 to 2, which makes tabTo(3) in the steps below the first
    // index out of range.
    ASSERT_EQ(children->titles().size(), 3);
    // The steps build on each other: the panel must be open before the "chip" step, since
    // changeTo(2) is expected to move the index and close the panel together. The last step leaves
    // index 2 for a discovery with a single category, so the index has to notify along with the
    // titles.
    testsupport::checkSteps(children,
        {
            { "tab", [&] { children->tabTo(1); }, [&] { return children->index() == 1; }, { "index" },
                { "titles", "panelOpen" } },
            { "same tab", [&] { children->tabTo(1); }, [] { return true; }, {}, { "titles", "index", "panelOpen" } },
            { "tab out of range", [&] { children->tabTo(3); }, [] { return true; }, {},
                { "titles", "index", "panelOpen" } },
            { "panel", [&] { children->togglePanel(); }, [&] { return children->panelOpen(); }, { "panelOpen" },
                { "titles", "index" } },
            { "chip", [&] { children->changeTo(2); }, [&] { return children->index() == 2; }, { "index", "panelOpen" },
                { "titles" } },
            { "other discovery", [&] { page->pick(site.url(QStringLiteral("/b"))); },
                [&] { return children->titles() == QStringList { "都市" } && !page->loading(); }, { "titles", "index" },
                { "panelOpen" } },
        });
}

TEST_F(DiscoveryTest, BookLoadsNotifyOnlyWhatTheyChanged)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories) });
    ChildBooksLogic *books = openPage();
    // The steps need a finished first page. From there the counter goes 2 to 3 on the overlapping
    // page and 3 to 4 on the empty one, which also sets noMore; the refresh brings it back to 2
    // and clears noMore.
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    testsupport::checkSteps(books,
        {
            { "next page", [&] { books->loadMore(); }, [&] { return books->page() == 3 && settled(books); }, { "page" },
                {}, { "loadingMore" } },
            { "last page", [&] { books->loadMore(); }, [&] { return books->noMore() && settled(books); },
                { "page", "noMore" }, {}, { "loadingMore" } },
            { "nothing further", [&] { books->loadMore(); }, [] { return true; }, {},
                { "page", "refreshing", "noMore" } },
            { "refresh", [&] { books->refresh(); }, [&] { return books->page() == 2 && settled(books); },
                { "page", "noMore" }, {}, { "refreshing" } },
            // Without the page's source the next category fails; the counter passes 0 and 1 on its
            // way back to 2.
            { "failed category",
                [&] {
                    // This has to be the last step: with the page controller gone, the books have
                    // no source left to load from.
                    ControllerRegistry::instance().remove<DiscoveryLogic>();
                    children->tabTo(1);
                },
                [&] { return books->failed() && settled(books); }, { "failed" }, {}, { "page", "refreshing" } },
        });
}

TEST_F(DiscoveryTest, ListSheetInputsNotifyOnlyWhatTheyChanged)
{
    store({ source(QStringLiteral("甲站"), QStringLiteral("/a"), kCategories, 3),
        source(QStringLiteral("乙站"), QStringLiteral("/b"), kCategories, 0) });
    // 乙站 is hidden so that the list has a tile that differs between the show-all states.
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/b")), false));
    openPage();
    auto *list = qobject_cast<DiscoveryListLogic *>(page->renewList());
    ASSERT_TRUE(list);
    // Each input starts a filter pass, during which loading() is true; its end is the point where
    // the row values can be compared.
    const auto filtered = [list] { return !list->loading(); };
    // A repeated filter or tab still runs a pass, so loading may flip, but the other properties
    // must stay silent. "show all" names rememberedRow in neither list, leaving open whether the
    // added tile shifts the remembered one.
    testsupport::checkSteps(list,
        {
            { "first filter", [&] { list->ready(); }, filtered, { "rememberedRow" }, { "showAll", "tab" },
                { "loading" } },
            { "same filter", [&] { list->setFilter(QString()); }, filtered, {}, { "showAll", "tab", "rememberedRow" },
                { "loading" } },
            { "show all", [&] { list->toggleAll(); }, filtered, { "showAll" }, { "tab" }, { "loading" } },
            { "type tab", [&] { list->tabTo(1); }, filtered, { "tab", "rememberedRow" }, { "showAll" }, { "loading" } },
            { "same tab", [&] { list->tabTo(1); }, filtered, {}, { "tab", "showAll", "rememberedRow" }, { "loading" } },
        });
}

TEST_F(DiscoveryTest, PagesOfACategoryThroughTheSourceRun)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories) });
    ChildBooksLogic *books = openPage();
    // Checks the model's signals against its contents on every change and aborts on a mismatch. It
    // is attached before the first page is awaited, so the later inserts and resets are watched
    // too.
    QAbstractItemModelTester tester(books->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    EXPECT_EQ(names(books), (QStringList { "书1", "书2" }));

    // An overlapping page 2 adds only the new book.
    books->loadMore();
    ASSERT_TRUE(waitUntil([&] { return books->page() == 3 && settled(books); }));
    // Page 2 holds books 2 and 3; book 2 is already listed, so one row is appended and the earlier
    // rows keep their order.
    EXPECT_EQ(names(books), (QStringList { "书1", "书2", "书3" }));
    // Page 3 brings nothing: no more, the counter stays.
    books->loadMore();
    ASSERT_TRUE(waitUntil([&] { return books->noMore(); }));
    // The request for the empty third page has moved the counter from 3 to 4, while the three rows
    // remain.
    EXPECT_EQ(books->page(), 4);
    EXPECT_EQ(books->model()->rowCount(), 3);
    books->loadMore(); // nothing further is asked for
    // A refresh shows page 1 again, replacing the list, and offers loading more again.
    books->refresh();
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    EXPECT_EQ(names(books), (QStringList { "书1", "书2" }));
    EXPECT_FALSE(books->noMore());

    // Choosing the category already shown keeps the list and does not write the preference.
    PrefsOther::discoveryChild(QStringLiteral("marker"));
    children->changeTo(0);
    // Lets any queued work run first, so a preference write that came late would still overwrite
    // the marker and be noticed.
    testsupport::drainEvents();
    EXPECT_EQ(PrefsOther::discoveryChild(), QStringLiteral("marker"));
    EXPECT_EQ(books->model()->rowCount(), 2);

    // Empty and failing categories end on the empty state with the retry and hide buttons.
    for (int index : { 1, 2 }) {
        // Index 1 answers with a page without books, index 2 with status 500. Both end the same
        // way for the list: the first page counts as handled, so page() is 2, and no rows are left
        // from the previous category.
        children->tabTo(index);
        ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); })) << index;
        EXPECT_EQ(books->model()->rowCount(), 0) << index;
    }
}

TEST_F(DiscoveryTest, ErrorsThatEscapeTheRunFailThePage)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories) });
    ChildBooksLogic *books = openPage();
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    books->loadMore();
    // Going on to page 3 first gives the later check its meaning: a counter of 2 after the failure
    // can then only come from a restart of the count, not from a value left over.
    ASSERT_TRUE(waitUntil([&] { return books->page() == 3 && settled(books); }));

    // Without the page controller the books have no source: the load fails and keeps its page.
    ControllerRegistry::instance().remove<DiscoveryLogic>();
    children->tabTo(1);
    ASSERT_TRUE(waitUntil([&] { return books->failed(); }));
    EXPECT_EQ(books->page(), 2) << "a failed first page still raises the counter";
    // The previous category's three rows are gone as well, so a failed category never shows
    // another one's books.
    EXPECT_EQ(books->model()->rowCount(), 0);
}

TEST_F(DiscoveryTest, SourceWithoutSearchUrlLoadsThroughItsDiscoveryRule)
{
    BookSource s = source(
        QStringLiteral("无搜索"), QStringLiteral("/n"), QStringLiteral("玄幻::/explore/xuanhuan?page={{page}}"), 0);
    // Without a search URL the source can be read through its discovery rule alone.
    s.searchUrl.clear();
    store({ s });
    ChildBooksLogic *books = openPage();
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    EXPECT_EQ(books->model()->rowCount(), 2);
    // Gives a search started in the background the chance to leave its traces before the two
    // checks below.
    testsupport::drainEvents(10);
    // The weight was stored as 0, so -5 could only appear if something had lowered it during the
    // load.
    EXPECT_NE(await(Dbm::source()->get(site.url(QStringLiteral("/n"))))->weight, -5) << "no keyword search ran";
    // The server's request log is the second witness, independent of what the database holds.
    for (const HttpRequest &r : site.server().requests())
        EXPECT_FALSE(r.path.startsWith("/search")) << r.target.constData();
}

TEST_F(DiscoveryTest, ShelfMarksFollowTheShelf)
{
    store({ source(QStringLiteral("甲"), QStringLiteral("/a"), kCategories) });
    // Book 2 is on the shelf before the page shows it.
    auto stored = std::make_shared<Book>(Book::empty());
    // The address must equal what the list page's /book/2 link resolves to, as this is what ties
    // the stored book to the listed one.
    stored->bookUrl = site.url(QStringLiteral("/book/2"));
    stored->name = QStringLiteral("书2");
    // The list page carries just a name and an author, so a 7 seen in the model later must come
    // from the stored book.
    stored->durChapterIndex = 7;
    await(BookUtils::shift(stored, true));
    ChildBooksLogic *books = openPage();
    ASSERT_TRUE(waitUntil([&] { return books->page() == 2 && settled(books); }));
    auto *model = books->model();
    // Reads the role anew at each call, so it can be polled while the shelf changes. Rows follow
    // the page: row 0 is book 1, row 1 is book 2.
    auto onShelf = [&](int row) { return model->data(model->index(row), DiscoveryBooksModel::OnShelfRole).toBool(); };
    EXPECT_FALSE(onShelf(0));
    EXPECT_TRUE(onShelf(1));
    EXPECT_EQ(model->books().at(1)->durChapterIndex, 7) << "reading state from the stored row";

    books->shiftInRow(0);
    ASSERT_TRUE(waitUntil([&] { return onShelf(0); }));
    // The mark alone could be set in the model; this checks that the book really reached the
    // database.
    EXPECT_TRUE(await(Dbm::book()->get(model->books().at(0)->bookUrl)));

    // Taken off the shelf elsewhere: the plus comes back.
    await(BookUtils::shift(std::make_shared<Book>(*model->books().at(1)), false));
    ASSERT_TRUE(waitUntil([&] { return !onShelf(1); }));
}

TEST_F(DiscoveryTest, ListSheetFiltersPicksAndHides)
{
    store({ source(QStringLiteral("甲站"), QStringLiteral("/a"), kCategories, 3),
        source(QStringLiteral("乙站"), QStringLiteral("/b"), kCategories, 0),
        source(QStringLiteral("丙站"), QStringLiteral("/c"), kCategories, 0) });
    await(Dbm::source()->toggleExplore(site.url(QStringLiteral("/c")), false));
    openPage();
    auto *list = qobject_cast<DiscoveryListLogic *>(page->renewList());
    ASSERT_TRUE(list);
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Connected before ready(), since the scroll request is emitted while the first filter
    // completes and would be missed later.
    QSignalSpy scrolled(list, &DiscoveryListLogic::scrollTo);
    list->ready();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
    const int remembered = list->rememberedRow();
    // Stops the test before a negative row is used as an index on the next line.
    ASSERT_GE(remembered, 0);
    EXPECT_EQ(list->model()->rows().at(remembered).url, page->currentUrl());
    EXPECT_EQ(scrolled.count(), 1) << "the remembered tile is scrolled to";

    struct Case {
        const char *text;
        bool all;
        QStringList names;
    };
    // The text is matched against names and addresses alike: 乙 finds a name, /c finds an address.
    // 丙站 is hidden, so /c finds nothing until the show-all flag is on, and the empty text then
    // lists all three.
    const Case cases[] = {
        { "乙", false, { "乙站" } },
        { "/c", false, {} },
        { "/c", true, { "丙站" } },
        { "", true, { "甲站", "乙站", "丙站" } },
    };
    for (const Case &c : cases) {
        // toggleAll() flips the flag rather than setting it, so it is called just where the case
        // differs from the current state.
        if (list->showAll() != c.all)
            list->toggleAll();
        await(list->filter(QString::fromUtf8(c.text)));
        QStringList names;
        for (const auto &row : list->model()->rows())
            names << row.name;
        // Both sides are sorted because the cases are about which tiles pass the filter, not about
        // their order.
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected) << c.text << " all=" << c.all;
    }

    // The eye hides a shown discovery; the page leaves it while the sheet stays open.
    const int shown = list->rememberedRow();
    list->toggleHidden(shown);
    ASSERT_TRUE(waitUntil([&] { return !list->model()->rows().at(shown).enabled; }));
    ASSERT_TRUE(
        waitUntil([&] { return !page->loading() && page->currentUrl() != list->model()->rows().at(shown).url; }));

    // A fresh controller per opening: the show-all flag starts off again.
    auto *again = qobject_cast<DiscoveryListLogic *>(page->renewList());
    EXPECT_FALSE(again->showAll());
    // The old pointer is compared, not followed: the registry must now hand out the newly made
    // controller.
    EXPECT_FALSE(ControllerRegistry::instance().find<DiscoveryListLogic>() == list);
}

// The page, its categories and books, in light and dark and in three languages; without a
// display only the load is checked.
TEST_F(DiscoveryTest, PageLoadsWithoutWarningsAndIsGrabbed)
{
    store({ source(QStringLiteral("甲站"), QStringLiteral("/a"),
        QStringLiteral("玄幻::/explore/xuanhuan?page={{page}}\n都市::/explore/dushi?page={{page}}\n空::/empty")) });
    // Created before the engine and the page, so warnings from loading the QML are collected as
    // well; they are judged at the very end.
    WarningCollector warnings;
    auto engine = makeEngine();
    // Translation, theme, image provider and routes are set up before the component is created,
    // because the page's bindings are evaluated during creation.
    AppTranslation::install();
    AppTheme::install();
    AppTranslation::instance()->attachEngine(engine.get());
    // The engine takes ownership of the provider, so it is not deleted here.
    engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
    DiscoveryRoutes::install();
    page = DiscoveryLogic::shared();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Discovery/DiscoveryPage.qml")));
    // The controller is passed as an initial property, so it is there when the bindings first run.
    // The test does not call ready() itself; the loading awaited below has to be set off by the
    // page.
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({ { "controller", QVariant::fromValue(page) } }));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1000, 700);
    auto *item = qobject_cast<QQuickItem *>(root.get());
    // This sets the visual parent only; root still owns the item. The window is declared later and
    // is thus destroyed first, which merely detaches the item.
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    auto *books = ChildrenLogic::shared()->books();
    // Both pages of the category fit the window: the second follows the first at once.
    ASSERT_TRUE(waitUntil([&] { return books->noMore() && settled(books); }));
    // Two books from the first page and one from the second.
    EXPECT_EQ(books->model()->rowCount(), 3);
    testsupport::drainEvents(10);
    EXPECT_TRUE(findDeep(item, QStringLiteral("childrenView")));
    EXPECT_EQ(findDeep(item, QStringLiteral("discoveryTitle"))->property("text").toString(), QStringLiteral("甲站"));

    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    // Grabbing is opt-in through the variable and limited to the X11 platform, where the window is
    // really drawn; on other platforms the test goes straight to the warnings.
    if (!dir.isEmpty() && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        QDir().mkpath(dir);
        struct Look {
            const char *locale;
            bool dark;
            const char *file;
        };
        for (const Look &l : { Look { "zh_CN", false, "discovery-zh-light" },
                 Look { "en_US", true, "discovery-en-dark" }, Look { "zh_HK", false, "discovery-hk-light" } }) {
            AppTranslation::instance()->choose(QString::fromLatin1(l.locale));
            AppTheme::instance()->setThemeMode(l.dark ? ThemeMode::dark : ThemeMode::light);
            // Language and theme changes reach the items through bindings and animations, so the
            // window has to come to rest before the picture is taken.
            EXPECT_TRUE(waitSettled(&window));
            window.grabWindow().save(dir + QLatin1Char('/') + QString::fromLatin1(l.file) + QStringLiteral(".png"));
        }
        ChildrenLogic::shared()->togglePanel();
        EXPECT_TRUE(waitSettled(&window));
        window.grabWindow().save(dir + QStringLiteral("/discovery-panel.png"));
        // The panel is closed again so that it does not cover the next picture.
        ChildrenLogic::shared()->togglePanel();
        // showDiscoveries is a function of the QML item, unknown to C++ at compile time, so it is
        // called by name.
        QMetaObject::invokeMethod(item, "showDiscoveries");
        EXPECT_TRUE(waitSettled(&window));
        window.grabWindow().save(dir + QStringLiteral("/discovery-sheet.png"));
        ChildrenLogic::shared()->tabTo(2);
        EXPECT_TRUE(waitSettled(&window));
        window.grabWindow().save(dir + QStringLiteral("/discovery-empty.png"));
    }
    // Checked last, so it covers creation and loading and, where pictures are taken, also the
    // language, theme, panel and sheet changes.
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

} // namespace
