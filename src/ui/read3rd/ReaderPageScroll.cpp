/*
 * Reads and sets a view's vertical scroll offset through its named properties, and glides that
 * offset to a target. start() stores the position and both ends of the movement; each timer tick
 * works out the offset from the clock time passed and sets it with jumpTo(). The movement ends at
 * its full time or when the view is gone.
 */
#include "ui/read3rd/ReaderPageScroll.h"

#include "InfinityPageController.h"

#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char *, 6> kProperties { "contentY", "contentHeight", "originY", "height", "topMargin",
    "bottomMargin" };

} // namespace

std::optional<ReaderScrollPosition> ReaderScrollPosition::of(QObject *view)
{
    if (!view)
        return std::nullopt;
    const QMetaObject *meta = view->metaObject();
    for (const char *name : kProperties)
        if (meta->indexOfProperty(name) < 0)
            return std::nullopt;
    return ReaderScrollPosition(view);
}

double ReaderScrollPosition::number(const char *property) const
{
    return m_view ? m_view->property(property).toDouble() : 0;
}

double ReaderScrollPosition::offset() const
{
    return number("contentY");
}

double ReaderScrollPosition::minOffset() const
{
    return number("originY") - number("topMargin");
}

double ReaderScrollPosition::maxOffset() const
{
    // With origin 0, content 1000, no margins and height 600 the last offset is 400. With content
    // 300 it would be -300, so the first offset is taken, which also keeps the bounds of the clamp
    // in jumpTo() in order.
    const double last = number("originY") + number("contentHeight") + number("bottomMargin") - viewHeight();
    return std::max(minOffset(), last);
}

double ReaderScrollPosition::viewHeight() const
{
    return number("height");
}

bool ReaderScrollPosition::jumpTo(double offset) const
{
    if (!m_view)
        return false;
    m_view->setProperty("contentY", std::clamp(offset, minOffset(), maxOffset()));
    return true;
}

// The clock is declared before the timer, so it is already set when the timer is made from it.
ReaderScrollAnimation::ReaderScrollAnimation(std::shared_ptr<FlipClock> clock)
    : m_clock(std::move(clock))
    , m_timer(m_clock->createTimer([this] { tick(); }))
{
}

ReaderScrollAnimation::~ReaderScrollAnimation() = default;

void ReaderScrollAnimation::start(const ReaderScrollPosition &position, double target, int ms)
{
    m_position = position;
    m_from = position.offset();
    m_to = std::clamp(target, position.minOffset(), position.maxOffset());
    m_start = m_clock->now();
    // At least 1, as tick() divides by it.
    m_ms = std::max(1, ms);
    m_timer->start(kFrameMs, true);
}

void ReaderScrollAnimation::stop()
{
    m_timer->stop();
    m_position.reset();
}

bool ReaderScrollAnimation::running() const
{
    return m_timer->isActive();
}

void ReaderScrollAnimation::tick()
{
    const double t = (m_clock->now() - m_start) / m_ms;
    // From the full time on, the exact target is used, not the curve.
    const double at = t >= 1 ? m_to : m_from + (m_to - m_from) * flipCurveAt(FlipCurve::easeOut, t);
    // The ends are read again each frame: a list learns its height as it makes its items.
    if (!m_position || !m_position->jumpTo(at) || t >= 1)
        stop();
}
