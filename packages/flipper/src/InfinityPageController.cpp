/*
 * Holds an endless scroll position in pixels and moves it by at most one activity at a time, each
 * computed from the time since its start. Drags, animations, springs and glides enter through
 * begin, which swaps the activity, tells the old one it is over, reports starts and stops, and
 * arms the timer. The timer's tick then writes the position with setPixels, which notifies
 * onChanged. Callbacks may start a new movement from inside these calls, so m_generation, raised
 * by each begin, is compared afterwards before the code goes on. Little moves until
 * applyViewportExtent has given a positive extent; before that, page requests only update the
 * cached page.
 */
#include "InfinityPageController.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Settling and momentum count as stopped below this speed (pixels per second).
constexpr double kRestVelocity = 20;
// Momentum scrolling loses this fraction of its speed per second ... to the power of time.
constexpr double kFrictionDrag = 0.135;
// The settling spring: mass, stiffness and damping ratio (slightly over-damped, no overshoot).
constexpr double kSpringMass = 0.5;
constexpr double kSpringStiffness = 200;
// Must stay above 1: startSpring takes the square root of a term that is negative below 1, and
// divides by that root, which is zero at exactly 1.
constexpr double kSpringRatio = 1.1;

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

double flipCurveAt(FlipCurve curve, double t)
{
    // Progress outside the range is held at the ends, and the ends are returned exactly rather
    // than through the spline's approximation.
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1)
        return t;
    static const QEasingCurve easeOut = cubic(0, 0, 0.58, 1);
    static const QEasingCurve easeInOut = cubic(0.42, 0, 0.58, 1);
    switch (curve) {
    case FlipCurve::linear:
        return t;
    case FlipCurve::easeOut:
        return easeOut.valueForProgress(t);
    case FlipCurve::easeInOut:
        return easeInOut.valueForProgress(t);
    }
    return t;
}

// A record for all four kinds; only the fields of its own kind carry meaning. Times are in
// milliseconds, while velocities and the rates r1 and r2 are per second.
struct InfinityPageController::Activity {
    enum class Kind { drag, driven, spring, friction } kind;
    double start = 0; // clock time when it began
    // drag
    std::function<void()> disposed;
    // driven
    double from = 0, to = 0, duration = 0;
    FlipCurve curve = FlipCurve::linear;
    std::function<void(bool)> done;
    // spring: offset from target = c1 e^(r1 t) + c2 e^(r2 t); friction: x0 and v0
    double target = 0, c1 = 0, c2 = 0, r1 = 0, r2 = 0;
    double x0 = 0, v0 = 0;
};

InfinityPageController::InfinityPageController(FlipClock &clock, double initialPage)
    : m_clock(clock)
    , m_ticker(clock.createTimer([this] { tick(); }))
    , m_cachedPage(initialPage)
{
}

InfinityPageController::~InfinityPageController()
{
    // The callbacks go first so nothing is reported during teardown. The activity is dropped
    // without begin, so its done or disposed is not run.
    onChanged = nullptr;
    onScrolling = nullptr;
    m_ticker->stop();
    m_activity.reset();
}

void InfinityPageController::setPaging(bool paging)
{
    const bool was = std::exchange(m_paging, paging);
    // Left between two pages by scrolling, paging goes on from the page at the view's start; a
    // movement under way settles by itself.
    if (paging && !was && !m_activity && m_pixels && m_extent > 0) {
        const double page = *m_pixels / m_extent;
        // The small tolerance makes a page of 2.9999999999 count as 3, so rounding noise does not
        // throw the position back to page 2.
        const double whole = std::floor(page + 1e-9);
        if (page - whole > 1e-9)
            jumpTo(whole * m_extent);
    }
}

std::optional<double> InfinityPageController::page() const
{
    if (!m_pixels)
        return std::nullopt;
    if (m_extent <= 0)
        return m_cachedPage;
    return *m_pixels / m_extent;
}

