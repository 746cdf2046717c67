/*
 * Tests how BookOnRead loads, merges, refreshes and stores a chapter list, and what a change of
 * source does to it. A Script stands in for the loader of a book family: a test registers it with
 * useScript before the call that loads, and reads from it afterwards how often it ran. Most checks
 * compare the book in memory with its rows in the database. Time comes from a manual clock that
 * stands still until a test advances it, which makes the check times exact.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "tests/business/book/BookTestSupport.h"

#include "business/book/BookUtils.h"

#include "business/model/Records.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "router/BookExtra.h"
#include "router/Router.h"
#include "ui/bookops/ChangeSource.h"

#include <stdexcept>

using namespace booktest;

namespace {

// A chapter-list loader driven by the test: reports the partial lists, then fails or puts
// the final list into the book and reports it. It can be held at a gate.
struct Script {
    // Raised before the gate is awaited, so a value above zero tells a test that the loader has
    // started and, with a gate, is held there.
    int runs = 0;
    std::vector<ChapterList> partial;
    ChapterList final;
    bool fail = false;
    // Null lets the loader run straight through; otherwise it stays suspended until the test calls
    // finish().
    std::shared_ptr<PendingLoad> gate;
    std::vector<qsizetype> seenAfterPartial; // the book's list length after each partial report
};

// The script and the book are taken by value, so the coroutine frame owns a reference to each
// while it is suspended at the gate.
QCoro::Task<void> runScript(std::shared_ptr<Script> s, std::shared_ptr<Book> book, ChapterListHook hook)
{
    ++s->runs;
    if (s->gate)
        co_await *s->gate;
    for (const ChapterList &p : s->partial) {
        // A partial list is only passed to the hook, never put into the book here. The length read
        // next therefore shows whether the hook itself placed it there.
        hook(p);
        s->seenAfterPartial.push_back(book->chapters.size());
    }
    if (s->fail)
        throw std::runtime_error("site down");
    book->chapters = s->final;
    hook(s->final);
}

// Counts the chapter-list broadcasts while it lives.
struct TocCount {
    TocCount()
    {
        // `receiver` is the context of the connection, so Qt cuts it when this struct dies and the
        // lambda cannot use a dead `this`.
        QObject::connect(&BookOnRead::tocController(), &TocController::changed, &receiver, [this] { ++n; });
    }
    int count() const { return n; }
    QObject receiver;
    int n = 0;
};

// If the task throws, the flag stays false. The flag is written through a plain pointer, so it
// must outlive the coroutine.
QCoro::Task<void> whenDone(QCoro::Task<ChapterList> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// Success writes an empty string, so a caller that must tell "still running" from "no error" has
// to start with some other text, such as "unset".
QCoro::Task<void> errorInto(QCoro::Task<void> task, QString *error)
{
    try {
        co_await std::move(task);
        *error = QString();
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
}

void useScript(BookFamily family, std::shared_ptr<Script> s)
{
    FamilyLoader loader;
    // The registered loader shares ownership of the script, so a test can still change its fields
    // after this call and the next load sees them. The cancel token is ignored.
    loader.chapters = [s](std::shared_ptr<Book> book, BookCancelToken, ChapterListHook hook) {
        return runScript(s, std::move(book), std::move(hook));
    };
    BookLoaders::current().set(family, loader);
}

std::shared_ptr<Book> txtBook(const QString &url = QStringLiteral("a.txt"))
{
    auto b = std::make_shared<Book>();
    b->bookUrl = url;
    // The origin ends with the URL, so a URL ending in .txt makes the book a member of the txt
    // family: "a.txt" gives "/books/a.txt".
    b->origin = QStringLiteral("/books/") + url;
    b->name = QStringLiteral("A book");
    b->order = 1;
    return b;
}

class ChapterListTest : public BookFixture
{
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        AppContext::current().setClock(std::make_unique<ManualClock>());
    }
    // The cast is valid only because SetUp has installed a ManualClock; a test that sets another
    // kind of clock must not call this.
    ManualClock &clock() { return static_cast<ManualClock &>(AppContext::current().clock()); }
    QString loadError(std::shared_ptr<Book> book) { return testsupport::errorOf(BookOnRead::loadChapters(book)); }
};

// Each case stores an old list, lets the loader deliver a fresh one and checks which of them
// survives. A list that is not shorter and brings a new URL replaces the old one: c0, c1, c2-new
// has the same length as c0, c1, c2 but differs in one URL. A refused list leaves the book, the
// chapter rows and the check time as they were, and raises no error.
TEST_F(ChapterListTest, MergeKeepsMarksAndRefusesShorterOrIdenticalLists)
{
    const struct {
        const char *name;
        int oldCount;
        ChapterList (*fresh)(const QString &bookUrl);
        bool accepted;
    } cases[] = {
        { "one more chapter at the end", 3, [](const QString &u) { return chapters(u, 4); }, true },
        { "same length, one URL replaced", 3,
            [](const QString &u) {
                ChapterList l = chapters(u, 2);
                l.append(chapter(u, QStringLiteral("c2-new"), QStringLiteral("Chapter 2 revised")));
                return l;
            },
            true },
        { "identical list", 3, [](const QString &u) { return chapters(u, 3); }, false },
        { "shorter list with new URLs", 3, [](const QString &u) { return chapters(u, 2, 10); }, false },
        { "empty list", 3, [](const QString &) { return ChapterList(); }, false },
        { "an empty old list takes any list", 0, [](const QString &u) { return chapters(u, 2); }, true },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate URL per case, merge1.txt to merge6.txt, keeps the rows of one case out of the
        // next, since all cases share one database.
        auto book = txtBook(QStringLiteral("merge%1.txt").arg(++n));
        book->totalChapterNum = c.oldCount;
        book->latestChapterTitle = QStringLiteral("old latest");
        await(Dbm::book()->add(*book));
        const qint64 storedCheckTime = book->lastCheckTime;
        ChapterList old = chapters(book->bookUrl, c.oldCount);
        // The marks sit on c0 and c1, whose URLs return in both accepted lists that have an old
        // list. They must be set before rows() copies the chapters, or the stored rows would lack
        // them.
        if (c.oldCount > 0) {
            old[0]->isRead = 1;
            old[1]->isGain = 1;
        }
        await(Dbm::chapter()->upsertAll(rows(old)));
        book->chapters = old;

        auto script = std::make_shared<Script>();
        script->final = c.fresh(book->bookUrl);
        useScript(BookFamily::txt, script);
        TocCount toc;
        clock().advance(1000);

        EXPECT_EQ(loadError(book), QString());
        EXPECT_FALSE(book->updating.value());
        EXPECT_FALSE(book->chapterLoad);
        EXPECT_GE(toc.count(), 1);

        const std::vector<Chapter> stored = await(Dbm::chapter()->gets(book->bookUrl));
        const std::optional<Book> row = await(Dbm::book()->get(book->bookUrl));
        ASSERT_TRUE(row);
        if (c.accepted) {
            ASSERT_EQ(book->chapters.size(), script->final.size());
            ASSERT_EQ(qsizetype(stored.size()), script->final.size());
            for (qsizetype i = 0; i < book->chapters.size(); ++i) {
                EXPECT_EQ(book->chapters[i]->url, script->final[i]->url);
                EXPECT_EQ(book->chapters[i]->index, i);
                EXPECT_EQ(stored[size_t(i)].url, script->final[i]->url);
            }
            if (c.oldCount > 0) {
                // The fresh chapters come without marks, so these values can only have been
                // carried over from the old list.
                EXPECT_EQ(book->chapters[0]->isRead, 1);
                EXPECT_EQ(book->chapters[1]->isGain, 1);
                EXPECT_EQ(stored[1].isGain, 1);
            }
            EXPECT_EQ(row->totalChapterNum, script->final.size());
            // The check count is the growth in length, not the number of new URLs: 4 - 3 = 1 for
            // the added chapter, 3 - 3 = 0 for the replaced one, 2 - 0 = 2 for the empty old list.
            EXPECT_EQ(row->lastCheckCount, script->final.size() - c.oldCount);
            EXPECT_EQ(row->latestChapterTitle, script->final.constLast()->title);
            EXPECT_EQ(row->lastCheckTime, clock().now().toMSecsSinceEpoch());
            // The stored list is read back as soon as its write is done, without a pause.
            EXPECT_TRUE(waits().empty());
            EXPECT_TRUE(book->chapters[0]->pureTitle.has_value());
        } else {
            ASSERT_EQ(book->chapters.size(), old.size());
            // The elements are shared pointers, so equality means the very same chapter objects
            // are still in the book, not merely equal ones.
            for (qsizetype i = 0; i < old.size(); ++i)
                EXPECT_EQ(book->chapters[i], old[i]);
            EXPECT_EQ(qsizetype(stored.size()), old.size());
            EXPECT_EQ(row->latestChapterTitle, "old latest");
            EXPECT_EQ(row->lastCheckTime, storedCheckTime);
        }
    }
}

TEST_F(ChapterListTest, ConcurrentCallersShareOneLoad)
{
    auto book = txtBook();
    await(Dbm::book()->add(*book));
    auto script = std::make_shared<Script>();
    script->final = chapters(book->bookUrl, 5);
    script->gate = std::make_shared<PendingLoad>();
    useScript(BookFamily::txt, script);

    std::vector<bool> updatingSeen;
    book->updating.listen([&](bool v) { updatingSeen.push_back(v); });

    bool firstDone = false, secondDone = false, thirdDone = false;
    // All three calls are made while the gate is closed, so the second and third meet a load in
    // progress. A refresh joins it in the same way as a plain request.
    auto first = whenDone(BookOnRead::api_getChapters(book), &firstDone);
    auto second = whenDone(BookOnRead::api_getChapters(book), &secondDone);
    auto third = whenDone(BookOnRead::api_upgradeChapters(book), &thirdDone);
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->runs > 0; }));
    // Lets queued work run before the flags are read; a caller that did not wait for the shared
    // load would have its chance to finish here.
    testsupport::drainEvents();
    EXPECT_TRUE(book->updating.value());
    EXPECT_FALSE(firstDone || secondDone || thirdDone);

    script->gate->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstDone && secondDone && thirdDone; }));
    EXPECT_EQ(script->runs, 1);
    EXPECT_EQ(book->chapters.size(), 5);
    // One true and one false: the waiting callers do not switch the flag a second time.
    EXPECT_EQ(updatingSeen, (std::vector<bool> { true, false }));
}

// The old list has two chapters. The first partial list has three and is shown; the second has
// only c7, is shorter than the three now shown, and is ignored. When the loader then throws, the
// two old chapters return.
TEST_F(ChapterListTest, FailedLoadPutsTheOldListBackAndWaitersSeeTheError)
{
    auto book = txtBook();
    await(Dbm::book()->add(*book));
    const ChapterList old = chapters(book->bookUrl, 2);
    book->chapters = old;
    auto script = std::make_shared<Script>();
    script->partial = { chapters(book->bookUrl, 3), chapters(book->bookUrl, 1, 7) };
    script->fail = true;
    script->gate = std::make_shared<PendingLoad>();
    useScript(BookFamily::txt, script);
    TocCount toc;

    QString firstError = QStringLiteral("unset"), waiterError = QStringLiteral("unset");
    // The caller that starts the load ends without an exception, while the one that joins it gets
    // "common_loadFailure". The order of these two calls decides which variable receives the
    // error.
    auto first = errorInto(BookOnRead::loadChapters(book), &firstError);
    auto waiter = errorInto(BookOnRead::loadChapters(book), &waiterError);
    ASSERT_TRUE(testsupport::waitUntil([&] { return script->runs > 0; }));
    script->gate->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstError != "unset" && waiterError != "unset"; }));

    // The longer partial list was shown at once, the shorter one was not.
    EXPECT_EQ(script->seenAfterPartial, (std::vector<qsizetype> { 3, 3 }));
    EXPECT_EQ(book->chapters, old);
    EXPECT_EQ(waiterError, "common_loadFailure");
    EXPECT_EQ(firstError, QString());
    EXPECT_FALSE(book->updating.value());
    EXPECT_FALSE(book->chapterLoad);
    EXPECT_EQ(toc.count(), 2); // one per partial report, none for the failed end
    // The old list was only in memory, so an empty table shows that neither the partial lists nor
    // the restored list were written.
    EXPECT_TRUE(await(Dbm::chapter()->gets(book->bookUrl)).empty());
}

// Covers two ways to have nothing to load with: a family that is unsupported, and a supported
// family whose FamilyLoader has no chapters function. Both end without an error and with the
// loading flags down, and a list already in the book stays.
TEST_F(ChapterListTest, UnsupportedAndMissingLoaderEndTheLoad)
{
    auto odd = std::make_shared<Book>();
    odd->bookUrl = QStringLiteral("a.pdf");
    odd->origin = QStringLiteral("/books/a.pdf");
    odd->chapters = chapters(odd->bookUrl, 1);
    EXPECT_EQ(loadError(odd), QString());
    EXPECT_EQ(odd->chapters.size(), 1);
    EXPECT_FALSE(odd->updating.value());

    auto epub = std::make_shared<Book>();
    epub->bookUrl = QStringLiteral("b.epub");
    epub->origin = QStringLiteral("/books/b.epub");
    BookLoaders::current().set(BookFamily::epub, {});
    EXPECT_EQ(loadError(epub), QString());
    EXPECT_TRUE(epub->chapters.isEmpty());
    EXPECT_FALSE(epub->chapterLoad);
}

TEST_F(ChapterListTest, StoredListIsUsedAndAnIndexPastItsEndReloads)
{
    auto book = txtBook();
    await(Dbm::book()->add(*book));
    await(Dbm::chapter()->upsertAll(rows(chapters(book->bookUrl, 3))));
    auto script = std::make_shared<Script>();
    script->final = chapters(book->bookUrl, 6);
    useScript(BookFamily::txt, script);

    // The book in memory has no chapters but the database has three rows, so they are used and the
    // loader does not run. The chapter count is written to the book's row on the way.
    const ChapterList list = await(BookOnRead::api_getChapters(book));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(script->runs, 0);
    EXPECT_EQ(await(Dbm::book()->get(book->bookUrl))->totalChapterNum, 3);

    // Three chapters have the indexes 0 to 2, so 3 is the first value past the end and forces a
    // load, which brings six.
    book->durChapterIndex = 3;
    EXPECT_EQ(await(BookOnRead::api_getChapters(book)).size(), 6);
    EXPECT_EQ(script->runs, 1);
}

TEST_F(ChapterListTest, RefreshOfNetworkBooksAtMostEvery120Seconds)
{
    auto web = std::make_shared<Book>();
    web->bookUrl = QStringLiteral("https://page.test/novel");
    web->name = QStringLiteral("Web novel");
    web->chapters = chapters(web->bookUrl, 2);
    await(Dbm::book()->add(*web));
    // Set after the book was stored, so the limit is tested against the time held in memory.
    web->lastCheckTime = clock().now().toMSecsSinceEpoch();
    auto script = std::make_shared<Script>();
    script->final = chapters(web->bookUrl, 3);
    useScript(BookFamily::web, script);

    std::vector<bool> updatingSeen;
    web->updating.listen([&](bool v) { updatingSeen.push_back(v); });
    // With the last argument true, a refused refresh shows a toast and pauses for 2 to 9 seconds.
    // The fixture records the pause instead of waiting, and the updating flag still goes up and
    // down although no loader runs.
    await(BookOnRead::api_upgradeChapters(web, {}, true));
    EXPECT_EQ(script->runs, 0);
    ASSERT_EQ(waits().size(), 1u);
    EXPECT_GE(waits()[0], std::chrono::seconds(2));
    EXPECT_LE(waits()[0], std::chrono::seconds(9));
    EXPECT_EQ(toasts(), std::vector<QString> { "shelf_updateLimit" });
    EXPECT_EQ(updatingSeen, (std::vector<bool> { true, false }));

    // The limit is tested to the millisecond: 119999 ms after the last check is still refused, and
    // one more, 120000 ms, lets the refresh run.
    clock().advance(119999);
    await(BookOnRead::api_upgradeChapters(web));
    EXPECT_EQ(script->runs, 0);
    EXPECT_EQ(toasts().size(), 1u); // no toast unless asked

    clock().advance(1);
    await(BookOnRead::api_upgradeChapters(web));
    EXPECT_EQ(script->runs, 1);
    EXPECT_EQ(web->chapters.size(), 3);

    // A failing refresh also counts for the limit.
    script->fail = true;
    clock().advance(200000);
    // The clock stands still during the call, so an equal check time afterwards shows that the
    // failed refresh was stamped too. Without that stamp, a site that is down could be asked again
    // at once.
    const qint64 before = clock().now().toMSecsSinceEpoch();
    await(BookOnRead::api_upgradeChapters(web));
    EXPECT_EQ(script->runs, 2);
    EXPECT_EQ(web->lastCheckTime, before);

    // Local books with a list answer at once.
    auto txt = txtBook();
    txt->chapters = chapters(txt->bookUrl, 2);
    auto txtScript = std::make_shared<Script>();
    useScript(BookFamily::txt, txtScript);
    EXPECT_EQ(await(BookOnRead::api_upgradeChapters(txt)).size(), 2);
    EXPECT_EQ(txtScript->runs, 0);
}

TEST_F(ChapterListTest, CalibrateFindsTheLastChapterOfTheSameTitle)
{
    Book b;
    b.chapters = chapters(QStringLiteral("x"), 5);
    // The title "Chapter 1" now stands at positions 1 and 3, and the later one must win.
    b.chapters[3]->title = QStringLiteral("Chapter 1");
    b.durChapterIndex = 0;
    b.durChapterTitle = QStringLiteral("Chapter 1");
    BookOnRead::calibrate(b);
    EXPECT_EQ(b.durChapterIndex, 3);
    b.durChapterTitle = QStringLiteral("chapter 1"); // exact match only
    BookOnRead::calibrate(b);
    EXPECT_EQ(b.durChapterIndex, 3);
    // With an empty title there is nothing to search for, and the index stays as it is.
    b.durChapterTitle.clear();
    b.durChapterIndex = 2;
    BookOnRead::calibrate(b);
    EXPECT_EQ(b.durChapterIndex, 2);
}

TEST_F(ChapterListTest, CalibratedLoadMovesThePosition)
{
    auto book = txtBook();
    // Index 9 lies past the six chapters of the script; the title "Chapter 4" leads to position 4.
    // The second argument of api_getChapters asks for this correction.
    book->durChapterIndex = 9;
    book->durChapterTitle = QStringLiteral("Chapter 4");
    await(Dbm::book()->add(*book));
    auto script = std::make_shared<Script>();
    script->final = chapters(book->bookUrl, 6);
    useScript(BookFamily::txt, script);
    await(BookOnRead::api_getChapters(book, true));
    EXPECT_EQ(book->durChapterIndex, 4);
}

// The count passed in equals the stored total of 3, so the earlier check count of 7 is kept.
// Besides the time, the latest title is also written, taken from the last chapter of the list.
TEST_F(ChapterListTest, UpdateBookInfoWithAnUnchangedCountOnlyStampsTheTime)
{
    auto book = txtBook();
    book->totalChapterNum = 3;
    book->lastCheckCount = 7;
    await(Dbm::book()->add(*book));
    book->chapters = chapters(book->bookUrl, 3);
    clock().advance(5000);
    await(BookUtils::updateBookInfo(book, 3));
    const std::optional<Book> row = await(Dbm::book()->get(book->bookUrl));
    EXPECT_EQ(row->lastCheckCount, 7);
    EXPECT_EQ(row->totalChapterNum, 3);
    EXPECT_EQ(row->latestChapterTitle, "Chapter 2");
    EXPECT_EQ(row->lastCheckTime, clock().now().toMSecsSinceEpoch());
}

TEST_F(ChapterListTest, ChangingTheSourceOfAnEpubOnlyShowsATip)
{
    auto epub = std::make_shared<Book>();
    epub->bookUrl = QStringLiteral("b.epub");
    epub->origin = QStringLiteral("/books/b.epub");
    // The same pointer comes back, so the caller goes on with the book it already had.
    EXPECT_EQ(await(BookOnRead::changeSource(epub)), epub);
    EXPECT_EQ(toasts(), std::vector<QString> { "book_changeEpubTips" });
}

} // namespace

namespace {

// The result is written before the flag, so whoever sees `done` can read `out`. Both pointers must
// outlive the coroutine.
QCoro::Task<void> changeInto(std::shared_ptr<Book> book, std::shared_ptr<Book> *out, bool *done)
{
    *out = co_await BookOnRead::changeSource(book);
    *done = true;
}

// Runs a change of source and answers the page it opens with `answer`.
std::shared_ptr<Book> changeAnswering(
    std::shared_ptr<Book> book, const QString &expectedRoute, const QVariant &answer, QVariantMap *parameters = nullptr)
{
    Router &router = Router::instance();
    router.start();
    std::shared_ptr<Book> result;
    bool done = false;
    auto running = changeInto(book, &result, &done);
    // Also ends when the change finishes without opening a page; then there is nothing to answer
    // and the pop is skipped.
    EXPECT_TRUE(testsupport::waitUntil([&] { return router.currentRoute() == expectedRoute || done; }));
    if (!done) {
        // The parameters belong to the page on top, so they are read before pop() takes it away.
        if (parameters)
            *parameters = router.parameters(router.top()->id);
        router.pop(answer);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
    return result;
}

TEST_F(ChapterListTest, AnotherTitleRuleEmptiesTheListOfATxtBook)
{
    auto book = txtBook();
    book->tocUrl = QStringLiteral("2");
    await(Dbm::book()->add(*book));
    book->chapters = chapters(book->bookUrl, 3);
    await(Dbm::chapter()->upsertAll(rows(book->chapters)));
    // A stored content row for c0 of this book, so that the end of the test can show that the
    // change of rule removes chapter texts as well as the list.
    await(Dbm::_getContentDbm().content()->upsert(ChapterContent { "c0", "a.txt", "T", "raw", "", "" }));

    QVariantMap parameters;
    // The book already uses rule "2", so answering 2 changes nothing and gives a null result.
    // Leaving the page without an answer does the same.
    EXPECT_FALSE(changeAnswering(book, QStringLiteral("/mine/txtTocRule"), QVariant(qint64(2)), &parameters));
    EXPECT_EQ(parameters.value(QStringLiteral("ruleId")).toString(), "2");
    EXPECT_EQ(book->chapters.size(), 3);
    EXPECT_FALSE(changeAnswering(book, QStringLiteral("/mine/txtTocRule"), QVariant()));
    EXPECT_TRUE(toasts().empty());

    // The answer -1 is stored as an empty tocUrl. As this differs from "2", the list in memory,
    // the chapter rows and the contents are all dropped, and the same book is returned.
    EXPECT_EQ(changeAnswering(book, QStringLiteral("/mine/txtTocRule"), QVariant(qint64(-1))), book);
    EXPECT_EQ(book->tocUrl, QString());
    EXPECT_TRUE(book->chapters.isEmpty());
    EXPECT_EQ(await(Dbm::book()->get(book->bookUrl))->tocUrl, QString());
    EXPECT_TRUE(await(Dbm::chapter()->gets(book->bookUrl)).empty());
    EXPECT_FALSE(await(Dbm::_getContentDbm().content()->get("c0", "a.txt")));
    EXPECT_EQ(toasts(), std::vector<QString> { "mine_txtTocRule_applyTips" });
}

TEST_F(ChapterListTest, ChangeOfSourceMovesTheReadingToTheChosenBook)
{
    auto script = std::make_shared<Script>();
    useScript(BookFamily::web, script);
    auto book = std::make_shared<Book>();
    book->bookUrl = QStringLiteral("https://one.test/book");
    book->name = QStringLiteral("Same name");
    book->durChapterIndex = 4;
    book->durChapterTitle = QStringLiteral("Chapter 2");
    await(Dbm::book()->add(*book));

    // Choosing a book with the same URL counts as no change and gives null, as does closing the
    // page without a choice.
    Book sameUrl = *book;
    EXPECT_FALSE(changeAnswering(book, QStringLiteral("/change"), BookExtra::routeArgument(sameUrl)));
    EXPECT_FALSE(changeAnswering(book, QStringLiteral("/change"), QVariant()));

    Book other;
    other.bookUrl = QStringLiteral("https://two.test/book");
    other.name = book->name;
    // Filled in only now, because the chapter URLs belong to the chosen book; the registered
    // loader shares this script and will deliver the list.
    script->final = chapters(other.bookUrl, 3);
    const std::shared_ptr<Book> chosen
        = changeAnswering(book, QStringLiteral("/change"), BookExtra::routeArgument(other));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->bookUrl, other.bookUrl);
    // The first check compares the pointers, so both books share one set of URLs; the second looks
    // at its contents, the old and the new URL.
    EXPECT_EQ(chosen->changedUrls, book->changedUrls);
    EXPECT_EQ(*chosen->changedUrls, (QSet<QString> { book->bookUrl, other.bookUrl }));
    EXPECT_TRUE(await(Dbm::book()->inShelf(other.bookUrl)));
    EXPECT_FALSE(await(Dbm::book()->inShelf(book->bookUrl)));
    EXPECT_FALSE(await(Dbm::book()->get(book->bookUrl))) << "the history keeps one copy";
    // The list of the chosen book loads in the background and the position follows the title.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chosen->updating.value() && chosen->chapters.size() == 3; }));
    // The old index 4 would lie past the three chapters of the new list; the title "Chapter 2" is
    // found at position 2.
    EXPECT_EQ(chosen->durChapterIndex, 2);
}

} // namespace
