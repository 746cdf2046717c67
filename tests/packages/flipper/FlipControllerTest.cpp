/*
 * Drives a FlipController with a hand-advanced clock and checks what comes out: the whole-page
 * index, the fractional offset, the styles of the five page slots and the reports sent through
 * callbacks. The fixture builds the controller, gives it a size and counts its reports; a test
 * then feeds in jumps, wheel steps, drags or auto-reading and moves time forward with run().
 * Animations progress only as that clock advances, so the timing checks are exact to the
 * millisecond. Neighbour flags have to be set before a turn is asked for, because a turn towards a
 * side without a page is refused or pulled back.
 */
#include "FlipController.h"
#include "tests/packages/flipper/ManualFlipClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The counters and the clock belong to the fixture, not to the controller. A test that calls
// make() more than once therefore keeps adding to the same counts and goes on from the same point
// in time.
class FlipControllerTest : public ::testing::Test
{
protected:
    // Each call replaces the previous controller, so a reference returned by an earlier call
    // dangles afterwards. Callbacks are filled in before construction because the controller
    // receives them there.
    FlipController &make(FlipMode mode, bool reverse = false, bool vertical = false, QSizeF size = { 1000, 800 })
    {
        FlipController::Callbacks callbacks;
        callbacks.onPageChanged = [this] { ++pageChanges; };
        callbacks.onSizeChanged = [this] { ++sizeChanges; };
        callbacks.onScrollingChanged = [this](bool scrolling) { scrollEvents.push_back(scrolling); };
        controller = std::make_unique<FlipController>(mode, callbacks, reverse, vertical, clock);
        // An empty size skips setSize(), which lets a test look at the state before any layout.
        // With the default size, one size change is already counted when the test body begins.
        if (!size.isEmpty())
            controller->setSize(size);
        return *controller;
    }
    // Neighbours on both sides unless told otherwise.
    FlipController &makeWithPages(FlipMode mode, bool reverse = false, bool vertical = false)
    {
        // Without these flags a neighbour exists only where a view has been set in the slot beside
        // the current one, and these tests mostly set no views.
        FlipController &c = make(mode, reverse, vertical);
        c.setCanPrev(true);
        c.setCanNext(true);
        return c;
    }
    void run(double ms) { clock->advance(ms); }
    // Slots run from -2 to 2. Outside that range the controller returns null, which this helper
    // would dereference.
    const FlipData &style(int slot) const { return controller->style(slot)->value(); }
    // The offset in pages, fractions included. It can differ from index() during a turn: 3.6 on
    // the way from page 3 still has index 3.
    double page() const { return controller->majorOffset(); }

    std::shared_ptr<ManualFlipClock> clock = std::make_shared<ManualFlipClock>();
    std::unique_ptr<FlipController> controller;
    int pageChanges = 0;
    int sizeChanges = 0;
    std::vector<bool> scrollEvents;
};

} // namespace

TEST_F(FlipControllerTest, NewControllerState)
{
    FlipController &c = make(FlipMode::pan, false, false, QSizeF());
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(c.majorOffset(), 0);
    EXPECT_EQ(c.size(), QSizeF());
    EXPECT_FALSE(c.scrolling());
    EXPECT_FALSE(c.pageController().page().has_value()); // no page before the size is known
    EXPECT_FALSE(c.pageController().hasPixels());
    for (int slot = -2; slot <= 2; ++slot) {
        ASSERT_NE(c.style(slot), nullptr);
        EXPECT_EQ(style(slot).order, slot);
        EXPECT_EQ(style(slot).left, slot);
        EXPECT_EQ(c.tileAt(slot), nullptr);
    }
    EXPECT_EQ(c.style(3), nullptr);
    EXPECT_EQ(pageChanges, 0);
    EXPECT_EQ(sizeChanges, 0);
    EXPECT_TRUE(scrollEvents.empty());
}

TEST_F(FlipControllerTest, SizeChangeIsReportedOnce)
{
    FlipController &c = make(FlipMode::pan, false, false, QSizeF());
    c.setSize({ 1000, 800 });
    c.setSize({ 1000, 800 });
    EXPECT_EQ(sizeChanges, 1);
    // Pan runs horizontally here, so the extent of one page is the width, 1000, and not the
    // height.
    EXPECT_EQ(c.pageController().viewportExtent(), 1000);
    c.setSize({ 500, 800 });
    EXPECT_EQ(sizeChanges, 2);
    EXPECT_EQ(pageChanges, 0);
}

