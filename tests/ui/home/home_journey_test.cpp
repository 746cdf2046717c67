#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;

namespace {

// Three TXT books on the shelf, read one after another (the last read first on the shelf).
void prepareShelf()
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    std::vector<Book> books;
    const QStringList names { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
    for (int i = 0; i < names.size(); ++i) {
        const QString file = names[i] + QStringLiteral(".txt");
        QFile f(QDir(Folder::book().directory()).filePath(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("第一章 %1\n%1 begins here.\n第二章 Later\nMore of %1.\n").arg(names[i]).toUtf8());
        Book b = bookFromTxt(file);
        b.order = 1;
        b.durChapterTime = 1700000000000LL - i * 60000;
        b.lastCheckTime = b.durChapterTime;
        books.push_back(b);
    }
    await(seedBooks(std::move(books)));
    Dbm::closeAll();
}

// The app's feeds point at a loopback server that has none: no traffic leaves the machine.
AppDriver::Options options(const testsupport::LoopbackHttpServer &server)
{
    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    return o;
}

} // namespace

// Start the app on a prepared shelf, pick a book with the keyboard, open it, come back; the
// shelf is the same after a restart.
TEST(HomeJourney, FindABookByKeyboardOpenItAndComeBack)
{
    prepareShelf();
    testsupport::LoopbackHttpServer server;
    {
        AppDriver app(QStringLiteral(READER_APP_BINARY), options(server));
        ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
        app.grabSettled();
        // The grid has the keys: one step right is the second book, Enter opens it.
        app.key(QStringLiteral("Right"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close());
    }
    AppDriver again(QStringLiteral(READER_APP_BINARY), options(server));
    ASSERT_TRUE(again.waitForWindow()) << again.output().toStdString();
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/")));
    again.grabSettled(); // the shelf has loaded
    again.key(QStringLiteral("Return"));
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/read3rd")));
    EXPECT_TRUE(again.qmlWarnings().isEmpty()) << again.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(again.close());
}
