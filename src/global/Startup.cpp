#include "global/Startup.h"

#include "ui/library/LibraryScreens.h"

#include "context/AppContext.h"

#include "CookieStore.h"
#include "JsEngine.h"
#include "business/book/BookOnRead.h"
#include "business/book/SourceHttp.h"
#include "business/dbm/DbmRegistry.h"
#include "business/download/DownloadService.h"
#include "business/network/NM.h"
#include "business/prefs/DeviceInfoExt.h"
#include "business/prefs/Prefs.h"
#include "business/search/Searcher.h"
#include "business/sync/SyncService.h"
#include "business/tts/TtsService.h"
#include "common/Async.h"
#include "common/ServiceSignals.h"
#include "common/WriteNotice.h"
#include "fs/FsEntities.h"
#include "global/DatabaseNotice.h"
#include "global/ErrorHooks.h"
#include "global/IdleReport.h"
#include "global/ReaderApp.h"
#include "global/SingleInstance.h"
#include "global/StartWarmUp.h"
#include "platform/ColorSchemeSource.h"
#include "platform/SecretStore.h"
#include "router/BookExtra.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "services/audio/MediaPlayerLib.h"
#include "ui/backup/BackupScreens.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/discovery/DiscoveryRoutes.h"
#include "ui/exportops/ExportOps.h"
#include "ui/exportops/FileServices.h"
#include "ui/home/HomeLogic.h"
#include "ui/images/NetImageProvider.h"
#include "ui/images/ResourceImageProvider.h"
#include "ui/mine/MineScreens.h"
#include "ui/personalise/PersonaliseScreens.h"
#include "ui/read3rd/ReaderThemeArchive.h"
#include "ui/read3rd/view/ReaderScreen.h"
#include "ui/rules/RuleScreens.h"
#include "ui/shelfops/BookShelfOps.h"
#include "ui/shelfops/ShelfDialogs.h"
#include "ui/sourceedit/SourceEditScreens.h"
#include "ui/sources/SourceScreens.h"
#include "ui/speech/SpeechScreens.h"
#include "ui/web/WebRoutes.h"
#include "ui/web/WebviewLogic.h"
#include "ui/wlan/TransferServer.h"
#include "ui/wlan/WlanLogic.h"
#include "window/AppExit.h"
#include "window/MyWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>

#include <stdexcept>
#include <vector>

// "first frame" when the window's first frame is on screen (start-up measurements).
Q_LOGGING_CATEGORY(lcStartup, "com.brevan.reader.startup", QtWarningMsg)

namespace {
struct RootWindow {
    QPointer<QQuickWindow> window;
};
QPointer<QQuickWindow> &rootWindow()
{
    return AppContext::current().get<RootWindow>().window;
}

// A search result opens in the reader or on its detail page; completes when that page goes.
QCoro::Task<void> openSearchResult(Book book, bool inReader)
{
    const QVariantMap argument = BookExtra::routeArgument(book);
    if (inReader)
        co_await NavigationExt::gotoRead(argument);
    else
        co_await Router::instance().push(QStringLiteral("/book"), argument);
}
} // namespace

void Startup::tellWriteFailures()
{
    QObject::connect(&ServiceSignals::current(), &ServiceSignals::writeFailed, Toast::instance(),
        [](WriteNotice::Kind kind, const QString &error) {
            Toast::instance()->setDuration(4000);
            Toast::instance()->error(writeNoticeText(kind, error));
        });
}

QString Startup::writeNoticeText(WriteNotice::Kind kind, const QString &error)
{
    const char *key = "error_writeImport";
    switch (kind) {
    case WriteNotice::Kind::import:
        break;
    case WriteNotice::Kind::position:
        key = "error_writePosition";
        break;
    case WriteNotice::Kind::preferences:
        key = "error_writePrefs";
        break;
    case WriteNotice::Kind::readRecord:
        key = "error_writeReadRecord";
        break;
    case WriteNotice::Kind::syncFetch:
    case WriteNotice::Kind::syncRecord:
    case WriteNotice::Kind::syncUpload:
        key = "error_readRecordSync";
        break;
    }
    return AppTranslation::text(QString::fromLatin1(key), { { QStringLiteral("name"), error } });
}