TEST_F(FlipControllerTest, PanTurnReportsOnlyOnTheWholePage)
{
    FlipController &c = make(FlipMode::pan);
    std::vector<std::unique_ptr<QObject>> views;
    for (int slot = -2; slot <= 2; ++slot) {
        views.push_back(std::make_unique<QObject>());
        c.setTileAt(slot, views.back().get());
    }
    c.pageController().jumpToPage(3);
    ASSERT_EQ(c.index(), 3);
    ASSERT_EQ(pageChanges, 1);
    // Slot 1 at page 3 and slot 0 at page 4 are the same place in the ring, so the view must be
    // found there after the turn without being set again.
    QObject *nextView = c.tileAt(1);
    // 3.6 and 3.99 would already give 4 if the index were rounded; it must stay until the next
    // page is reached.
    for (double position : { 3.2, 3.6, 3.99 }) {
        c.pageController().jumpToPage(position);
        EXPECT_EQ(c.index(), 3) << position;
    }
    EXPECT_EQ(pageChanges, 1);
    c.pageController().jumpToPage(4.0);
    EXPECT_EQ(c.index(), 4);
    EXPECT_EQ(pageChanges, 2);
    EXPECT_EQ(c.tileAt(0), nextView); // the ring turned without moving any view
    // Going back is reported on arrival at the previous page only.
    c.pageController().jumpToPage(3.5);
    EXPECT_EQ(c.index(), 4);
    c.pageController().jumpToPage(3.0);
    EXPECT_EQ(c.index(), 3);
    EXPECT_EQ(pageChanges, 3);
}

TEST_F(FlipControllerTest, JumpsOfMoreThanOnePageReportAtOnce)
{
    FlipController &c = makeWithPages(FlipMode::pan);
    c.pageController().jumpToPage(3);
    // From 3 to 5.5 is 2.5 pages, so the index does not wait for a whole page but takes the floor,
    // 5. The next jump shows that it is a floor and not a cut towards zero: -2.5 gives -3.
    c.pageController().jumpToPage(5.5);
    EXPECT_EQ(c.index(), 5);
    EXPECT_EQ(pageChanges, 2);
    c.pageController().jumpToPage(-2.5);
    EXPECT_EQ(c.index(), -3);
    EXPECT_EQ(pageChanges, 3);
    // Ring keys stay in range on negative pages and repeat every five pages.
    QObject view;
    // At page -3, slot 1 holds page -2, whose ring key is 3 (-2 + 5). At page 2, slot 1 holds page
    // 3, also key 3, so the view reappears. A plain C++ remainder would give -2 for the first and
    // miss it.
    c.setTileAt(1, &view);
    EXPECT_EQ(c.tileAt(1), &view);
    c.pageController().jumpToPage(2);
    EXPECT_EQ(c.tileAt(1), &view);
    EXPECT_EQ(c.tileAt(0), nullptr);
}

// One row of the style table: the mode and its flags, the offset d in pages from page 0, the slot
// to look at and the complete style expected there.
struct StyleCase {
    const char *name;
    FlipMode mode;
    bool reverse;
    bool vertical;
    double d;
    int slot;
    FlipData expected;
};

class FlipStyleTable : public FlipControllerTest, public ::testing::WithParamInterface<StyleCase>
{
};

TEST_P(FlipStyleTable, SlotStyle)
{
    const StyleCase &row = GetParam();
    FlipController &c = makeWithPages(row.mode, row.reverse, row.vertical);
    // The second value, 0.3, is the position across the turn. Only the simulation rows show it, as
    // curlY. Every d in the table is smaller than one page, so the index stays 0 and the slots
    // keep their meaning.
    c.changeTo(FlipDew { row.d, 0.3, std::nullopt, std::nullopt });
    // The whole style is compared, so a field a row leaves out must still have its default. This
    // catches a mode that writes to the wrong edge as well as to the right one.
    EXPECT_EQ(style(row.slot), row.expected);
}

