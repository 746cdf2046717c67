/*
 * Turns input into page movement and page movement into per-slot styles. Taps, keys, drags, the
 * wheel and auto-reading all act on one InfinityPageController; its changes come back through
 * onOffsetChanged(), which publishes a FlipData for each slot and then lets changeIndex() settle
 * on a new m_index or pull back from a missing page. Views sit in a ring addressed relative to
 * m_index, so a page change shifts what the slots mean without moving the views. The timers and
 * the position hold callbacks into this object, which dispose() silences.
 */
#include "FlipController.h"

#include <algorithm>
#include <cmath>

void FlipStyle::publish(const FlipData &value)
{
    m_value = value;
    Q_EMIT changed();
}

FlipController::FlipController(
    FlipMode mode, Callbacks callbacks, bool reverse, bool vertical, std::shared_ptr<FlipClock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : std::make_shared<QtFlipClock>())
    , m_callbacks(std::move(callbacks))
    , m_mode(mode)
    , m_vertical(vertical)
    , m_reverse(reverse)
{
    // Empty callbacks become no-ops so that callers need no test. onWheel is not filled in;
    // handlePointerSignal() tests it, because its result matters.
    if (!m_callbacks.onPageChanged)
        m_callbacks.onPageChanged = [] {};
    if (!m_callbacks.onSizeChanged)
        m_callbacks.onSizeChanged = [] {};
    if (!m_callbacks.onScrollingChanged)
        m_callbacks.onScrollingChanged = [](bool) {};
    if (!m_callbacks.onTapUp)
        m_callbacks.onTapUp = [](const FlipTap &) {};
    if (!m_callbacks.onKeyEvent)
        m_callbacks.onKeyEvent = [](const FlipKey &) {};

    // The styles are children of this object, which deletes them.
    for (auto &style : m_styles)
        style = new FlipStyle(this);
    m_position = std::make_unique<InfinityPageController>(*m_clock, 0);
    m_position->onChanged = [this] { onOffsetChanged(); };
    m_position->onScrolling = [this](bool started) { onScrollNotification(started); };
    // Does nothing when it fires: only its isActive() is used, to refuse further turns and jumps
    // while one is under way.
    m_turnTimer = m_clock->createTimer([] {});
    m_autoTimer = m_clock->createTimer([this] { autoTick(); });
    m_autoDelay = m_clock->createTimer([this] {
        // Auto-reading runs only in forward scroll mode or in vertical, reversed erase mode; in
        // the others the request is answered with false.
        const bool start
            = (m_mode == FlipMode::scroll && !m_reverse) || (m_mode == FlipMode::erase && m_vertical && m_reverse);
        if (start)
            m_autoTimer->start(kAutoTickMs, true);
        // The exchange empties the member before the call, so a request is answered once and its
        // callback may itself ask for another start.
        if (auto answer = std::exchange(m_autoStarted, nullptr))
            answer(start);
    });
    m_refreshTimer = m_clock->createTimer([this] { m_index = int(std::floor(majorOffset())); });
    applyAxis();
    changeTo(FlipDew { 0, 0, std::nullopt, std::nullopt }, true);
}

FlipController::~FlipController()
{
    dispose();
}

void FlipController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_autoTimer->stop();
    m_autoDelay->stop();
    m_turnTimer->stop();
    m_refreshTimer->stop();
    // A start still waiting for its delay gets its answer now, since the stopped timer will not
    // give one.
    if (auto answer = std::exchange(m_autoStarted, nullptr))
        answer(false);
    // Detached before goIdle(), so that stopping the position cannot call back into this object.
    m_position->onChanged = nullptr;
    m_position->onScrolling = nullptr;
    m_position->goIdle();
    m_dragging = false;
}

int FlipController::ringKey(int slot) const
{
    // The second modulo lifts negative remainders: if count were 5, slot -1 at index 0 would give
    // -1, then 4.
    return ((slot + m_index) % count + count) % count;
}

