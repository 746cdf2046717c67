/*
 * Feeds taps, key events, bottom-edge drags and text selections to an open reader and checks the
 * page, panel, route or clipboard that comes of them. Taps and keys enter through flip(), while
 * drags, selections and menu actions go straight to gestures(). Time passes through advance(), so
 * a test must let a turn run its full length before it reads the page. Router and the preferences
 * are shared by the whole process, which is why tests that wait for a route reset the router
 * first.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/SiteDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "tests/business/localbook/LocalBookTestUtil.h"

#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace readertest;

TEST(ReaderZones, NineZonesOfAPage)
{
    // The page splits at 300 and 600 across and at 400 and 800 down. A point on a split belongs to
    // the zone after it: x 299 is start, x 300 is center. A point outside the page takes the
    // nearest zone, so (-40, 5000) is start across and end down.
    struct Case {
        QPointF at;
        Zone x, y;
    };
    const QSizeF page(900, 1200);
    for (const Case &c : { Case { { 299, 400 }, Zone::start, Zone::center },
             Case { { 300, 400 }, Zone::center, Zone::center }, Case { { 900, 1200 }, Zone::end, Zone::end },
             Case { { 0, 0 }, Zone::start, Zone::start }, Case { { 599.9, 799.9 }, Zone::center, Zone::center },
             Case { { 600, 800 }, Zone::end, Zone::end }, Case { { -40, 5000 }, Zone::start, Zone::end } }) {
        EXPECT_EQ(RectZone::offset(c.at, page), (RectZone { c.x, c.y })) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(ZoneExt::toString(Zone::center), "Zone.center");
    // An empty page has no thirds to measure against; the point then counts as start both ways.
    EXPECT_EQ(RectZone::offset({ 5, 5 }, QSizeF()), (RectZone { Zone::start, Zone::start }));
}

namespace {

class Read3rdGestureTest : public ReaderFixture
{
protected:
    // Writes the text file, reads the book from it and stores its record, in that order, before
    // the reader opens it. Each chapter has 80 numbered paragraphs, enough for several pages, so a
    // turn inside a chapter has somewhere to go.
    Reader3rdLogic &openText(int chapters = 3)
    {
        QString text;
        for (int c = 1; c <= chapters; ++c) {
            text += QStringLiteral("第%1章 手势\n").arg(c);
            for (int p = 0; p < 80; ++p)
                text += QStringLiteral("（%1.%2）风吹过山岗，雨落在河面，人在路上慢慢地走。\n").arg(c).arg(p);
        }
        localbooktest::writeBookFile(QStringLiteral("g.txt"), text.toUtf8());
        Book book = bookFromTxt(QStringLiteral("g.txt"));
        await(Dbm::book()->add(book));
        return open(book);
    }
    void tapAt(QPointF at) { logic->flip().handleTapUp(FlipTap { at, at }); }
    static FlipKey key(int code, bool pressed) { return FlipKey { code, Qt::NoModifier, QString(), pressed, false }; }
    int pageIndex() const { return page().pageIdx; }
};

} // namespace

TEST_F(Read3rdGestureTest, TapsGoThroughTheGateOneAtATime)
{
    Reader3rdLogic &r = openText();
    tapAt({ 850, 600 }); // turns a page
    advance(50, 10);
    EXPECT_FALSE(r.gestures()->tapGateOpen());
    tapAt({ 450, 600 }); // 50 ms later: dropped, not queued
    // This brings the time to 110 ms after the first tap. Had the dropped tap started a wait of
    // its own, the gate would still be shut here.
    advance(60, 10);
    EXPECT_TRUE(r.gestures()->tapGateOpen()) << "open 100 ms after the action ended";
    advance(FlipController::kTurnMs, 10);
    settle();
    // One page on and no menu: the middle tap was neither run nor replayed once the gate opened.
    EXPECT_EQ(pageIndex(), 1);
    EXPECT_EQ(r.panel(), ReadPanel::none);

    // The middle opens the menu; the next tap anywhere closes it.
    tapAt({ 450, 600 });
    advance(200);
    EXPECT_EQ(r.panel(), ReadPanel::menu);
    EXPECT_TRUE(r.flip().locked());
    // The same spot turned a page above. With the menu open the tap is used up by closing it, so
    // the page index stays 1.
    tapAt({ 850, 600 });
    advance(200);
    EXPECT_EQ(r.panel(), ReadPanel::none);
    EXPECT_EQ(pageIndex(), 1);

    // A zone set to "none" does nothing.
    PrefsReadActioin::actionCenterRight(TapAreaAction::none);
    // The preference changes while the book is open, and the very next tap must already follow it.
    tapAt({ 850, 600 });
    advance(FlipController::kTurnMs + 100);
    EXPECT_EQ(pageIndex(), 1);
}

TEST_F(Read3rdGestureTest, KeysActOnKeyUpOnly)
{
    Reader3rdLogic &r = openText();
    // A press and its release.
    const auto click = [&](int code) {
        r.flip().handleKey(key(code, true));
        r.flip().handleKey(key(code, false));
    };
    // The press alone gets the time of a whole turn and must still leave page 0.
    r.flip().handleKey(key(Qt::Key_Right, true));
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(pageIndex(), 0);
    r.flip().handleKey(key(Qt::Key_Right, false));
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(pageIndex(), 1);
    click(Qt::Key_Up);
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(pageIndex(), 0);

    // A release without its press (the key that opened the reader went down elsewhere).
    r.flip().handleKey(key(Qt::Key_Right, false));
    // A release of Return that counted would open the menu, so the panel is checked as well as the
    // page.
    r.flip().handleKey(key(Qt::Key_Return, false));
    advance(FlipController::kTurnMs + 40);
    EXPECT_EQ(pageIndex(), 0);
    EXPECT_EQ(r.panel(), ReadPanel::none);

    click(Qt::Key_End); // next chapter
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 0));

    click(Qt::Key_Escape);
    EXPECT_EQ(r.panel(), ReadPanel::none);
    click(Qt::Key_Return);
    advance(200);
    EXPECT_EQ(r.panel(), ReadPanel::menu);
    r.setPanel(ReadPanel::layout);
    r.setPanel(ReadPanel::font);
    click(Qt::Key_Left); // panels open: page keys do nothing
    click(Qt::Key_Escape);
    EXPECT_EQ(r.panel(), ReadPanel::none);
    // One Escape clears the whole pile of menu, layout and font, not just the top panel; none
    // stays as the bottom entry.
    EXPECT_EQ(r.panelStack(), QList<ReadPanel> { ReadPanel::none });
    advance(FlipController::kTurnMs + 40);
    // The reader stood on the first page of chapter 1, so a Left that got through would have gone
    // back into chapter 0.
    EXPECT_EQ(page().chIdx, 1);
}

TEST_F(Read3rdGestureTest, BackSwipeFromTheBottomEdge)
{
    Reader3rdLogic &r = openText(1);
    int leaves = 0;
    QObject::connect(&r, &Reader3rdLogic::leaveRequested, [&] { ++leaves; });
    struct Case {
        double startY, endY;
        bool leaves;
    };
    // With a height of 800, a start at 650 is low enough and one at 590 is not, however long the
    // drag. The drag must also rise by more than 150: 650 to 500 is exactly 150 and stays, 790 to
    // 639 is 151 and leaves.
    for (const Case &c :
        { Case { 650, 480, true }, Case { 650, 500, false }, Case { 590, 300, false }, Case { 790, 639, true } }) {
        const int before = leaves;
        r.gestures()->onBackDragStart({ 100, c.startY });
        r.gestures()->onBackDragEnd({ 100, c.endY }, 800);
        EXPECT_EQ(leaves - before, c.leaves ? 1 : 0) << c.startY << " -> " << c.endY;
    }
    // The end of the last case used up its start, so this end has nothing to measure from. The
    // count stays at the two cases that left.
    r.gestures()->onBackDragEnd({ 100, 0 }, 800); // no start: nothing
    EXPECT_EQ(leaves, 2);

    r.setPanel(ReadPanel::menu);
    r.gestures()->onBackDragStart({ 100, 700 });
    // A rise of 300 from the edge would leave the book, but an open panel takes the swipe and
    // closes instead.
    r.gestures()->onBackDragEnd({ 100, 400 }, 800);
    EXPECT_EQ(leaves, 2);
    EXPECT_EQ(r.panel(), ReadPanel::none);
}

TEST_F(Read3rdGestureTest, SelectionMenuSearchesTheEncodedText)
{
    Reader3rdLogic &r = openText(1);
    Router::instance().reset();
    // The address names the query twice, to show that both places are filled. The text has to be
    // encoded first: a bare & would end the parameter after "a b".
    Site engine = Site::unique(QStringLiteral("E"), QStringLiteral("http://127.0.0.1/s?q={query}&again={query}"));
    await(Dbm::engine()->add(engine));
    PrefsOther::defaultEngine(engine.id);
    r.gestures()->onMenuAction(QStringLiteral("read_menu_web"), QStringLiteral("a b&c"));
    // The engine is looked up before the page is pushed, so the route comes later than the call.
    ASSERT_TRUE(waitUntil([] { return Router::instance().depth() > 0; }));
    const auto top = Router::instance().top();
    ASSERT_TRUE(top.has_value());
    const QVariantMap params = Router::instance().parameters(top->id);
    EXPECT_EQ(params.value(QStringLiteral("url")).toString(), "http://127.0.0.1/s?q=a%20b%26c&again=a%20b%26c");
    EXPECT_EQ(params.value(QStringLiteral("title")).toString(), "E");

    r.gestures()->onMenuAction(QStringLiteral("read_menu_other"), QStringLiteral("x"));
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text(QStringLiteral("common_unsupported")));
}

TEST_F(Read3rdGestureTest, SelectionGivesTheLaidOutTextToCopyAndToTheMenu)
{
    Reader3rdLogic &r = openText(2);
    Router::instance().reset();
    const ReaderPageData p = page();
    const QList<ReaderLine> lines = p.columnList().constFirst();
    ASSERT_GT(lines.size(), 6);

    // The whole page: its visual lines with their hard breaks, from the title on.
    r.gestures()->runSelectionAction(QStringLiteral("selectAll"));
    EXPECT_EQ(r.gestures()->selection(), (Read3rdGesture::TextSelection { p.chUrl, p.start, p.end }));
    QString shown;
    for (const QList<ReaderLine> &column : p.columnList())
        for (const ReaderLine &line : column)
            shown += line.text;
    // A line feed that closes the page is not part of the selected text, so one is cut from the
    // expected text too.
    EXPECT_EQ(r.gestures()->selectedText(), shown.chopped(shown.endsWith(QLatin1Char('\n')) ? 1 : 0));

    // A range across a paragraph break, anchored at its end: the break is a line feed.
    const ReaderLine &second = lines.at(4);
    const ReaderLine &third = lines.at(5);
    ASSERT_TRUE(second.text.endsWith(QLatin1Char('\n')));
    // The anchor comes first and lies after the other end, so the selection runs backwards.
    // Starting 3 before the line's end gives three characters and the line feed, which right(4)
    // counts as four.
    r.gestures()->setSelection({ p.chUrl, third.range.start + 4, second.range.end - 3 });
    const QString across = r.gestures()->selectedText();
    EXPECT_EQ(across, second.text.right(4) + third.text.left(4)) << across.toStdString();
    ASSERT_TRUE(r.gestures()->copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), across);

    // A held press takes the word under it: one ideograph here, never the line feed.
    const Read3rdGesture::TextSelection word = r.gestures()->wordAt(p.chUrl, second.range.start + 6);
    EXPECT_EQ(word.range().start, second.range.start + 6);
    EXPECT_GE(word.range().length(), 1);
    // Pressed at the line's end, the word must come from the text of that line: it is not empty
    // and does not reach into the next paragraph.
    const Read3rdGesture::TextSelection atBreak = r.gestures()->wordAt(p.chUrl, second.range.end);
    EXPECT_LE(atBreak.range().end, second.range.end);
    EXPECT_FALSE(atBreak.isEmpty());
    EXPECT_TRUE(r.gestures()->wordAt(QStringLiteral("no-such-chapter"), 3).isEmpty());

    // A menu key runs on the selected text, then the selection is gone.
    r.gestures()->setSelection({ p.chUrl, second.range.start + 1, second.range.start + 3 });
    // The text is read before the action, because running the action clears the selection at once,
    // ahead of the route it opens.
    const QString picked = r.gestures()->selectedText();
    r.gestures()->runSelectionAction(QStringLiteral("read_menu_purify"));
    EXPECT_TRUE(r.gestures()->selection().isEmpty());
    ASSERT_TRUE(waitUntil([] { return Router::instance().depth() > 0; }));
    const auto top = Router::instance().top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(Router::instance().arguments(top->id).toMap().value(QStringLiteral("pattern")).toString(), picked);
    EXPECT_FALSE(r.gestures()->copySelection()) << "nothing selected";

    // A turn ends the selection.
    r.gestures()->setSelection({ p.chUrl, p.start, p.start + 2 });
    turn(true);
    EXPECT_TRUE(r.gestures()->selection().isEmpty());
}