// Starts from a default FlipData, so a row names only the fields that its mode changes.
static FlipData with(std::function<void(FlipData &)> fill)
{
    FlipData data;
    fill(data);
    return data;
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FlipStyleTable,
    ::testing::Values(StyleCase { "cover_forward_slot1", FlipMode::cover, false, false, 0.25, 1, with([](FlipData &d) {
                                     d.order = 1;
                                     // Going forward, the next page slides in over a resting one:
                                     // 1 - 0.25 = 0.75 of a page is still to go, while slot 0
                                     // keeps its default position.
                                     d.left = 0.75;
                                 }) },
        StyleCase {
            "cover_forward_slot0", FlipMode::cover, false, false, 0.25, 0, with([](FlipData &d) { d.order = 0; }) },
        StyleCase { "cover_forward_slot2", FlipMode::cover, false, false, 0.25, 2, with([](FlipData &d) {
                       d.order = 2;
                       d.left = 1;
                   }) },
        StyleCase { "cover_back_slot0", FlipMode::cover, false, false, -0.25, 0, with([](FlipData &d) {
                       d.order = 0;
                       // Going back, the current page is the one that moves: it slides off by 0.25
                       // and uncovers the previous page, and slot 1 waits a full page away.
                       d.left = 0.25;
                   }) },
        StyleCase { "cover_back_slot1", FlipMode::cover, false, false, -0.25, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.left = 1;
                   }) },
        StyleCase { "cover_reversed_vertical", FlipMode::cover, true, true, 0.25, 1, with([](FlipData &d) {
                       d.order = 1;
                       // Reversing flips the sign and vertical moves the value from left to top:
                       // -(1 - 0.25) = -0.75.
                       d.top = -0.75;
                   }) },
        StyleCase {
            "direct_as_cover", FlipMode::direct, false, false, -0.25, -1, with([](FlipData &d) { d.order = -1; }) },
        StyleCase { "pan_slot_minus1", FlipMode::pan, false, false, 0.25, -1, with([](FlipData &d) {
                       d.order = -1;
                       // In pan all slots move together by slot - d, here -1 - 0.25 = -1.25.
                       // Reversed, the same rule is negated, so slot 1 lies at -(1 - 0.25) =
                       // -0.75.
                       d.left = -1.25;
                   }) },
        StyleCase { "pan_reversed", FlipMode::pan, true, false, 0.25, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.left = -0.75;
                   }) },
        StyleCase { "scroll_is_vertical", FlipMode::scroll, false, false, 0.5, 2, with([](FlipData &d) {
                       d.order = 2;
                       // The vertical flag is false in this row, yet the shift goes to top: scroll
                       // mode always runs vertically. 2 - 0.5 = 1.5.
                       d.top = 1.5;
                   }) },
        StyleCase { "fade_slot0", FlipMode::fade, false, false, 0.3, 0, with([](FlipData &d) {
                       d.order = 0;
                       // The two pages of the turn share the opacity, 1 - 0.3 and 0.3; slots
                       // outside the turn are fully transparent.
                       d.opacity = 0.7;
                   }) },
        StyleCase { "fade_slot1", FlipMode::fade, false, false, 0.3, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.opacity = 0.3;
                   }) },
        StyleCase { "fade_slot_minus1", FlipMode::fade, false, false, 0.3, -1, with([](FlipData &d) {
                       d.order = -1;
                       d.opacity = 0;
                   }) },
        StyleCase { "fade_slot2", FlipMode::fade, false, false, 0.3, 2, with([](FlipData &d) {
                       d.order = 2;
                       d.opacity = 0;
                   }) },
        StyleCase { "erase_forward_slot1", FlipMode::erase, false, false, 0.4, 1, with([](FlipData &d) {
                       d.order = 1;
                       // Erase leaves the page in place and clips it: at 0.4 of the turn, 0.6 of
                       // the next page is still hidden. Going back, it is the current page that
                       // loses 0.4. Direction and axis only choose which edge the inset applies
                       // to.
                       d.insetLeft = 0.6;
                   }) },
        StyleCase {
            "erase_forward_slot0", FlipMode::erase, false, false, 0.4, 0, with([](FlipData &d) { d.order = 0; }) },
        StyleCase { "erase_back_slot0", FlipMode::erase, false, false, -0.4, 0, with([](FlipData &d) {
                       d.order = 0;
                       d.insetLeft = 0.4;
                   }) },
        StyleCase { "erase_back_slot1", FlipMode::erase, false, false, -0.4, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.insetLeft = 1;
                   }) },
        StyleCase { "erase_reversed", FlipMode::erase, true, false, 0.4, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.insetRight = 0.6;
                   }) },
        StyleCase { "erase_vertical_reversed", FlipMode::erase, true, true, 0.4, 1, with([](FlipData &d) {
                       d.order = 1;
                       d.insetBottom = 0.6;
                   }) },
        StyleCase { "erase_slot2", FlipMode::erase, false, true, 0.4, 2, with([](FlipData &d) {
                       d.order = 2;
                       d.insetTop = 1;
                   }) },
        StyleCase { "simulation_half", FlipMode::simulation, true, true, 0.5, 0, with([](FlipData &d) {
                       d.order = 0;
                       // The curl point crosses from 1 to -1 during a turn: 1 - 2 * 0.5 = 0. This
                       // row sets both reverse and vertical, and neither has an effect in
                       // simulation.
                       d.curlX = 0;
                       d.curlY = 0.3;
                   }) },
        StyleCase { "simulation_back", FlipMode::simulation, false, false, -0.25, 1, with([](FlipData &d) {
                       // Going back swaps the stacking, so slot 1 gets order -1. The curl is that
                       // of a forward turn 1 - 0.25 = 0.75 done: 1 - 2 * 0.75 = -0.5.
                       d.order = -1;
                       d.backward = true;
                       d.curlX = -0.5;
                       d.curlY = 0.3;
                   }) }),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST_F(FlipControllerTest, SecondTurnWithinTheGuardIsDropped)
{
    FlipController &c = makeWithPages(FlipMode::cover);
    c.next();
    // A turn without a finger has no height of its own, so it starts at the bottom edge, where
    // both values are 1.
    EXPECT_EQ(c.startY(), 1);
    EXPECT_EQ(c.minor(), 1);
    run(100);
    c.next(); // dropped, not queued
    // Together with the 100 ms before, this is 299 ms of a 300 ms turn. The page must arrive on
    // the next millisecond, which also shows that the dropped call did not restart the turn.
    run(199);
    EXPECT_EQ(c.index(), 0);
    run(1);
    EXPECT_EQ(c.index(), 1);
    // Leaves a queued turn ample time to show itself.
    run(1000);
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(pageChanges, 1);
    c.next();
    run(300);
    EXPECT_EQ(c.index(), 2);
    c.prev();
    run(300);
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(pageChanges, 3);
    // One pair for each of the three turns made; the dropped call adds none.
    EXPECT_EQ(scrollEvents, (std::vector<bool> { true, false, true, false, true, false }));
}

