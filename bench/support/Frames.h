#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace benchsupport {

// The scene graph's backend of a window, with the GL driver's name under OpenGL ("OpenGL llvmpipe");
// `frame` draws one frame of it.
inline QString rendererName(QQuickWindow *win, const std::function<void()> &frame)
{
    switch (win->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software scene graph");
    case QSGRendererInterface::OpenGL:
        break;
    default:
        return QStringLiteral("other scene graph backend");
    }
    QString name = QStringLiteral("OpenGL");
    QObject::connect(
        win, &QQuickWindow::afterRendering, win,
        [&name] {
            if (QOpenGLContext *context = QOpenGLContext::currentContext())
                name += QStringLiteral(" ")
                    + QString::fromLatin1(
                        reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)))
                          .section(QLatin1Char(' '), 0, 0);
        },
        static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::DirectConnection));
    frame();
    return name;
}

// The CPU time the calling thread has used, in ms: a frame's share of it is the UI thread's own
// work, which a busy machine's waits for a core leave out.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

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
