/*
 * Runs the shelf operations of BookUtils, and the cache range question, end to end with their
 * dialogs in a QML window. The usual path is showHost(), then launch() on a coroutine, which
 * suspends at its question; the test finds the dialog by object name, answers it and waits until
 * the launched task holds a value. Effects are then read from the stored rows, the book objects
 * and the shared Toast. The host must be up before a dialog operation starts, since a question
 * nobody takes counts as dismissed at once. Two tests write screenshots and are skipped unless
 * READER_GRAB_DIR is set.
 */
#include "ui/shelfops/BookShelfOps.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include "business/book/BookOnRead.h"
#include "business/cachebook/CacheBookService.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "common/ServiceSignals.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/Router.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/images/NetImageProvider.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

using BookUtils::BookPtr;
using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// A window holding the dialog host, as the app places it above its pages.
constexpr const char *kHostWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    import Reader.Shared
    ApplicationWindow {
        width: 400; height: 640; visible: true
        Material.theme: AppTheme.dark ? Material.Dark : Material.Light
        Material.background: AppTheme.background
        Material.foreground: AppTheme.onBackground
        AppDialogHost {}
    }
)";

// Dialogs, buttons and tiles are reached by their QML object names, so renaming one there shows up
// here as a failed lookup, not as a build error.
class ShelfOpsTest : public ScreenTest
{
protected:
    // Call it before launching an operation that asks something. The connection hands requests
    // raised through ServiceSignals to AppDialogs, whose host lives in the window shown last.
    void showHost()
    {
        ShelfDialogs::install();
        QObject::connect(
            &ServiceSignals::current(), &ServiceSignals::dialogAsked, AppDialogs::instance(), &AppDialogs::showRequest);
        showWindow(kHostWindow);
    }

    // Only an object in memory; a row exists once shift() or shifts() has put it on the shelf. Two
    // objects with the same URL stand for the same row.
    static BookPtr book(const QString &url, const QString &name)
    {
        auto b = std::make_shared<Book>();
        b->bookUrl = url;
        b->name = name;
        b->origin = QStringLiteral("local");
        return b;
    }

    // Reads the database anew at each call and is empty when the row is gone, so dereference it
    // only where the book must exist.
    static std::optional<Book> stored(const QString &url) { return await(Dbm::book()->get(url)); }

    // The open dialog of that name, once the host has built it.
    QObject *dialog(const char *name)
    {
        QObject *found = nullptr;
        // Waits for `opened`, which is true only between the enter and exit transitions; a dialog
        // still closing from an earlier step does not qualify. The result of the wait is not
        // checked here: on a timeout `found` may be null, which callers assert.
        waitUntil([&] {
            found = findNamed<QObject>(window.get(), name);
            return found != nullptr && found->property("opened").toBool();
        });
        return found;
    }

    // Emits the button's signal by name instead of sending a mouse event, so layout and window
    // size play no part. A failed ASSERT leaves only this helper, not the calling test.
    static void click(QObject *root, const char *button)
    {
        QObject *b = findDeep(root, QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        QMetaObject::invokeMethod(b, "clicked");
    }

    // A tap on a group tile of the sheet, once the groups are loaded.
    static void pick(QObject *root, const char *tile)
    {
        QObject *t = nullptr;
        // The tiles come from an asynchronous load, so the sheet may be open before they exist;
        // the lambda keeps the tile it finds in `t`.
        ASSERT_TRUE(waitUntil([&] { return (t = findDeep(root, QString::fromLatin1(tile))) != nullptr; })) << tile;
        QMetaObject::invokeMethod(t, "tap");
    }
};

// Gives a task without a result a value, so that has_value() on the launched task marks its end.
// The list is taken by value: it moves into the coroutine frame and outlives the caller's
// temporary across the suspension.
QCoro::Task<bool> moveViaSheet(std::vector<BookPtr> books)
{
    co_await BookUtils::moveBooksToGroup(std::move(books));
    co_return true;
}

// The callback writes through `changed` whenever the page answers, so the counter must outlive the
// task; the test waits for each task to end.
QCoro::Task<bool> pickCover(BookPtr book, int *changed)
{
    std::function<void()> onChanged = [changed] { ++*changed; };
    co_await BookUtils::changeCover(std::move(book), std::move(onChanged));
    co_return true;
}

} // namespace