TEST_F(FlipControllerTest, DirectTurnTakesOneMillisecond)
{
    FlipController &c = makeWithPages(FlipMode::direct);
    c.next();
    run(1);
    EXPECT_EQ(c.index(), 1);
    EXPECT_FALSE(c.scrolling());
}

TEST_F(FlipControllerTest, TurnWithoutNeighbourDoesNothing)
{
    FlipController &c = make(FlipMode::pan); // no views, no flags: no neighbours
    c.next();
    c.prev();
    run(1000);
    EXPECT_EQ(c.majorOffset(), 0);
    EXPECT_TRUE(scrollEvents.empty());
    // A view in slot +1 makes a next page, as long as canNext is unset.
    QObject view;
    c.setTileAt(1, &view);
    // The flag outranks the view: false denies a next page although slot 1 is filled, and clearing
    // the flag lets the view decide again.
    c.setCanNext(false);
    c.next();
    run(400);
    EXPECT_EQ(c.index(), 0);
    c.setCanNext(std::nullopt);
    c.next();
    run(400);
    EXPECT_EQ(c.index(), 1);
}

TEST_F(FlipControllerTest, WheelTurnsOnePageEitherWay)
{
    FlipController &c = makeWithPages(FlipMode::fade);
    c.handlePointerSignal(60);
    run(100);
    EXPECT_DOUBLE_EQ(page(), 0.5); // half a page in 100 ms
    run(2000);
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(page(), 1);
    // The steps wait for the previous turn to settle, so each one starts on a whole page. Further
    // down the path is -3, -2, -3, -4.
    c.handlePointerSignal(-60);
    run(2000);
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(pageChanges, 2);
    // The same on negative pages, where rounding halves would go astray.
    c.pageController().jumpToPage(-3);
    c.handlePointerSignal(60);
    run(2000);
    EXPECT_EQ(c.index(), -2);
    c.handlePointerSignal(-60);
    run(2000);
    c.handlePointerSignal(-60);
    run(2000);
    EXPECT_EQ(c.index(), -4);
}

TEST_F(FlipControllerTest, WheelIsIgnoredWhileLockedDraggingOrFlat)
{
    FlipController &c = makeWithPages(FlipMode::pan);
    c.setLocked(true);
    c.handlePointerSignal(60);
    c.setLocked(false);
    c.handlePointerSignal(0);
    c.onDragStart({ { 500, 400 }, { 500, 400 } });
    c.handlePointerSignal(60);
    // Time passes only after all three ignored steps, so a turn started by one of them would show
    // in the offset.
    run(1000);
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(c.dragging());
}