void InfinityPageController::applyViewportExtent(double extent)
{
    extent = std::max(0.0, extent);
    if (!m_pixels && extent <= 0)
        return; // no dimensions yet
    if (m_pixels && extent == m_extent)
        return;
    // Must be read before m_extent changes, as page() divides by it. At 600 pixels and extent 400
    // the page is 1.5; a new extent of 500 then gives 750 pixels. A drag goes on undisturbed from
    // there.
    const std::optional<double> before = page();
    const double keep = before.value_or(m_cachedPage);
    m_extent = extent;
    if (extent <= 0) {
        // While the extent is zero page() answers from this cache, which also restores the
        // position when a real extent returns.
        m_cachedPage = keep;
        m_pixels = m_pixels.value_or(0);
    } else {
        m_pixels = keep * extent;
    }
    // A timed movement aimed at pixels of the old extent settles on a page of the new one.
    if (isAnimating())
        goBallistic(0);
    if (before != page() && onChanged)
        onChanged();
}

std::optional<double> InfinityPageController::targetPage() const
{
    if (!m_activity || m_activity->kind != Activity::Kind::driven || m_extent <= 0)
        return std::nullopt;
    return m_activity->to / m_extent;
}

void InfinityPageController::jumpTo(double pixels)
{
    goIdle();
    if (!m_pixels || *m_pixels == pixels)
        return;
    // Taken after goIdle, which raises the generation itself; from here on a difference means that
    // a listener began something else.
    const quint64 generation = m_generation;
    setPixels(pixels);
    // A listener may have started a movement of its own; that one reports its own start and end.
    if (generation == m_generation && onScrolling) {
        // A jump has no activity, so begin reports nothing for it; the pair lets listeners see a
        // complete movement.
        onScrolling(true);
        onScrolling(false);
    }
}

void InfinityPageController::jumpToPage(double page)
{
    if (m_extent <= 0) {
        m_cachedPage = page;
        return;
    }
    jumpTo(page * m_extent);
}

void InfinityPageController::animateTo(double pixels, double ms, FlipCurve curve, std::function<void(bool)> done)
{
    if (!m_pixels || m_extent <= 0) {
        if (done)
            done(false);
        return;
    }
    // Closer than a thousandth of a pixel there is nothing to animate, and the call counts as
    // arrived before it returns.
    if (std::abs(pixels - *m_pixels) < 1e-3) {
        jumpTo(pixels);
        if (done)
            done(true);
        return;
    }
    // The start point is read after this, so the time since the last frame of a replaced movement
    // is not lost.
    catchUp();
    auto activity = std::make_unique<Activity>();
    activity->kind = Activity::Kind::driven;
    activity->start = m_clock.now();
    activity->from = *m_pixels;
    activity->to = pixels;
    activity->duration = std::max(ms, 0.0);
    activity->curve = curve;
    activity->done = std::move(done);
    begin(std::move(activity));
}

void InfinityPageController::animateToPage(double page, double ms, FlipCurve curve)
{
    if (m_extent <= 0) {
        m_cachedPage = page;
        return;
    }
    animateTo(page * m_extent, ms, curve);
}

void InfinityPageController::nextPage(double ms)
{
    // Counts from the rounded current page, not from a running target: at 1.3 on the way to 2,
    // another call still aims at 2, but at 1.6 it aims at 3.
    animateToPage(std::round(page().value_or(m_cachedPage)) + 1, ms, FlipCurve::easeOut);
}

void InfinityPageController::previousPage(double ms)
{
    animateToPage(std::round(page().value_or(m_cachedPage)) - 1, ms, FlipCurve::easeOut);
}

void InfinityPageController::beginDrag(std::function<void()> disposed)
{
    auto activity = std::make_unique<Activity>();
    activity->kind = Activity::Kind::drag;
    activity->start = m_clock.now();
    activity->disposed = std::move(disposed);
    begin(std::move(activity));
}

bool InfinityPageController::dragging() const
{
    return m_activity && m_activity->kind == Activity::Kind::drag;
}

void InfinityPageController::dragBy(double pixelDelta)
{
    // The content follows the finger, so a delta of -30 raises the position by 30.
    if (dragging() && m_pixels && pixelDelta != 0)
        setPixels(*m_pixels - pixelDelta);
}

void InfinityPageController::endDrag(double velocity)
{
    if (dragging())
        goBallistic(velocity);
}

