/*
 * Loads the library's QML pages in a real window and checks that they appear, show the right state
 * and print no warnings. A test pushes a route, waits until the stack's current page has the
 * expected objectName, then fetches that page's controller from ControllerRegistry and drives it
 * directly. What the user would see is read back from named items inside the page. Searches run
 * against a fake book site whose sources are stored before the page is opened. The warning
 * collector has to exist before the stack is loaded, and its list is judged at the end of the
 * test. Pictures of the pages are written on the way when a folder is named in the environment.
 */
#include "ui/library/BookInfoLogic.h"
#include "ui/library/ChangeCoverLogic.h"
#include "ui/library/ChangeSourceLogic.h"
#include "ui/library/LibraryScreens.h"
#include "ui/library/ResultLogic.h"
#include "ui/library/RouteOpen.h"
#include "ui/library/SearchLogic.h"

#include "JsEngine.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/components-shared/RouteStackWindow.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/images/NetImageProvider.h"

#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Statically linked QML modules are dropped by the linker unless they are imported by name;
// without these lines the pages could not load the types of the two modules.
Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::waitUntil;

namespace {

// The app's route stack in a window, with the library pages installed.
class LibraryPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        AppTranslation::install();
        AppTheme::install();
        LibraryScreens::install();
        // Translation, theme and screens are installed before the engine exists, so the first page
        // it loads already finds them.
        engine = std::make_unique<QQmlApplicationEngine>();
        makeEngine(); // the style
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the provider, so it is not deleted here.
        engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
    }
    void TearDown() override
    {
        // The routes are closed while the engine is still alive, since their pages are its
        // objects. The events left by both steps run before the databases are handled.
        Router::instance().reset();
        engine.reset();
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }
    // The tests that resize the window go back to this size afterwards.
    QObject *openStack() { return loadRouteStack(*engine, { 900, 640 }); }
    void source(const QString &id)
    {
        // These sources answer without a delay, so the order of the answers is open; the tests
        // wait for totals and not for a particular source.
        auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s->bookSourceName = QStringLiteral("source ") + id;
        s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}").arg(id);
        s->weight = 1;
        await(Dbm::source()->upsert({ *s }));
    }
    void grab(QObject *stack, const QString &name)
    {
        // Without the variable the method returns at once, so a normal run neither switches themes
        // nor writes files.
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (dir.isEmpty())
            return;
        auto *win = currentPage(stack)->window();
        struct Shot {
            const char *suffix;
            ThemeMode mode;
            LocaleId locale;
        };
        // Each shot changes the theme and locale of the page already open, so the pictures also
        // show that it follows a change while it is displayed.
        for (const Shot &s : std::vector<Shot> { { "light-zh_CN", ThemeMode::light, { "zh", "CN" } },
                 { "dark-en_US", ThemeMode::dark, { "en", "US" } },
                 { "light-zh_HK", ThemeMode::light, { "zh", "HK" } } }) {
            PrefsSystem::themeMode(s.mode);
            PrefsSystem::locale(s.locale);
            EXPECT_TRUE(waitSettled(win)); // transitions and the theme change
            const QImage image = win->grabWindow();
            ASSERT_FALSE(image.isNull());
            // The name "result" with the second shot becomes "result-dark-en_US.png" in the chosen
            // folder.
            EXPECT_TRUE(image.save(dir + "/" + name + "-" + s.suffix + ".png"));
        }
        // The page stays in use after the pictures, so it goes back to the light theme and the
        // locale of the first shot.
        PrefsSystem::themeMode(ThemeMode::light);
        PrefsSystem::locale({ "zh", "CN" });
    }
    std::unique_ptr<QQmlApplicationEngine> engine;
    FakeBookSite site;
};

} // namespace