TEST_F(FlipControllerTest, TheOwnerMayTakeAWheelStepFirst)
{
    FlipController::Callbacks callbacks;
    std::vector<double> offered;
    bool take = true;
    // Returning true takes the step and the controller does not turn; returning false leaves it to
    // the controller.
    callbacks.onWheel = [&](double delta) {
        offered.push_back(delta);
        return take;
    };
    FlipController c(FlipMode::cover, callbacks, false, false, clock);
    c.setSize({ 1000, 800 });
    c.setCanPrev(true);
    c.setCanNext(true);
    c.handlePointerSignal(60);
    run(2000);
    EXPECT_EQ(c.index(), 0) << "taken: no turn";
    c.setLocked(true);
    c.handlePointerSignal(-60); // not offered while locked
    c.setLocked(false);
    take = false;
    c.handlePointerSignal(60);
    run(2000);
    EXPECT_EQ(c.index(), 1) << "left to the turner";
    EXPECT_EQ(offered, (std::vector<double> { 60, 60 }));
}

TEST_F(FlipControllerTest, WheelInScrollModeMovesByItsDelta)
{
    FlipController &c = makeWithPages(FlipMode::scroll);
    c.handlePointerSignal(60);
    // No time is advanced: in scroll mode the wheel moves the position at once, pixel for pixel,
    // and every step opens and closes its own scroll.
    EXPECT_EQ(c.pageController().pixels(), 60);
    c.handlePointerSignal(-20);
    EXPECT_EQ(c.pageController().pixels(), 40);
    EXPECT_EQ(scrollEvents, (std::vector<bool> { true, false, true, false }));
}

TEST_F(FlipControllerTest, WheelPastTheLastPageIsPulledBack)
{
    FlipController &c = make(FlipMode::pan);
    c.setCanPrev(true);
    c.setCanNext(false);
    // Unlike next(), a wheel step does start to move towards a missing page; the first movement
    // then triggers the pull back. Page 1 is never reached, so no page change is reported.
    c.handlePointerSignal(60);
    run(16);
    EXPECT_TRUE(c.recentering());
    run(300);
    EXPECT_FALSE(c.recentering());
    EXPECT_EQ(c.pageController().pixels(), 0);
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(pageChanges, 0);
    EXPECT_FALSE(c.scrolling());
}

TEST_F(FlipControllerTest, DragFlingTurnsAndSlowDragSettlesBack)
{
    FlipController &c = makeWithPages(FlipMode::pan);
    c.onDragStart({ { 800, 400 }, { 800, 400 } });
    EXPECT_TRUE(c.scrolling());
    EXPECT_EQ(c.dragStart(), QPointF(800, 400));
    // The page follows against the finger: 300 px to the left on a 1000 px page is 0.3 of a page
    // forward.
    c.onDragUpdate({ { 500, 400 }, { 500, 400 } }, -300);
    EXPECT_DOUBLE_EQ(page(), 0.3);
    c.onDragEnd({ { 500, 400 }, { 500, 400 } }, 0.0);
    EXPECT_FALSE(c.dragging());
    EXPECT_TRUE(c.scrolling());
    run(2000);
    EXPECT_EQ(page(), 0); // settled on the nearest page
    EXPECT_FALSE(c.scrolling());
    EXPECT_EQ(pageChanges, 0);

    c.onDragStart({ { 800, 400 }, { 800, 400 } });
    c.onDragUpdate({ { 700, 400 }, { 700, 400 } }, -100);
    // The page has moved only 0.1, so settling on the nearest one would go back to 0. The velocity
    // decides here.
    c.onDragEnd({ { 700, 400 }, { 700, 400 } }, -1000.0); // a fling toward the next page
    run(2000);
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(pageChanges, 1);
    // An end without a velocity is ignored; a cancel settles.
    c.onDragStart({ { 200, 400 }, { 200, 400 } });
    c.onDragUpdate({ { 500, 400 }, { 500, 400 } }, 300);
    // Without a velocity the drag stays open, and only the cancel ends it. The page is then at 1 -
    // 0.3 = 0.7, nearest to 1.
    c.onDragEnd({ { 500, 400 }, { 500, 400 } }, std::nullopt);
    EXPECT_TRUE(c.dragging());
    c.onDragCancel();
    run(2000);
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(c.scrolling());
}