void InfinityPageController::goBallistic(double velocity)
{
    // A velocity that is not finite would spread into the pixels, so the movement just ends. Going
    // idle also disposes of a drag that led here.
    if (!m_pixels || m_extent <= 0 || !std::isfinite(velocity)) {
        goIdle();
        return;
    }
    if (m_paging) {
        // For a page of 2.3, a forward fling goes to 3, a backward one to 2, and a slow release to
        // 2. From exactly 2 the flings go to 3 and 1.
        const double page = *m_pixels / m_extent;
        // A fling turns to the neighbour in its direction, otherwise the nearest page wins.
        if (velocity > kRestVelocity)
            startSpring(std::floor(page + 1), velocity);
        else if (velocity < -kRestVelocity)
            startSpring(std::ceil(page - 1), velocity);
        else
            startSpring(std::floor(page + 0.5), velocity);
        return;
    }
    if (std::abs(velocity) < kRestVelocity) {
        goIdle();
        return;
    }
    auto activity = std::make_unique<Activity>();
    activity->kind = Activity::Kind::friction;
    activity->start = m_clock.now();
    activity->x0 = *m_pixels;
    activity->v0 = velocity;
    begin(std::move(activity));
}

void InfinityPageController::settleToPage(double page)
{
    if (!m_pixels || m_extent <= 0)
        return;
    // The page is used unrounded, and the spring runs even when paging is off.
    startSpring(page, 0);
}

void InfinityPageController::startSpring(double targetPage, double velocity)
{
    const double target = targetPage * m_extent;
    if (target == *m_pixels) {
        goIdle();
        return;
    }
    auto activity = std::make_unique<Activity>();
    activity->kind = Activity::Kind::spring;
    activity->start = m_clock.now();
    activity->target = target;
    // With the constants above the damping is 22 and the root about 9.17, so r1 is about -31.2 and
    // r2 about -12.8; both terms fade with time.
    const double damping = kSpringRatio * 2 * std::sqrt(kSpringMass * kSpringStiffness);
    const double root = std::sqrt(damping * damping - 4 * kSpringMass * kSpringStiffness);
    activity->r1 = (-damping - root) / (2 * kSpringMass);
    activity->r2 = (-damping + root) / (2 * kSpringMass);
    const double offset = *m_pixels - target;
    // Solves c1 + c2 = offset and c1 r1 + c2 r2 = velocity, so the spring takes over the position
    // and speed without a jump. An offset of 120 at rest gives c2 of about 204 and c1 of about
    // -84.
    activity->c2 = (velocity - activity->r1 * offset) / (activity->r2 - activity->r1);
    activity->c1 = offset - activity->c2;
    begin(std::move(activity));
}

void InfinityPageController::goIdle()
{
    begin(nullptr);
}

bool InfinityPageController::isScrolling() const
{
    return m_scrolling;
}

bool InfinityPageController::isAnimating() const
{
    return m_activity && m_activity->kind != Activity::Kind::drag;
}

void InfinityPageController::begin(std::unique_ptr<Activity> activity)
{
    // The old activity is kept alive here while its callback runs, and the new one is already in
    // place, so a callback that calls begin again replaces the new one properly.
    std::unique_ptr<Activity> old = std::move(m_activity);
    m_activity = std::move(activity);
    ++m_generation;
    m_ticker->stop();
    if (old) {
        if (old->kind == Activity::Kind::driven && old->done)
            old->done(false);
        else if (old->kind == Activity::Kind::drag && old->disposed)
            old->disposed();
    }
    // The callbacks above may have begun another activity; report the state as it is now.
    const bool scrolling = m_activity != nullptr;
    // One movement replacing another leaves this unchanged, so listeners hear of a start or a stop
    // only, not of each handover.
    if (scrolling != m_scrolling) {
        m_scrolling = scrolling;
        if (onScrolling)
            onScrolling(scrolling);
    }
    scheduleTick();
}

void InfinityPageController::setPixels(double pixels)
{
    if (m_pixels == pixels)
        return;
    m_pixels = pixels;
    if (onChanged)
        onChanged();
}

