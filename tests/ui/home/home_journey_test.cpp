#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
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
#include <QImage>

#include <QTemporaryDir>
#include <utility>

#include <algorithm>
#include <optional>
#include <utility>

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

// The stored reading state of a book, read after the app has closed.
std::optional<Book> storedBook(const QString &name)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    std::optional<Book> found;
    for (const Book &b : await(Dbm::book()->gets()))
        if (b.name == name)
            found = b;
    Dbm::closeAll();
    return found;
}

// Whether `name` is the book read last, the first on the shelf.
bool onTop(const QString &name)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    std::vector<Book> books = await(Dbm::book()->gets());
    Dbm::closeAll();
    const auto newest = std::max_element(
        books.begin(), books.end(), [](const Book &a, const Book &b) { return a.durChapterTime < b.durChapterTime; });
    return newest != books.end() && newest->name == name;
}

} // namespace

// Start the app on a prepared shelf, pick a book with the keyboard, open it, turn pages, come
// back; after a restart the book is on top of the shelf at the same place.
TEST(HomeJourney, FindABookByKeyboardOpenItAndComeBack)
{
    prepareShelf();
    testsupport::LoopbackHttpServer server;
    {
        AppDriver app(QStringLiteral(READER_APP_BINARY), options(server));
        ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
        // Keys reach the shelf once its books are there.
        ASSERT_TRUE(app.waitForOutput("books listed: 3 (shelf)")) << app.output().toStdString();
        const QImage shelf = app.grabSettled();
        // The grid has the keys: one step right is the second book, Enter opens it.
        app.key(QStringLiteral("Right"));
        const QImage picked = app.changedFrom(shelf, 0.001);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
        // A first reading opens the tap-zone guide over the page; Escape closes it.
        const QImage guided = app.changedFrom(picked, 0.3);
        app.key(QStringLiteral("Escape"));
        const QImage first = app.changedFrom(guided);
        app.key(QStringLiteral("Page_Down"));
        app.key(QStringLiteral("Page_Down"));
        // Back as soon as the page moves, while the turn may still be under way: raw grabs are
        // compared here, as the turn's first frames are what this step is about.
        QImage turned;
        testsupport::waitUntil([&] { return (turned = app.grab()) != first; }, std::chrono::seconds(10));
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << app.output().toStdString();
        ASSERT_NE(turned, first) << "Page Down turned no page";
    }
    const std::optional<Book> read = storedBook(QStringLiteral("Beta"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->durChapterIndex > 0 || read->durChapterPos > 0) << "leaving during a turn stored no position";
    EXPECT_TRUE(onTop(QStringLiteral("Beta")));

    AppDriver again(QStringLiteral(READER_APP_BINARY), options(server));
    ASSERT_TRUE(again.waitForWindow()) << again.output().toStdString();
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/")));
    ASSERT_TRUE(again.waitForOutput("books listed: 3 (shelf)")) << again.output().toStdString();
    again.grabSettled();
    // The first book of the shelf is the one read last; it opens where it was left.
    again.key(QStringLiteral("Return"));
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/read3rd")));
    again.grabSettled();
    again.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/")));
    EXPECT_TRUE(again.qmlWarnings().isEmpty()) << again.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(again.close()) << again.output().right(60000).toStdString();
    const std::optional<Book> reopened = storedBook(QStringLiteral("Beta"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->durChapterIndex, read->durChapterIndex);
    EXPECT_EQ(reopened->durChapterPos, read->durChapterPos);
    EXPECT_TRUE(onTop(QStringLiteral("Beta")));
}

// Ctrl+F and "/" on the shelf lead to the search page and Alt+Left back; a TXT file dropped on
// the window from outside lands on the shelf: the keys reach it as the last book and open it.
TEST(HomeJourney, SearchKeysAndADroppedTxtFileOnTheShelf)
{
    prepareShelf();
    testsupport::LoopbackHttpServer server;
    QTemporaryDir outside;
    const QString file = QDir(outside.path()).filePath(QStringLiteral("Delta.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("第一章 Delta\nDelta begins here.\n");
    }
    AppDriver app(QStringLiteral(READER_APP_BINARY), options(server));
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/")));
    app.grabSettled();
    for (const QString &keys : { QStringLiteral("ctrl+f"), QStringLiteral("slash") }) {
        app.key(keys);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/search"))) << keys.toStdString();
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    }
    const QImage before = app.grabSettled();
    ASSERT_TRUE(app.dropFiles(QPoint(640, 400), { file })) << app.output().toStdString();
    // Imported with no reading time: the fourth and last book of the shelf.
    ASSERT_TRUE(app.waitForOutput("books listed: 4 (shelf)")) << app.output().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.grabSettled() != before; }, std::chrono::seconds(10)));
    app.key(QStringLiteral("End"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();
    const std::optional<Book> dropped = storedBook(QStringLiteral("Delta"));
    ASSERT_TRUE(dropped);
    EXPECT_GE(dropped->order, 1);
    EXPECT_GT(dropped->durChapterTime, 0) << "the book opened was not the dropped one";
    EXPECT_TRUE(QFile::exists(file)) << "the dropped file is copied, not moved";
}