TEST_F(FlipControllerTest, DragTowardMissingPageIsDroppedAndEndsItsScroll)
{
    FlipController &c = make(FlipMode::scroll);
    c.setCanNext(true);
    c.setCanPrev(false);
    c.onDragStart({ { 500, 200 }, { 500, 200 } });
    EXPECT_EQ(scrollEvents, (std::vector<bool> { true }));
    c.onDragUpdate({ { 500, 260 }, { 500, 260 } }, 60); // toward the previous page
    EXPECT_FALSE(c.dragging());
    EXPECT_FALSE(c.scrolling()); // the next tap is not swallowed
    EXPECT_EQ(scrollEvents, (std::vector<bool> { true, false }));
    // The dropped drag must stay dropped: the finger is still down and now moves towards a page
    // that exists, but neither this update nor the fling after it may move anything.
    c.onDragUpdate({ { 500, 100 }, { 500, 100 } }, -160);
    c.onDragEnd({ { 500, 100 }, { 500, 100 } }, -3000.0);
    run(2000);
    EXPECT_EQ(c.pageController().pixels(), 0);
    EXPECT_EQ(scrollEvents.size(), 2u);
}

TEST_F(FlipControllerTest, ReversedDragFollowsTheFinger)
{
    // Reversed, the next page lies on the left: a finger moving right heads to it and raises the
    // page number, one moving left heads to the missing previous page and is dropped.
    FlipController &c = make(FlipMode::pan, true);
    c.setCanNext(true);
    c.setCanPrev(false);
    c.onDragStart({ { 200, 400 }, { 200, 400 } });
    c.onDragUpdate({ { 500, 400 }, { 500, 400 } }, 300);
    EXPECT_DOUBLE_EQ(page(), 0.3);
    // The pan rule negated: -(1 - 0.3) = -0.7.
    EXPECT_DOUBLE_EQ(style(1).left, -0.7); // the next page comes in from the left with the finger
    c.onDragEnd({ { 500, 400 }, { 500, 400 } }, 1000.0);
    run(2000);
    EXPECT_EQ(c.index(), 1);

    c.setCanNext(false);
    c.setCanPrev(true);
    c.onDragStart({ { 500, 400 }, { 500, 400 } });
    c.onDragUpdate({ { 700, 400 }, { 700, 400 } }, 200); // toward the missing next page
    EXPECT_FALSE(c.dragging());
    c.onDragStart({ { 500, 400 }, { 500, 400 } });
    c.onDragUpdate({ { 300, 400 }, { 300, 400 } }, -200);
    // The dropped drag left the page at 1, so this one goes from 1 back by 200 / 1000.
    EXPECT_DOUBLE_EQ(page(), 0.8);
}

TEST_F(FlipControllerTest, LockedIgnoresDrags)
{
    FlipController &c = makeWithPages(FlipMode::pan);
    c.setLocked(true);
    c.onDragStart({ { 800, 400 }, { 800, 400 } });
    c.onDragUpdate({ { 500, 400 }, { 500, 400 } }, -300);
    EXPECT_FALSE(c.dragging());
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(scrollEvents.empty());
}

TEST_F(FlipControllerTest, SimulationCurlFollowsTheFingerThenGlidesToAnEdge)
{
    FlipController &c = makeWithPages(FlipMode::simulation, true, true); // both flags ignored
    EXPECT_EQ(c.scrollDirection(), Qt::Horizontal);
    EXPECT_EQ(c.sign(), 1);
    c.onDragStart({ { 900, 160 }, { 900, 160 } });
    // Heights are fractions of the page: 160 / 800 = 0.2 at the start, and 240 / 800 = 0.3 after
    // the update. The starting height stays fixed during the drag while curlY follows the finger.
    EXPECT_DOUBLE_EQ(c.startY(), 0.2);
    c.onDragUpdate({ { 600, 240 }, { 600, 240 } }, -300);
    EXPECT_DOUBLE_EQ(c.releaseMajor(), 0.3);
    EXPECT_DOUBLE_EQ(style(0).curlX, 1 - 2 * 0.3);
    EXPECT_DOUBLE_EQ(style(0).curlY, 0.3);
    EXPECT_DOUBLE_EQ(style(0).startY, 0.2);
    c.onDragEnd({ { 600, 240 }, { 600, 240 } }, -2000.0);
    // Settling forward, the curl point's height glides from the finger's 0.3 to the top edge.
    double last = 0.3;
    // The limit on the clock ends the loop if the turn never arrives, so the test fails instead of
    // hanging.
    while (c.index() == 0 && clock->now() < 3000) {
        run(16);
        // The step just taken may have finished the turn; slot 0 then belongs to the new page and
        // its curl says nothing about the glide.
        if (c.index() == 0) {
            EXPECT_LE(style(0).curlY, last + 1e-12);
            last = style(0).curlY;
        }
    }
    EXPECT_EQ(c.index(), 1);
    EXPECT_LT(last, 0.05);
}