TEST_F(LibraryPagesTest, SearchResultAndGroupPagesLoadWithoutWarnings)
{
    source("a");
    source("b");
    // Made before the stack, so warnings printed while the first page loads are collected too.
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);

    Router::instance().pushNamed(QStringLiteral("/search"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "searchPage"; }));
    auto *search = ControllerRegistry::instance().find<SearchLogic>();
    ASSERT_TRUE(search);
    // The page loads its sources in its own time; the search prompt is examined once both are
    // counted.
    ASSERT_TRUE(waitUntil([&] { return search->activeCount() == 2; }));
    grab(stack, "search-empty");
    search->setField(QStringLiteral("星河"));
    testsupport::drainEvents(10);
    auto *allSources = findDeep(currentPage(stack), "allSourcesRow");
    ASSERT_TRUE(allSources);
    EXPECT_TRUE(allSources->property("visible").toBool());
    grab(stack, "search-prompt");

    // Books of the shelf matching the field, in edit mode with one selected.
    for (const char *name : { "星河旅人", "星河长明" }) {
        Book b;
        b.bookUrl = QStringLiteral("local://") + QString::fromUtf8(name);
        b.name = QString::fromUtf8(name);
        b.author = QStringLiteral("林远");
        b.order = 1;
        await(Dbm::book()->add(b));
    }
    // Both titles begin with this text, so the list holds two books.
    search->onChanged(QStringLiteral("星河"), true);
    ASSERT_TRUE(waitUntil([&] { return search->books()->count() == 2; }));
    search->toggleEdit();
    // In edit mode a tap selects the book, so the search page stays in front and its edit panel
    // can be checked.
    search->openBook(0);
    testsupport::drainEvents(10);
    EXPECT_TRUE(findDeep(currentPage(stack), "editPanel")->property("visible").toBool());
    grab(stack, "search-edit");
    search->toggleEdit();

    // A keyword no source knows: the empty state, once every source answered.
    Router::instance().pushNamed(QStringLiteral("/result?keyword=nothing"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "resultPage"; }));
    // The keyword from the route is the tag under which the page registered its controller.
    auto *none = ControllerRegistry::instance().find<ResultLogic>(QStringLiteral("nothing"));
    ASSERT_TRUE(none);
    ASSERT_TRUE(waitUntil([&] { return none->searcher().isCompleted() && !none->searching(); }));
    grab(stack, "result-empty");
    none->back();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "searchPage"; }));

    Router::instance().pushNamed(QStringLiteral("/result?keyword=林远"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "resultPage"; }));
    auto *result = ControllerRegistry::instance().find<ResultLogic>(QStringLiteral("林远"));
    ASSERT_TRUE(result);
    // The name is an author with two titles, each found by both sources: two groups of two books,
    // and the page moves to the author tab.
    ASSERT_TRUE(waitUntil([&] { return result->searcher().isCompleted() && result->all()->count() == 2; }));
    EXPECT_EQ(result->tabIndex(), 1);
    grab(stack, "result");

    // The first group on the tab of all results has two books, so the row opens the group page and
    // not a book. Its title carries that number.
    result->openRow(2, 0);
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "moreResultPage"; }));
    auto *title = findDeep(currentPage(stack), "moreTitle");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->property("text").toString().endsWith("(2)"));
    grab(stack, "result-more");

    // A result's detail page.
    const auto book = result->bookAt(2, 0);
    ASSERT_TRUE(book);
    openRoute(QStringLiteral("/book"), BookExtra::routeArgument(*book));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "bookInfoPage"; }));
    // Positions are read once the page has slid into place.
    ASSERT_TRUE(waitUntil([&] { return !stack->property("busy").toBool(); }));
    // The detail page registers its controller under the book's URL, so pages of different books
    // do not share one.
    auto *info = ControllerRegistry::instance().find<BookInfoLogic>(book->bookUrl);
    ASSERT_TRUE(info);
    EXPECT_EQ(findDeep(currentPage(stack), "bookTitle")->property("text").toString(), book->name);
    testsupport::drainEvents(20);
    grab(stack, "book-info");
    // Its actions on a wide and on the narrowest window: at the bottom right, inside the window.
    QQuickWindow *win = currentPage(stack)->window();
    for (const QSize size : { QSize(1280, 800), QSize(375, 667) }) {
        // The new size reaches the page through the event loop, so the test waits for the page's
        // own width before it reads any position.
        win->resize(size);
        ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->width() == size.width(); }));
        testsupport::drainEvents(10);
        auto *read = qobject_cast<QQuickItem *>(findDeep(currentPage(stack), "readButton"));
        auto *shelf = qobject_cast<QQuickItem *>(findDeep(currentPage(stack), "shelfButton"));
        ASSERT_TRUE(read && shelf);
        // Mapping to the scene gives window coordinates, which can be compared however deeply the
        // two buttons are nested.
        const QRectF readBox = read->mapRectToScene(QRectF(0, 0, read->width(), read->height()));
        const QRectF shelfBox = shelf->mapRectToScene(QRectF(0, 0, shelf->width(), shelf->height()));
        // A margin of 16 puts the right edge at 1264 in the window of 1280 and at 359 in the one
        // of 375, give or take a pixel. The shelf button has to end before the read button starts
        // and must not run off the left edge.
        EXPECT_NEAR(readBox.right(), size.width() - 16, 1);
        EXPECT_LE(shelfBox.right(), readBox.left());
        EXPECT_GE(shelfBox.left(), 0);
        grab(stack, size.width() > 900 ? "book-info-wide" : "book-info-narrow");
    }
    win->resize(900, 640);
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "moreResultPage"; }));

    // The change of source shows its results on the same page, the current book marked.
    openRoute(QStringLiteral("/change"), BookExtra::routeArgument(*book));
    // The change of source uses the objectName of the results page, so the wait is for its
    // controller, which no other page makes.
    ASSERT_TRUE(waitUntil([&] { return ControllerRegistry::instance().isMade<ChangeSourceLogic>(); }));
    auto *change = ControllerRegistry::instance().find<ChangeSourceLogic>();
    // Both sources have the title, and the book that is being replaced counts among the two.
    ASSERT_TRUE(waitUntil([&] { return change->searcher().isCompleted() && change->exact()->count() == 2; }));
    testsupport::drainEvents(10);
    grab(stack, "change-source");
    change->back();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "moreResultPage"; }));

    // Leaving the results pauses the search and the route's controller goes with it.
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "resultPage"; }));
    result->back();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "searchPage"; }));
    // The controller goes after the page has been left, so pending events are handled before the
    // registry is asked.
    testsupport::drainEvents(10);
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<ResultLogic>(QStringLiteral("林远")));
    // Cover loads from the fake site (missing covers, Qt's network layer under load) are not
    // faults of the pages.
    const QStringList faults
        = warnings.warnings().filter(QRegularExpression("^(?!.*(Http status error|QNetworkReplyImplPrivate))"));
    // The messages are joined into one string, so a failure prints the warnings themselves and not
    // just their number.
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