QObject *FlipController::tileAt(int slot) const
{
    if (slot < firstSlot || slot >= endSlot)
        return nullptr;
    return m_tiles[ringKey(slot)];
}

void FlipController::setTileAt(int slot, QObject *view)
{
    if (slot < firstSlot || slot >= endSlot)
        return;
    m_tiles[ringKey(slot)] = view;
    Q_EMIT tileSet(view);
    Q_EMIT tilesChanged();
}

FlipStyle *FlipController::style(int slot) const
{
    if (slot < firstSlot || slot >= endSlot)
        return nullptr;
    return m_styles[slot - firstSlot];
}

void FlipController::setAutoSpeed(int speed)
{
    // autoTick() adds 2 to this, so speed 0 still moves.
    m_autoSpeed = std::clamp(speed, 0, 9);
}

void FlipController::setRearColor(std::optional<QColor> color)
{
    m_rearColor = color;
    Q_EMIT changed();
}

void FlipController::setRearDarkColor(std::optional<QColor> color)
{
    m_rearDarkColor = color;
    Q_EMIT changed();
}

bool FlipController::canPrevPage() const
{
    // An explicit setting wins; without one, a page counts as present when its neighbouring slot
    // holds a view.
    return m_canPrev.value_or(tileAt(-1) != nullptr);
}

bool FlipController::canNextPage() const
{
    return m_canNext.value_or(tileAt(1) != nullptr);
}

Qt::Orientation FlipController::scrollDirection() const
{
    // Simulation is horizontal and scroll vertical whatever m_vertical says; the other modes
    // follow it.
    if (m_mode == FlipMode::simulation || (m_mode != FlipMode::scroll && !m_vertical))
        return Qt::Horizontal;
    return Qt::Vertical;
}

int FlipController::sign() const
{
    // Simulation ignores `reverse`.
    return (m_mode == FlipMode::simulation || !m_reverse) ? 1 : -1;
}

double FlipController::extentOf(QSizeF size) const
{
    return scrollDirection() == Qt::Horizontal ? size.width() : size.height();
}

void FlipController::applyAxis()
{
    m_position->setPaging(m_mode != FlipMode::scroll);
    m_position->applyViewportExtent(extentOf(m_size));
}

double FlipController::majorOffset() const
{
    return m_position->page().value_or(0);
}

void FlipController::setSize(QSizeF size)
{
    const bool differs = size != m_size;
    m_size = size;
    if (!differs)
        return;
    // Must follow the assignment above, as applyAxis() takes the viewport extent from m_size.
    applyAxis();
    m_callbacks.onSizeChanged();
}

void FlipController::next()
{
    turn(true);
}

void FlipController::prev()
{
    turn(false);
}

void FlipController::jumpNext()
{
    jump(true);
}

void FlipController::jumpPrev()
{
    jump(false);
}

void FlipController::jump(bool forward)
{
    if (!(forward ? canNextPage() : canPrevPage()) || m_turnTimer->isActive())
        return;
    // No movement to wait for: the position lands on the page now and reports the change.
    const double page = std::round(m_position->page().value_or(m_index));
    m_position->jumpToPage(page + (forward ? 1 : -1));
}

void FlipController::turn(bool forward)
{
    if (!(forward ? canNextPage() : canPrevPage()) || m_turnTimer->isActive())
        return;
    // Further turns and jumps are dropped until this runs out, for kTurnMs even in direct mode,
    // whose movement has its own duration.
    m_turnTimer->start(kTurnMs, false);
    // A tap or key turn curls from the bottom edge.
    m_startY = 1;
    m_minor = 1;
    const int ms = m_mode == FlipMode::direct ? kDirectTurnMs : kTurnMs;
    if (forward)
        m_position->nextPage(ms);
    else
        m_position->previousPage(ms);
}

void FlipController::refresh()
{
    applyAxis();
    recomputeStyles();
    Q_EMIT refreshed();
    Q_EMIT changed();
    // Styles are published at once, but m_index is taken from the position only when this zero
    // timer fires, after the present call has returned to the event loop.
    m_refreshTimer->start(0, false);
}

