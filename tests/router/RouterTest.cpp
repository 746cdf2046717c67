/*
 * Checks navigation without a QML view: tests push, pop and remove routes on the shared Router,
 * then read back its stack, the observer's list, the results callers await and the pushed signal.
 * The fixture starts the router before each test, which leaves "/" as the only route. The
 * controller tests bind small counting controllers to routes and follow when the registry makes
 * them, hands them to a page and closes them. Results and deletions may need the event loop, hence
 * the awaits and timed waits.
 */
#include "router/Router.h"
#include "router/AppRoutesObserver.h"
#include "router/ControllerRegistry.h"
#include "router/NavigationExt.h"
#include "router/RouteTable.h"
#include "router/ScreenController.h"

#include "context/AppContext.h"

#include "tests/business/network/CatchingAwait.h"

#include <gtest/gtest.h>

using catching::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// Stands for the reader screen's controller.
class OpenReader : public QObject, public ReaderReuse
{
public:
    // Set by the test to decide whether gotoRead() meets the same book or another one.
    QString bookUrl;
    // Chapter and progress of each move asked for, in order.
    QList<QPair<int, double>> moves;
    QVariant newBook;
    QString currentBookUrl() const override { return bookUrl; }
    void toChapterAtProgress(int chapter, double progress) override { moves.append({ chapter, progress }); }
    void setBook(const QVariant &book) override { newBook = book; }
};

class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override { Router::instance().start(); }

    // Names from the bottom of the stack to the top, without the query.
    static QStringList names()
    {
        QStringList out;
        for (const RouteRef &r : Router::instance().stack())
            out.append(r.name);
        return out;
    }
    // The observer keeps a list of its own, so it is read separately and compared with the same
    // expected names.
    static QStringList observed()
    {
        QStringList out;
        for (const RouteRef &r : AppRoutesObserver::shared().routes())
            out.append(r.name);
        return out;
    }
    // The stored chapter index is what gotoRead() falls back on when it gets no usable index.
    static QVariantMap book(const QString &url, int durChapterIndex = 3)
    {
        return { { "bookUrl", url }, { "durChapterIndex", durChapterIndex } };
    }
};

// The query is cut off but the rest must match whole: "/read" is no match for "/read3rd".
TEST_F(RouterTest, IsRouteIgnoresTheQuery)
{
    Router::instance().pushNamed("/read3rd?index=2");
    EXPECT_TRUE(NavigationExt::isRoute("/read3rd"));
    EXPECT_FALSE(NavigationExt::isRoute("/read"));
    EXPECT_EQ(Router::instance().parameters(Router::instance().top()->id).value("index"), "2");
}

// With a reader already open, gotoRead() goes back to it: the same book moves to a chapter,
// another book is handed over with setBook().
TEST_F(RouterTest, GotoReadReusesTheOpenReader)
{
    Router::instance().pushNamed("/read3rd");
    auto *reader = new OpenReader;
    reader->bookUrl = "https://b/1";
    // Registered under the interface type and not as OpenReader, so a lookup by ReaderReuse finds
    // it.
    ControllerRegistry::instance().put<ReaderReuse>(reader);
    // Puts a page above the reader for the first case to remove; the later cases start with the
    // reader already on top.
    Router::instance().pushNamed("/book");

    // An index of -1 with stored chapter 7 moves to chapter 7, and a missing progress counts as
    // 0.0.
    struct Case {
        const char *name;
        QVariantMap book;
        std::optional<int> index;
        std::optional<double> progress;
        QPair<int, double> move;
    } cases[] = {
        { "given index and progress", book("https://b/1"), 5, 0.5, { 5, 0.5 } },
        { "negative index takes the stored chapter", book("https://b/1", 7), -1, std::nullopt, { 7, 0.0 } },
        { "no index takes the stored chapter", book("https://b/1", 2), std::nullopt, 0.25, { 2, 0.25 } },
    };
    for (const Case &c : cases) {
        // The same reader serves each case, so its earlier moves must go before the count of one
        // means anything.
        reader->moves.clear();
        await(NavigationExt::gotoRead(c.book, c.index, c.progress));
        ASSERT_EQ(reader->moves.size(), 1) << c.name;
        EXPECT_EQ(reader->moves.at(0), c.move) << c.name;
        EXPECT_EQ(names(), QStringList({ "/", "/read3rd" })) << c.name; // the book page went, nothing pushed
    }

    Router::instance().pushNamed("/book");
    await(NavigationExt::gotoRead(book("https://b/2")));
    EXPECT_EQ(names(), QStringList({ "/", "/read3rd" }));
    EXPECT_EQ(reader->newBook.toMap().value("bookUrl"), "https://b/2");
}

