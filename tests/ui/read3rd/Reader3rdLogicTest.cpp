/*
 * Drives a whole reader against real storage, a fake book site and books written to disk, then
 * checks what it shows, stores and fetches. Tests open a book through the shared fixture, which
 * keeps the reader in `logic`, move with turns, jumps, panels or events, and read the result from
 * numbered page slots, where 0 is the page shown and negative slots lie before it. Time moves when
 * a test advances it, so turns, delays and the wake lock can be checked at chosen moments.
 * Storing, fetching and layout finish later than the call that starts them, so such results are
 * polled for or settled first. A test that opens a second reader resets `logic` first, and one
 * that needs a layout to stay unfinished blocks the worker pool.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "tests/business/localbook/LocalBookTestUtil.h"

#include "JsEngine.h"
#include "business/book/BookUtils.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsOther.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "platform/ScreenSaverInhibitor.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/read3rd/ReaderThemeStore.h"
#include "ui/read3rd/ReaderWait.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

using namespace readertest;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

namespace {

// Text without its line breaks, printable.
std::string flat(QString text)
{
    // The argument is a copy, so removing in place leaves the caller's text alone. Both sides of a
    // comparison go through here, because a page may break its lines elsewhere than the chapter
    // does.
    return text.remove(QLatin1Char('\n')).toStdString();
}

// The table of contents and the chapter page both take their title from here, so the two agree.
// The number counts from 1, as in the site's addresses.
QString longChapterTitle(int c)
{
    return QStringLiteral("第%1章 长路").arg(c);
}

// A 300-chapter book on the fake site: "/long/book", its table of contents and chapters.
void addLongBook(FakeBookSite &site)
{
    // One handler answers all addresses under the prefix by comparing the path. It captures
    // nothing, so it does not depend on this function's locals once it has been registered.
    site.server().routePrefix("GET", "/long/", [](const HttpRequest &req) {
        const QString path = QString::fromUtf8(req.path);
        const auto html = [](const QString &body) {
            return HttpResponse::text(
                ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n" + body + "</body></html>\n")
                    .toUtf8(),
                "text/html; charset=utf-8");
        };
        if (path == QLatin1String("/long/book"))
            return html(QStringLiteral("<div id=\"info\"><h1 class=\"name\">长路</h1><p class=\"author\">某人</p>"
                                       "<a id=\"toc\" href=\"/long/toc\">目录</a></div>"));
        if (path == QLatin1String("/long/toc")) {
            QString body = QStringLiteral("<ul id=\"chapters\">\n");
            // Addresses count from 1 while the reader's chapter indexes count from 0: index 150 is
            // "/long/chapter/151". The tests below rely on this offset when they count requests.
            for (int c = 1; c <= 300; ++c)
                body
                    += QStringLiteral("<li><a href=\"/long/chapter/%1\">%2</a></li>\n").arg(c).arg(longChapterTitle(c));
            return html(body + QStringLiteral("</ul>\n"));
        }
        const QString prefix = QStringLiteral("/long/chapter/");
        if (path.startsWith(prefix)) {
            const int c = path.mid(prefix.size()).toInt();
            // Title and paragraphs are generated from the number in the address, so a test can
            // rebuild the exact text of a chapter without storing it.
            QString body = QStringLiteral("<h1 class=\"title\">%1</h1>\n<div id=\"content\">").arg(longChapterTitle(c));
            for (int p = 1; p <= kParagraphs; ++p)
                body += QStringLiteral("<p>%1</p>").arg(paragraph(c, p));
            return html(body + QStringLiteral("</div>\n"));
        }
        // A path that matches none of the pages gets a 404, so a wrongly built address shows up as
        // a failure instead of an empty chapter.
        HttpResponse missing = HttpResponse::text("no such page");
        missing.status = 404;
        return missing;
    });
}

// Adds a book site, the preset scripts and slot checks to the shared fixture. The checks work out
// the expected neighbours from the cached page counts, independently of how the reader filled its
// slots.
class ReaderContentTest : public ReaderFixture
{
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        JsEngine::loadPresetJsSync();
    }

    // Registers the site and its source, then stores a book that has an address, a source, a name
    // and a position but no chapters, so the reader has to fetch the list itself. `chapter` counts
    // from 0 and is where the reader opens.
    std::shared_ptr<Book> longBook(int chapter)
    {
        addLongBook(site);
        std::shared_ptr<BookSource> source = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
        source->weight = 1;
        await(Dbm::source()->upsert({ *source }));
        auto book = std::make_shared<Book>();
        book->bookUrl = site.url(QStringLiteral("/long/book"));
        book->origin = source->bookSourceUrl;
        book->name = QStringLiteral("长路");
        book->durChapterIndex = chapter;
        await(Dbm::book()->add(*book));
        return book;
    }

    // The positions around (c, p) by the chapters' page counts, from slot -2 to +2.
    std::vector<std::pair<int, int>> expectedAround(int c, int p) const
    {
        // The chapter count also serves as the index just past the last chapter, which is the
        // position of the back cover.
        const int n = int(logic->book()->totalChapterNum);
        // A chapter that is out of range or has no cached pages counts as one page, matching the
        // single cover or placeholder that stands for it.
        const auto count = [&](int chapter) {
            if (chapter < 0 || chapter >= n)
                return 1;
            const auto pages = logic->layout()->cachedPages(logic->book()->chapters[chapter]->url);
            return pages && !pages->isEmpty() ? int(pages->size()) : 1;
        };
        // Moves one page forward or back, crossing into the neighbour at a chapter's edge. If
        // chapter 4 has 3 pages, a step on from (4, 2) gives (5, 0), and a step back from (5, 0)
        // gives (4, 2).
        const auto step = [&](std::pair<int, int> at, int dir) -> std::pair<int, int> {
            std::pair<int, int> next;
            if (dir > 0)
                next = at.second + 1 < count(at.first) ? std::pair { at.first, at.second + 1 }
                                                       : std::pair { at.first + 1, 0 };
            else
                next = at.second > 0 ? std::pair { at.first, at.second - 1 }
                                     : std::pair { at.first - 1, count(at.first - 1) - 1 };
            // Positions past either end collapse onto a cover at page 0. Stepping back from (0, 0)
            // gives (-1, 0), and a further step gives -2, clamped to (-1, 0) again, so the cover
            // repeats.
            if (next.first < 0 || next.first >= n)
                next = { std::clamp(next.first, -1, n), 0 };
            return next;
        };
        const std::pair<int, int> here { c, p };
        const auto before = step(here, -1);
        const auto after = step(here, 1);
        // The order matters: slot s is found at index s + 2.
        return { step(before, -1), before, here, after, step(after, 1) };
    }

    // Each slot holds the page its position names, or the placeholder of its chapter when that
    // chapter was not laid out when the slots were filled.
    void expectSlotsAround(int c, int p) const
    {
        const auto expected = expectedAround(c, p);
        bool placeholderBefore[2] = { false, false }; // toward -2, toward +2
        // The near slots come before the far ones, because a placeholder found at -1 or 1 decides
        // whether -2 or 2 can be checked at all.
        for (int slot : { 0, -1, 1, -2, 2 }) {
            const auto got = logic->pageAt(slot);
            ASSERT_TRUE(got.has_value()) << "slot " << slot;
            const auto &want = expected[size_t(slot + 2)];
            // Beyond a placeholder the next chapter follows, whatever its layout says now.
            if ((slot == -2 && placeholderBefore[0]) || (slot == 2 && placeholderBefore[1]))
                continue;
            if (got->state == ReaderPageState::loading) {
                // A placeholder has no real page number yet, so its chapter alone is compared.
                EXPECT_EQ(got->chIdx, want.first) << "slot " << slot;
                if (slot == -1 || slot == 1)
                    placeholderBefore[slot > 0 ? 1 : 0] = true;
            } else {
                EXPECT_EQ(std::pair(got->chIdx, got->pageIdx), want) << "slot " << slot;
            }
        }
        // The page being read must be laid out; a placeholder is accepted in the neighbouring
        // slots but not here.
        EXPECT_EQ(logic->pageAt(0)->state, ReaderPageState::normal);
    }

    FakeBookSite site;
};

} // namespace

// Walks 20 pages forward and the same 20 back, checking slots, text and position at each stop,
// then counts the requests the site received.
TEST_F(ReaderContentTest, LongSourceBookTurnsAcrossChaptersFetchingEachTextOnce)
{
    const auto book = longBook(150);
    Reader3rdLogic &r = open(*book);
    ASSERT_EQ(r.book()->totalChapterNum, 300);
    EXPECT_EQ(page().chIdx, 150);
    EXPECT_EQ(page().pageIdx, 0);
    EXPECT_EQ(r.themes()->theme().id(), "t");

    // The path taken forward is recorded so that the way back can be compared with it page by
    // page.
    std::vector<std::pair<int, int>> forward;
    for (int i = 0; i < 20; ++i) {
        turn(true);
        const ReaderPageData p = page();
        forward.emplace_back(p.chIdx, p.pageIdx);
        ASSERT_EQ(p.state, ReaderPageState::normal) << i;
        expectSlotsAround(p.chIdx, p.pageIdx);
        // The page shows exactly its share of the chapter's text, as the site sent it.
        const Chapter &chapter = *r.book()->chapters[p.chIdx];
        // The expected text is rebuilt with the site's numbering, hence the + 1 on the chapter
        // index.
        QStringList paragraphs;
        for (int n = 1; n <= kParagraphs; ++n)
            paragraphs << paragraph(p.chIdx + 1, n);
        EXPECT_EQ(chapter.showContent(), paragraphs.join(QLatin1Char('\n')));
        // `start` and `end` are offsets into the chapter's laid-out text, with `end` exclusive: a
        // page from 120 to 300 holds 180 characters.
        EXPECT_EQ(flat(pageText(p)), flat(lineText(chapter).mid(p.start, p.end - p.start))) << "turn " << i;
        EXPECT_EQ(r.book()->durChapterIndex, p.chIdx);
        EXPECT_EQ(r.book()->durChapterPos, p.pageIdx);
    }
    // Pages follow each other: forward never skips or repeats a page.
    for (size_t i = 1; i < forward.size(); ++i)
        EXPECT_TRUE(forward[i] > forward[i - 1]);
    EXPECT_GT(forward.back().first, 152) << "20 pages cross several chapters";
    // The position reaches the database some time after the turn, so the row is polled. Chapter
    // and page must match in the same row.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book->bookUrl);
        return row && row->durChapterIndex == forward.back().first && row->durChapterPos == forward.back().second;
    }));

    // Entry 19 is the page now shown, so the first turn back should land on entry 18. The starting
    // page was never recorded, so i = -1 stands for it: (150, 0).
    for (int i = 18; i >= -1; --i) {
        turn(false);
        const std::pair<int, int> expected = i >= 0 ? forward[size_t(i)] : std::pair { 150, 0 };
        EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), expected);
        expectSlotsAround(expected.first, expected.second);
    }
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book->bookUrl);
        return row && row->durChapterIndex == 150 && row->durChapterPos == 0;
    }));
    // Every chapter text came from the site at most once, the current ones exactly once.
    for (int c = 140; c <= 170; ++c)
        EXPECT_LE(site.server().count(QStringLiteral("/long/chapter/%1").arg(c).toUtf8()), 1) << c;
    // Address 151 is index 150, the chapter opened first and returned to last; coming back to it
    // must not fetch it again.
    EXPECT_EQ(site.server().count("/long/chapter/151"), 1);
}

// The position has to survive through the database alone, so the second reader is opened from the
// row read back.
TEST_F(ReaderContentTest, StoredPositionIsRestoredAtTheNextOpen)
{
    Book book = txtBook(4);
    open(book);
    turn(true);
    turn(true);
    const ReaderPageData there = page();
    // Waiting before the close shows that the turns themselves store the position, not merely the
    // closing.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book.bookUrl);
        return row && row->durChapterIndex == there.chIdx && row->durChapterPos == there.pageIdx;
    }));
    // Closing comes before destruction, and the old reader is gone before the row is read for the
    // next one.
    logic->close();
    logic.reset();

    const auto row = storedBook(book.bookUrl);
    open(*row);
    EXPECT_EQ(page().chIdx, there.chIdx);
    EXPECT_EQ(page().pageIdx, there.pageIdx);
    EXPECT_EQ(flat(pageText(page())), flat(pageText(there)));
}

// Holds every reader worker until the gate opens.
struct BusyWorkers {
    // Starts one blocking task per pool thread and returns once all of them are running. Work
    // queued after that has to wait, with no thread left to take it.
    BusyWorkers()
    {
        QThreadPool &pool = ReaderWait::workers();
        for (int i = 0; i < pool.maxThreadCount(); ++i)
            pool.start([this] {
                // Counted before blocking, so the constructor can tell that this thread is really
                // occupied.
                ++held;
                gate.acquire();
            });
        EXPECT_TRUE(waitUntil([&] { return held == pool.maxThreadCount(); }));
    }
    // Opens the gate even when a failed assertion leaves the test early; otherwise the pool would
    // stay blocked.
    ~BusyWorkers() { release(); }
    // May be called more than once: the exchange lets the first call alone hand out permits, one
    // for each blocked thread.
    void release()
    {
        if (!std::exchange(released, true))
            gate.release(ReaderWait::workers().maxThreadCount());
    }
    QSemaphore gate;
    // Atomic because pool threads raise it while the test thread polls it.
    std::atomic_int held = 0;
    bool released = false;
};

// Covers both levels: the helper that skips work whose owner has stopped, and a whole reader
// destroyed while its work is still queued.
TEST_F(ReaderContentTest, WorkQueuedByAClosedReaderIsNotStarted)
{
    Book book = txtBook(3, 40);
    // Lowers the length from which a chapter is laid out on a worker, so that these chapters have
    // to queue for one.
    Read3rdLayout::offThreadChars = 10;
    {
        // Work whose owner stops while it waits for a worker is not started; the other runs.
        BusyWorkers busy;
        // Each flag tells a task whether its owner has stopped. They are shared pointers, so a
        // waiting task can look at its flag whatever becomes of the owner.
        const auto stopped = std::make_shared<std::atomic_bool>(false);
        const auto going = std::make_shared<std::atomic_bool>(false);
        std::atomic_bool stoppedRan = false;
        QCoro::Task<std::optional<int>> dropped = ReaderWait::onWorkerUnless(stopped, [&] {
            stoppedRan = true;
            return 1;
        });
        QCoro::Task<std::optional<int>> kept = ReaderWait::onWorkerUnless(going, [] { return 2; });
        // The flag must be set before the gate opens. The other way round, the task could start
        // first and the result would depend on timing.
        stopped->store(true);
        busy.release();
        // An empty result means the work was skipped; the second task, queued behind it, still
        // delivers its 2.
        EXPECT_EQ(await(std::move(dropped)), std::nullopt);
        EXPECT_EQ(await(std::move(kept)), 2);
        EXPECT_FALSE(stoppedRan);
    }
    {
        // A reader closed while its read and layout wait behind busy workers leaves nothing that
        // holds up the next reader of the book.
        BusyWorkers busy;
        // The reader is set up step by step here, so the test can look at it while its page is
        // still loading.
        logic = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(book));
        logic->ready();
        ASSERT_TRUE(waitUntil([&] { return logic->started(); }));
        // The text waits for a view size, so this is what sets the read and the layout going while
        // the workers are held.
        logic->flip().setSize(QSizeF(900, 1200));
        testsupport::drainEvents();
        EXPECT_EQ(page().state, ReaderPageState::loading);
        // The reader goes before `busy` does at the end of the block, so the queue gets moving
        // only once its owner is gone.
        logic.reset();
    }
    open(book);
    EXPECT_EQ(page().state, ReaderPageState::normal);
    EXPECT_EQ(page().chIdx, 0);
    EXPECT_TRUE(pageText(page()).contains(paragraph(1, 1)));
}

// A turn cut short by closing counts as made: the position stored is the page headed for, not the
// one last settled on.
TEST_F(ReaderContentTest, ClosingDuringATurnStoresThePageItHeadsFor)
{
    Book book = txtBook(4);
    open(book);
    turn(true);
    const ReaderPageData settled = page();
    // The first turn must be stored before the next ones begin, so that the row found later can
    // only come from them.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book.bookUrl);
        return row && row->durChapterPos == settled.pageIdx;
    }));

    // Two quick turns: the second comes while the first runs; the reader closes before it ends.
    logic->flip().next();
    // A third of a turn's time leaves the first turn still running when the second is asked for.
    advance(FlipController::kTurnMs / 3);
    logic->flip().next();
    // Taken after the second request, so slot 1 names the page the turner is heading for at the
    // moment of closing.
    const ReaderPageData next = page(1);
    ASSERT_NE(std::pair(next.chIdx, next.pageIdx), std::pair(settled.chIdx, settled.pageIdx));
    logic->close();
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book.bookUrl);
        return row && row->durChapterIndex == next.chIdx && row->durChapterPos == next.pageIdx;
    })) << "the page being turned to is stored";
    logic.reset();

    // So is the page a backward turn heads for.
    const auto row = storedBook(book.bookUrl);
    // The reopened reader stands one page after `settled`, so a single backward turn heads for
    // `settled` again.
    open(*row);
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(next.chIdx, next.pageIdx));
    logic->flip().prev();
    advance(FlipController::kTurnMs / 3);
    logic->close();
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = storedBook(book.bookUrl);
        return stored && stored->durChapterIndex == settled.chIdx && stored->durChapterPos == settled.pageIdx;
    }));
}

// Covers jumps forward with a page, backward without one, and to the chapter already shown, after
// checking the slots at the very start of the book.
TEST_F(ReaderContentTest, JumpsRefillTheSlotsAroundTheTarget)
{
    Book book = txtBook(6);
    Reader3rdLogic &r = open(book);
    // Before the first page of the first chapter there is only the cover (and again the cover).
    EXPECT_EQ(page(-1).fabric, BookFabric::cover);
    EXPECT_EQ(page(-2).fabric, BookFabric::cover);
    EXPECT_EQ(std::pair(page(1).chIdx, page(1).pageIdx), std::pair(0, 1));

    jump(4, 1);
    expectSlotsAround(4, 1);

    jump(2, std::nullopt); // backwards, no page: the chapter's first page
    expectSlotsAround(2, 0);

    // The chapter already shown with no page given: nothing moves.
    turn(true);
    // The reader stands at (2, 1). Treated as an ordinary jump, this call would go back to (2, 0).
    await(r.toChapterAt(2));
    // Longer than a full turn, so a turn started by mistake would have landed by the time the page
    // is checked.
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(2, 1));
}

// The chapter jumped to must be readable while its neighbours are still placeholders; they are
// filled in later without moving the page.
TEST_F(ReaderContentTest, AJumpShowsItsChapterWithoutWaitingForTheNeighboursLayouts)
{
    Book book = txtBook(8);
    Reader3rdLogic &r = open(book);
    {
        // The workers are held: the neighbours wait there, the chapter jumped to does not.
        BusyWorkers busy;
        // Awaiting the jump while all workers are blocked would hang if the jump depended on a
        // neighbour's layout.
        await(r.toChapterAt(5));
        // The jump landed at once, with no turn to run on the clock.
        EXPECT_FALSE(moving());
        ASSERT_TRUE(waitUntil([&] {
            const auto p = logic->pageAt(0);
            return p && p->chIdx == 5 && p->state == ReaderPageState::normal;
        }));
        EXPECT_EQ(page().pageIdx, 0);
        // Chapter index 5 holds the text numbered 6.
        EXPECT_TRUE(pageText(page()).contains(paragraph(6, 1)));
        EXPECT_EQ(page(1).pageIdx, 1) << "the chapter's own next page";
        EXPECT_EQ(page(-1).state, ReaderPageState::loading) << "chapter 4 waits for a worker";
        EXPECT_EQ(page(-1).chIdx, 4);
        EXPECT_TRUE(r.layoutsRunning());
    }
    // The block's end has freed the workers, so the neighbours can now be laid out and the
    // placeholder at -1 replaced.
    settleAt({ 5, 0 });
    expectSlotsAround(5, 0);
    EXPECT_EQ(page(-1).state, ReaderPageState::normal);
}

// Jumps through the book and checks after each jump which layouts remain, then which texts remain,
// and last that a dropped chapter comes back unchanged.
TEST_F(ReaderContentTest, OnlyTheChaptersAroundThePageShownStayLaidOut)
{
    Book book = txtBook(12);
    Reader3rdLogic &r = open(book);
    const auto laidOut = [&](int chapter) { return bool(r.layout()->cachedPages(r.book()->chapters[chapter]->url)); };
    // Kept for the whole test, so the pages can be compared after the cache has let go of the
    // chapter.
    const ReaderPages first = r.layout()->cachedPages(r.book()->chapters[1]->url);
    ASSERT_TRUE(first && first->size() > 1);
    for (const int to : { 4, 8, 11 }) {
        jump(to, std::nullopt);
        // Chapters this short: the slots may reach past the next chapter. None past the slots'
        // reach is laid out, not even one guessed past a chapter still being laid out.
        const int first = std::min(page(-2).chIdx, to - Read3rdLayout::kKeptChapters);
        // With chapter 11 shown, slot 2 may already be the back cover at index 12. The loop ends
        // at 11, so such a bound excludes nothing.
        const int last = std::max(page(2).chIdx, to + Read3rdLayout::kKeptChapters);
        for (int c = 0; c < 12; ++c)
            if (c < first || c > last)
                EXPECT_FALSE(laidOut(c)) << "chapter " << c << " with " << to << " shown";
        // The chapter before the one shown must be there already, so that a backward turn has a
        // page to go to.
        EXPECT_TRUE(laidOut(to - 1));
    }
    // Nor their texts: those of the chapters read around 1 and 4 are let go (the reads ahead
    // of a later place may still be running).
    for (int c = 0; c <= 5; ++c) {
        const Chapter &chapter = *r.book()->chapters[c];
        // A chapter has two text fields, and both must be empty for its text to count as let go.
        EXPECT_FALSE(chapter.content || chapter.pureContent) << "chapter " << c << " with 11 shown";
    }
    EXPECT_TRUE(r.book()->chapters[11]->pureContent);
    // The texts read ahead around the page shown stay, however far the layouts reach.
    const int ahead = 11 - Read3rdLayout::kKeptTexts;
    // Texts read ahead arrive in the background, so this one is waited for, unlike the text of the
    // chapter shown.
    EXPECT_TRUE(waitUntil([&] { return bool(r.book()->chapters[ahead]->pureContent); }));
    // A chapter dropped on the way is laid out again alike when read again.
    jump(1, 1);
    expectSlotsAround(1, 1);
    const ReaderPages again = r.layout()->cachedPages(r.book()->chapters[1]->url);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), first->size());
    for (qsizetype i = 0; i < again->size(); ++i)
        EXPECT_EQ(flat(pageText(again->at(i))), flat(pageText(first->at(i))));
    // The range moved back with the jump to chapter 1, so chapter 8 has to be dropped as well.
    EXPECT_FALSE(laidOut(8));
}

// Something that outlives the reader, such as a pending delay, must not own the book or a chapter;
// the test would then time out.
TEST_F(ReaderContentTest, AClosedReaderLeavesItsBookAndTextsBehindAtOnce)
{
    // Closed long before the chapter list's background refresh was due: the wait for it holds
    // nothing of the book.
    Book book = txtBook(4);
    open(book);
    turn(true);
    // Weak pointers watch the book and a chapter without keeping them alive, which a shared
    // pointer here would do.
    const std::weak_ptr<Book> held = logic->book();
    const std::weak_ptr<Chapter> chapter = logic->book()->chapters[0];
    ASSERT_FALSE(held.expired());
    logic.reset();
    EXPECT_TRUE(waitUntil([&] { return held.expired() && chapter.expired(); }));
}

// Covers are pages of their own outside the chapter range: the front one sits at index -1 and the
// back one at the chapter count. The stored position never takes those values and stays on the
// nearest real chapter.
TEST_F(ReaderContentTest, CoversEndTheBookAndTheBackCoverStoresTheLastChapter)
{
    Book book = txtBook(2, 3); // short chapters: one page each
    book.durChapterIndex = 1;
    Reader3rdLogic &r = open(book);
    ASSERT_EQ(r.book()->totalChapterNum, 2);
    EXPECT_EQ(page(1).fabric, BookFabric::backCover);
    turn(true);
    EXPECT_EQ(page().fabric, BookFabric::backCover);
    EXPECT_EQ(page().chIdx, 2);
    // The answer can be empty when it is not known. `value_or(true)` turns that into a failure, so
    // nothing but a definite no passes.
    EXPECT_FALSE(r.flip().canNext().value_or(true)) << "the back cover is the end";
    // The back cover is chapter index 2, yet the row must say 1, the last chapter that exists.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book.bookUrl);
        return row && row->durChapterIndex == 1;
    }));
    // Three turns back: from the back cover to chapter 1, to chapter 0, then to the front cover.
    turn(false);
    turn(false);
    turn(false);
    EXPECT_EQ(page().fabric, BookFabric::cover);
    EXPECT_FALSE(r.flip().canPrev().value_or(true));
    ASSERT_TRUE(waitUntil([&] {
        const auto row = storedBook(book.bookUrl);
        return row && row->durChapterIndex == 0 && row->durChapterPos == 0;
    }));

    // Without covers the first and last pages end the book.
    PrefsReadControl::cover(false);
    // The front cover was showing when covers were switched off, so the reader has to move to the
    // first real page.
    settleAt({ 0, 0 });
    EXPECT_FALSE(r.flip().canPrev().value_or(true));
}

// Follows one page through four changes: a larger font, a burst of preference changes, a smaller
// font and a flip setting. The cached pages tell whether a new layout took place.
TEST_F(ReaderContentTest, LayoutPreferenceBurstLaysOutOnceAfterTheLastChangeKeepingThePage)
{
    Book book = txtBook(2, 80);
    Reader3rdLogic &r = open(book);
    for (int i = 0; i < 4; ++i)
        turn(true);
    ASSERT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(0, 4));
    const QString url = r.book()->chapters[0]->url;
    // Keeping the old pages lets the test tell a new layout from a cached one even when both have
    // the same number of pages.
    const ReaderPages before = r.layout()->cachedPages(url);

    // A bigger font: more pages, the page index stays.
    writeTheme(QStringLiteral("t"), 28);
    await(r.themes()->loadThemes());
    // The new theme lays the chapter out again; its text may still be on its way.
    settle();
    const ReaderPages reloaded = r.layout()->cachedPages(url);
    ASSERT_TRUE(reloaded);
    ASSERT_NE(reloaded, before);
    ASSERT_GT(reloaded->size(), before->size());
    // The index is kept, not the text: page 4 of the larger layout starts earlier in the chapter
    // than page 4 did before.
    EXPECT_EQ(page().pageIdx, 4);

    // A burst of layout changes lays out once, 100 ms after the last one.
    PrefsReadLayoutOld::fontSize(20);
    // Changes come at 0, 60 and 120 ms, each restarting the 100 ms wait, so the layout is due at
    // 220. At 200 the old pages must still be there, and at 240 the layout has been started.
    advance(60);
    PrefsReadLayoutOld::fontSize(21);
    advance(60);
    PrefsReadLayoutOld::marginLeft(20);
    advance(80);
    EXPECT_EQ(r.layout()->cachedPages(url), reloaded) << "still within 100 ms of the last change";
    advance(40);
    settle();
    ASSERT_TRUE(r.layout()->cachedPages(url));
    EXPECT_NE(r.layout()->cachedPages(url), reloaded);
    // The theme decides the measurements here, so these preferences cause a new layout with the
    // same number of pages.
    EXPECT_EQ(r.layout()->cachedPages(url)->size(), reloaded->size());
    EXPECT_EQ(r.book()->durChapterPos, 4);
    EXPECT_EQ(page().pageIdx, 4);

    // A smaller layout with fewer pages clamps the shown page, the position keeps its index.
    writeTheme(QStringLiteral("t"), 8);
    await(r.themes()->loadThemes());
    settle();
    const ReaderPages small = r.layout()->cachedPages(url);
    ASSERT_TRUE(small);
    // Fewer than 5 pages means index 4 no longer exists, which is the case the next checks need.
    ASSERT_LT(small->size(), 5);
    // With 3 pages, for example, page 2 is shown while the stored position stays 4. Writing the
    // clamped index back would lose the reader's place.
    EXPECT_EQ(page().pageIdx, small->size() - 1);
    EXPECT_EQ(r.book()->durChapterPos, 4);

    // A flip preference only resets the page turner.
    PrefsReadLayout::flipVertical(true);
    // Twice the delay used for layout changes, so a layout triggered by mistake would have run by
    // now.
    advance(200);
    EXPECT_EQ(r.layout()->cachedPages(url), small);
    EXPECT_TRUE(r.flip().vertical());
}

// Lays the same chapter out twice, once under the normal threshold and once on a worker, and
// compares offsets and text page by page.
TEST_F(ReaderContentTest, LongChaptersAreLaidOutOnAWorkerWithTheSamePages)
{
    Book book = txtBook(2, 40);
    Reader3rdLogic &r = open(book);
    const QString url = r.book()->chapters[0]->url;
    const ReaderPages onUiThread = r.layout()->cachedPages(url);
    ASSERT_TRUE(onUiThread && onUiThread->size() > 1);

    // A chapter laid out here directly at first now exceeds the threshold, so the second layout
    // has to go to a worker.
    Read3rdLayout::offThreadChars = 10;
    {
        // With the workers held, a layout done here would show at once.
        BusyWorkers busy;
        r.rePaginate();
        testsupport::drainEvents();
        // The old pages are dropped at once by the new pagination. With the workers blocked, an
        // empty cache shows that the work was handed over.
        EXPECT_FALSE(r.layout()->cachedPages(url)) << "the layout is on its way, not done here";
    }
    settle();
    const ReaderPages onWorker = r.layout()->cachedPages(url);
    ASSERT_TRUE(onWorker);
    ASSERT_EQ(onWorker->size(), onUiThread->size());
    for (qsizetype i = 0; i < onWorker->size(); ++i) {
        EXPECT_EQ(onWorker->at(i).start, onUiThread->at(i).start);
        EXPECT_EQ(onWorker->at(i).end, onUiThread->at(i).end);
        EXPECT_EQ(flat(pageText(onWorker->at(i))), flat(pageText(onUiThread->at(i))));
    }
}

// Builds a minimal EPUB in memory and reads it through the same path as other books, turning from
// the first chapter into the second.
TEST_F(ReaderContentTest, EpubBookShowsItsChapters)
{
    // The container names the package file, which is how a reader finds the rest of the archive.
    const QByteArray container = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    // The spine sets the reading order and the item marked "nav" supplies the titles. Addresses in
    // both are relative to the OEBPS folder.
    const QByteArray opf = R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>书</dc:title></metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>
    <item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine><itemref idref="c1"/><itemref idref="c2"/></spine>
</package>)";
    const QByteArray nav = R"(<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol><li><a href="c1.xhtml">第一章 起</a></li><li><a href="c2.xhtml">第二章 承</a></li></ol></nav>
</body></html>)";
    const auto chapter = [](const QString &text) {
        return (
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                           "<head><title>t</title></head><body><p>")
            + text + QStringLiteral("</p></body></html>"))
            .toUtf8();
    };
    // The "mimetype" entry comes first, as the EPUB format requires.
    localbooktest::writeBookFile(QStringLiteral("b.epub"),
        localbooktest::zip({ { QStringLiteral("mimetype"), "application/epub+zip" },
            { QStringLiteral("META-INF/container.xml"), container }, { QStringLiteral("OEBPS/content.opf"), opf },
            { QStringLiteral("OEBPS/nav.xhtml"), nav },
            { QStringLiteral("OEBPS/c1.xhtml"), chapter(QStringLiteral("春眠不觉晓。")) },
            { QStringLiteral("OEBPS/c2.xhtml"), chapter(QStringLiteral("处处闻啼鸟。")) } }));
    Book book = bookFromEpub(QStringLiteral("b.epub"));
    await(Dbm::book()->add(book));
    Reader3rdLogic &r = open(book);
    ASSERT_EQ(r.book()->totalChapterNum, 2);
    EXPECT_TRUE(pageText(page()).contains(QStringLiteral("春眠不觉晓。")));
    turn(true);
    EXPECT_EQ(page().chIdx, 1);
    EXPECT_TRUE(pageText(page()).contains(QStringLiteral("处处闻啼鸟。")));
}

// Several sources can name the starting chapter: the route, the read-aloud record and the stored
// position. A valid route chapter wins; otherwise whichever of the other two is further on is
// used.
TEST_F(ReaderContentTest, RouteParametersAndTheReadAloudRecordChooseTheStart)
{
    Book book = txtBook(5, 3);
    // The record points at chapter 3, ahead of the book's own chapter 0 and later behind its
    // chapter 4.
    await(Dbm::speechRecord()->record(book.bookUrl, book.name, 3, 1000, 0.5));

    open(book); // the record is ahead of the stored chapter 0
    EXPECT_EQ(logic->book()->durChapterIndex, 3);
    EXPECT_EQ(page().chIdx, 3);

    logic.reset();
    open(book, { { QStringLiteral("chapter"), QStringLiteral("1") } }); // a chapter skips the record
    EXPECT_EQ(page().chIdx, 1);
    // Since the route decided, no progress may be left waiting to be applied or offered.
    EXPECT_FALSE(logic->pendingProgress().has_value());

    logic.reset();
    // Now the book is ahead of the record, 4 against 3, so the record must not pull it back.
    book.durChapterIndex = 4;
    open(book, { { QStringLiteral("chapter"), QStringLiteral("-2") } }); // ignored; the record is behind
    EXPECT_EQ(page().chIdx, 4);

    logic.reset();
    // A route without a book address must still let the reader start, with an empty book and no
    // page.
    logic = std::make_unique<Reader3rdLogic>(QVariantMap { { QStringLiteral("name"), QStringLiteral("x") } });
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->started(); }));
    EXPECT_TRUE(logic->book()->bookUrl.isEmpty());
    EXPECT_FALSE(logic->pageAt(0).has_value());
}

// Checks the lock once a minute. It is counted in clock minutes and not from the exact second the
// reader opened.
TEST_F(ReaderContentTest, WakeLockFollowsTheLockTimeInWholeMinutes)
{
    Book book = txtBook(1, 3);
    struct Case {
        qint64 lockTime;
        int releasedOnTick; // 0: never released within ten minutes
        bool taken;
    };
    // The cases are a limit in minutes, -1 for a lock that is held throughout, and 0 for one that
    // is not taken at all.
    for (const Case c : { Case { 5, 5, true }, Case { -1, 0, true }, Case { 0, 0, false } }) {
        SCOPED_TRACE(c.lockTime);
        PrefsReadControl::lockTime(c.lockTime);
        open(book, {}, QSizeF());
        EXPECT_EQ(logic->status()->wakeLock().held(), c.taken);
        EXPECT_EQ(logic->status()->clockText(), "10:00");
        // The clock starts at 10:00:30, so the first minute change comes after 30 seconds, and
        // tick 1 below is 10:01:00.
        advance(30 * 1000, 250); // to 10:01:00
        EXPECT_EQ(logic->status()->clockText(), "10:01");
        for (int tick = 1; tick <= 10; ++tick) {
            // With a limit of 5 the lock is held on ticks 1 to 4 and gone on tick 5, at 10:05:00,
            // which is four and a half minutes after opening.
            const bool held = tick < c.releasedOnTick || (c.releasedOnTick == 0 && c.taken);
            EXPECT_EQ(logic->status()->wakeLock().held(), held) << "tick " << tick;
            advance(60 * 1000, 500);
        }
        logic.reset();
        // The next case expects to start at 10:00:30 again, so the clock is put back after the
        // reader is gone.
        m_wall->set(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 30)));
    }
}

// Fires voice positions behind, ahead of and outside the chapter at a reader resting on a page;
// just the one ahead may move it.
TEST_F(ReaderContentTest, ReadAloudProgressTurnsForwardButNeverBack)
{
    Book book = txtBook(2, 60);
    PrefsReadControl::speechSyncFlip(true);
    Reader3rdLogic &r = open(book);
    turn(true);
    const ReaderPageData cur = page();
    const Chapter &chapter = *r.book()->chapters[0];
    // Voice progress is a share of the spoken text, which is longer than the content because the
    // title is read too. Dividing an offset by this length gives such a share.
    const double spoken = chapter.showTitle().size() + chapter.showContent().size() + 1;
    const ReaderPageData next = page(1);
    const ReaderPageData prev = page(-1);

    Event::bus().fire(TtsEvent(chapter.url, (prev.start + 1) / spoken));
    // Enough time for a full turn, so that staying put means no turn was made.
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(page().pageIdx, cur.pageIdx) << "a voice behind the page does not turn it back";

    Event::bus().fire(TtsEvent(chapter.url, (next.start + 1) / spoken));
    settleAt({ next.chIdx, next.pageIdx });

    // A negative share names no place in the text and must leave the page alone.
    Event::bus().fire(TtsEvent(chapter.url, -1));
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(page().pageIdx, next.pageIdx);

    // The read-aloud page starts at the share of the chapter where the page begins.
    const double title = page().chTitle.size();
    // With a title of 6 characters, a page starting at 200 and a total of 994, the share is 206 /
    // 1000 = 0.206.
    EXPECT_DOUBLE_EQ(*r.actions()->speechPercent(), (title + page().start) / (page().total + title));
}

// The chapter list read again from storage (as a refresh of the table of contents does) brings
// chapters without their text, while the pages laid out stay: the follow still finds the page.
TEST_F(ReaderContentTest, ReadAloudFollowsAChapterWhoseListWasReadAgain)
{
    Book book = txtBook(2, 60);
    PrefsReadControl::speechSyncFlip(true);
    Reader3rdLogic &r = open(book);
    const Chapter &chapter = *r.book()->chapters[0];
    // Copied, not referenced, because the chapter objects are replaced below. The spoken length is
    // worked out now for the same reason: the new chapters have no text to measure.
    const QString url = chapter.url;
    const double spoken = chapter.showTitle().size() + chapter.showContent().size() + 1;
    const ReaderPageData next = page(1);
    ASSERT_EQ(next.chIdx, 0);

    await(BookUtils::updateDbChapters(r.book()));
    // Without this check the test could pass on the old chapters and prove nothing.
    ASSERT_TRUE(r.book()->chapters[0]->showContent().isEmpty()) << "the chapters were not replaced";

    Event::bus().fire(TtsEvent(url, (next.start + 1) / spoken));
    settleAt({ next.chIdx, next.pageIdx });
    // A share just under 1 belongs to the last page, so this also checks the far end of the
    // chapter.
    Event::bus().fire(TtsEvent(url, 0.999));
    settleAt({ 0, next.pageTotal - 1 });
}

// Checks that the reader's own flag and the database agree after a toggle, and that removal both
// clears the shelf and asks the page to close.
TEST_F(ReaderContentTest, ShelfAndRemovalFromTheReader)
{
    Book book = txtBook(2, 40);
    Reader3rdLogic &r = open(book);
    // The starting state is read and not assumed, so the toggle is checked in whichever direction
    // it goes.
    const bool shelved = await(Dbm::book()->inShelf(book.bookUrl));
    await(r.toggleShelf());
    EXPECT_EQ(r.inShelf(), !shelved);
    EXPECT_EQ(await(Dbm::book()->inShelf(book.bookUrl)), !shelved);

    int leaves = 0;
    QObject::connect(&r, &Reader3rdLogic::leaveRequested, [&] { ++leaves; });
    r.actions()->removeBook();
    ASSERT_TRUE(waitUntil([&] { return leaves == 1; }));
    EXPECT_FALSE(await(Dbm::book()->inShelf(book.bookUrl)));
}

// Checks the limit from both sides: 179 seconds of reading leaves silently, 180 asks.
TEST_F(ReaderContentTest, LeavingAfterThreeMinutesOffersToKeepAnUnshelvedBook)
{
    Book book = txtBook(1, 3);
    // An order of 0 marks the book as not shelved; setting it to 1 further down makes it shelved.
    book.order = 0;
    int asked = 0;
    Reader3rdLogic &r = open(book, {}, QSizeF());
    // Answers yes as soon as it is asked, so a prompt leads straight to the book being kept.
    QObject::connect(&r, &Reader3rdLogic::confirmAsked, &r, [&asked](ConfirmAsk *ask) {
        ++asked;
        ask->confirm(true);
    });
    m_wall->advance(179 * 1000);
    await(r.back());
    EXPECT_EQ(asked, 0) << "2 minutes 59 seconds: no prompt";

    // Brings the reading time to exactly 180 seconds, so the limit itself already counts.
    m_wall->advance(1000);
    bool done = false;
    // The coroutine uses the lambda's captures after it is suspended, so the lambda has to be a
    // named local that outlives both runs, not a temporary.
    const auto leave = [&r, &done]() -> QCoro::Task<void> {
        co_await r.back();
        done = true;
    };
    auto running = leave();
    // 980 ms is just short of the one-second delay, and the 40 ms that follow take it to 1020,
    // just past it.
    advance(980);
    EXPECT_EQ(asked, 0) << "the prompt comes a second later";
    advance(40);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(waitUntil([&] { return await(Dbm::book()->inShelf(book.bookUrl)); }));

    // A shelved book is never asked about.
    r.book()->order = 1;
    auto again = leave();
    // Past the delay again, so a prompt would have appeared if one were coming.
    advance(1100);
    EXPECT_EQ(asked, 1);
}

// An event names a book, some chapters, an optional read flag and a cached flag. Other books and
// unknown addresses must change nothing.
TEST_F(ReaderContentTest, ReadEventsMarkOnlyThisBooksNamedChapters)
{
    Book book = txtBook(3);
    Reader3rdLogic &r = open(book);
    const auto &chapters = r.book()->chapters;
    ASSERT_EQ(chapters.size(), 3);
    const QString first = chapters[0]->url;
    const QString second = chapters[1]->url;
    // Writes each chapter as two digits, read then cached, so "10" is a chapter that was read but
    // is not cached.
    const auto flags = [&] {
        QStringList out;
        for (const auto &c : chapters)
            out << QStringLiteral("%1%2").arg(c->isRead).arg(c->isGain);
        return out;
    };
    const QStringList before = flags();

    // The cases build on one another and cannot be reordered. The first chapter goes to "11", then
    // to "10" when an event without a read flag clears the cached one; the second goes from "11"
    // to "00".
    const struct {
        const char *name;
        QString bookUrl;
        QStringList urls;
        std::optional<bool> read;
        bool gain;
        QStringList expected;
    } cases[] = {
        { "another book", QStringLiteral("other.txt"), { first, second }, true, true, before },
        { "read and cached", book.bookUrl, { first, second }, true, true, { "11", "11", before[2] } },
        { "no read flag keeps it", book.bookUrl, { first }, std::nullopt, false, { "10", "11", before[2] } },
        { "unread", book.bookUrl, { second }, false, false, { "10", "00", before[2] } },
        { "unknown chapter", book.bookUrl, { QStringLiteral("nowhere") }, true, true, { "10", "00", before[2] } },
    };
    for (const auto &c : cases) {
        Event::bus().fire(ReadEvent(c.bookUrl, c.urls, c.read, c.gain));
        // Lets deliveries that were queued by the event arrive before the flags are compared.
        testsupport::drainEvents();
        EXPECT_EQ(flags(), c.expected) << c.name;
    }
}

// A refresh of a local book reads the file again and replaces the stored chapters, keeping the
// place. It is tried declined, accepted and without a prompt.
TEST_F(ReaderContentTest, RefreshOfALocalBookAsksThenSplitsTheFileAgain)
{
    Book book = txtBook(3);
    Reader3rdLogic &r = open(book);
    jump(1, 1);
    ASSERT_EQ(await(Dbm::chapter()->gets(book.bookUrl)).size(), 3u);

    int asked = 0;
    bool answer = false;
    // `answer` is captured by reference, so changing it later changes how the next prompt is
    // answered.
    QObject::connect(&r, &Reader3rdLogic::confirmAsked, &r, [&](ConfirmAsk *ask) {
        ++asked;
        ask->confirm(answer);
    });
    await(r.refreshCurrentPage());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.book()->chapters.size(), 3) << "declined: nothing changes";
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 1));

    // The file changed on disk: its new chapter shows after the refresh, at the same place.
    QString text;
    // The same three chapters plus a fourth, so the old position still exists and the count shows
    // whether the file was split again.
    for (int c = 1; c <= 4; ++c) {
        text += QStringLiteral("第%1章 文件\n").arg(c);
        for (int p = 1; p <= kParagraphs; ++p)
            text += paragraph(c, p) + QLatin1Char('\n');
    }
    localbooktest::writeBookFile(QStringLiteral("a.txt"), text.toUtf8());
    answer = true;
    await(r.refreshCurrentPage());
    EXPECT_EQ(asked, 2);
    // The new list arrives after the refresh call has returned, so the test waits for it and then
    // lets the layout it causes finish.
    settle();
    ASSERT_TRUE(waitUntil([&] { return r.book()->chapters.size() == 4; }));
    settle();
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 1));
    EXPECT_EQ(await(Dbm::chapter()->gets(book.bookUrl)).size(), 4u);

    // Without the dialog it does not ask.
    await(r.refreshCurrentPage(false));
    EXPECT_EQ(asked, 2);
    settle();
    EXPECT_EQ(r.book()->chapters.size(), 4);
}

// Counts requests for one chapter: one at the open, one more for the refresh, and a third after
// the login page has closed.
TEST_F(ReaderContentTest, RefreshAndLoginFetchTheCurrentChapterAgain)
{
    const auto book = longBook(5);
    Reader3rdLogic &r = open(*book);
    ASSERT_EQ(page().chIdx, 5);
    // The address of chapter index 5, since the site counts from 1.
    const QByteArray path = "/long/chapter/6";
    ASSERT_EQ(site.server().count(path), 1);
    await(r.refreshCurrentPage());
    ASSERT_TRUE(waitUntil([&] { return site.server().count(path) == 2; }));
    settle();
    EXPECT_EQ(page().chIdx, 5);
    EXPECT_EQ(page().state, ReaderPageState::normal);
    EXPECT_TRUE(flat(pageText(page())).find(flat(paragraph(6, 1))) != std::string::npos);

    // The login page opens over the reader; closing it fetches the chapter again.
    r.curSource()->loginUrl = site.url(QStringLiteral("/login"));
    ASSERT_TRUE(r.actions()->hasLogin());
    Router &router = Router::instance();
    router.start();
    r.actions()->toLoginSource();
    ASSERT_TRUE(waitUntil([&] { return router.currentRoute() == QStringLiteral("/web"); }));
    const QVariantMap params = router.parameters(router.top()->id);
    EXPECT_EQ(params.value("url").toString(), site.url(QStringLiteral("/login")));
    EXPECT_EQ(params.value("transcode").toString(), QStringLiteral("false"));
    testsupport::drainEvents();
    // Opening the login page must not fetch anything yet; closing it is what triggers the request.
    EXPECT_EQ(site.server().count(path), 2);
    router.pop();
    ASSERT_TRUE(waitUntil([&] { return site.server().count(path) == 3; }));
    settle();
    EXPECT_EQ(page().chIdx, 5);
}

// The change page returns its choice as the result of the pop: no result keeps the book, a book
// replaces it, along with its place on the shelf.
TEST_F(ReaderContentTest, ChangeOfSourceReadsTheChosenBookAndItsShelfState)
{
    const auto book = longBook(5);
    Reader3rdLogic &r = open(*book);
    ASSERT_EQ(page().chIdx, 5);
    Router &router = Router::instance();
    router.start();

    // Leaving the page without a choice keeps the book.
    r.actions()->changeSource();
    ASSERT_TRUE(waitUntil([&] { return router.currentRoute() == QStringLiteral("/change"); }));
    router.pop();
    testsupport::drainEvents();
    EXPECT_EQ(r.book()->bookUrl, book->bookUrl);

    // The same book under another URL of the site (its chapters read the same).
    Book other = *book;
    other.bookUrl = site.url(QStringLiteral("/long/book?copy=1"));
    // The copied chapter list belongs to the old address; cleared, it has to be read again for the
    // new one.
    other.chapters.clear();
    r.actions()->changeSource();
    ASSERT_TRUE(waitUntil([&] { return router.currentRoute() == QStringLiteral("/change"); }));
    router.pop(BookExtra::routeArgument(other));
    ASSERT_TRUE(waitUntil([&] { return r.book()->bookUrl == other.bookUrl; }));
    settle();
    // The position carries over to the chosen book, since the copy kept the chapter index.
    EXPECT_EQ(page().chIdx, 5);
    EXPECT_EQ(page().state, ReaderPageState::normal);
    EXPECT_TRUE(flat(pageText(page())).find(flat(paragraph(6, 1))) != std::string::npos);
    EXPECT_EQ(r.inShelf(), await(Dbm::book()->inShelf(other.bookUrl)));
    EXPECT_FALSE(await(Dbm::book()->inShelf(book->bookUrl))) << "the old book left the shelf";
}

// Starting the cache creates a record for the book, reports success once and announces an update,
// after which chapters are fetched in the background.
TEST_F(ReaderContentTest, CacheStartsTheBooksCachingRecord)
{
    const auto book = longBook(5);
    Reader3rdLogic &r = open(*book);
    EXPECT_FALSE(r.actions()->cacheBook());
    int updates = 0;
    int succeeded = 0;
    QObject::connect(&r, &Reader3rdLogic::updated, [&] { ++updates; });
    r.actions()->cache(false, false, [&] { ++succeeded; });
    ASSERT_TRUE(waitUntil([&] { return r.actions()->cacheBook() != nullptr; }));
    EXPECT_EQ(r.actions()->cacheBook()->bookUrl, book->bookUrl);
    EXPECT_EQ(succeeded, 1);
    EXPECT_GE(updates, 1);
    // Caching fetches chapters beyond the one being read.
    ASSERT_TRUE(waitUntil([&] { return site.server().count("/long/chapter/10") == 1; }, std::chrono::seconds(20)));
}

// The list is read ahead while the reader sets itself up; the layout waits for that read and
// takes its failure instead of asking the site again.
TEST_F(ReaderContentTest, AChapterListThatFailsAtTheOpenIsAskedForOnce)
{
    // A server error on the book's own address, so the chapter list fails before any chapter is
    // asked for.
    site.server().routePrefix("GET", "/gone/", [](const HttpRequest &) {
        HttpResponse down = HttpResponse::text("down");
        down.status = 500;
        return down;
    });
    const auto book = longBook(3);
    book->bookUrl = site.url(QStringLiteral("/gone/book"));
    await(Dbm::book()->add(*book));
    // Run with the view size known at the open and with it arriving later, because the layout
    // meets the failed read at a different moment in each case.
    for (const QSizeF size : { QSizeF(900, 1200), QSizeF() }) {
        // The server is shared by both rounds, so the requests of the earlier one are cleared
        // before counting.
        site.server().clearRequests();
        Reader3rdLogic &r = open(*book, {}, size);
        if (size.isEmpty()) {
            r.flip().setSize(QSizeF(900, 1200));
            settle();
        }
        EXPECT_EQ(page().state, ReaderPageState::error) << size.width();
        EXPECT_EQ(page().chIdx, 3);
        EXPECT_FALSE(r.isLocalBook());
        EXPECT_EQ(r.localError(), QString());
        int asked = 0;
        for (const HttpRequest &request : site.server().requests())
            asked += request.path.startsWith("/gone/") ? 1 : 0;
        EXPECT_EQ(asked, 1) << size.width();
        logic.reset();
    }
}

// A local file that cannot be read shows the error page with the reason and the file's name;
// a web book's error page has no such reason.
TEST_F(ReaderContentTest, ALocalFileThatCannotBeReadSaysWhy)
{
    // Each entry pairs a file's contents with the fault expected of it. The binary data gives its
    // length explicitly because it contains zero bytes, which would otherwise cut it short.
    for (const auto &[name, data, fault] : { std::tuple { "empty.txt", QByteArray(), LocalFault::empty },
             std::tuple { "binary.txt",
                 QByteArray("\x7F"
                            "ELF\0\0\x01\0\0",
                     9)
                     .repeated(200),
                 LocalFault::notText },
             std::tuple { "damaged.epub", QByteArray("PK\x03\x04 cut short"), LocalFault::damaged } }) {
        SCOPED_TRACE(name);
        const QString fileName = QString::fromLatin1(name);
        localbooktest::writeBookFile(fileName, data);
        // The extension decides which importer makes the book. Neither may reject the file at this
        // point, since the reader is where the fault has to appear.
        Book book = fileName.endsWith(QLatin1String(".txt")) ? bookFromTxt(fileName) : bookFromEpub(fileName);
        await(Dbm::book()->add(book));
        Reader3rdLogic &r = open(book);
        EXPECT_EQ(page().state, ReaderPageState::error);
        EXPECT_TRUE(r.isLocalBook());
        EXPECT_EQ(r.localError(), LocalFaults::message(fault, fileName));
        logic.reset();
    }
}

// Without a view size the chapter list is still read, but the chapter's text waits until there is
// something to lay it out in.
TEST_F(ReaderContentTest, TheTextIsReadOnceTheViewSizeIsKnown)
{
    const auto book = longBook(5);
    Reader3rdLogic &r = open(*book, {}, QSizeF());
    ASSERT_TRUE(waitUntil([&] { return r.book()->chapters.size() == 300; }));
    testsupport::drainEvents();
    EXPECT_EQ(site.server().count("/long/chapter/6"), 0) << "nothing to lay it out in yet";
    // Supplying the size is what releases the read; the final count shows that it leads to one
    // request, not two.
    r.flip().setSize(QSizeF(900, 1200));
    settle();
    EXPECT_EQ(page().chIdx, 5);
    EXPECT_EQ(page().state, ReaderPageState::normal);
    EXPECT_EQ(site.server().count("/long/chapter/6"), 1);
}

// Panels form a stack with `none` at the bottom. Going back removes the top one, and going home
// empties the stack down to `none`.
TEST_F(ReaderContentTest, PanelStackGoesBackStepByStep)
{
    Reader3rdLogic &r = open(txtBook(1));
    using P = ReadPanel;
    r.setPanel(P::menu);
    r.setPanel(P::layout);
    r.setPanel(P::font);
    EXPECT_EQ(r.panelStack(), (QList<P> { P::none, P::menu, P::layout, P::font }));
    r.panelBack();
    EXPECT_EQ(r.panel(), P::layout);
    r.panelBack();
    EXPECT_EQ(r.panel(), P::menu);
    r.panelBack();
    EXPECT_EQ(r.panel(), P::none);

    r.setPanel(P::menu);
    r.setPanel(P::layout);
    r.setPanel(P::font);
    // Choosing a panel that is already in the stack returns to it and drops those above: none,
    // menu, layout, font becomes none, menu.
    r.setPanel(P::menu);
    EXPECT_EQ(r.panelStack(), (QList<P> { P::none, P::menu }));
    r.setPanel(P::toc);
    r.setPanel(P::toc); // twice: back one step
    EXPECT_EQ(r.panel(), P::menu);
    r.panelHome();
    EXPECT_EQ(r.panelStack(), QList<P> { P::none });
    // Already at the bottom, so this must change nothing; `none` is never removed.
    r.panelHome();
    EXPECT_EQ(r.panel(), P::none);

    // Leaving the tap-zone guide marks it shown.
    Prefs::instance().box.remove(PrefsReadControl::Key::areaShown);
    r.setPanel(P::tap_area);
    r.panelHome();
    EXPECT_TRUE(PrefsReadControl::areaShown());
}

// Switches one open book between a non-text and a text type, and checks which flip modes and
// panels the reader accepts for each.
TEST_F(ReaderContentTest, BooksThatAreNotTextRefuseAutoReadingAndCurls)
{
    Reader3rdLogic &r = open(txtBook(1));
    r.book()->type = 1;
    // The curl is refused by falling back to the cover mode, in the page turner and not in the
    // stored preference.
    r.changeFlip(FlipMode::simulation);
    EXPECT_EQ(r.flip().mode(), FlipMode::cover);
    EXPECT_EQ(PrefsReadLayout::flip(), FlipMode::cover) << "the preference is never changed";
    r.setPanel(ReadPanel::menu);
    r.setPanel(ReadPanel::autoFull);
    // The refused panel is not put on the stack, so the menu stays open, and a toast gives the
    // reason.
    EXPECT_EQ(r.panel(), ReadPanel::menu);
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text(QStringLiteral("book_unsupportedAuto")));

    r.book()->type = 0;
    // Auto reading has a flip mode of its own, which applies while its panel is open and replaces
    // the normal one for that time.
    PrefsReadLayout::flipAutoMode(FlipMode::scroll);
    r.setPanel(ReadPanel::autoFull);
    EXPECT_EQ(r.flip().mode(), FlipMode::scroll);
    EXPECT_TRUE(r.flip().vertical());
    EXPECT_FALSE(r.flip().locked());
    r.setPanel(ReadPanel::none);
    EXPECT_EQ(r.flip().mode(), FlipMode::cover) << "the preferences' mode comes back";
    EXPECT_FALSE(r.flip().vertical());
}