TEST_F(FlipControllerTest, AutoReadingStepsAndStops)
{
    FlipController &c = makeWithPages(FlipMode::scroll);
    std::optional<bool> started;
    c.startAutoReading([&](bool ok) { started = ok; });
    run(99);
    EXPECT_FALSE(started.has_value());
    run(1);
    EXPECT_EQ(started, true);
    EXPECT_TRUE(c.isAutoReading());
    run(100); // the first step starts
    for (int step = 1; step <= 6; ++step) {
        run(100);
        EXPECT_DOUBLE_EQ(c.pageController().pixels(), 6 * step); // 6 px per 100 ms at speed 4
    }
    c.setAutoSpeed(9);
    run(200);
    // The step under way keeps its old length of 6 px and the following one has 11 px, so a change
    // of speed does not make the page jump.
    EXPECT_DOUBLE_EQ(c.pageController().pixels(), 36 + 6 + 11); // the next tick uses the new step
    EXPECT_TRUE(c.scrolling());
    c.endScrolling();
    EXPECT_FALSE(c.isAutoReading());
    EXPECT_FALSE(c.scrolling());
    const double stopped = c.pageController().pixels();
    run(500);
    EXPECT_EQ(c.pageController().pixels(), stopped); // scroll mode stops where it is
}

TEST_F(FlipControllerTest, AutoReadingOnlyInItsModes)
{
    struct Row {
        FlipMode mode;
        bool reverse, vertical, starts;
    };
    // The rows together show the rule: scroll mode needs reverse to be off, erase needs both
    // reverse and vertical, and cover and simulation do not start at all.
    for (const Row &row : { Row { FlipMode::cover, false, false, false },
             Row { FlipMode::simulation, false, false, false }, Row { FlipMode::scroll, true, false, false },
             Row { FlipMode::erase, false, true, false }, Row { FlipMode::erase, true, false, false },
             Row { FlipMode::erase, true, true, true }, Row { FlipMode::scroll, false, true, true } }) {
        FlipController &c = makeWithPages(row.mode, row.reverse, row.vertical);
        std::optional<bool> started;
        c.startAutoReading([&](bool ok) { started = ok; });
        // The answer comes after the start delay, also when it is a refusal. It has to arrive
        // within this pass of the loop, as the callback refers to a local variable.
        run(100);
        EXPECT_EQ(started, row.starts) << flipModeText(row.mode).toStdString();
        EXPECT_EQ(c.isAutoReading(), row.starts);
        run(300);
        EXPECT_EQ(c.pageController().pixels() > 0, row.starts);
        c.stopAutoReading();
    }
}

TEST_F(FlipControllerTest, EraseAutoReadingAdvancesThePageAndStopsOnAWholePage)
{
    FlipController &c = make(FlipMode::erase, true, true, { 20, 30 }); // 30 px per page: 5 steps
    c.setCanPrev(true);
    c.setCanNext(true);
    c.startAutoReading();
    // Steps of 6 px fill a 30 px page exactly in five, so the position lands on the page and one
    // change is reported.
    run(100 + 100 + 500); // the start delay, the first tick, five steps
    EXPECT_EQ(c.pageController().pixels(), 30);
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(pageChanges, 1);
    run(100);
    EXPECT_DOUBLE_EQ(style(1).insetBottom, 1 - 0.2); // the next page spreads down from the top
    // One more step has brought the position to 36 px. Erase falls back to 30, whereas scroll mode
    // stops where it is, because a half-erased page is no resting place.
    c.stopAutoReading();
    EXPECT_EQ(c.pageController().pixels(), 30); // floored to the whole page
    EXPECT_EQ(c.index(), 1);
}