void InfinityPageController::scheduleTick()
{
    // An active timer means that a callback inside begin has already armed the next frame.
    if (!isAnimating() || m_ticker->isActive())
        return;
    double wait = kFrameMs;
    // Shortens the last wait so an animation ends on time: with 10 ms left it waits 10, not 16.
    // Rounding up keeps the tick from coming before the end.
    if (m_activity->kind == Activity::Kind::driven)
        wait = std::min(wait, m_activity->start + m_activity->duration - m_clock.now());
    m_ticker->start(std::max(0, int(std::ceil(wait))), false);
}

void InfinityPageController::catchUp()
{
    if (isAnimating())
        setPixels(valueNow());
}

double InfinityPageController::valueNow() const
{
    const Activity &a = *m_activity;
    const double now = m_clock.now();
    switch (a.kind) {
    case Activity::Kind::drag:
        break;
    case Activity::Kind::driven: {
        const double progress = a.duration <= 0 ? 1 : (now - a.start) / a.duration;
        return progress >= 1 ? a.to : a.from + (a.to - a.from) * flipCurveAt(a.curve, progress);
    }
    case Activity::Kind::spring: {
        const double t = (now - a.start) / 1000;
        return a.target + a.c1 * std::exp(a.r1 * t) + a.c2 * std::exp(a.r2 * t);
    }
    case Activity::Kind::friction: {
        const double t = (now - a.start) / 1000;
        // The integral of v0 * drag^t. At 1000 pixels per second the glide could cover about 499
        // pixels in all, and it is stopped after about 489, when the speed falls below 20.
        return a.x0 + a.v0 * (std::pow(kFrictionDrag, t) - 1) / std::log(kFrictionDrag);
    }
    }
    return pixels();
}

void InfinityPageController::tick()
{
    if (!isAnimating())
        return;
    const quint64 generation = m_generation;
    // Dangles once a listener called by setPixels replaces the activity; after such a call, check
    // the generation before reading it.
    Activity &a = *m_activity;
    const double now = m_clock.now();
    switch (a.kind) {
    case Activity::Kind::drag:
        return;
    case Activity::Kind::driven: {
        const double progress = a.duration <= 0 ? 1 : (now - a.start) / a.duration;
        if (progress >= 1) {
            setPixels(a.to);
            if (generation == m_generation)
                finishDriven();
            return;
        }
        setPixels(valueNow());
        break;
    }
    case Activity::Kind::spring: {
        const double t = (now - a.start) / 1000;
        const double e1 = std::exp(a.r1 * t), e2 = std::exp(a.r2 * t);
        const double offset = a.c1 * e1 + a.c2 * e2;
        const double velocity = a.c1 * a.r1 * e1 + a.c2 * a.r2 * e2;
        // Both must be small: a position within half a pixel of the target but still fast keeps
        // moving.
        if (std::abs(offset) < kSettleDistance && std::abs(velocity) < kRestVelocity) {
            setPixels(a.target);
            if (generation == m_generation)
                goIdle();
            return;
        }
        setPixels(a.target + offset);
        break;
    }
    case Activity::Kind::friction: {
        const double t = (now - a.start) / 1000;
        const double decay = std::pow(kFrictionDrag, t);
        setPixels(a.x0 + a.v0 * (decay - 1) / std::log(kFrictionDrag));
        // The generation is tested first, because the second half reads the activity.
        if (generation == m_generation && std::abs(a.v0 * decay) < kRestVelocity) {
            goIdle();
            return;
        }
        break;
    }
    }
    if (generation == m_generation)
        scheduleTick();
}

void InfinityPageController::finishDriven()
{
    // An animation that arrived hands over to the physics, which settles a paging position that
    // stopped between pages and otherwise comes to rest; its owner may start another first.
    std::function<void(bool)> done = std::move(m_activity->done);
    // Emptied so that begin does not call it a second time with false when the next activity
    // replaces this one. The finished activity stays in place during the callback, so a chained
    // animation causes no report of rest in between.
    m_activity->done = nullptr;
    const quint64 generation = m_generation;
    if (done)
        done(true);
    if (generation == m_generation)
        goBallistic(0);
}
