#include "ui/sources/SourceScreens.h"

#include "business/source/SourceService.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ShareFile.h"
#include "ui/sources/ChooseSourceLogic.h"
#include "ui/sources/MergeSourceLogic.h"
#include "ui/sources/QrLogic.h"
#include "ui/sources/SourceCrashLogic.h"
#include "ui/sources/SourceLogic.h"

namespace SourceScreens {

void install()
{
    const QString base = QStringLiteral("qrc:/qt/qml/Reader/Sources/");
    R::setPage<SourceLogic>(QStringLiteral("/source"), base + QStringLiteral("SourcePage.qml"),
        [] { ControllerRegistry::instance().put(new SourceLogic); });
    R::setPage<MergeSourceLogic>(QStringLiteral("/source/merge"), base + QStringLiteral("MergeSourcePage.qml"),
        [] { ControllerRegistry::instance().lazyPut<MergeSourceLogic>([] { return new MergeSourceLogic; }); });
    R::setPage<ChooseSourceLogic>(QStringLiteral("/source/choose"), base + QStringLiteral("ChooseSourcePage.qml"),
        [] { ControllerRegistry::instance().lazyPut<ChooseSourceLogic>([] { return new ChooseSourceLogic; }); });

    R::setPage<SourceCrashLogic>(QStringLiteral("crashSource"), base + QStringLiteral("SourceCrashPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<SourceCrashLogic>([] { return new SourceCrashLogic; }); });
    R::setPage<QrLogic>(QStringLiteral("/qr"), base + QStringLiteral("QrPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<QrLogic>([] { return new QrLogic; }); });

    SourceService::toast = [](const QString &kind, const QString &text) {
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
    };
    SourceService::progressOverlay = [](std::optional<QString> text) {
        if (text)
            Toast::instance()->progress(*text);
        else
            Toast::instance()->dismissProgress();
    };
    SourceService::shareFile = [](QString path) { return ::shareFile(std::move(path)); };
}

} // namespace SourceScreens