TEST_F(RouterTest, GotoReadPushesOneReaderEvenWhenCalledTwice)
{
    EXPECT_FALSE(await(NavigationExt::gotoRead(QVariant())).isValid()); // no book: nothing
    EXPECT_EQ(names(), QStringList({ "/" }));

    // Both calls are made before either is awaited, so the second has to notice the reader the
    // first has just pushed.
    auto first = NavigationExt::gotoRead(book("https://b/1"), 4, 0.5);
    auto second = NavigationExt::gotoRead(book("https://b/1"), 4, 0.5);
    EXPECT_EQ(names(), QStringList({ "/", "/read3rd" }));
    const int id = Router::instance().top()->id;
    // Index and progress travel as text, 4 as "4" and 0.5 as "0.5", while the book itself goes
    // along as the route's argument.
    EXPECT_EQ(Router::instance().parameters(id), (QVariantMap { { "index", "4" }, { "progress", "0.5" } }));
    EXPECT_EQ(Router::instance().arguments(id).toMap().value("bookUrl"), "https://b/1");

    // The reader's result reaches the first caller.
    Router::instance().pop(QVariant("closed"));
    EXPECT_EQ(await(std::move(first)).toString(), "closed");
    // The second call pushed no route of its own, so it has no result to wait for and ends empty.
    EXPECT_FALSE(await(std::move(second)).isValid());
}

// Two readers lie at different depths, one with a query. Both must go, while the routes between
// and above them stay in order.
TEST_F(RouterTest, RemoveRouteTakesEveryReaderAway)
{
    Router::instance().pushNamed("/read3rd");
    Router::instance().pushNamed("/book");
    Router::instance().pushNamed("/read3rd?index=1");
    Router::instance().pushNamed("/search");
    ASSERT_TRUE(AppRoutesObserver::shared().hasRoute());
    await(AppRoutesObserver::shared().removeRoute());
    EXPECT_EQ(names(), QStringList({ "/", "/book", "/search" }));
    EXPECT_EQ(observed(), QStringList({ "/", "/book", "/search" }));
    EXPECT_FALSE(AppRoutesObserver::shared().hasRoute());
}

TEST_F(RouterTest, ObserverListUpkeep)
{
    auto &o = AppRoutesObserver::shared();
    // The router's start has already reported "/", so the list is emptied before made-up routes
    // are fed in by hand.
    o.clear();
    const RouteRef a { 901, "/a" }, b { 902, "/read3rd" }, c { 903, "/c" }, stray { 999, "/x" };
    o.didPush(a, std::nullopt);
    o.didPush(b, a);
    o.didReplace(c, stray); // old route never tracked: no change
    EXPECT_EQ(observed(), QStringList({ "/a", "/read3rd" }));
    // The new route takes the old one's position, so "/c" stands before "/read3rd" and not at the
    // end.
    o.didReplace(c, a);
    EXPECT_EQ(observed(), QStringList({ "/c", "/read3rd" }));
    o.didPop(stray, std::nullopt); // absent: nothing
    o.didRemove(b, c);
    EXPECT_EQ(observed(), QStringList({ "/c" }));
    o.didPush(RouteRef { 904, "" }, c); // a route without a name is no reader
    EXPECT_FALSE(o.hasRoute());
    // Keeps the made-up routes out of the shared observer's list for later tests.
    o.clear();
}

TEST_F(RouterTest, PickersReturnTheirChoiceAndRemovalsNothing)
{
    auto pick = Router::instance().push("/changeCover");
    auto removed = Router::instance().push("/source/choose");
    const int chooseId = Router::instance().top()->id;
    // Removing the upper picker ends its wait with no value, so the pop that follows gives its
    // result to the cover picker below.
    EXPECT_TRUE(Router::instance().removeRoute(chooseId));
    Router::instance().pop(QVariant("https://covers/1.jpg"));
    EXPECT_EQ(await(std::move(pick)).toString(), "https://covers/1.jpg");
    EXPECT_FALSE(await(std::move(removed)).isValid());
    EXPECT_FALSE(Router::instance().pop()); // the first route stays
    EXPECT_EQ(names(), QStringList({ "/" }));
}

TEST_F(RouterTest, MissingNameOpensNotFound)
{
    QString url;
    // The stack holds names only, so the signal is where the page's URL can be seen.
    QObject::connect(&Router::instance(), &Router::pushed, &Router::instance(),
        [&url](int, const QString &pageUrl, const QVariantMap &) { url = pageUrl; });
    Router::instance().pushNamed("/no/such/page");
    EXPECT_EQ(Router::instance().currentRoute(), "/not_found");
    EXPECT_EQ(url, R::kErrorUrl);
    // The lambda writes to a local variable, so the connection has to go before the test returns.
    QObject::disconnect(&Router::instance(), &Router::pushed, nullptr, nullptr);
}

