// A child for the kill -9 loop test: starts as the app does (folders, preferences, both
// databases with their start-up checks), then writes the preferences and both databases in
// a loop, printing "wrote N" after each completed preference write, until it is killed.
#include "business/db/ReaderDatabase.h"
#include "business/prefs/Prefs.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    Prefs::setupSync();
    ReaderDatabase shared(Folder::data().filePath(QStringLiteral("reader.sqlite")));
    ReaderDatabase content(FsEntities::doc() + QStringLiteral("/content/content.sqlite"));
    auto count = [](ReaderDatabase &db) {
        return db.runBlocking<qint64>([](db::Connection &c) { return db::countRows(c, tables::crashSource().def()); });
    };
    count(shared);
    count(content);
    std::printf("ready\n");
    std::fflush(stdout);
    Prefs &prefs = Prefs::instance();
    for (long long i = prefs.box_read<long long>("killLoopCounter").value_or(0) + 1;; ++i) {
        prefs.writeInt("killLoopCounter", i);
        prefs.writeString("killLoopText", QString(int(i % 500) + 1, QLatin1Char('x')));
        prefs.box.flush();
        std::printf("wrote %lld\n", i);
        std::fflush(stdout);
        for (ReaderDatabase *db : { &shared, &content })
            db->runBlocking<void>([i](db::Connection &c) {
                c.transaction([&] {
                    for (int k = 0; k < 20; ++k)
                        db::insertRow(c, tables::companion(CrashSource { QStringLiteral("%1-%2").arg(i).arg(k), {} }),
                            db::InsertMode::insertOrReplace);
                });
            });
    }
}
