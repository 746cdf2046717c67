#include "ui/home/ContentMove.h"

#include "business/dbm/DbmRegistry.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <memory>

QCoro::Task<void> ContentMove::run()
{
    // The content folder is made off the UI thread; the file opens on its database worker.
    const QString doc = FsEntities::doc();
    const QFuture<bool> folder = QtConcurrent::run([doc] {
        try {
            Folder(QStringLiteral("content"), doc).directory();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    });
    if (!co_await folder)
        throw std::runtime_error("cannot create the content folder");
    Dbm::_getContentDbm();
    Toast *toast = Toast::instance();
    // Pages are reported through the event loop; none shows once the move has ended.
    auto showing = std::make_shared<bool>(true);
    Dbm::MoveProgress progress;
    progress.begin = [toast] { toast->progress(AppTranslation::text(QStringLiteral("common_migrating")), 0); };
    progress.page = [toast, showing](double share) {
        if (*showing)
            toast->progress(AppTranslation::text(QStringLiteral("common_migrating")), share);
    };
    progress.done = [toast, showing] {
        *showing = false;
        toast->dismissProgress();
        toast->success(AppTranslation::text(QStringLiteral("common_migrated")));
    };
    try {
        co_await Dbm::moveContents(std::move(progress));
    } catch (...) {
        *showing = false;
        toast->dismissProgress();
        throw;
    }
}
