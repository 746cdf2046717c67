/*
 * Runs the move of the contents while a toast shows its progress, then reports success, or takes
 * the toast down and passes the error on.
 */
#include "ContentMove.h"

#include "AppTranslation.h"
#include "Dbm.h"
#include "Toast.h"

#include <memory>

QCoro::Task<void> ContentMove::run()
{
    Dbm::_getContentDbm();
    Toast *toast = Toast::instance();
    // Pages are reported through the event loop; none shows once the move has ended.
    auto showing = std::make_shared<bool>(true);
    Dbm::MoveProgress progress;
    progress.begin = [toast] { toast->progress(AppTranslation::text(QStringLiteral("common_migrating")), 0); };
    // The callbacks hold the flag by shared pointer, so a page report delivered after this
    // coroutine has finished still reads a live value, finds it false and leaves the toast closed.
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