// Controllers that record their close.
class Counted : public ScreenController
{
public:
    // The counter belongs to the test and is shared by its controllers, so it must outlive them.
    explicit Counted(int *closed)
        : m_closed(closed)
    {
    }

protected:
    void onClose() override { ++*m_closed; }

private:
    int *m_closed;
};
// The registry keys controllers by type, so the tests need several types that behave alike.
class HistoryLogic : public Counted
{
    using Counted::Counted;
};
class StorageLogic : public Counted
{
    using Counted::Counted;
};
class SyncService : public Counted
{
    using Counted::Counted;
};

// Covers the three lifetimes: made as the route opens, made at the first lookup under a tag, and
// permanent.
TEST_F(RouterTest, ControllersComeLazilyAndGoWithTheirRoute)
{
    int made = 0;
    int closed = 0;
    auto &registry = ControllerRegistry::instance();
    R::setPage<HistoryLogic>("/mine/history", R::kPlaceholderUrl, [&] {
        registry.lazyPut<HistoryLogic>([&] {
            ++made;
            return new HistoryLogic(&closed);
        });
    });
    R::setPage<StorageLogic>("/mine/read_setting/tap_area", R::kPlaceholderUrl, [&] {
        registry.lazyPut<StorageLogic>(
            [&] {
                ++made;
                return new StorageLogic(&closed);
            },
            "tag1");
    });
    // Registered outside any route and marked permanent by the last argument, so popping routes
    // must not take it away.
    registry.lazyPut<SyncService>([&] { return new SyncService(&closed); }, {}, true);

    Router::instance().pushNamed("/mine/history"); // found: made as the route opens
    EXPECT_EQ(made, 1);
    auto *history = registry.find<HistoryLogic>();
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isReady());
    // Readiness comes through the event loop, so it is still false right after the push and has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return history->isReady(); })); // once the page is shown

    // The controller is registered under "tag1" and the route looks without a tag, so opening it
    // makes nothing.
    Router::instance().pushNamed("/mine/read_setting/tap_area"); // not found: made at first lookup
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(registry.isRegistered<StorageLogic>("tag1"));
    // Type and tag together form the key: the right type without the tag, or the tag with another
    // type, finds nothing.
    EXPECT_FALSE(registry.isRegistered<StorageLogic>());
    EXPECT_FALSE(registry.isRegistered<HistoryLogic>("tag1"));
    EXPECT_EQ(registry.find<StorageLogic>(), nullptr);
    ASSERT_NE(registry.find<StorageLogic>("tag1"), nullptr);
    EXPECT_EQ(made, 2);

    Router::instance().pop();
    EXPECT_FALSE(registry.isRegistered<StorageLogic>("tag1"));
    EXPECT_TRUE(registry.isRegistered<HistoryLogic>());
    Router::instance().pop();
    EXPECT_FALSE(registry.isRegistered<HistoryLogic>());
    // One close for each of the two popped routes.
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(registry.isRegistered<SyncService>()); // permanent
    // Nothing has looked the service up, so its factory never ran.
    EXPECT_FALSE(registry.isMade<SyncService>());
}

class FavoriteLogic : public Counted
{
    using Counted::Counted;
};

// A page that shows another route's page inside its own (a home tab) takes that route's
// controller from its binding: made once, the same one the route's page gets when the route is
// pushed later, and kept when that route goes. A route no screen took gives none.
TEST_F(RouterTest, EmbeddedPagesTakeTheControllerOfTheirRoute)
{
    int made = 0;
    int closed = 0;
    auto &registry = ControllerRegistry::instance();
    R::setPage<FavoriteLogic>("/mine/favorite", R::kPlaceholderUrl, [&] {
        registry.lazyPut<FavoriteLogic>([&] {
            ++made;
            return new FavoriteLogic(&closed);
        });
    });
    // No route is open here, so the controller is made without one that would take it away.
    QObject *embedded = R::controllerOf("/mine/favorite");
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(R::controllerOf("/mine/favorite?from=home"), embedded);
    EXPECT_EQ(made, 1);

    Router::instance().pushNamed("/mine/favorite");
    EXPECT_EQ(made, 1) << "the route's page shares it";
    Router::instance().pop();
    EXPECT_EQ(registry.find<FavoriteLogic>(), embedded) << "kept for the page that shows it";
    EXPECT_EQ(closed, 0);
    // Popping the route left it alone, so it takes an explicit removal to close it.
    registry.remove<FavoriteLogic>();
    EXPECT_EQ(closed, 1);

    EXPECT_EQ(R::controllerOf(R::kNotFound), nullptr) << "a route with no controller";
    EXPECT_EQ(R::controllerOf("/no/such/route"), nullptr);
}

