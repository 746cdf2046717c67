/*
 * Hooks the shelf operations' questions up to the app's dialog host: each ask type gets its QML
 * file, and the asked signal of the per-context object is routed to showRequest.
 */
#include "ui/shelfops/ShelfDialogs.h"

#include "context/AppContext.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/shelfops/ShelfAsks.h"

ShelfDialogs *ShelfDialogs::instance()
{
    // The factory calls new itself because std::make_unique could not reach the private
    // constructor.
    return &AppContext::current().get<ShelfDialogs>([] { return std::unique_ptr<ShelfDialogs>(new ShelfDialogs); });
}

void ShelfDialogs::install()
{
    AppDialogs *host = AppDialogs::instance();
    const QString base = QStringLiteral("qrc:/qt/qml/Reader/ShelfOps/");
    host->setDialogFile<DeleteAsk>(QUrl(base + QStringLiteral("ConfirmDeleteDialog.qml")));
    host->setDialogFile<RenameAsk>(QUrl(base + QStringLiteral("RenameDialog.qml")));
    host->setDialogFile<GroupAsk>(QUrl(base + QStringLiteral("GroupChooserSheet.qml")));
    host->setDialogFile<ChoiceAsk>(QUrl(base + QStringLiteral("ChoiceDialog.qml")));
    host->setDialogFile<SaveFileAsk>(QUrl(base + QStringLiteral("SaveFileDialog.qml")));
    host->setDialogFile<CacheRangeAsk>(QUrl(base + QStringLiteral("CacheRangeDialog.qml")));
    // UniqueConnection keeps a repeated install from connecting the same pair twice, which would
    // call showRequest twice for one question.
    QObject::connect(instance(), &ShelfDialogs::asked, host, &AppDialogs::showRequest, Qt::UniqueConnection);
}