TEST_F(ShelfOpsTest, ShiftPutsBooksIntoThePreferredGroupOnlyWhenItStillExists)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    // Only "on" leads to the preferred group. An unset preference counts as off, and fav + 100 is
    // an id no group has, since just one was added; that falls back to 0 instead of storing a
    // dangling id.
    struct Case {
        const char *name;
        std::optional<bool> addToGroup;
        qint64 shelfGroup;
        qint64 expectedGroup;
    } cases[] = {
        { "off", false, fav, 0 },
        { "unset", std::nullopt, fav, 0 },
        { "on", true, fav, fav },
        { "missing group", true, fav + 100, 0 },
        { "group zero", true, 0, 0 },
    };
    int n = 0;
    for (const Case &c : cases) {
        PrefsOther::addToGroup(c.addToGroup);
        PrefsOther::shelfGroup(int(c.shelfGroup));
        // A URL of its own for each case, b0 to b4, so no case inherits the group stored by the
        // one before.
        auto b = book(QStringLiteral("local://b%1").arg(n++), QStringLiteral("B"));
        await(BookUtils::shift(b, true));
        auto row = stored(b->bookUrl);
        ASSERT_TRUE(row) << c.name;
        // An order of at least 1 is what being on the shelf means, whatever became of the group.
        EXPECT_GE(row->order, 1) << c.name;
        EXPECT_EQ(row->group, c.expectedGroup) << c.name;
    }

    // Off the shelf again, one and many; an empty list does nothing.
    auto one = book(QStringLiteral("local://one"), QStringLiteral("One"));
    auto two = book(QStringLiteral("local://two"), QStringLiteral("Two"));
    PrefsOther::addToGroup(true);
    PrefsOther::shelfGroup(int(fav));
    await(BookUtils::shifts({ one, two }, true));
    EXPECT_EQ(stored(one->bookUrl)->group, fav);
    // The passed object is updated along with its row, not only the database.
    EXPECT_GE(two->order, 1);
    await(BookUtils::shifts({}, false));
    await(BookUtils::shifts({ one, two }, false));
    // A new object with the URL of the third case is enough to take that book off: the row is
    // found by URL. b0 is left alone and must still be on the shelf.
    await(BookUtils::shift(book(QStringLiteral("local://b2"), QStringLiteral("B")), false));
    EXPECT_TRUE(await(Dbm::book()->inShelf(QStringLiteral("local://b0"))));
    EXPECT_FALSE(await(Dbm::book()->inShelf(one->bookUrl)));
    EXPECT_FALSE(await(Dbm::book()->inShelf(QStringLiteral("local://b2"))));
}

