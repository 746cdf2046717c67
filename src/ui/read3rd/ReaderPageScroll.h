#pragma once

#include "FlipClock.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

// The vertical scroll position of an image or HTML page: the page view's scrolling view (a
// Flickable or ListView), read and moved through its properties, so the controller needs no
// view types. Offsets are the view's `contentY`.
class ReaderScrollPosition
{
public:
    // Within this many pixels of an end counts as at that end.
    static constexpr double kEdge = 0.5;

    // The position of a scrolling view; none when `view` is gone or has no vertical scroll
    // properties.
    static std::optional<ReaderScrollPosition> of(QObject *view);

    QObject *view() const { return m_view; }
    double offset() const;
    // The first and the last offset the content allows (the last is never below the first).
    double minOffset() const;
    double maxOffset() const;
    // The height of the visible part.
    double viewHeight() const;
    bool atStart() const { return offset() <= minOffset() + kEdge; }
    bool atEnd() const { return offset() >= maxOffset() - kEdge; }
    // Moves to `offset`, kept between the ends; false when the view is gone.
    bool jumpTo(double offset) const;

private:
    explicit ReaderScrollPosition(QObject *view)
        : m_view(view)
    {
    }
    double number(const char *property) const;

    QPointer<QObject> m_view;
};

// Moves a scroll position to a target over a time on the reader's clock, easing out (fast,
// then slowing down). One movement at a time: a new one starts from where the last one is.
class ReaderScrollAnimation
{
public:
    static constexpr int kMs = 300;
    static constexpr int kFrameMs = 16;

    explicit ReaderScrollAnimation(std::shared_ptr<FlipClock> clock);
    ~ReaderScrollAnimation();

    void start(const ReaderScrollPosition &position, double target, int ms = kMs);
    void stop();
    bool running() const;
    // The offset the running movement heads for.
    double target() const { return m_to; }

private:
    void tick();

    std::shared_ptr<FlipClock> m_clock;
    std::unique_ptr<FlipTimer> m_timer;
    std::optional<ReaderScrollPosition> m_position;
    double m_from = 0;
    double m_to = 0;
    double m_start = 0;
    int m_ms = kMs;
};