TEST_F(LibraryPagesTest, GroupOfTheChangeOfSourceAndChangeOfCoverLoadWithoutWarnings)
{
    source("a");
    source("b");
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    const QString imageFolder = Folder::image().directory();
    // Two pictures of different formats go into the image folder before the cover page is opened,
    // which lists them by file name.
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(QColor("#3060a0"));
    ASSERT_TRUE(picture.save(imageFolder + "/blue.png"));
    picture.fill(QColor("#a06030"));
    ASSERT_TRUE(picture.save(imageFolder + "/brown.jpg"));

    // Built by hand to equal the first source's result, so the search for other sources finds this
    // book again beside the one from the second source.
    Book book;
    book.bookUrl = site.url("/multi/a/book/1");
    book.origin = site.url("/src/a");
    book.name = QStringLiteral("星河旅人");
    book.author = QStringLiteral("林远");
    openRoute(QStringLiteral("/change"), BookExtra::routeArgument(book));
    ASSERT_TRUE(waitUntil([&] { return ControllerRegistry::instance().isMade<ChangeSourceLogic>(); }));
    auto *change = ControllerRegistry::instance().find<ChangeSourceLogic>();
    ASSERT_TRUE(waitUntil([&] { return change->searcher().isCompleted() && change->all()->count() == 1; }));
    // A pick on a group of two books cannot name one source, so it opens the group page and the
    // change of source stays open beneath it.
    change->pick(2, 0);
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "moreBookPage"; }));
    auto *title = findDeep(currentPage(stack), "moreTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("星河旅人(2)"));
    testsupport::drainEvents(20);
    grab(stack, "change-more");
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "resultPage"; }));
    change->back();

    // The cover page gets its book and present cover as route parameters; the route argument is
    // empty.
    QVariantMap params { { "book", book.name }, { "cover", QStringLiteral("blue.png") } };
    openRoute(QStringLiteral("/changeCover"), {}, params);
    // If the page does not appear, the collected warnings are printed, as a QML load error would
    // be among them.
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "changeCoverPage"; }))
        << warnings.warnings().join("\n").toStdString();
    auto *cover = ControllerRegistry::instance().find<ChangeCoverLogic>();
    ASSERT_TRUE(cover);
    ASSERT_TRUE(waitUntil([&] { return cover->searcher().isCompleted() && cover->exact()->count() == 2; }));
    EXPECT_EQ(cover->images(), QStringList({ "blue.png", "brown.jpg" }));
    testsupport::drainEvents(20);
    grab(stack, "change-cover");
    // Shows the tab with the pictures from the image folder in place of the covers found by the
    // search.
    cover->setTabIndex(2);
    testsupport::drainEvents(20);
    grab(stack, "change-cover-local");
    cover->back();
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() != "changeCoverPage"; }));
    // The pattern keeps a message that contains neither of the two network phrases: a QML type
    // error stays in the list, a message with "Http status error" is dropped.
    const QStringList faults
        = warnings.warnings().filter(QRegularExpression("^(?!.*(Http status error|QNetworkReplyImplPrivate))"));
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// The detail page scrolls as one: its header collapses from its open height to the toolbar,
// the title fades in, and the chapter count stays pinned under the header.
TEST_F(LibraryPagesTest, BookHeaderCollapsesAsThePageScrolls)
{
    source("a");
    // A cover of stripes, so that the blur shows.
    site.server().routePrefix("GET", "/cover/", [](const testsupport::HttpRequest &) {
        // Twenty stripes of 20 pixels fill the height of 400. Their hues go from 0 to 342 in steps
        // of 18, inside the range fromHsv() accepts.
        QImage image(300, 400, QImage::Format_RGB32);
        QPainter p(&image);
        for (int i = 0; i < 20; ++i)
            p.fillRect(0, i * 20, 300, 20, QColor::fromHsv(i * 18, 160, 220));
        // The painter has to finish before the image is used for the answer, since an image should
        // not be read or copied while it is being painted on.
        p.end();
        return testsupport::HttpResponse::png(image);
    });
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    Router::instance().pushNamed(QStringLiteral("/result?keyword=星河旅人"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "resultPage"; }));
    auto *result = ControllerRegistry::instance().find<ResultLogic>(QStringLiteral("星河旅人"));
    ASSERT_TRUE(waitUntil([&] { return result->searcher().isCompleted() && result->exact()->count() == 1; }));
    const auto book = result->bookAt(0, 0);
    ASSERT_TRUE(book);
    openRoute(QStringLiteral("/book"), BookExtra::routeArgument(*book));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == "bookInfoPage"; }));
    // Positions are read once the page has slid into place.
    ASSERT_TRUE(waitUntil([&] { return !stack->property("busy").toBool(); }));
    auto *info = ControllerRegistry::instance().find<BookInfoLogic>(book->bookUrl);
    // The chapters arrive after the page is shown. The test needs them in the list, or there would
    // be too little content to scroll.
    ASSERT_TRUE(waitUntil([&] { return info->chapterCount() == 10; }));
    QQuickItem *page = currentPage(stack);
    ASSERT_TRUE(waitSettled(page->window()));
    auto *list = findDeep(page, "chapterList");
    auto *band = qobject_cast<QQuickItem *>(findDeep(page, "coverBand"));
    auto *title = findDeep(page, "bookTitle");
    auto *pinned = findDeep(page, "pinnedTocHead");
    ASSERT_TRUE(list && band && title && pinned);
    // The open header is 200 high and the title in the toolbar is still invisible, because the
    // large header is showing.
    EXPECT_DOUBLE_EQ(band->height(), 200);
    EXPECT_DOUBLE_EQ(title->property("opacity").toDouble(), 0);
    auto *facts = qobject_cast<QQuickItem *>(findDeep(page, "infoBlock"));
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->isVisible());
    EXPECT_GE(facts->mapToItem(page, QPointF(0, 0)).y(), 200) << "below the open header";
    EXPECT_FALSE(pinned->property("visible").toBool());
    grab(stack, "book-header-open");

    // A list view's content need not begin at 0, so each scroll position below is measured from
    // originY.
    const double top = list->property("originY").toDouble();
    list->setProperty("contentY", top + 72);
    testsupport::drainEvents(5);
    // The header shrinks from 200 to 56, a way of 144. A scroll of 72 is half of it: the ratio is
    // 0.5, the band is 200 - 72 = 128 high and the title is half faded in.
    EXPECT_DOUBLE_EQ(info->headerRatio(), 0.5);
    EXPECT_DOUBLE_EQ(band->height(), 128);
    EXPECT_DOUBLE_EQ(title->property("opacity").toDouble(), 0.5);

    list->setProperty("contentY", top + 600);
    testsupport::drainEvents(5);
    // 600 is far past the 144 that the collapse takes, so the ratio stops at 1 and the height at
    // 56. The chapter heading has by then scrolled away, and its pinned copy shows.
    EXPECT_DOUBLE_EQ(info->headerRatio(), 1);
    EXPECT_DOUBLE_EQ(band->height(), 56);
    EXPECT_TRUE(pinned->property("visible").toBool());
    grab(stack, "book-header-collapsed");

    // A pull past the top keeps the header open.
    list->setProperty("contentY", top - 30);
    testsupport::drainEvents(5);
    // Setting contentY directly is not limited to the list's bounds, so this imitates a pull. The
    // offset of -30 would give a negative ratio; it is held at 0, and the band does not grow
    // beyond 200.
    EXPECT_DOUBLE_EQ(info->headerRatio(), 0);
    EXPECT_DOUBLE_EQ(band->height(), 200);
    const QStringList faults
        = warnings.warnings().filter(QRegularExpression("^(?!.*(Http status error|QNetworkReplyImplPrivate))"));
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}
