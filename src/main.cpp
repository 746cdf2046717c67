#include "context/AppContext.h"
#include "global/ErrorHooks.h"
#include "global/ShaderCache.h"
#include "global/StartWarmUp.h"
#include "global/Startup.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)
Q_IMPORT_QML_PLUGIN(Reader_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SharedPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SourcesPlugin)
Q_IMPORT_QML_PLUGIN(Reader_DiscoveryPlugin)
Q_IMPORT_QML_PLUGIN(Reader_WebPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RulesPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SourceEditPlugin)
Q_IMPORT_QML_PLUGIN(Reader_Read3rdPanelsPlugin)

namespace {
QCoro::Task<void> start(QQmlApplicationEngine &engine)
{
    try {
        co_await Startup::run(engine);
    } catch (const std::exception &e) {
        // Without a window or tray the app cannot be used or closed: tell why, then end it.
        ErrorHooks::reportStartupFailure(QString::fromUtf8(e.what()), [] { QCoreApplication::exit(1); });
    }
}
} // namespace

int main(int argc, char **argv)
{
    // No GL context is shared with the web engine: sharing one must be decided before the
    // application object and sets up a second GL context before the first frame, while most
    // runs show no web page. The engine, loaded when a page is first needed, then composes its
    // pages in software and hands them over as images.
    // Mesa reads its shader cache's variables when the first GL context is made.
    ShaderCache::configure(ShaderCache::appCacheFolder());
    QApplication app(argc, argv);
    StartWarmUp::begin();
    QApplication::setOrganizationName(QStringLiteral("brevan"));
    QApplication::setOrganizationDomain(QStringLiteral("brevan.com"));
    QApplication::setApplicationName(QStringLiteral("reader"));
    QApplication::setQuitOnLastWindowClosed(true);
    // The services live as long as the context; the engine, whose singletons point into it,
    // goes first.
    AppContext context;
    QQmlApplicationEngine engine;
    QMetaObject::invokeMethod(
        &app, [&engine] { start(engine); }, Qt::QueuedConnection);
    const int code = app.exec();
    Startup::tearDown(engine);
    return code;
}
