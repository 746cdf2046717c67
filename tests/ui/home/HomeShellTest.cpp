#include "ui/home/FileServices.h"
#include "ui/home/HomeLogic.h"

#include "business/dbm/Dbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/SyncService.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/home/ShelfLogic.h"
#include "ui/read3rd/ReaderThemeArchive.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

class HomeShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        AppTheme::install();
    }
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }

    static QStringList keys(const HomeLogic &home) { return home.pageKeys(); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(testsupport::homeDir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(HomeShellTest, PagesTabsAndTheDrawer)
{
    HomeLogic home;
    EXPECT_EQ(keys(home), QStringList({ "home_shelf", "home_discovery", "home_mine" }));
    QSignalSpy moves(&home, &HomeLogic::movePager);
    home.toPage(2); // two places away: at once
    home.onPageChanged(2);
    home.toPage(1); // the neighbour: animated
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0], QVariantList({ 2, 0 }));
    EXPECT_EQ(moves[1], QVariantList({ 1, HomeLogic::kAnimateMs }));

    // Hiding discovery leaves two tabs; the personal hub is page 1.
    testsupport::LoopbackHttpServer feeds; // answers 404: no dialogs, no notices
    HomeLogic::dialogsUrl = feeds.url(QStringLiteral("/dialogs.json"));
    ShelfLogic::noticesUrl = feeds.url(QStringLiteral("/notices.json"));
    await(home.setup());
    PrefsOther::hideDiscovery(true);
    ASSERT_TRUE(waitUntil([&] { return home.hideDiscovery(); }));
    EXPECT_EQ(keys(home), QStringList({ "home_shelf", "home_mine" }));
    EXPECT_EQ(moves.last(), QVariantList({ 0, 0 })) << "back to the shelf first";

    // The drawer keeps its selection while its row is gone; turning it off returns to page 0.
    HomeLogic::drawerOffDelay = std::chrono::milliseconds(1);
    PrefsOther::drawer(true);
    ASSERT_TRUE(waitUntil([&] { return home.drawer(); }));
    home.onDrawerTap(QStringLiteral("home_mine"));
    EXPECT_EQ(home.drawerSelection(), "home_mine");
    moves.clear();
    PrefsOther::drawer(false);
    ASSERT_TRUE(waitUntil([&] { return !moves.isEmpty(); }));
    EXPECT_FALSE(home.drawer());
    EXPECT_EQ(moves.last().at(0).toInt(), 0);
}

// A feed of three dialogs shows them one after another, never two at once.
TEST_F(HomeShellTest, RemoteDialogsOneAfterAnother)
{
    testsupport::LoopbackHttpServer server;
    server.route("/dialogs.json",
        testsupport::HttpResponse::text(R"([{"id":"d1","type":0,"condition":-1,"title":"One","message":"1"},
            {"id":"d2","type":0,"condition":-1,"title":"Two","message":"2"},
            {"id":"d3","type":0,"condition":-1,"title":"Three","message":"<b>3</b>","messageType":2}])",
            "application/json"));
    HomeLogic::dialogsUrl = server.url(QStringLiteral("/dialogs.json"));
    QStringList shown;
    int open = 0, mostOpen = 0;
    QObject::connect(AppDialogs::instance(), &AppDialogs::requested, [&](AppDialogLogic *logic) {
        shown << logic->dialogId();
        mostOpen = std::max(mostOpen, ++open);
        QTimer::singleShot(0, logic, [logic, &open] {
            --open;
            logic->dismiss(true);
        });
    });
    HomeLogic home;
    await(home.loadDialogOptions());
    EXPECT_EQ(shown, QStringList({ "d1", "d2", "d3" }));
    EXPECT_EQ(mostOpen, 1);

    // A failed request or an answer that is no list shows nothing.
    for (const QByteArray &path : { QByteArray("/missing.json"), QByteArray("/dialogs.json?x") }) {
        if (path.contains('?'))
            server.route("/broken.json", testsupport::HttpResponse::text("{\"a\":1}", "application/json"));
        HomeLogic::dialogsUrl
            = server.url(path.contains('?') ? QStringLiteral("/broken.json") : QString::fromLatin1(path));
        shown.clear();
        HomeLogic other;
        await(other.loadDialogOptions());
        EXPECT_TRUE(shown.isEmpty()) << path.toStdString();
    }
}