const QStringList &Startup::stepNames()
{
    static const QStringList names { QStringLiteral("frameworkErrorHook"), QStringLiteral("platformErrorHook"),
        QStringLiteral("launcherIcons"), QStringLiteral("uiBinding"), QStringLiteral("initDirs"),
        QStringLiteral("prefsSetup"), QStringLiteral("nmSetup"), QStringLiteral("initDeviceId"),
        QStringLiteral("mediaPlayer"), QStringLiteral("loadPresetJs"), QStringLiteral("rootView"),
        QStringLiteral("windowSetup") };
    return names;
}

void Startup::tearDown(QQmlApplicationEngine &engine)
{
    // Items that lose their parent while the window is deleted re-run bindings on it (a Material
    // tab bar's highlight reads `parent.width`); what those say about a closing window is noise.
    engine.setOutputWarningsToStandardError(false);
    const QList<QObject *> roots = engine.rootObjects();
    std::vector<QPointer<QObject>> guarded(roots.begin(), roots.end());
    for (const QPointer<QObject> &root : guarded)
        delete root.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickWindow *Startup::window()
{
    return rootWindow();
}

QCoro::Task<void> Startup::run(QQmlApplicationEngine &engine, StepObserver onStep)
{
    auto step = [&onStep](int index) {
        if (onStep)
            onStep(stepNames().at(index));
    };
    step(0);
    // The desktop's colour scheme: its source connects to the session bus, follows the portal and
    // reads it on the thread pool, from now on, and answers the theme's step.
    ColorSchemeSource::instance();
    ErrorHooks::installFrameworkHook();
    step(1);
    ErrorHooks::installPlatformHook();
    Async::reportUncaught = ErrorHooks::reportUncaught;
    tellWriteFailures();
    AppContext::current().secrets().setNoticeHandler([](SecretStore::Notice notice) {
        const QString key = notice == SecretStore::Notice::locked ? QStringLiteral("desktop_secretsLocked")
                                                                  : QStringLiteral("desktop_secretsUnlocked");
        // Told on the thread that needed the key; the toast lives on the UI thread.
        QMetaObject::invokeMethod(qApp, [key] {
            Toast::instance()->setDuration(10000);
            Toast::instance()->info(AppTranslation::text(key));
        });
    });
    // What services tell the user and ask of them.
    Toast::showServiceToasts();
    QObject::connect(
        &ServiceSignals::current(), &ServiceSignals::dialogAsked, AppDialogs::instance(), &AppDialogs::showRequest);
    DownloadService::exportFile = [](QString path) { return ExportOps::exportDownloaded(std::move(path)); };
    Searcher::openBook = &openSearchResult;
    SourceScreens::install();
    HomeBinding::install([](HomeLogic &logic) {
        QObject::connect(&logic, &HomeLogic::crashSourcesAsked, AppDialogs::instance(), &AppDialogs::showRequest);
    });
    FileServices::unpackTheme = [](const QString &path) { ReaderThemeArchive::read(path); };
    // Journeys point the maker's feeds at a loopback server of theirs.
    if (const QString site = qEnvironmentVariable("READER_SITE_HOST"); !site.isEmpty())
        NetLink::host = site;
    step(2); // launcher icons exist on phone platforms only
    step(3);
    LibraryScreens::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (!engine.imageProvider(NetImageProvider::kId))
        engine.addImageProvider(NetImageProvider::kId, new NetImageProvider);
    if (!engine.imageProvider(ResourceImageProvider::kId))
        engine.addImageProvider(ResourceImageProvider::kId, new ResourceImageProvider);
    step(4);
    co_await FsEntities::initDirs();
    // One app per data folder: a second start shows the first one's window and ends; one whose
    // first does not answer asks the user whether to start anyway.
    auto *instance = new SingleInstance(FsEntities::doc(), &engine);
    const SingleInstance::Claim claim = instance->claim();
    if (claim == SingleInstance::Claim::shown) {
        qInfo().noquote() << "--> the app already runs on" << FsEntities::doc()
                          << "; its window was asked to the front";
        QCoreApplication::exit(0);
        co_return;
    }
    if (claim == SingleInstance::Claim::unanswered) {
        if (!co_await ErrorHooks::askStartBesideUnanswered()) {
            QCoreApplication::exit(0);
            co_return;
        }
        instance->runUnguarded();
    }
    QObject::connect(instance, &SingleInstance::activationRequested, instance, [] { MyWindow::showWindow(); });
    SyncService::finishPendingRestore();
    // The engine's loader thread compiles the first page and the root view while the steps below
    // run; the load and the router's start then take them compiled (or wait for the rest).
    Router::instance().compileStartPage(engine);
    QPointer<QQmlComponent> rootView = new QQmlComponent(&engine, QUrl(kRootUrl), QQmlComponent::Asynchronous, &engine);
    step(5);
    co_await Prefs::setup();
    AppTranslation::install();
    AppTheme::install();
    SourceEditScreens::install();
    RuleScreens::install();
    BackupScreens::install();
    PersonaliseScreens::install();
    MineScreens::install();
    SpeechScreens::install();
    QObject::connect(AppTheme::instance(), &AppTheme::platformBrightnessChanged, ReaderApp::instance(),
        &ReaderApp::didChangePlatformBrightness);
    step(6);
    co_await NM::setup();
    step(7);
    co_await DeviceInfoExt::initDeviceId();
    step(8);
    MediaPlayerLib::prepare();
    step(9);
    // The preset scripts are read and run when a script first needs them, not before the shelf shows.
    JsEngine::setUpSharedOnFirstUse();
    step(10);
    DiscoveryRoutes::install();
    // Services' and controllers' dialogs reach the one dialog host.
    AppDialogs::instance()->setDialogFile<WebQuestion>(
        QUrl(QStringLiteral("qrc:/qt/qml/Reader/Web/WebQuestionDialog.qml")));
    WebRoutes::install([](WebviewLogic &logic) {
        QObject::connect(&logic, &WebviewLogic::questionAsked, AppDialogs::instance(), &AppDialogs::showRequest);
    });
    WlanRoutes::install();
    ShelfDialogs::install();
    QObject::connect(
        &TransferServer::shared(), &TransferServer::confirmAsked, AppDialogs::instance(), &AppDialogs::confirm);
    QObject::connect(AppDialogs::instance(), &AppDialogs::linkOpened, AppDialogs::instance(),
        [](const QUrl &url) { QDesktopServices::openUrl(url); });
    QObject::connect(
        AppDialogs::instance(), &AppDialogs::exitAsked, AppDialogs::instance(), [] { QCoreApplication::exit(0); });
    ReaderScreen::registerRoute();
    // The loader thread is still compiling the first page: meanwhile this thread loads its fonts.
    StartWarmUp::layOutFirstFonts();
    // The first page is made as soon as it has compiled, while the loader thread finishes the
    // root view; the view's start then pushes it.
    Router::instance().makeStartPage();
    engine.load(QUrl(kRootUrl));
    delete rootView;
    const auto roots = engine.rootObjects();
    QPointer<QQuickWindow> window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    rootWindow() = window;
    if (!window)
        throw std::runtime_error("the root view did not load");
    IdleReport::installIfAsked(window);
    // Emitted on the render thread: logged there, without waiting for the UI thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { qCInfo(lcStartup) << "first frame"; },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    // The way out flushes the preferences, then closes both databases.
    AppExit::addBeforeQuit([] { Dbm::closeAll(); });
    step(11);
    ReaderApp::currentRoute = [] { return Router::instance().currentRoute(); };
    ReaderApp::pushRoute = [](const QString &name) { Router::instance().pushNamed(name); };
    ReaderApp::speechBookUrl = [] { return TtsService::current().book().bookUrl; };
    try {
        co_await MyWindow::setup(window);
    } catch (const std::exception &e) {
        // The window stays usable; the step ends here, but never with the window hidden.
        ErrorHooks::reportUncaught(QString::fromUtf8(e.what()));
        if (window)
            window->show();
    }
    // Later starts' requests for the window waited in the socket until now.
    instance->serve();
    // A damaged database file is left as it is: the user learns which one and what to do.
    co_await DatabaseNotice::run();
}