void FlipController::recomputeStyles()
{
    calculateAndSetStyle(FlipDew { majorOffset(), m_minor, std::nullopt, std::nullopt });
}

bool FlipController::slotSelectable(int slot) const
{
    return slot == 0 || m_mode == FlipMode::scroll;
}

void FlipController::requestFocus()
{
    Q_EMIT focusRequested();
}

void FlipController::onScrollNotification(bool started)
{
    // Set before the callback, so that endScrolling() called from there sees the new state.
    m_scrolling = started;
    m_callbacks.onScrollingChanged(started);
    recomputeStyles();
    Q_EMIT changed();
}

void FlipController::onOffsetChanged()
{
    const double a = majorOffset();
    double b = m_minor;
    if (m_mode == FlipMode::simulation) {
        if (m_dragging) {
            // Remembered while the finger is down, so the glide after release starts from the last
            // dragged position.
            m_releaseMajor = a;
        } else {
            // The curl point glides toward the top or bottom edge while the page moves by itself.
            const double e = a <= m_releaseMajor ? -1 : 1;
            const double edge = m_startY > 0.5 ? 1 : 0;
            // The distance from the release point to the page ahead. Released at 0.3 on index 0
            // with minor 0.8 and the bottom edge as goal, the span is 0.7; at 0.65 half of it is
            // done, so b is 0.9.
            const double span = m_index + e - m_releaseMajor;
            if (span != 0)
                b = m_minor + (edge - m_minor) * (a - m_releaseMajor) / span;
            else if (a != m_releaseMajor)
                b = edge;
        }
    }
    changeTo(FlipDew { a, b, std::nullopt, std::nullopt }, false);
}

void FlipController::changeTo(const FlipDew &dew, bool force)
{
    // Styles go out against the old index first; changeIndex() publishes them again if the index
    // moves.
    calculateAndSetStyle(dew);
    changeIndex(force);
}

void FlipController::changeIndex(bool force)
{
    const double a = majorOffset();
    // Pull back when the position heads for a missing page. A pull-back already under way is
    // left to finish rather than restarted on each of its own frames.
    if (!m_recentering && ((a < m_index && !canPrevPage()) || (a > m_index && !canNextPage()))) {
        // Set before animateTo(), so position changes it reports do not start another pull-back.
        // The completion callback clears it whether or not the animation arrived.
        m_recentering = true;
        m_position->animateTo(m_index * m_position->viewportExtent(), kTurnMs, FlipCurve::easeOut,
            [this](bool) { m_recentering = false; });
        return;
    }
    if (a == m_index)
        return;
    // Between pages the index holds: on index 2, positions 2.4 and 1.6 change nothing, while
    // exactly 3 or 1 does. A leap of more than one page, such as to 3.2, is taken at once and
    // floored to 3.
    if (!force && a != std::floor(a) && std::abs(a - m_index) <= 1)
        return;
    const int floored = int(std::floor(a));
    if (floored != m_index) {
        // The order matters: styles and tiles are both relative to m_index, and the page callback
        // comes last so that it finds them updated.
        m_index = floored;
        recomputeStyles();
        Q_EMIT tilesChanged();
        m_callbacks.onPageChanged();
    }
}