TEST_F(HomeShellTest, DroppedFilesLandOnTheShelfInDropOrder)
{
    const QString first = writeFile(QStringLiteral("First Book.txt"), "第一章 开始\n从前有座山。\n");
    const QString second = writeFile(QStringLiteral("second.TXT"), "Chapter 1\nOnce upon a time.\n");
    const QString other = writeFile(QStringLiteral("notes.pdf"), "%PDF");
    const QStringList added = await(FileServices::dealFiles(
        { QUrl::fromLocalFile(first).toString(), other, second, QStringLiteral("/no/such/file.txt") }));
    EXPECT_EQ(added, QStringList({ "First Book.txt", "second.TXT" }));
    for (const QString &url : added) {
        const std::optional<Book> b = await(Dbm::book()->get(url));
        ASSERT_TRUE(b);
        EXPECT_GE(b->order, 1);
        EXPECT_TRUE(QFile::exists(QDir(Folder::book().directory()).filePath(url)));
    }
    EXPECT_EQ(await(Dbm::book()->get(QStringLiteral("First Book.txt")))->name, "First Book");
    // Nothing importable: the error toast and no book.
    EXPECT_TRUE(await(FileServices::dealFiles({ other })).isEmpty());
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text("error_import"));
}

// Book files that cannot be books stay off the shelf, and the toast says for each why; the books
// among them are imported.
TEST_F(HomeShellTest, DroppedFilesThatAreNoBooksAreRefusedOneByOne)
{
    const QString good = writeFile(QStringLiteral("good.txt"), "第一章 开始\n从前有座山。\n");
    const QString empty = writeFile(QStringLiteral("empty.txt"), {});
    const QString binary = writeFile(QStringLiteral("binary.txt"),
        QByteArray("\x7F"
                   "ELF\0\0\x01\0\0",
            9)
            .repeated(200));
    const QString damaged = writeFile(QStringLiteral("damaged.epub"), "PK\x03\x04 cut short");
    const QStringList added = await(FileServices::dealFiles({ empty, good, binary, damaged }));
    EXPECT_EQ(added, QStringList({ "good.txt" }));
    for (const char *name : { "empty.txt", "binary.txt", "damaged.epub" }) {
        EXPECT_FALSE(await(Dbm::book()->get(QString::fromLatin1(name)))) << name;
        EXPECT_FALSE(QFile::exists(QDir(Folder::book().directory()).filePath(QString::fromLatin1(name)))) << name;
    }
    EXPECT_EQ(Toast::instance()->message(),
        QStringLiteral("%1: good\nempty.txt is empty: there is nothing to read.\nbinary.txt is not a text file: it "
                       "holds binary data.\ndamaged.epub is damaged: it is not a readable EPUB (ZIP) archive.")
            .arg(AppTranslation::text("common_success")));
}

TEST_F(HomeShellTest, DroppedThemeArchivesUnpackIntoTheThemeFolders)
{
    ReaderTheme theme = ReaderThemeExt::normal();
    theme.doc()["content"]["attributes"]["fontFamily"] = "Shared.ttf";
    QFile font(Folder::font().filePath(QStringLiteral("Shared.ttf")));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write("font bytes");
    font.close();
    const QString archive = ReaderThemeArchive::write(theme, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    ASSERT_TRUE(QFile::remove(font.fileName()));

    const QStringList added = await(FileServices::dealFiles({ QUrl::fromLocalFile(archive).toString() }));
    EXPECT_TRUE(added.isEmpty()) << "no book";
    EXPECT_TRUE(QFile::exists(Folder::theme().filePath(QStringLiteral("theme-20260301100000.json"))));
    EXPECT_TRUE(QFile::exists(font.fileName()));
    EXPECT_TRUE(Toast::instance()->message().contains(QStringLiteral("ZhuTi-20260301100000.theme")));

    // A damaged archive places nothing and says so.
    const QString damaged = writeFile(QStringLiteral("broken.theme"), "PK\x03\x04 cut short");
    const QStringList before = QDir(Folder::theme().directory()).entryList(QDir::Files);
    EXPECT_TRUE(await(FileServices::dealFiles({ damaged })).isEmpty());
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text("error_import"));
    EXPECT_EQ(QDir(Folder::theme().directory()).entryList(QDir::Files), before);
}