TEST_F(ShelfOpsTest, ChoosingAGroupMovesTheBooksAndToastsTheMove)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    auto a = book(QStringLiteral("local://a"), QStringLiteral("A"));
    auto b = book(QStringLiteral("local://b"), QStringLiteral("B"));
    await(BookUtils::shifts({ a, b }, true));
    showHost();

    // Launched, not awaited: the coroutine waits for a tile that this very test has to tap.
    auto chosen = launch(BookUtils::chooseGroup());
    QObject *sheet = dialog("groupChooserSheet");
    ASSERT_TRUE(sheet);
    pick(sheet, "group_2"); // all books, ungrouped, then the stored groups
    ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
    // Two layers of optional: the outer one says the task has ended, the inner one that a group
    // was chosen rather than the sheet dismissed.
    ASSERT_TRUE(chosen->value().has_value());
    EXPECT_EQ(chosen->value()->groupId, fav);
    await(BookUtils::moveBooksTo({ a, b }, chosen->value()));
    EXPECT_EQ(stored(a->bookUrl)->group, fav);
    // Seen on the object in memory, which callers go on using, while the line above looks at the
    // row.
    EXPECT_EQ(b->group, fav);
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Move to <Fav> succeeded"));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("success"));

    // The "ungrouped" entry takes them out of their group.
    auto out = launch(BookUtils::chooseGroup());
    pick(dialog("groupChooserSheet"), "group_1");
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    ASSERT_TRUE(out->value().has_value());
    // Only `a` is moved; `b` stays in Fav, which the dismissal at the end relies on.
    await(BookUtils::moveBooksTo({ a }, out->value()));
    EXPECT_EQ(stored(a->bookUrl)->group, 0);
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Remove from group succeeded"));

    // Picking all books is no group of its own: the books leave their group.
    await(BookUtils::moveBooksTo({ a }, BookGroup::empty().copyWith(fav, QStringLiteral("Fav"))));
    // The book was put back into Fav just before, so the 0 found after this pick is a real change
    // and not left over from the ungrouped step.
    auto all = launch(BookUtils::chooseGroup());
    pick(dialog("groupChooserSheet"), "group_0");
    ASSERT_TRUE(waitUntil([&] { return all->has_value(); }));
    ASSERT_TRUE(all->value().has_value());
    EXPECT_EQ(all->value()->groupId, -1);
    // The id -1 is never stored as a book's group; it is turned into 0.
    await(BookUtils::moveBooksTo({ a }, all->value()));
    EXPECT_EQ(stored(a->bookUrl)->group, 0);

    // Dismissing the sheet moves nothing and says nothing.
    Toast::instance()->dismiss();
    auto dismissed = launch(moveViaSheet({ b }));
    // Closes the sheet without a tap, which reaches the operation as an empty choice.
    QMetaObject::invokeMethod(dialog("groupChooserSheet"), "close");
    ASSERT_TRUE(waitUntil([&] { return dismissed->has_value(); }));
    EXPECT_EQ(stored(b->bookUrl)->group, fav);
    // The text may outlast the toast, so either an empty message or a hidden toast counts as
    // silence.
    EXPECT_TRUE(Toast::instance()->message().isEmpty() || !Toast::instance()->showing());
    // The closed sheet must also leave the window, or a later search by name could find the old
    // one.
    EXPECT_TRUE(waitUntil([&] { return !findNamed<QObject>(window.get(), "groupChooserSheet"); }));
}

// Starts from a book with a foreign setting, pin, in its readConfig, to show that marking a rename
// merges into that JSON instead of replacing it.
TEST_F(ShelfOpsTest, RenameRules)
{
    auto b = book(QStringLiteral("local://r"), QStringLiteral("Old"));
    b->readConfig = QStringLiteral(R"({"pin":true})");
    await(BookUtils::shift(b, true));
    showHost();

    // The cases share one book and their order matters: the first three leave the name "Old", and
    // only the last changes it. Confirming the same name still answers true, while "Other" is
    // typed but discarded on cancel and on dismissal.
    struct Case {
        const char *name;
        const char *button; // null: dismissed
        QString typed;
        bool answer;
        QString storedName;
    } cases[] = {
        { "cancel", "cancelButton", QStringLiteral("Other"), false, QStringLiteral("Old") },
        { "dismiss", nullptr, QStringLiteral("Other"), false, QStringLiteral("Old") },
        { "same name", "confirmButton", QStringLiteral("Old"), true, QStringLiteral("Old") },
        { "not trimmed", "confirmButton", QStringLiteral(" New "), true, QStringLiteral(" New ") },
    };
    for (const Case &c : cases) {
        int successes = 0;
        auto result = launch(BookUtils::rename(b, [&successes] { ++successes; }));
        QObject *d = dialog("renameDialog");
        ASSERT_TRUE(d) << c.name;
        QObject *field = findDeep(d, QStringLiteral("nameField"));
        ASSERT_TRUE(field) << c.name;
        // The field starts with the current name, so confirming without typing is the "same name"
        // case.
        EXPECT_EQ(field->property("text").toString(), b->name) << c.name;
        field->setProperty("text", c.typed);
        if (c.button)
            click(d, c.button);
        else
            QMetaObject::invokeMethod(d, "close");
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); })) << c.name;
        EXPECT_EQ(**result, c.answer) << c.name;
        // The success callback follows the confirmation, not the change: it also runs for the same
        // name.
        EXPECT_EQ(successes, c.answer ? 1 : 0) << c.name;
        // For an unchanged name this holds at once; for " New " it waits until the write shows up,
        // so the config read next belongs to the same state.
        ASSERT_TRUE(waitUntil([&] { return stored(b->bookUrl)->name == c.storedName; })) << c.name;
        const QString config = stored(b->bookUrl)->readConfig;
        // Only a real change marks the book renamed; other settings stay.
        EXPECT_EQ(config.contains(QStringLiteral("\"renamed\":true")), c.storedName != QStringLiteral("Old")) << c.name;
        EXPECT_TRUE(config.contains(QStringLiteral("\"pin\":true"))) << c.name;
    }

    // With nobody taking the questions the answer is "dismissed", at once.
    window.reset();
    engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QObject::disconnect(ShelfDialogs::instance(), &ShelfDialogs::asked, nullptr, nullptr);
    // Can be awaited directly, without launch(), because no user action is needed for it to end.
    EXPECT_FALSE(await(BookUtils::rename(b)));
}

