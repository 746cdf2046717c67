// A process the sync tests kill with SIGKILL part way through its work:
//   sync_child restore <data folder> <zip> [<kill at move> [<fail at move>]]
//   sync_child download <data folder> <account address> <user> <password>
// Exits 0 when the work ends, 1 with the reason on standard error otherwise.
#include "business/sync/BackupArchive.h"
#include "business/sync/NetSynchro.h"
#include "context/AppContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <QCoroTask>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

QCoro::Task<int> run(QStringList args)
{
    try {
        if (args.value(1) == QLatin1String("restore") && args.size() >= 4 && args.size() <= 6) {
            // The swap's moves are counted: at the n-th the process dies, or the move fails.
            const int killAt = args.value(4).toInt();
            const int failAt = args.value(5).toInt();
            BackupArchive::swapStep = [killAt, failAt, moves = std::make_shared<int>(0)] {
                const int move = ++*moves;
                if (move == killAt)
                    ::raise(SIGKILL);
                if (move == failAt)
                    throw std::runtime_error("a move failed");
            };
            const QString work = QDir(args[2]).filePath(QStringLiteral(".restore"));
            BackupArchive::swapIn(work, args[2], BackupArchive::extract(args[3], BackupArchive::stagingOf(work)));
            co_return 0;
        }
        if (args.value(1) == QLatin1String("download") && args.size() == 6) {
            WebDavItem item;
            item.id = 1;
            item.url = args[3];
            item.username = args[4];
            item.password = args[5];
            NetSynchro::maxParallel = 1;
            WebDavSync sync(item, args[2]);
            const NetSynchro::Result result = co_await sync.download();
            if (!result.error.isEmpty() || result.failed) {
                std::fprintf(stderr, "%s\n", qPrintable(result.error + result.failures.join(QLatin1Char('\n'))));
                co_return 1;
            }
            co_return 0;
        }
        std::fprintf(stderr, "usage: sync_child restore|download ...\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    co_return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    int code = 1;
    QTimer::singleShot(0, [&] {
        [](int *code, QStringList args) -> QCoro::Task<void> {
            *code = co_await run(args);
            QCoreApplication::exit(*code);
        }(&code, QCoreApplication::arguments());
    });
    app.exec();
    return code;
}