TEST_F(HomeShellTest, ColdBootReopensTheLastBookAndOffersCrashedSources)
{
    Book b = Book::empty();
    b.bookUrl = QStringLiteral("https://site.test/last");
    b.name = QStringLiteral("Last");
    b.order = 1;
    await(Dbm::book()->add(b, false));
    PrefsOther::bootReadLast(true);
    PrefsOther::lastRead(b.bookUrl);
    BookSource source = BookSource::empty();
    source.bookSourceUrl = QStringLiteral("https://crashy.test");
    source.bookSourceName = QStringLiteral("Crashy");
    await(Dbm::source()->add(source));
    await(Dbm::crashSource()->add(source.bookSourceUrl));
    await(Dbm::crashSource()->add(QStringLiteral("https://gone.test")));

    Router::instance().pushNamed(QStringLiteral("/"));
    HomeLogic home;
    QSignalSpy offered(&home, &HomeLogic::crashSourcesFound);
    await(home.coldBoot());
    // The reader opens, and the crash dialog over it lists the stored, enabled source.
    ASSERT_TRUE(waitUntil([] { return Router::instance().depth() == 3; }));
    const QList<RouteRef> stack = Router::instance().stack();
    const auto named = [&](const QString &prefix) {
        return std::find_if(stack.begin(), stack.end(), [&](const RouteRef &r) { return r.name.startsWith(prefix); });
    };
    ASSERT_NE(named(QStringLiteral("/read3rd")), stack.end());
    const auto crash = named(QStringLiteral("crashSource"));
    ASSERT_NE(crash, stack.end());
    const QStringList listed = Router::instance().arguments(crash->id).toStringList();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(BookSource::fromString(listed[0])->bookSourceName, QStringLiteral("Crashy"));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0][0].toStringList(), QStringList({ "Crashy" }));

    // A book that is gone opens nothing.
    Router::instance().reset();
    Router::instance().pushNamed(QStringLiteral("/"));
    PrefsOther::lastRead(QStringLiteral("https://site.test/gone"));
    HomeLogic again;
    await(again.coldBoot());
    drainEvents(10);
    for (const RouteRef &r : Router::instance().stack())
        EXPECT_FALSE(r.name.startsWith(QLatin1String("/read3rd"))) << r.name.toStdString();
}

} // namespace

TEST_F(HomeShellTest, SetupRegistersOneSyncServiceThatFollowsAutoSync)
{
    testsupport::LoopbackHttpServer feeds;
    HomeLogic::dialogsUrl = feeds.url(QStringLiteral("/dialogs.json"));
    ShelfLogic::noticesUrl = feeds.url(QStringLiteral("/notices.json"));
    PrefsSystem::autoSync(false);
    HomeLogic home;
    await(home.setup());
    SyncService *sync = ControllerRegistry::instance().find<SyncService>();
    ASSERT_TRUE(sync);
    EXPECT_FALSE(sync->readRecordSync()->started());

    // A second shell keeps the one service.
    PrefsSystem::autoSync(true);
    HomeLogic again;
    await(again.setup());
    EXPECT_EQ(ControllerRegistry::instance().find<SyncService>(), sync);
    EXPECT_FALSE(sync->readRecordSync()->started());
}