// A choice answers one of the keys it offered: a key it did not offer is no answer, and
// dismissed it answers none.
TEST_F(ShelfOpsTest, ChoiceAnswersOnlyAnOfferedKey)
{
    // The question offers "a" and "b". Each case presses its keys in order and then dismisses, so
    // "c" then "a" yields "a", and "c" alone yields the empty answer of a dismissal.
    const struct {
        const char *name;
        QStringList pressed; // then dismissed
        QString answer;
    } cases[] = {
        { "offered", { QStringLiteral("b") }, QStringLiteral("b") },
        { "not offered", { QStringLiteral("c") }, QString() },
        { "not offered, then offered", { QStringLiteral("c"), QStringLiteral("a") }, QStringLiteral("a") },
        { "dismissed", {}, QString() },
    };
    for (const auto &c : cases) {
        // One per case: its destruction at the end of the pass disconnects the handler, which
        // would otherwise answer the next question as well.
        QObject host;
        // Answers inside the signal, before the await can suspend, so the request has to keep an
        // answer that comes this early.
        QObject::connect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, [&c](DialogRequest *request) {
            auto *ask = qobject_cast<ChoiceAsk *>(request);
            ASSERT_TRUE(ask);
            for (const QString &key : c.pressed)
                ask->choose(key);
            // Follows the accepted key as well: a dismissal after an answer must not replace it.
            ask->dismiss();
        });
        const QString answer = await(
            ShelfDialogs::instance()->ask(new ChoiceAsk(QStringLiteral("common_prompt"), QStringLiteral("Which?"),
                { { QStringLiteral("a"), {} }, { QStringLiteral("b"), QStringLiteral("red") } })));
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

// The same two books go through a cancelled and then a confirmed removal; the first pass must
// leave the rows for the second to delete.
TEST_F(ShelfOpsTest, RemoveBooksDeletesOnlyAfterConfirmation)
{
    auto a = book(QStringLiteral("local://a"), QStringLiteral("A"));
    auto b = book(QStringLiteral("local://b"), QStringLiteral("B"));
    await(BookUtils::shifts({ a, b }, true));
    showHost();

    auto kept = launch(BookUtils::removeBooks({ a, b }));
    QObject *d = dialog("confirmDeleteDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->property("title").toString(), QStringLiteral("Confirm deletion"));
    click(d, "cancelButton");
    ASSERT_TRUE(waitUntil([&] { return kept->has_value(); }));
    EXPECT_FALSE(**kept);
    EXPECT_TRUE(stored(a->bookUrl).has_value());

    auto removed = launch(BookUtils::removeBooks({ a, b }));
    click(dialog("confirmDeleteDialog"), "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return removed->has_value(); }));
    EXPECT_TRUE(**removed);
    EXPECT_FALSE(stored(a->bookUrl).has_value());
    EXPECT_FALSE(stored(b->bookUrl).has_value());
    // A progress toast must not stay up once the task has ended.
    EXPECT_FALSE(Toast::instance()->progressShowing());
}

// The question here is a route and not a dialog, so no host window is shown: the test plays the
// cover page by popping the router with a value.
TEST_F(ShelfOpsTest, ChangeCoverStoresWhatTheCoverPageReturns)
{
    auto b = book(QStringLiteral("local://c"), QStringLiteral("C"));
    b->coverUrl = QStringLiteral("http://127.0.0.1/old.jpg");
    await(BookUtils::shift(b, true));
    Router &router = Router::instance();
    router.start();

    int changed = 0;
    auto picking = launch(pickCover(b, &changed));
    // Looked at straight after launch(), without a wait: the coroutine has to push the route
    // before it first suspends.
    ASSERT_TRUE(router.top());
    const QVariantMap params = router.parameters(router.top()->id);
    EXPECT_EQ(params.value("book").toString(), QStringLiteral("C"));
    EXPECT_EQ(params.value("cover").toString(), QStringLiteral("http://127.0.0.1/old.jpg"));
    router.pop(QStringLiteral("http://127.0.0.1/new.jpg"));
    ASSERT_TRUE(waitUntil([&] { return picking->has_value(); }));
    EXPECT_EQ(changed, 1);
    // The choice goes into customCoverUrl, a field apart from the coverUrl the book came with.
    EXPECT_EQ(stored(b->bookUrl)->customCoverUrl, QStringLiteral("http://127.0.0.1/new.jpg"));

    // Leaving the page without a choice changes nothing.
    auto leaving = launch(pickCover(b, &changed));
    // The page now receives the cover chosen above instead of old.jpg: a custom cover goes before
    // the book's own.
    EXPECT_EQ(
        router.parameters(router.top()->id).value("cover").toString(), QStringLiteral("http://127.0.0.1/new.jpg"));
    // Popped without a value: neither a write nor a callback follows, so the counter stays at 1.
    router.pop();
    ASSERT_TRUE(waitUntil([&] { return leaving->has_value(); }));
    EXPECT_EQ(changed, 1);
}

// Writes PNGs of the three dialogs into the folder named by READER_GRAB_DIR.
TEST_F(ShelfOpsTest, GrabDialogs)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    await(Dbm::group()->add(QStringLiteral("Favourites")));
    await(Dbm::group()->add(QStringLiteral("科幻")));
    showHost();
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(win);
    auto b = book(QStringLiteral("local://g"), QStringLiteral("A rather long book name that wraps over lines"));

    // Grabs one dialog and closes it. The pause and waitSettled() come first, or the picture would
    // show it halfway through its transition. Closing counts as dismissal, so the removal and the
    // rename change nothing and each task can end.
    auto shoot = [&](const char *dialogName, const char *file) {
        QObject *d = dialog(dialogName);
        ASSERT_TRUE(d);
        drainEvents(20);
        EXPECT_TRUE(waitSettled(win)); // the open transition
        const QImage image = win->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(file)));
        QMetaObject::invokeMethod(d, "close");
    };
    auto r1 = launch(BookUtils::removeBooks({ b }));
    shoot("confirmDeleteDialog", "shelfops-confirm-delete.png");
    auto r2 = launch(BookUtils::rename(b));
    shoot("renameDialog", "shelfops-rename.png");
    auto r3 = launch(BookUtils::chooseGroup());
    shoot("groupChooserSheet", "shelfops-choose-group.png");
    // Set before the range is asked for, since the dialog takes the reading position and the end
    // of its slider from these two fields.
    b->totalChapterNum = 120;
    b->durChapterIndex = 30;
    auto r4 = launch(CacheBookService::askRange(b));
    shoot("cacheRangeDialog", "shelfops-cache-range.png");
    // All four tasks must have ended before the test returns and its book and window go away.
    ASSERT_TRUE(waitUntil([&] { return r1->has_value() && r2->has_value() && r3->has_value() && r4->has_value(); }));
}