// A binding runs before its route is pushed, yet reads the route's parameters (from the map or
// the name's query); the controller it registers under a tag of its own is the one handed to
// that route's page, and it goes with that route only.
TEST_F(RouterTest, BindingsMakeEachRouteItsOwnController)
{
    // Counts closes over both routes' controllers, so 1 after the first removal shows that the
    // other was left alone.
    int closed = 0;
    auto &registry = ControllerRegistry::instance();
    R::setPage(
        "/book", QStringLiteral("qrc:/book.qml"),
        [&] {
            // currentOwner is the id of the route being opened, and its parameters must be
            // readable by now. The value becomes the tag, which keeps two "/book" routes from
            // replacing each other's controller.
            const QString from = Router::instance().parameters(registry.currentOwner).value("from").toString();
            registry.put(new HistoryLogic(&closed), from);
        },
        [&] { return registry.findObjectOwnedBy<HistoryLogic>(registry.currentOwner); });
    // Being a local, it ends the connection when the test returns.
    QObject receiver;
    QList<QObject *> handed;
    QObject::connect(
        &Router::instance(), &Router::pushed, &receiver, [&](int, const QString &, const QVariantMap &properties) {
            handed.append(properties.value("controller").value<QObject *>());
        });

    const int first = Router::instance().pushNamed("/book", { { "from", "shelf" } });
    Router::instance().pushNamed("/book?from=search");
    auto *shelf = registry.find<HistoryLogic>("shelf");
    auto *search = registry.find<HistoryLogic>("search");
    ASSERT_NE(shelf, nullptr);
    ASSERT_NE(search, nullptr);
    // Each push handed over its own controller, in the order of the pushes.
    EXPECT_EQ(handed, (QList<QObject *> { shelf, search }));
    EXPECT_EQ(closed, 0);

    // The lower of the two "/book" routes goes first, so its controller must be found by owner and
    // not by being on top.
    Router::instance().removeRoute(first);
    EXPECT_FALSE(registry.isRegistered<HistoryLogic>("shelf"));
    EXPECT_EQ(registry.find<HistoryLogic>("search"), search);
    EXPECT_EQ(closed, 1);
    Router::instance().pop();
    EXPECT_EQ(closed, 2);
}

TEST_F(RouterTest, RouteBindingsBelongToTheirContext)
{
    const QString page = QStringLiteral("qrc:/bound.qml");
    {
        // A page set while this context lives belongs to it; when the block ends, the placeholder
        // without a binding is back.
        AppContext inner;
        R::setPage("/mine/history", page, [] {});
        ASSERT_NE(R::find("/mine/history"), nullptr);
        EXPECT_EQ(R::find("/mine/history")->pageUrl, page);
    }
    ASSERT_NE(R::find("/mine/history"), nullptr);
    EXPECT_EQ(R::find("/mine/history")->pageUrl, R::kPlaceholderUrl);
    EXPECT_FALSE(R::find("/mine/history")->binding);
}

TEST_F(RouterTest, PutReplacesAndClosesTheControllerUnderItsKey)
{
    int closed = 0;
    auto &registry = ControllerRegistry::instance();
    // A guarded pointer, so the test can see the moment the replaced controller is deleted.
    QPointer<HistoryLogic> first = new HistoryLogic(&closed);
    registry.put(first.data());
    auto *second = new HistoryLogic(&closed);
    registry.put(second);
    EXPECT_EQ(closed, 1);
    // Closing happens at once but deletion waits for the event loop, so the old object can still
    // be read here.
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(registry.find<HistoryLogic>(), second);
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    registry.remove<HistoryLogic>();
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(registry.find<HistoryLogic>(), nullptr);
}

// Whole numbers keep their ".0", and 0.1 gives its short form and not the digits of its binary
// value.
TEST(NavigationExtTest, RealNumbersAsText)
{
    const std::pair<double, const char *> table[]
        = { { 0.5, "0.5" }, { 1.0, "1.0" }, { 0.0, "0.0" }, { 0.125, "0.125" }, { 0.1, "0.1" } };
    for (const auto &[value, text] : table)
        EXPECT_EQ(NavigationExt::realText(value), text);
}

} // namespace
