#include "business/webbook/WebEngine.h"

#include "business/webbook/Readability.h"
#include "core/PluginLoad.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {
WebEngine *s_engine = nullptr;
} // namespace

void WebEngine::prepareGraphics()
{
    // Made shared from the start (Qt::AA_ShareOpenGLContexts), or prepared before.
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // The engine needs a context to share (one that could not be made, as on a platform without
    // GL, tells it to draw without); the windows that exist share none with it, so its pages are
    // composed in software and reach them as images.
    // It lives as long as the process: the engine holds on to it until its own end.
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--disable-gpu") : flags + " --disable-gpu");
}

WebEngine &WebEngine::get()
{
    prepareGraphics();
    if (!s_engine)
        s_engine = &appPlugin<WebEngine, WebBookError>(QStringLiteral(READER_WEBENGINE_PLUGIN_NAME),
            QStringLiteral(READER_WEBENGINE_PLUGIN_DIR), QStringLiteral("web pages are"));
    return *s_engine;
}

bool WebEngine::loaded()
{
    return s_engine != nullptr;
}