// The groups page in its sheet over windows of the desktop's sizes, in both themes and two
// languages, with book covers from a loopback image server.
TEST_F(ShelfOpsTest, GrabGroupPage)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    testsupport::LoopbackHttpServer server;
    // Draws a cover for each number so that no files are needed. For "/cover/8.png", mid(7) leaves
    // "8.png" and the split gives 8; the hue is 8 * 47 = 376, wrapped to 16, because a hue has to
    // stay below 360.
    server.routePrefix("GET", "/cover/", [](const testsupport::HttpRequest &request) {
        const int n = request.path.mid(7).split('.').first().toInt();
        QImage image(66, 100, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((n * 47) % 360, 110, 210));
        return testsupport::HttpResponse::png(image);
    });
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Favourites")));
    const qint64 scifi = await(Dbm::group()->add(QStringLiteral("科幻")));
    await(Dbm::group()->add(QStringLiteral("Empty")));
    await(Dbm::group()->add(QStringLiteral("Put away"), false));
    // Makes Favourites the default group, so the pictures include a tile in that state.
    PrefsOther::shelfGroup(fav);
    std::vector<BookPtr> books;
    for (int i = 0; i < 9; ++i) {
        auto b = book(QStringLiteral("local://g%1").arg(i), QStringLiteral("Book %1").arg(i));
        b->coverUrl = server.url(QStringLiteral("/cover/%1.png").arg(i));
        books.push_back(b);
    }
    await(BookUtils::shifts(books, true));
    // Spreads the nine books: 0 to 4 go to Favourites, 5 to the second group, and 6 to 8 stay
    // ungrouped, so the tiles show collages of different sizes.
    await(BookUtils::moveBooksTo(
        { books.begin(), books.begin() + 5 }, BookGroup::empty().copyWith(fav, QStringLiteral("Favourites"))));
    await(BookUtils::moveBooksTo({ books[5] }, BookGroup::empty().copyWith(scifi, QStringLiteral("科幻"))));
    // A group with a picture of its own in place of the collage: a sky with a sun.
    const qint64 pictured = await(Dbm::group()->add(QStringLiteral("Pictured")));
    {
        QImage sky(120, 180, QImage::Format_RGB32);
        sky.fill(QColor(0x4a90c8));
        QPainter p(&sky);
        p.setBrush(QColor(0xf5c542));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(60, 60), 24, 24);
        p.fillRect(0, 130, 120, 50, QColor(0x3d7a3a));
        p.end();
        const QString name = QStringLiteral("group-%1-sky.png").arg(pictured);
        // Saved straight into the image folder, as no GroupLogic is at work here; the group then
        // stores the bare file name, not the path.
        ASSERT_TRUE(sky.save(Folder::image().directory() + QLatin1Char('/') + name));
        BookGroup group = *await(Dbm::group()->getById(pictured));
        await(Dbm::group()->changeCover(group, name));
    }

    struct Look {
        LocaleId locale;
        ThemeMode theme;
        QSize size;
        const char *file;
    };
    // Each look gets a window and an engine of its own, so nothing drawn for one language or theme
    // carries over into the next picture.
    const Look looks[] = {
        { LocaleId { "en", "US" }, ThemeMode::light, QSize(1280, 800), "groups-en-light-1280.png" },
        { LocaleId { "en", "US" }, ThemeMode::dark, QSize(1280, 800), "groups-en-dark-1280.png" },
        { LocaleId { "zh", "CN" }, ThemeMode::light, QSize(375, 667), "groups-zh-light-min.png" },
        { LocaleId { "zh", "CN" }, ThemeMode::dark, QSize(375, 667), "groups-zh-dark-min.png" },
    };
    for (const Look &look : looks) {
        // Locale and theme are set and installed before the window is built, so its bindings start
        // out with the right values.
        PrefsSystem::locale(look.locale);
        PrefsSystem::themeMode(look.theme);
        AppTranslation::install();
        AppTheme::install();
        // Created ahead of the window, so warnings from loading the QML count too; any warning
        // fails this look further down.
        WarningCollector warnings;
        showHost();
        // Only possible after showHost(), which creates the engine. The engine owns the provider
        // and deletes it, hence a new one in each pass.
        engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        ASSERT_TRUE(win);
        win->resize(look.size);
        auto chosen = launch(BookUtils::chooseGroup());
        QObject *sheet = dialog("groupChooserSheet");
        ASSERT_TRUE(sheet);
        // Two pseudo-groups and four shown stored groups make tiles 0 to 5, the hidden group
        // having none; tile 4 appears only when the stored groups are loaded.
        ASSERT_TRUE(waitUntil([&] { return findDeep(sheet, QStringLiteral("group_4")) != nullptr; }));
        EXPECT_TRUE(waitSettled(win)); // the covers arrive through the image cache
        drainEvents(20);
        const QImage image = win->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(look.file)));
        QMetaObject::invokeMethod(sheet, "close");
        // The choice must be finished before the window is torn down, or its coroutine would still
        // wait for a sheet that is gone.
        ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
        // Window first, then engine, for the same reason as in RenameRules; the next showHost()
        // builds both again.
        window.reset();
        engine.reset();
    }
}

