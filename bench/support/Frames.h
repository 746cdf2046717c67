#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace benchsupport {

// One frame as a display asks for it: the events waiting, then a rendered window; its time in ms.
inline double timedFrame(QQuickWindow *win)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    QImage image = win->grabWindow();
    benchmark::DoNotOptimize(image.constBits());
    return double(clock.nsecsElapsed()) / 1e6;
}

// Moves a view's content down by `step` per call, back to its top once past its end.
class ScrollSteps
{
public:
    ScrollSteps(QQuickItem *view, double step)
        : m_view(view)
        , m_step(step)
        , m_range(std::max(0.0, view->property("contentHeight").toDouble() - view->height()))
        , m_origin(view->property("originY").toDouble())
    {
    }
    void next()
    {
        m_y += m_step;
        if (m_y > m_range)
            m_y = 0;
        m_view->setProperty("contentY", m_origin + m_y);
    }

private:
    QQuickItem *m_view;
    double m_step;
    double m_range;
    double m_origin;
    double m_y = 0;
};

} // namespace benchsupport