void FlipController::calculateAndSetStyle(const FlipDew &dew)
{
    // Distance from the current page in pages, positive toward the next one.
    const double d = dew.major - m_index;
    const double s = sign();
    const bool horizontal = scrollDirection() == Qt::Horizontal && m_mode != FlipMode::scroll;
    for (int i = firstSlot; i < endSlot; ++i) {
        FlipData data;
        data.order = i;
        double offset = 0;
        switch (m_mode) {
        case FlipMode::simulation:
            data.backward = d < 0;
            // Forward, the curl runs from 1 at rest to -1 when turned, so d = 0.25 gives 0.5.
            // Backward it starts at -1 and ends at 1, so d = -0.25 gives -0.5.
            data.curlX = d < 0 ? -1 - 2 * d : 1 - 2 * d;
            data.curlY = dew.minor;
            data.startY = m_startY;
            // The order is mirrored in this mode: slot 1 gets -1 and slot -1 gets 1.
            data.order = -i;
            break;
        case FlipMode::erase: {
            // The share of the page cut away. Forward, slot 1 is uncovered: d = 0.25 leaves 0.75
            // of it cut. Backward, slot 0 is wiped instead: d = -0.25 cuts 0.25.
            double inset = 0;
            if (i == 0)
                inset = d < 0 ? -d : 0;
            else if (i == 1)
                inset = d < 0 ? 1 : 1 - d;
            else if (i == 2)
                inset = 1;
            if (horizontal)
                (m_reverse ? data.insetRight : data.insetLeft) = inset;
            else
                (m_reverse ? data.insetBottom : data.insetTop) = inset;
            break;
        }
        case FlipMode::cover:
        case FlipMode::direct:
            // Only one page slides: going forward slot 1 comes in over a still slot 0, going
            // backward slot 0 moves out. With s = 1, d = 0.25 puts slot 1 at 0.75 and d = -0.25
            // puts slot 0 at 0.25.
            if (i == 0)
                offset = d < 0 ? s * -d : 0;
            else if (i == 1)
                offset = s * std::clamp(1 - d, 0.0, 1.0);
            else if (i == 2)
                offset = s;
            break;
        case FlipMode::pan:
        case FlipMode::scroll:
            // All slots move together: with s = 1 and d = 0.25, slot 0 is at -0.25 and slot 1 at
            // 0.75.
            offset = s * (i - d);
            break;
        case FlipMode::fade:
            // The current page and the neighbour being approached share the opacity: d = 0.25
            // gives 0.75 and 0.25.
            if (i == 0)
                data.opacity = std::clamp(1 - std::abs(d), 0.0, 1.0);
            else if (i == 1)
                data.opacity = std::clamp(d, 0.0, 1.0);
            else if (i == -1)
                data.opacity = std::clamp(-d, 0.0, 1.0);
            else
                data.opacity = 0;
            break;
        }
        if (offset != 0)
            (horizontal ? data.left : data.top) = offset;
        m_styles[i - firstSlot]->publish(data);
    }
}

double FlipController::calculateMinor(const QPointF &local) const
{
    // The position across the turning axis as a fraction of the page; an empty size gives 0
    // instead of a division by zero.
    if (scrollDirection() == Qt::Horizontal)
        return m_size.height() > 0 ? local.y() / m_size.height() : 0;
    return m_size.width() > 0 ? local.x() / m_size.width() : 0;
}

void FlipController::handleTapUp(const FlipTap &tap)
{
    m_callbacks.onTapUp(tap);
}

void FlipController::handleKey(const FlipKey &key)
{
    m_callbacks.onKeyEvent(key);
}

void FlipController::handlePointerSignal(double delta)
{
    // A zero delta has to stop here, since the test for `forward` below would take it as a
    // backward step.
    if (m_locked || m_dragging || delta == 0)
        return;
    // A callback that returns true has consumed the wheel step.
    if (m_callbacks.onWheel && m_callbacks.onWheel(delta))
        return;
    InfinityPageController &position = *m_position;
    if (m_mode == FlipMode::scroll) {
        position.jumpTo(position.pixels() + delta);
        return;
    }
    // Comes before pixels() is read, because the target below is relative to it.
    position.catchUp();
    const bool forward = delta > 0;
    const double extent = position.viewportExtent();
    // Moves half a page, then settles on the whole page in that direction: from page 2 forward to
    // 2.5 and on to 3, backward to 1.5 and on to 1. An animation that did not arrive is not
    // followed by a settle.
    position.animateTo(position.pixels() + (forward ? extent : -extent) / 2, kWheelMs, FlipCurve::easeInOut,
        [this, forward](bool arrived) {
            if (!arrived)
                return;
            const double page = majorOffset();
            m_position->settleToPage(forward ? std::ceil(page) : std::floor(page));
        });
}