// The whole chain, the group picked in the sheet, several times over: the dialog's answer
// resumes the asking coroutine from the event loop.
TEST_F(ShelfOpsTest, MovingThroughTheSheetRunsTheWholeChain)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    auto a = book(QStringLiteral("local://a"), QStringLiteral("A"));
    auto b = book(QStringLiteral("local://b"), QStringLiteral("B"));
    await(BookUtils::shifts({ a, b }, true));
    showHost();
    for (int i = 0; i < 5; ++i) {
        auto moved = launch(moveViaSheet({ a, b }));
        // Passes 0, 2 and 4 pick Fav, passes 1 and 3 pick ungrouped. The expected group changes
        // each time, so a pass that moved nothing would be caught.
        pick(dialog("groupChooserSheet"), i % 2 ? "group_1" : "group_2");
        ASSERT_TRUE(waitUntil([&] { return moved->has_value(); }));
        EXPECT_EQ(stored(a->bookUrl)->group, i % 2 ? 0 : fav);
    }
}

// The book has 100 chapters and is read up to index 30; every case opens a new dialog, which must
// start from these values again.
TEST_F(ShelfOpsTest, CacheRangeDialogAnswersTheSliderOrAllUncachedChapters)
{
    auto b = book(QStringLiteral("local://range"), QStringLiteral("R"));
    b->totalChapterNum = 100;
    b->durChapterIndex = 30;
    showHost();

    // Cancel and dismissal give no range. The check box answers with the fixed pair -1 and 0,
    // which replaces the slider's values although 10.1 and 20.2 are set in that case too.
    struct Case {
        const char *name;
        const char *button; // null: dismissed
        bool allUncached;
        std::optional<std::pair<double, double>> answer;
    } cases[] = {
        { "cancel", "cancelButton", false, std::nullopt },
        { "dismiss", nullptr, false, std::nullopt },
        { "slider", "confirmButton", false, std::pair { 10.1, 20.2 } },
        { "all uncached", "confirmButton", true, std::pair { -1.0, 0.0 } },
    };
    for (const Case &c : cases) {
        auto result = launch(CacheBookService::askRange(b));
        QObject *d = dialog("cacheRangeDialog");
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->property("title").toString(), QStringLiteral("Chapters to cache")) << c.name;
        QObject *slider = findDeep(d, QStringLiteral("rangeSlider"));
        QObject *check = findDeep(d, QStringLiteral("undoCheck"));
        ASSERT_TRUE(slider && check) << c.name;
        auto *first = slider->property("first").value<QObject *>();
        auto *second = slider->property("second").value<QObject *>();
        // From the reading position to the end, one step less than the chapters.
        EXPECT_DOUBLE_EQ(slider->property("to").toDouble(), 100.0) << c.name;
        // 100 chapters lie 99 steps apart, so a step is 100 / 99, about 1.01, and the handles
        // cover the range from 0 to 100 exactly.
        EXPECT_DOUBLE_EQ(slider->property("stepSize").toDouble(), 100.0 / 99.0) << c.name;
        EXPECT_DOUBLE_EQ(first->property("value").toDouble(), 30.0) << c.name;
        EXPECT_DOUBLE_EQ(second->property("value").toDouble(), 100.0) << c.name;
        EXPECT_EQ(check->property("text").toString(), QStringLiteral("All uncached chapters")) << c.name;
        // The lower handle moves first. The slider keeps first at or below second, so setting
        // second to 20.2 while first still stood at 30 would not give 20.2.
        first->setProperty("value", 10.1);
        second->setProperty("value", 20.2);
        drainEvents();
        // The labels drop the fraction, 10.1 showing as 10, while the answer keeps the exact
        // value.
        EXPECT_EQ(findDeep(d, QStringLiteral("startLabel"))->property("text").toString(), QStringLiteral("10"));
        EXPECT_EQ(findDeep(d, QStringLiteral("endLabel"))->property("text").toString(), QStringLiteral("20"));
        EXPECT_TRUE(slider->property("enabled").toBool()) << c.name;
        if (c.allUncached) {
            // Ticking the box also disables the slider, whose values no longer matter.
            check->setProperty("checked", true);
            EXPECT_FALSE(slider->property("enabled").toBool()) << c.name;
        }
        if (c.button)
            click(d, c.button);
        else
            QMetaObject::invokeMethod(d, "close");
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); })) << c.name;
        // Dereferenced twice: the launched task's holder, then its finished value, which is itself
        // an optional range. The reference stays valid because `result` lives until the end of the
        // pass.
        const std::optional<ChapterRange> &range = **result;
        ASSERT_EQ(range.has_value(), c.answer.has_value()) << c.name;
        if (range) {
            EXPECT_DOUBLE_EQ(range->start, c.answer->first) << c.name;
            EXPECT_DOUBLE_EQ(range->end, c.answer->second) << c.name;
        }
    }
    // Checked once after the last case: a closed dialog must not remain in the window.
    EXPECT_TRUE(waitUntil([&] { return !findNamed<QObject>(window.get(), "cacheRangeDialog"); }));
}

