// grab_window <out.png> [route] [width height]: starts the app, optionally opens a route,
// and saves a picture of the window. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
#include "context/AppContext.h"
#include "global/Startup.h"
#include "ui/components-shared/Toast.h"

#include <QApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML modules need this import, or the linker may leave their plugins out.
Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)
Q_IMPORT_QML_PLUGIN(Reader_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SharedPlugin)

namespace {
// The texts are taken by value because the coroutine goes on after its caller has returned; the
// engine is a reference and has to outlive it, which main() ensures.
QCoro::Task<void> run(QQmlApplicationEngine &engine, QString out, QString route, QSize size)
{
    try {
        co_await Startup::run(engine);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "start-up failed: %s\n", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    QQuickWindow *w = Startup::window();
    if (size.isValid())
        w->resize(size);
    if (!route.isEmpty())
        QMetaObject::invokeMethod(w, "navigate", Q_ARG(QString, route));
    if (const QByteArray toast = qgetenv("GRAB_TOAST"); !toast.isEmpty()) {
        // Longer than the 1500 ms before the picture, so the toast is still showing in it.
        Toast::instance()->setDuration(60000);
        Toast::instance()->success(QString::fromUtf8(toast));
    }
    if (const QByteArray progress = qgetenv("GRAB_PROGRESS"); !progress.isEmpty()) {
        bool valued = false;
        // An unset or unreadable number leaves `valued` false, and -1 is passed in place of a
        // value.
        const double value = qEnvironmentVariable("GRAB_PROGRESS_VALUE").toDouble(&valued);
        Toast::instance()->progress(QString::fromUtf8(progress), valued ? value : -1);
    }
    // Leaves the window time to draw and to finish its opening movements. The exit code tells the
    // calling script whether the picture was saved.
    QTimer::singleShot(1500, w, [w, out] {
        const bool ok = w->grabWindow().save(out);
        std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(out));
        QCoreApplication::exit(ok ? 0 : 1);
    });
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppContext context;
    if (argc < 2) {
        std::fprintf(stderr, "usage: grab_window <out.png> [route] [width height]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString route = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // A width without a height is ignored: the size stays invalid and run() keeps the window as it
    // is.
    const QSize size = argc > 4 ? QSize(atoi(argv[3]), atoi(argv[4])) : QSize();
    QQmlApplicationEngine engine;
    // Queued, so that run() starts inside exec(): exit() has no effect before the loop runs.
    QMetaObject::invokeMethod(
        &app, [&] { run(engine, out, route, size); }, Qt::QueuedConnection);
    const int code = app.exec();
    Startup::tearDown(engine);
    return code;
}