void FlipController::onDragStart(const FlipPoint &point)
{
    if (m_locked) {
        // A drag already running when the lock was set is let go without speed.
        if (m_dragging)
            m_position->goBallistic(0);
        m_dragging = false;
        return;
    }
    m_position->beginDrag([this] { m_dragging = false; });
    // Set after beginDrag(), so a callback that runs inside that call cannot leave it false.
    m_dragging = true;
    m_dragStart = point.global;
    m_startY = m_size.height() > 0 ? point.local.y() / m_size.height() : 0;
    m_minor = calculateMinor(point.local);
}

void FlipController::onDragUpdate(const FlipPoint &point, double delta)
{
    if (!m_dragging || delta == 0)
        return;
    const bool horizontal = scrollDirection() == Qt::Horizontal;
    const double m = horizontal ? point.global.x() : point.global.y();
    const double start = horizontal ? m_dragStart.x() : m_dragStart.y();
    // Judged by the whole travel since the drag began, not by this step: with sign 1, a drag from
    // x 200 that is now at 230 heads for the previous page even while the finger moves back.
    const bool towardPrev = sign() > 0 ? m > start : m < start;
    if (towardPrev ? !canPrevPage() : !canNextPage()) {
        // Nothing on that side: the drag is over, and so is its scroll.
        m_position->goBallistic(0);
        m_dragging = false;
        return;
    }
    m_minor = calculateMinor(point.local);
    // The page follows the finger: the finger moving toward the previous page lowers the page
    // number, whichever way `reverse` lays the pages out.
    m_position->dragBy(sign() * delta);
}

void FlipController::onDragEnd(const FlipPoint &point, std::optional<double> velocity)
{
    if (!velocity || !m_dragging)
        return;
    m_minor = calculateMinor(point.local);
    // The sign is the opposite of the one dragBy() gets above: with sign 1, a velocity of -800 is
    // passed on as 800. m_dragging is left to the callback given to beginDrag().
    m_position->endDrag(-sign() * *velocity);
}

void FlipController::onDragCancel()
{
    if (!m_dragging)
        return;
    m_position->goBallistic(0);
    m_dragging = false;
}

void FlipController::startAutoReading(std::function<void(bool)> started)
{
    if (isAutoReading())
        stopAutoReading();
    // A request still in its delay is not yet auto-reading, so the stop above misses it; it is
    // answered with false here before being replaced.
    if (auto earlier = std::exchange(m_autoStarted, nullptr))
        earlier(false);
    m_autoStarted = std::move(started);
    m_autoDelay->start(kAutoDelayMs, false);
}

void FlipController::autoTick()
{
    InfinityPageController &position = *m_position;
    position.catchUp();
    // Each step lasts exactly one tick and is linear, so the steps join into an even movement: 2
    // pixels a tick at speed 0, 11 at speed 9.
    position.animateTo(position.pixels() + (m_autoSpeed + 2), kAutoTickMs, FlipCurve::linear);
}

void FlipController::stopAutoReading()
{
    // Still in the delay: cancel it and tell the caller that nothing started.
    if (m_autoDelay->isActive()) {
        m_autoDelay->stop();
        if (auto answer = std::exchange(m_autoStarted, nullptr))
            answer(false);
    }
    m_autoTimer->stop();
    double page = majorOffset();
    // Paged modes fall back to the page they were leaving, 3.6 to 3; scroll mode stays at 3.6.
    if (m_mode != FlipMode::scroll)
        page = std::floor(page);
    // jumpTo() takes pixels, so page 3 at an extent of 400 becomes 1200.
    m_position->jumpTo(page * m_position->viewportExtent());
}

void FlipController::endScrolling()
{
    // In scroll mode this also halts a movement that auto-reading did not start, by jumping to
    // where the position already is.
    if ((m_mode == FlipMode::scroll && m_scrolling) || isAutoReading())
        stopAutoReading();
}

bool FlipController::isAutoReading() const
{
    // False during the start delay, as only the tick timer counts.
    return m_autoTimer->isActive();
}
