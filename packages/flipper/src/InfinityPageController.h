#pragma once

#include "FlipClock.h"

#include <functional>
#include <memory>
#include <optional>

enum class FlipCurve { linear, easeOut, easeInOut };

// The value of `curve` at progress t in [0, 1].
double flipCurveAt(FlipCurve curve, double t);

// An endless paging scroll position: the page number runs from minus to plus infinity, page =
// pixels / viewport extent. It moves by one activity at a time (a drag, a timed animation, a
// settling or momentum simulation); a new activity replaces the running one. Frames are ticks of
// a timer on the injected clock.
class InfinityPageController
{
public:
    // Milliseconds between two animation frames.
    static constexpr int kFrameMs = 16;
    // Settling stops within this many pixels of its target (and then lands on it exactly).
    static constexpr double kSettleDistance = 0.5;

    explicit InfinityPageController(FlipClock &clock, double initialPage = 0);
    ~InfinityPageController();
    InfinityPageController(const InfinityPageController &) = delete;
    InfinityPageController &operator=(const InfinityPageController &) = delete;

    // Called after every change of the pixels.
    std::function<void()> onChanged;
    // Called with true when the position starts moving and with false when it comes to rest.
    std::function<void(bool)> onScrolling;

    // Paging settles on whole pages; free scrolling glides with momentum and stops anywhere.
    void setPaging(bool paging);
    bool paging() const { return m_paging; }

    // The extent of one page along the axis; a new extent keeps the page, zero caches it.
    void applyViewportExtent(double extent);
    double viewportExtent() const { return m_extent; }
    bool hasPixels() const { return m_pixels.has_value(); }
    double pixels() const { return m_pixels.value_or(0); }
    // None until the extent is first known; the cached page while the extent is zero.
    std::optional<double> page() const;
    // The page an animation (a turn, a wheel step) is heading for; none otherwise.
    std::optional<double> targetPage() const;

    void jumpTo(double pixels);
    void jumpToPage(double page);
    // Animates to `pixels`; `done` learns whether it arrived (true) or was replaced (false).
    void animateTo(double pixels, double ms, FlipCurve curve, std::function<void(bool)> done = {});
    // Before the extent is known this only records the page to start at.
    void animateToPage(double page, double ms, FlipCurve curve);
    void nextPage(double ms);
    void previousPage(double ms);

    // Drags: the owner feeds finger movement along the axis (pixels -= delta) and ends with a
    // velocity in pixels per second (positive raises the page number). `disposed` runs when the
    // drag is over: after its end, or when another activity replaces it.
    void beginDrag(std::function<void()> disposed);
    bool dragging() const;
    void dragBy(double pixelDelta);
    void endDrag(double velocity);
    // Lets the position fly with `velocity` (pixels per second) and settle by its physics.
    void goBallistic(double velocity);
    // Settles on a given whole page.
    void settleToPage(double page);
    void goIdle();
    // Brings a running movement to where it is at this instant (frames only sample it), so a
    // movement that starts from here loses nothing.
    void catchUp();
    bool isScrolling() const;
    bool isAnimating() const;

private:
    struct Activity;
    void begin(std::unique_ptr<Activity> activity);
    void setPixels(double pixels);
    void scheduleTick();
    void tick();
    void finishDriven();
    double valueNow() const;
    void startSpring(double targetPage, double velocity);

    FlipClock &m_clock;
    std::unique_ptr<FlipTimer> m_ticker;
    std::unique_ptr<Activity> m_activity;
    std::optional<double> m_pixels;
    double m_extent = 0;
    double m_cachedPage;
    bool m_paging = true;
    bool m_scrolling = false;
    quint64 m_generation = 0;
};