// Auto-reading scrolls; the page mode that follows it starts on a whole page, not halfway into
// the next one.
TEST_F(FlipControllerTest, PagingAfterAScrollStartsOnTheWholePageAtTheTop)
{
    for (const FlipMode mode : { FlipMode::cover, FlipMode::simulation, FlipMode::pan }) {
        FlipController &c = makeWithPages(FlipMode::scroll, false, true);
        c.pageController().jumpToPage(2.5);
        c.setMode(mode);
        c.setVertical(false);
        c.refresh();
        // Advances by nothing, just to let work that refresh() put off until the next tick take
        // place.
        run(0);
        EXPECT_DOUBLE_EQ(page(), 2) << flipModeText(mode).toStdString();
        EXPECT_EQ(c.index(), 2);
        // Pixels alone would not show the difference: 2.5 pages of 800 px and 2 pages of 1000 px
        // are both 2000 px. The page check above is the one that proves the snap.
        EXPECT_DOUBLE_EQ(c.pageController().pixels(), 2 * c.pageController().viewportExtent());
    }
    // Already on a whole page, or still paging: nothing moves.
    FlipController &c = makeWithPages(FlipMode::cover);
    c.pageController().jumpToPage(-0.5);
    c.refresh();
    EXPECT_DOUBLE_EQ(page(), -0.5);
}

TEST_F(FlipControllerTest, AutoReadingAtTheLastPageIsPulledBackEachTick)
{
    FlipController &c = make(FlipMode::scroll);
    c.setCanNext(false);
    c.startAutoReading();
    for (int i = 0; i < 30; ++i) {
        // Half a step at a time, so the position is also seen in the middle of a step. It may run
        // at most one step of 6 px past the page before it is pulled back.
        run(50);
        EXPECT_LE(c.pageController().pixels(), 6.0);
        EXPECT_GE(c.pageController().pixels(), 0.0);
    }
    c.stopAutoReading();
    run(1000);
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(pageChanges, 0);
}

TEST_F(FlipControllerTest, RefreshFollowsThePositionWithoutReport)
{
    FlipController &c = makeWithPages(FlipMode::pan);
    c.pageController().jumpToPage(-0.5);
    EXPECT_EQ(c.index(), 0);
    c.setMode(FlipMode::scroll);
    c.refresh();
    EXPECT_EQ(c.scrollDirection(), Qt::Vertical);
    EXPECT_EQ(c.pageController().viewportExtent(), 800);
    // The extent of a page shrinks from 1000 to 800, so the pixels must be rescaled from -500 to
    // -400 to stay at the same page.
    EXPECT_DOUBLE_EQ(page(), -0.5); // the page survives the change of axis
    run(0);
    // Refreshing takes the floor of -0.5 without waiting for arrival at a whole page, and the
    // owner gets no report because no page was turned.
    EXPECT_EQ(c.index(), -1);
    EXPECT_EQ(pageChanges, 0);
}

TEST_F(FlipControllerTest, TapsAndKeysPassThrough)
{
    std::vector<QPointF> taps;
    std::vector<int> keys;
    FlipController::Callbacks callbacks;
    callbacks.onTapUp = [&](const FlipTap &tap) { taps.push_back(tap.position); };
    callbacks.onKeyEvent = [&](const FlipKey &key) { keys.push_back(key.key); };
    FlipController c(FlipMode::cover, callbacks, false, false, clock);
    // No size and no neighbours are set: taps and keys reach the owner regardless of the state of
    // the pages.
    c.handleTapUp({ { 10, 20 }, { 110, 120 } });
    c.handleKey({ Qt::Key_Right, {}, {}, false, false });
    EXPECT_EQ(taps, (std::vector<QPointF> { { 10, 20 } }));
    EXPECT_EQ(keys, (std::vector<int> { Qt::Key_Right }));
}

TEST(FlipModelsTest, TextForms)
{
    EXPECT_EQ(flipModeText(FlipMode::simulation), QStringLiteral("FlipMode.simulation"));
    EXPECT_EQ(flipModeFromName(QStringLiteral("direct")), FlipMode::direct);
    // Names are matched with their case, and an unknown or empty name gives no mode instead of a
    // default.
    EXPECT_EQ(flipModeFromName(QStringLiteral("Direct")), std::nullopt);
    EXPECT_EQ(flipModeFromName(QString()), std::nullopt);
    // A whole number keeps one decimal, 0.0, and a missing value is written as null.
    EXPECT_EQ((FlipDew { 3.25, 0, std::nullopt, std::nullopt }.toString()),
        QStringLiteral("major:3.25, minor:0.0, width:null, height:null"));
}
