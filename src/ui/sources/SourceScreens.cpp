/*
 * Wires the source-management screens into the app at two moments. `install` binds the routes, the
 * dialog files and the share function up front, without touching the service instance. Opening the
 * list route then fetches the service and connects its signals to the dialogs and toasts, guarded
 * by a marker so that this happens once per context.
 */
#include "ui/sources/SourceScreens.h"

#include "business/source/SourceService.h"
#include "context/AppContext.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ShareFile.h"
#include "ui/sources/ChooseSourceLogic.h"
#include "ui/sources/MergeSourceLogic.h"
#include "ui/sources/QrLogic.h"
#include "ui/sources/SourceLogic.h"

namespace SourceScreens {

void installDialogs()
{
    const QString base = QStringLiteral("qrc:/qt/qml/Reader/Sources/");
    AppDialogs *dialogs = AppDialogs::instance();
    // The template argument is the request type that selects the QML file, so each kind of request
    // needs its own entry here.
    dialogs->setDialogFile<DetectAsk>(QUrl(base + QStringLiteral("DetectChoiceDialog.qml")));
    dialogs->setDialogFile<ImportAsk>(QUrl(base + QStringLiteral("ImportConfirmDialog.qml")));
    dialogs->setDialogFile<DetectResultNote>(QUrl(base + QStringLiteral("DetectResultDialog.qml")));
    dialogs->setDialogFile<SourceCrashNote>(QUrl(base + QStringLiteral("SourceCrashDialog.qml")));
}

namespace {

// Marks a context whose source service is connected.
struct ServiceConnected {
};

// The service is made when the list page first opens (it loads the sources as it is made):
// its signals are connected then, once.
void connectServiceOnce()
{
    // The marker is kept in the current context and not in a static flag, so another context
    // without one goes through the connection again.
    AppContext &context = AppContext::current();
    if (context.find<ServiceConnected>())
        return;
    connectService(SourceService::instance());
    context.put(std::make_unique<ServiceConnected>());
}

} // namespace

// Has no guard of its own: a second call for the same service would connect everything twice and
// show each message twice. `connectServiceOnce` provides the guard for the route.
void connectService(SourceService &service)
{
    AppDialogs *dialogs = AppDialogs::instance();
    QObject::connect(&service, &SourceService::detectAsked, dialogs, &AppDialogs::showRequest);
    QObject::connect(&service, &SourceService::importAsked, dialogs, &AppDialogs::showRequest);
    QObject::connect(&service, &SourceService::detectFinished, dialogs, &AppDialogs::showRequest);
    // Passing the toast as context object ends the connection when the toast is destroyed. A kind
    // that matches none of the three names still shows, as a plain toast.
    QObject::connect(&service, &SourceService::said, Toast::instance(), [](const QString &kind, const QString &text) {
        Toast *toast = Toast::instance();
        toast->setDuration(2000);
        if (kind == QLatin1String("success"))
            toast->success(text);
        else if (kind == QLatin1String("error"))
            toast->error(text);
        else if (kind == QLatin1String("info"))
            toast->info(text);
        else
            toast->toast(text);
    });
    QObject::connect(
        &service, &SourceService::overlayChanged, Toast::instance(), [](const std::optional<QString> &text) {
            // Tests for a value, not for text: an empty string still shows the progress overlay,
            // and only an absent one dismisses it.
            if (text)
                Toast::instance()->progress(*text);
            else
                Toast::instance()->dismissProgress();
        });
}

void install()
{
    const QString base = QStringLiteral("qrc:/qt/qml/Reader/Sources/");
    // The service is connected before the controller is made, so what it emits while the
    // controller starts already has a listener. This controller is created at once, where the
    // other routes register a factory with `lazyPut`.
    R::setPage<SourceLogic>(QStringLiteral("/source"), base + QStringLiteral("SourcePage.qml"), [] {
        connectServiceOnce();
        ControllerRegistry::instance().put(new SourceLogic);
    });
    R::setPage<MergeSourceLogic>(QStringLiteral("/source/merge"), base + QStringLiteral("MergeSourcePage.qml"),
        [] { ControllerRegistry::instance().lazyPut<MergeSourceLogic>([] { return new MergeSourceLogic; }); });
    R::setPage<ChooseSourceLogic>(QStringLiteral("/source/choose"), base + QStringLiteral("ChooseSourcePage.qml"),
        [] { ControllerRegistry::instance().lazyPut<ChooseSourceLogic>([] { return new ChooseSourceLogic; }); });
    R::setPage<QrLogic>(QStringLiteral("/qr"), base + QStringLiteral("QrPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<QrLogic>([] { return new QrLogic; }); });

    installDialogs();
    // A static member, so it is set without making the service. The leading `::` names the app's
    // global function.
    SourceService::shareFile = [](QString path) { return ::shareFile(std::move(path)); };
}

} // namespace SourceScreens