namespace {
// Replaces the pause between steps with a task that is already finished, so the caching below
// takes no real time.
QCoro::Task<void> noWait()
{
    co_return;
}
} // namespace

// cache() returns its record while the range question is still open; the answer then starts the
// caching, which reports its progress through that same record.
TEST_F(ShelfOpsTest, CacheAnswersBeforeTheRangeIsChosenAndThenCaches)
{
    Toast::showServiceToasts();
    BookOnRead::sleeper = [](std::chrono::milliseconds) { return noWait(); };
    auto b = book(QStringLiteral("local://cached"), QStringLiteral("Cached"));
    // Has to match the three chapter rows stored below, as the range dialog works from this number
    // and the caching from the rows.
    b->totalChapterNum = 3;
    await(BookUtils::shift(b, true));
    std::vector<Chapter> rows;
    for (int i = 0; i < 3; ++i) {
        Chapter c;
        c.bookUrl = b->bookUrl;
        c.url = QStringLiteral("local://cached/%1").arg(i);
        c.title = QStringLiteral("C%1").arg(i);
        c.index = i;
        c.isGain = 1;
        rows.push_back(c);
    }
    await(Dbm::chapter()->upsertAll(rows));
    showHost();

    int successes = 0;
    auto record = launch(BookUtils::cache(b, [&successes] { ++successes; }));
    QObject *d = dialog("cacheRangeDialog");
    ASSERT_TRUE(d);
    // The dialog is still open at this point, and the success callback has already run: both tell
    // that caching was accepted, not that it is done.
    ASSERT_TRUE(waitUntil([&] { return record->has_value(); })) << "the record comes before the answer";
    EXPECT_EQ(successes, 1);
    // A pointer to the shared record and not a snapshot, so the count read here as 0 rises to 3
    // while the chapters are cached.
    CacheBookPtr cache = **record;
    EXPECT_EQ(cache->bookUrl, b->bookUrl);
    EXPECT_EQ(cache->cachedChapterNum, 0);

    // Asks for all uncached chapters; none is cached yet, so all three are fetched.
    findDeep(d, QStringLiteral("undoCheck"))->setProperty("checked", true);
    click(d, "confirmButton");
    ASSERT_TRUE(waitUntil([&] { return cache->cachedChapterNum == 3; }));
    // The run must have stopped by the time the count reaches the total, with its text showing
    // cached over total.
    EXPECT_FALSE(cache->run->isRunning());
    EXPECT_EQ(cache->run->progressText(), QStringLiteral("3/3"));
    EXPECT_TRUE(waitUntil([] { return Toast::instance()->message() == QStringLiteral("Started caching <Cached>"); }));

    // The record's book, which a tap on its row opens in the reader.
    const std::shared_ptr<Book> opened = await(CacheBookService::shared().bookOf(cache));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->bookUrl, b->bookUrl);
}
