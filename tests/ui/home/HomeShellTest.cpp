/*
 * Drives HomeLogic and FileServices directly and checks what they leave behind: signals, database
 * rows, files in the data folders, the toast and the router stack. In the import tests, files
 * written into the test home go through FileServices to a per-file outcome, which is then compared
 * with the stored data. Much of the state is process-wide (databases, preferences, dialogs, toast,
 * static URLs and hooks), so the fixture prepares it in a fixed order before each test, and a test
 * that depends on a URL or hook sets it first. Returned tasks are finished with await, while
 * effects that follow a preference change or a dialog are polled with waitUntil.
 */
#include "ui/exportops/FileServices.h"
#include "ui/home/HomeLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/SyncService.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ModelSignals.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/home/ShelfLogic.h"
#include "ui/read3rd/ReaderThemeArchive.h"
#include "window/AppExit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// Each test gets a fresh fixture object, but the singletons behind it outlive the test. A value
// put into a static member such as HomeLogic::dialogsUrl therefore stays until something assigns
// it again.
class HomeShellTest : public ::testing::Test
{
protected:
    // The order matters. Databases left open by an earlier test are closed before the folders are
    // set up, and preferences are set up before the locale is written to them. The locale comes
    // before the translation install, because many expectations are literal English toasts such as
    // "Imported\n[Font]: 1".
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        AppTheme::install();
        // FileServices reaches the theme archive code through this hook. The theme import test
        // depends on it, since it expects both the theme JSON and the packed font to appear in
        // their folders.
        FileServices::unpackTheme = [](const QString &path) { ReaderThemeArchive::read(path); };
    }
    // Waiting for the returned task keeps its work from overlapping the closeAll of the next
    // test's SetUp.
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }

    // The keys of the pages the tabs show.
    static QStringList keys(const HomeLogic &home)
    {
        QStringList out;
        for (const QVariant &key : testsupport::column(*home.pages(), "key"))
            out << key.toString();
        // The keys come from the rows of the model, so this also checks that the model and
        // pageKeys() agree each time a test asks. EXPECT is needed rather than ASSERT, because
        // ASSERT only compiles in functions that return void.
        EXPECT_EQ(out, home.pageKeys());
        return out;
    }

    // Writes a file below the test home and returns its full path. The name may contain a
    // subfolder, but that folder must exist already. An existing file of the same name is
    // truncated. The QFile closes when the function returns, so the bytes are flushed before the
    // caller hands the path to an import.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(testsupport::homeDir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Follows one HomeLogic through a change of its tabs and then of its drawer, so each step starts
// from the pages the previous step left. Both arguments of movePager are checked, the target page
// and the duration in milliseconds, where 0 means a jump without animation.
TEST_F(HomeShellTest, PagesTabsAndTheDrawer)
{
    HomeLogic home;
    EXPECT_EQ(keys(home), QStringList({ "home_shelf", "home_discovery", "home_mine" }));
    QSignalSpy moves(&home, &HomeLogic::movePager);
    home.toPage(2); // two places away: at once
    // Plays the part of the view reporting where it has arrived. The next target, page 1, is then
    // one step from page 2 and gets kAnimateMs instead of 0.
    home.onPageChanged(2);
    home.toPage(1); // the neighbour: animated
    // ASSERT, because the next two lines index into the list and would run past its end if a move
    // were missing.
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0], QVariantList({ 2, 0 }));
    EXPECT_EQ(moves[1], QVariantList({ 1, HomeLogic::kAnimateMs }));

    // Hiding discovery leaves two tabs; the personal hub is page 1.
    testsupport::LoopbackHttpServer feeds; // answers 404: no dialogs, no notices
    // Both feeds are pointed at the loopback server before setup() runs, so the requests stay on
    // this machine.
    HomeLogic::dialogsUrl = feeds.url(QStringLiteral("/dialogs.json"));
    ShelfLogic::noticesUrl = feeds.url(QStringLiteral("/notices.json"));
    await(home.setup());
    testsupport::ModelSignals pageRows(home.pages());
    PrefsOther::hideDiscovery(true);
    // The preference reaches HomeLogic through the event loop, so the new value has to be waited
    // for before the pages are read.
    ASSERT_TRUE(waitUntil([&] { return home.hideDiscovery(); }));
    EXPECT_EQ(keys(home), QStringList({ "home_shelf", "home_mine" }));
    // Discovery was row 1 of 0 to 2, so exactly the range 1-1 goes. A model reset or a rebuild of
    // all rows would be recorded differently and fail here.
    EXPECT_EQ(pageRows.take(), QStringList { "remove 1-1" }) << "the other tabs stay";
    EXPECT_EQ(moves.last(), QVariantList({ 0, 0 })) << "back to the shelf first";

    // The drawer keeps its selection while its row is gone; turning it off returns to page 0.
    HomeLogic::drawerOffDelay = std::chrono::milliseconds(1);
    // With the delay cut to 1 ms, the return to page 0 after switching the drawer off arrives
    // quickly enough to be polled for below.
    PrefsOther::drawer(true);
    ASSERT_TRUE(waitUntil([&] { return home.drawer(); }));
    home.onDrawerTap(QStringLiteral("home_mine"));
    EXPECT_EQ(home.drawerSelection(), "home_mine");
    // Earlier moves are dropped so that the wait below can only be satisfied by a move caused by
    // turning the drawer off.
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
    // Stands in for the dialog view: it records the id of each requested dialog and answers it
    // from the event loop. The open counter goes up on request and down just before the dismissal,
    // so a second request arriving in between would raise mostOpen to 2.
    QObject::connect(AppDialogs::instance(), &AppDialogs::requested, [&](AppDialogLogic *logic) {
        shown << logic->dialogId();
        mostOpen = std::max(mostOpen, ++open);
        // The dismissal is deferred to the event loop, so it doesn't run inside the emission of
        // requested. Passing logic as the context object cancels the timer if the dialog is
        // destroyed first.
        QTimer::singleShot(0, logic, [logic, &open] {
            --open;
            logic->dismiss(true);
        });
    });
    HomeLogic home;
    // The task finishes only after the dialogs have been gone through, which is why the full list
    // can be checked straight after the await.
    await(home.loadDialogOptions());
    EXPECT_EQ(shown, QStringList({ "d1", "d2", "d3" }));
    EXPECT_EQ(mostOpen, 1);

    // A failed request or an answer that is no list shows nothing.
    for (const QByteArray &path : { QByteArray("/missing.json"), QByteArray("/dialogs.json?x") }) {
        // The query in the second path only selects this branch; the address requested is
        // /broken.json, which answers with valid JSON that is an object instead of an array.
        // /missing.json has no route and covers the failed request.
        if (path.contains('?'))
            server.route("/broken.json", testsupport::HttpResponse::text("{\"a\":1}", "application/json"));
        HomeLogic::dialogsUrl
            = server.url(path.contains('?') ? QStringLiteral("/broken.json") : QString::fromLatin1(path));
        shown.clear();
        // The listener connected above is still active and keeps filling the list that was just
        // cleared, so a dialog shown by this second instance would be noticed.
        HomeLogic other;
        await(other.loadDialogOptions());
        EXPECT_TRUE(shown.isEmpty()) << path.toStdString();
    }
}

// Gives four entries in mixed form: a file link, two plain paths and a path that doesn't exist.
// Only the two text files become books, in the order given, and the upper-case .TXT counts as text
// too.
TEST_F(HomeShellTest, DroppedFilesLandOnTheShelfInDropOrder)
{
    const QString first = writeFile(QStringLiteral("First Book.txt"), "第一章 开始\n从前有座山。\n");
    const QString second = writeFile(QStringLiteral("second.TXT"), "Chapter 1\nOnce upon a time.\n");
    const QString other = writeFile(QStringLiteral("notes.pdf"), "%PDF");
    // The PDF and the missing file sit between and after the good ones, so the test also shows
    // that an entry without a result neither ends the batch nor shifts the order.
    const QStringList added = await(FileServices::dealFiles({ QUrl::fromLocalFile(first).toString(), other, second,
                                        QStringLiteral("/no/such/file.txt") }))
                                  .bookUrls();
    EXPECT_EQ(added, QStringList({ "First Book.txt", "second.TXT" }));
    // For an imported file the book's URL is its file name relative to the book folder, so the
    // same string serves as the database key and as the path of the copy.
    for (const QString &url : added) {
        const std::optional<Book> b = await(Dbm::book()->get(url));
        ASSERT_TRUE(b);
        EXPECT_GE(b->order, 1);
        EXPECT_TRUE(QFile::exists(QDir(Folder::book().directory()).filePath(url)));
    }
    EXPECT_EQ(await(Dbm::book()->get(QStringLiteral("First Book.txt")))->name, "First Book");
    // Nothing importable: the error toast names the file and why, and no book.
    const FileServices::ImportBatch refused = await(FileServices::dealFiles({ other }));
    EXPECT_TRUE(refused.results().empty());
    EXPECT_EQ(Toast::instance()->message(),
        AppTranslation::text("error_import") + QStringLiteral("\nnotes.pdf — ")
            + AppTranslation::text("import_unknown"));
}

// Book files that cannot be books stay off the shelf, and the toast says for each why; the books
// among them are imported.
TEST_F(HomeShellTest, DroppedFilesThatAreNoBooksAreRefusedOneByOne)
{
    const QString good = writeFile(QStringLiteral("good.txt"), "第一章 开始\n从前有座山。\n");
    const QString empty = writeFile(QStringLiteral("empty.txt"), {});
    // The explicit length of 9 is needed because the literal contains NUL bytes: without it
    // QByteArray would stop at the first one and keep 4 bytes, leaving no NUL in the file.
    // Repeated 200 times this gives 1800 bytes. The literal is split after \x7F because a hex
    // escape swallows every hex digit that follows, and E is one.
    const QString binary = writeFile(QStringLiteral("binary.txt"),
        QByteArray("\x7F"
                   "ELF\0\0\x01\0\0",
            9)
            .repeated(200));
    // Begins with the signature of a ZIP entry but has no archive behind it, so looking at the
    // first bytes alone would not be enough to refuse it.
    const QString damaged = writeFile(QStringLiteral("damaged.epub"), "PK\x03\x04 cut short");
    const QStringList added = await(FileServices::dealFiles({ empty, good, binary, damaged })).bookUrls();
    EXPECT_EQ(added, QStringList({ "good.txt" }));
    // A refusal must leave neither half of an import behind: no database row and no copy in the
    // book folder.
    for (const char *name : { "empty.txt", "binary.txt", "damaged.epub" }) {
        EXPECT_FALSE(await(Dbm::book()->get(QString::fromLatin1(name)))) << name;
        EXPECT_FALSE(QFile::exists(QDir(Folder::book().directory()).filePath(QString::fromLatin1(name)))) << name;
    }
    // The summary of what was imported comes first, then one line for each refused file in the
    // order given. The good file stood second and does not interrupt that list.
    EXPECT_EQ(Toast::instance()->message(),
        QStringLiteral("Imported\n[TXT book]: 1\nempty.txt — empty.txt is empty: there is nothing to read.\n"
                       "binary.txt — binary.txt is not a text file: it holds binary data.\ndamaged.epub — "
                       "damaged.epub is damaged: it is not a readable EPUB (ZIP) archive."));
}

// Makes a real archive with ReaderThemeArchive::write and imports it again, which covers the whole
// round trip including a font the theme refers to.
TEST_F(HomeShellTest, DroppedThemeArchivesUnpackIntoTheThemeFolders)
{
    ReaderTheme theme = ReaderThemeExt::normal();
    // Naming a file of the font folder as the font family is what makes the archive carry that
    // font along.
    theme.doc()["content"]["attributes"]["fontFamily"] = "Shared.ttf";
    QFile font(Folder::font().filePath(QStringLiteral("Shared.ttf")));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write("font bytes");
    font.close();
    // The time passed in decides the file name: 2026-03-01 10:00:00 becomes
    // theme-20260301100000.json, the name looked for below.
    const QString archive = ReaderThemeArchive::write(theme, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    // The font has to be gone before the import, otherwise its presence afterwards would not show
    // that it came out of the archive.
    ASSERT_TRUE(QFile::remove(font.fileName()));

    const FileServices::ImportBatch batch = await(FileServices::dealFiles({ QUrl::fromLocalFile(archive).toString() }));
    EXPECT_TRUE(batch.bookUrls().isEmpty()) << "no book";
    EXPECT_TRUE(QFile::exists(Folder::theme().filePath(QStringLiteral("theme-20260301100000.json"))));
    EXPECT_TRUE(QFile::exists(font.fileName()));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Imported\n[Reading theme]: 1"));

    // A damaged archive places nothing and says so.
    const QString damaged = writeFile(QStringLiteral("broken.theme"), "PK\x03\x04 cut short");
    // The folder already holds the theme imported above, so the check compares listings before and
    // after instead of expecting an empty folder.
    const QStringList before = QDir(Folder::theme().directory()).entryList(QDir::Files);
    EXPECT_TRUE(await(FileServices::dealFiles({ damaged })).results().empty());
    EXPECT_TRUE(Toast::instance()->message().startsWith(
        AppTranslation::text("error_import") + QStringLiteral("\nbroken.theme — ")));
    EXPECT_EQ(QDir(Folder::theme().directory()).entryList(QDir::Files), before);
}

// A ".json" file is decided by the keys of its first object, in a fixed order of tests.
TEST_F(HomeShellTest, JsonFilesAreImportedByTheirKeys)
{
    // One row per file: its name, its content, the kind it should be recognised as and the number
    // of records stored. A nullopt kind with count 0 means the file is refused. In the book list
    // the stray 7 is skipped and the one proper entry counts, giving 1. A rule whose replacement
    // is null isn't recognised as a rule.
    const struct {
        const char *name;
        const char *json;
        std::optional<ImportType> type;
        int count;
    } cases[] = {
        { "RULES.JSON", R"([{"name":"r","pattern":"a","replacement":"b","isEnabled":true}])", ImportType::rule, 1 },
        { "voices.json", R"([{"name":"v","url":"http://127.0.0.1:9/tts","rule":"x"},{"name":"w","url":"u"}])",
            ImportType::tts, 2 },
        { "roles.json", R"([{"name":"r","regex":"\"(.+)\"","activate":true}])", ImportType::role, 1 },
        { "source.json", R"({"bookSourceUrl":"http://127.0.0.1:9/s","bookSourceName":"S","weight":9})",
            ImportType::source, 1 },
        { "toc.json", R"([{"name":"t","rule":"^第.+章","enable":1}])", ImportType::txtTocRule, 1 },
        { "rss.json", R"([{"sourceName":"R","sourceUrl":"http://127.0.0.1:9/rss"}])", ImportType::rssSource, 1 },
        { "ShuDan-1.json",
            R"({"bookList":[{"book":{"bookUrl":"http://127.0.0.1:9/b","name":"Listed","origin":"http://127.0.0.1:9/s2"},
               "source":{"bookSourceUrl":"http://127.0.0.1:9/s2","bookSourceName":"S2","weight":4}}, 7]})",
            ImportType::bookList, 1 },
        { "null-replacement.json", R"([{"pattern":"a","replacement":null}])", std::nullopt, 0 },
        { "numbers.json", "[1,2,3]", std::nullopt, 0 },
        { "broken.json", "[{\"pattern\":", std::nullopt, 0 },
    };
    QStringList paths;
    for (const auto &c : cases)
        paths << writeFile(QString::fromUtf8(c.name), c.json);
    const FileServices::ImportBatch batch = await(FileServices::dealFiles(paths));
    // The outcomes are matched with the table by index below, so there must be one per file,
    // refused files included.
    ASSERT_EQ(batch.files.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FileServices::FileOutcome &f = batch.files[i];
        EXPECT_EQ(f.type, cases[i].type) << cases[i].name;
        EXPECT_EQ(f.count, cases[i].count) << cases[i].name;
        // A reason is given exactly when nothing was imported; a file never has both a count and a
        // reason.
        EXPECT_EQ(f.reason.isEmpty(), cases[i].count > 0) << cases[i].name << ": " << f.reason.toStdString();
    }
    const std::vector<ReplaceRule> rules = await(Dbm::replaceRule()->gets());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules.front().isEnabled) << "imported replace rules are stored disabled";
    const std::optional<BookSource> source = await(Dbm::source()->get(QStringLiteral("http://127.0.0.1:9/s")));
    ASSERT_TRUE(source);
    // The file said weight 9, but a source imported directly starts with weight 0. The source
    // inside the book list, checked further down, keeps its weight of 4.
    EXPECT_EQ(source->weight, 0);
    EXPECT_EQ(source->respondTime, 0);
    EXPECT_EQ(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("http"))).size(), 2u);
    // The chapter rule came in with enable 1 and is stored with 0, so like the replace rule it has
    // to be switched on after the import.
    EXPECT_EQ(await(Dbm::txtTocRule()->gets()).front().enable, 0);
    EXPECT_TRUE(await(Dbm::book()->get(QStringLiteral("http://127.0.0.1:9/b"))));
    EXPECT_EQ(await(Dbm::source()->get(QStringLiteral("http://127.0.0.1:9/s2")))->weight, 4);
    // The failures are named in the toast after the summary.
    const QString toast = Toast::instance()->message();
    // The lines follow the order of the kinds and not that of the files: RULES.JSON was given
    // first, yet the book source heads the list.
    EXPECT_TRUE(toast.startsWith(QStringLiteral("Imported\n[Book source]: 1\n[Replace rule]: 1\n[TXT chapter rule]: 1\n"
                                                "[RSS source]: 1\n[Voice]: 2\n[Role rule]: 1\n[Book list]: 1\n")))
        << toast.toStdString();
    EXPECT_TRUE(toast.contains(QStringLiteral("broken.json — ")));
}

// A kind named by the caller is used as it is; a book-source file must then be an array, and
// its failure does not stop the files after it.
TEST_F(HomeShellTest, AFailingFileDoesNotStopTheBatch)
{
    // An object of this shape is accepted as a source when the kind is worked out from its keys,
    // as in the test before. Naming ImportType::source in the call leads to the stricter reading,
    // and the reason given mentions the array.
    const QString object = writeFile(QStringLiteral("one.json"), R"({"bookSourceUrl":"u1","bookSourceName":"A"})");
    const QString array = writeFile(QStringLiteral("two.json"), R"([{"bookSourceUrl":"u2","bookSourceName":"B"}])");
    const FileServices::ImportBatch batch = await(FileServices::dealFiles({ object, array }, ImportType::source));
    ASSERT_EQ(batch.files.size(), 2u);
    EXPECT_EQ(batch.files[0].count, 0);
    EXPECT_TRUE(batch.files[0].reason.contains(QStringLiteral("array"))) << batch.files[0].reason.toStdString();
    EXPECT_EQ(batch.files[1].count, 1);
    // The rejected object must not have been stored before the error came up, so its key is looked
    // up as well.
    EXPECT_FALSE(await(Dbm::source()->get(QStringLiteral("u1"))));
    EXPECT_TRUE(await(Dbm::source()->get(QStringLiteral("u2"))));
}

// A book whose name is taken by a different file gets a name of its own; the same file again
// reuses the copy.
TEST_F(HomeShellTest, ANameTakenByAnotherBookNeverShowsTheOldText)
{
    // The old file is put into the book folder directly, without a database row, so the clash is
    // with a file on disk and not with a known book.
    const QString folder = Folder::book().directory();
    QFile old(QDir(folder).filePath(QStringLiteral("Same.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("Chapter 1\nThe old book.\n");
    old.close();
    // writeFile doesn't create folders, so the subfolder has to exist first. It lets the new file
    // carry the same name as the old one.
    QDir().mkpath(testsupport::homeDir() + QStringLiteral("/new"));
    const QString given = writeFile(QStringLiteral("new/Same.txt"), "Chapter 1\nThe new book.\n");
    EXPECT_EQ(await(FileServices::dealFiles({ given })).bookUrls(), QStringList({ "Same (2).txt" }));
    // The second import meets two taken names, Same.txt with other text and Same (2).txt with the
    // same text. It settles on the latter, so no Same (3).txt may appear.
    EXPECT_EQ(await(FileServices::dealFiles({ given })).bookUrls(), QStringList({ "Same (2).txt" }));
    QFile kept(old.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "Chapter 1\nThe old book.\n");
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Same (3).txt"))));
}

// Fonts and images go into their folders under a cleaned name; a file that only carries the
// extension is refused.
TEST_F(HomeShellTest, FontsAndImagesAreCheckedAndCopied)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The name is chosen for the cleaning: the blank and the brackets become underscores, the
    // blank and bracket before the 1 share a single one, and the extension is lower-cased. "My
    // Picture (1).PNG" thus turns into "My_Picture_1_.png".
    const QString png = QDir(testsupport::homeDir()).filePath(QStringLiteral("My Picture (1).PNG"));
    ASSERT_TRUE(image.save(png, "PNG"));
    // Needs the DejaVu fonts installed at this path; on a system without them the test stops here.
    // Two further font tests below need DejaVuSerif.ttf from the same folder.
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QString ttf = writeFile(QStringLiteral("Dejavu Sans.ttf"), font.readAll());
    const QString fakePng = writeFile(QStringLiteral("fake.png"), "just text");
    const QString fakeFont = writeFile(QStringLiteral("fake.woff2"), "just text");
    const FileServices::ImportBatch batch = await(FileServices::dealFiles({ png, ttf, fakePng, fakeFont }));
    const std::vector<FileServices::ImportResult> results = batch.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(QFile::exists(Folder::image().filePath(QStringLiteral("My_Picture_1_.png"))));
    EXPECT_TRUE(QFile::exists(Folder::font().filePath(QStringLiteral("Dejavu_Sans.ttf"))));
    // files holds an entry for every path given, so 2 and 3 are the positions of the two fakes in
    // the call. results() leaves refused files out and has only two entries.
    EXPECT_EQ(batch.files[2].reason, AppTranslation::text("import_notImage"));
    EXPECT_EQ(batch.files[3].reason, AppTranslation::text("import_notFont"));
    EXPECT_FALSE(QFile::exists(Folder::image().filePath(QStringLiteral("fake.png"))));
    EXPECT_FALSE(QFile::exists(Folder::font().filePath(QStringLiteral("fake.woff2"))));
}

// A ZIP that is no backup is a bundle: each file inside is imported by its own kind, macOS's
// resource copies left out; the work folder goes afterwards.
TEST_F(HomeShellTest, BundlesImportTheFilesInside)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray rule
        = R"([{"name":"r","pattern":"a","replacement":"b"},{"name":"s","pattern":"c","replacement":"d"}])";
    // Each entry stands for one rule: a subfolder, an image, two kinds of system files to be left
    // out, a book, and a database that lacks the preferences file and therefore doesn't turn the
    // bundle into a backup.
    const QString bundle = writeFile(QStringLiteral("bundle.zip"),
        testsupport::zipOf({ { QStringLiteral("rules/rule.json"), rule }, { QStringLiteral("pic.png"), png },
            { QStringLiteral("__MACOSX/./rules/rule.json"), rule }, { QStringLiteral(".DS_Store"), "x" },
            { QStringLiteral("Inner Book.txt"), "Chapter 1\nInside the bundle.\n" },
            { QStringLiteral("data/reader.sqlite"), "not a backup without the preferences" } }));
    // The entry name points above the folder the archive is unpacked into. The archive is refused
    // as a whole, and no escaped.txt may turn up in the test home.
    const QString slip = writeFile(
        QStringLiteral("slip.zip"), testsupport::zipOf({ { QStringLiteral("../escaped.txt"), "Chapter 1\nx\n" } }));
    // A ZIP keeps its directory at the end, so the first 30 bytes alone can't be opened as an
    // archive.
    const QString cut
        = writeFile(QStringLiteral("cut.zip"), testsupport::zipOf({ { QStringLiteral("a.txt"), "a" } }).left(30));
    const FileServices::ImportBatch batch = await(FileServices::dealFiles({ bundle, slip, cut }));
    QStringList lines;
    for (const FileServices::FileOutcome &f : batch.files)
        lines << f.name + QStringLiteral(":") + QString::number(f.count) + (f.reason.isEmpty() ? "" : " refused");
    // The archive has a line of its own, followed by its entries as "archive › path". The entries
    // are sorted by path with capitals first, which is why "Inner Book.txt" precedes
    // "data/reader.sqlite" although it was packed after it.
    EXPECT_EQ(lines,
        QStringList({ "bundle.zip:1", "bundle.zip › Inner Book.txt:1", "bundle.zip › data/reader.sqlite:0 refused",
            "bundle.zip › pic.png:1", "bundle.zip › rules/rule.json:2", "slip.zip:0 refused", "cut.zip:0 refused" }));
    // Two rules and not four: the copy of the rule file below __MACOSX was not imported a second
    // time.
    EXPECT_EQ(await(Dbm::replaceRule()->gets()).size(), 2u);
    EXPECT_TRUE(await(Dbm::book()->get(QStringLiteral("Inner Book.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(testsupport::homeDir()).filePath(QStringLiteral("escaped.txt"))));
    EXPECT_TRUE(
        QDir(Folder::temp().directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter("unzip").isEmpty());
    EXPECT_TRUE(QFile::exists(bundle)) << "the archive given stays";
}

// A backup ZIP asks first; cancelled it changes nothing, confirmed its files replace those of
// the data folder through the sync service's restore and the restart is asked for. A ZIP without
// the preferences file at its top is no backup of the data folder: refused before asking.
TEST_F(HomeShellTest, RestoreByImportGoesThroughTheSyncRestoreOnlyWhenConfirmed)
{
    const QString doc = QDir::cleanPath(FsEntities::doc());
    // A file that is in the data folder but not in the backup. Each case checks that it is still
    // there, since a restore replaces matching files and doesn't empty the folder.
    QFile mine(QDir(doc).filePath(QStringLiteral("book/mine.txt")));
    QDir().mkpath(QFileInfo(mine).path());
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    const QString backup = writeFile(QStringLiteral("backup.zip"),
        testsupport::zipOf({ { QStringLiteral("GetStorage.gs"), "{\"restored\":true}" },
            { QStringLiteral("data/reader.sqlite"), "db" },
            { QStringLiteral("book/restored.txt"), "Chapter 1\nx\n" } }));
    // Has both base names, so it passes the test of isBackup, but the preferences file lies in a
    // subfolder. The restore refuses it without showing a dialog.
    const QString apart = writeFile(QStringLiteral("apart.zip"),
        testsupport::zipOf(
            { { QStringLiteral("a/GetStorage.gs"), "{}" }, { QStringLiteral("b/reader.sqlite"), "db" } }));
    // Looks like a proper backup at its top, so the user is asked, but one entry leads out of the
    // folder. The restore then fails as a whole, with count 0 and no restart dialog.
    const QString slip = writeFile(QStringLiteral("slip.zip"),
        testsupport::zipOf({ { QStringLiteral("GetStorage.gs"), "{}" }, { QStringLiteral("data/reader.sqlite"), "db" },
            { QStringLiteral("../escaped.txt"), "x" } }));
    QStringList asked;
    bool answer = false;
    int exits = 0;
    // Replaces the real end of the application with a counter. The lambda refers to a local
    // variable, so the hook is set back to nullptr before the test returns.
    AppExit::quitter = [&](int) { ++exits; };
    // Answers each dialog with the current value of answer, which is read only when the timer
    // fires. One connection can therefore serve all cases, and "confirmed" says yes to the restart
    // question as well.
    QObject::connect(
        AppDialogs::instance(), &AppDialogs::requested, AppDialogs::instance(), [&](AppDialogLogic *logic) {
            asked << logic->dialogId();
            QTimer::singleShot(0, logic, [logic, &answer] { logic->dismiss(answer); });
        });
    AppDialogs::blockAfterClose = std::chrono::milliseconds(0);

    // The cancelled case also has count 1: 0 is kept for archives that are refused, while
    // declining the question isn't a failure. The confirmed case comes last because restored.txt
    // would otherwise already exist when the other cases check that it doesn't.
    const struct {
        const char *label;
        QString path;
        bool confirm;
        int count;
        QStringList dialogs;
        bool restored;
    } cases[] = {
        { "cancelled", backup, false, 1, { "import-restore" }, false },
        { "no backup of the data folder", apart, true, 0, {}, false },
        { "an entry outside the folder", slip, true, 0, { "import-restore" }, false },
        { "confirmed", backup, true, 1, { "import-restore", "import-reboot" }, true },
    };
    for (const auto &c : cases) {
        answer = c.confirm;
        asked.clear();
        EXPECT_EQ(await(FileServices::restoreFromImport(c.path)), c.count) << c.label;
        // The restart dialog may be requested after the restore task has finished, so the expected
        // number is waited for first. The exact comparison that follows catches a wrong or surplus
        // dialog.
        EXPECT_TRUE(waitUntil([&] { return asked.size() >= c.dialogs.size(); })) << c.label;
        EXPECT_EQ(asked, c.dialogs) << c.label;
        EXPECT_EQ(QFile::exists(QDir(doc).filePath(QStringLiteral("book/restored.txt"))), c.restored) << c.label;
        EXPECT_TRUE(QFile::exists(mine.fileName())) << c.label << ": files the backup lacks stay";
    }
    // Over all cases only the confirmed restore reaches the restart dialog, so the total is one
    // exit.
    EXPECT_TRUE(waitUntil([&] { return exits == 1; })) << "the restart dialog ends the app";
    // Seen from the data folder, "../escaped.txt" would land in its parent, so that is where the
    // check looks.
    EXPECT_FALSE(QFile::exists(QDir(QFileInfo(doc).path()).filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(doc).filePath(QStringLiteral(".restore")))) << "no staging folder is left";
    AppExit::quitter = nullptr;
}

// Picked fonts and images go through the import of their kind (a file that is no font or image
// is refused there); an empty pick of fonts says nothing was imported, of images says nothing.
TEST_F(HomeShellTest, PickedFontsAndImagesLandInTheirFolders)
{
    const QString font = QDir(testsupport::homeDir()).filePath(QStringLiteral("PickedSerif.ttf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), font));
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    const QString image = QDir(testsupport::homeDir()).filePath(QStringLiteral("picked.png"));
    ASSERT_TRUE(pixel.save(image));
    const QString fakeFont = writeFile(QStringLiteral("fake.ttf"), "not a font");
    const QString fakeImage = writeFile(QStringLiteral("fake.png"), "not an image");

    // Each row is one call: fonts selects localImportFonts or localImportImages, and picked is the
    // list handed over. The last two strings give the expected file and the expected start of the
    // toast.
    const struct {
        const char *label;
        bool fonts;
        QStringList picked;
        QString stored; // the file expected in the kind's folder; empty: none new
        QString toast; // the toast after the pick; empty: unchanged
    } cases[] = {
        { "a font", true, { font }, Folder::font().filePath(QStringLiteral("PickedSerif.ttf")),
            QStringLiteral("Imported\n[Font]: 1") },
        { "no font", true, { fakeFont }, QString(), AppTranslation::text("error_import") },
        { "no font picked", true, {}, QString(), AppTranslation::text("error_import") },
        { "an image", false, { image }, Folder::image().filePath(QStringLiteral("picked.png")),
            QStringLiteral("Imported\n[Image]: 1") },
        { "no image", false, { fakeImage }, QString(), AppTranslation::text("error_import") },
        { "no image picked", false, {}, QString(), QString() },
    };
    for (const auto &c : cases) {
        const QStringList fontsBefore = QDir(Folder::font().directory()).entryList(QDir::Files);
        const QStringList imagesBefore = QDir(Folder::image().directory()).entryList(QDir::Files);
        // A known text is put into the toast first. Without it a message left by the previous row
        // could pass for the answer to this one, and "says nothing" could not be told from "said
        // the same again".
        Toast::instance()->info(QStringLiteral("before"));
        if (c.fonts)
            await(FileServices::localImportFonts(c.picked));
        else
            await(FileServices::localImportImages(c.picked));
        if (c.stored.isEmpty()) {
            // Both folders are compared whichever kind was picked, so a refused font that ended up
            // among the images would be caught too.
            EXPECT_EQ(QDir(Folder::font().directory()).entryList(QDir::Files), fontsBefore) << c.label;
            EXPECT_EQ(QDir(Folder::image().directory()).entryList(QDir::Files), imagesBefore) << c.label;
        } else {
            EXPECT_TRUE(QFile::exists(c.stored)) << c.label;
        }
        // Only the beginning is compared, because a refused file adds its name and reason after
        // the error heading.
        EXPECT_TRUE(Toast::instance()->message().startsWith(c.toast.isEmpty() ? QStringLiteral("before") : c.toast))
            << c.label << ": " << Toast::instance()->message().toStdString();
    }
    EXPECT_TRUE(QFile::exists(font)) << "the picked file stays";
}

// A font of the font folder is loaded by its file name, which then works as a font family; one
// loader per name for the whole run.
TEST_F(HomeShellTest, FontLoadersMakeFontFilesUsableByTheirNames)
{
    // QFile::copy doesn't overwrite, so the test needs a font folder without a "Loader Serif.ttf"
    // in it.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
        Folder::font().filePath(QStringLiteral("Loader Serif.ttf"))));
    QFile fake(Folder::font().filePath(QStringLiteral("loader-fake.ttf")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a font");
    fake.close();
    // The two names containing ".." must fail even though a font called "Loader Serif.ttf" lies in
    // the folder: only a plain file name is accepted, not a path.
    const struct {
        QString name;
        bool loads;
    } cases[] = {
        { QStringLiteral("Loader Serif.ttf"), true },
        { QStringLiteral("loader-fake.ttf"), false },
        { QStringLiteral("loader-missing.ttf"), false },
        { QStringLiteral("../Loader Serif.ttf"), false },
        { QStringLiteral("font/../Loader Serif.ttf"), false },
    };
    for (const auto &c : cases) {
        FileServices::FontLoader &loader = FileServices::fontLoaderFor(c.name);
        // Compares addresses, so a loader that was rebuilt on the second request would fail even
        // if it held the same values.
        EXPECT_EQ(&loader, &FileServices::fontLoaderFor(c.name)) << c.name.toStdString();
        EXPECT_EQ(loader.family(), c.name);
        EXPECT_EQ(loader.load(), c.loads) << c.name.toStdString();
        EXPECT_EQ(loader.load(), c.loads) << c.name.toStdString() << ": a second load answers the same";
        EXPECT_EQ(loader.loaded(), c.loads) << c.name.toStdString();
        // The file is requested under its file name, and QFontInfo reports the family Qt really
        // resolved it to. If the name were unknown to Qt, a fallback font would be reported here
        // instead.
        if (c.loads)
            EXPECT_EQ(QFontInfo(QFont(c.name)).family(), QStringLiteral("DejaVu Serif"));
    }
}

TEST_F(HomeShellTest, BackupsAreKnownByTheBaseNamesOfTwoFiles)
{
    // Both files must be present, in whatever folders, and their base names must match in full.
    // "GetStorage.gs.bak" and "reader.sqlite-journal" only begin like the two names and don't
    // count.
    const struct {
        QStringList names;
        bool backup;
    } cases[] = {
        { { "GetStorage.gs", "data/reader.sqlite" }, true },
        { { "x/y/GetStorage.gs", "z/reader.sqlite", "book/a.txt" }, true },
        { { "data/reader.sqlite" }, false },
        { { "GetStorage.gs.bak", "reader.sqlite-journal" }, false },
        { {}, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileServices::isBackup(c.names), c.backup) << c.names.join(' ').toStdString();
}

TEST_F(HomeShellTest, SummaryAddsTheCountsOfEachKindInKindOrder)
{
    // The two rule results add up to 3 + 4 = 7 on a single line. The rule line precedes the font
    // line although the font was passed first.
    EXPECT_EQ(
        FileServices::messageOfResults({ { ImportType::font, 1 }, { ImportType::rule, 3 }, { ImportType::rule, 4 } }),
        QStringLiteral("Imported\n[Replace rule]: 7\n[Font]: 1"));
    EXPECT_TRUE(await(FileServices::dealFiles({})).files.empty());
}

// Normalised paths: file links, percent escapes, missing files.
TEST_F(HomeShellTest, GivenPathsAreNormalised)
{
    const QString spaced = writeFile(QStringLiteral("With Blank.txt"), "Chapter 1\nx\n");
    // An empty local path means the input can't be used: the file doesn't exist, the link isn't a
    // file link, or nothing was given. The other rows all lead to the same file, including an
    // upper-case scheme and a plain path whose blank is written as %20.
    const struct {
        QString given;
        QString local;
    } cases[] = {
        { spaced, spaced },
        { QStringLiteral("FILE://") + QUrl::fromLocalFile(spaced).path(), spaced },
        { QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded), spaced },
        { QString(spaced).replace(QLatin1Char(' '), QStringLiteral("%20")), spaced },
        { QStringLiteral("/no/such/file.txt"), QString() },
        { QStringLiteral("http://127.0.0.1:9/a.txt"), QString() },
        { QString(), QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileServices::localPathOf(c.given), c.local) << c.given.toStdString();
}

TEST_F(HomeShellTest, ColdBootReopensTheLastBookAndOffersCrashedSources)
{
    // Prepares both things a cold boot looks at: a stored book named as the last one read, and two
    // recorded source crashes of which only the first belongs to a stored source.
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

    // The home route is put at the bottom of the stack by hand, so an opened reader shows as depth
    // 2.
    Router::instance().pushNamed(QStringLiteral("/"));
    HomeLogic home;
    QStringList offered;
    QObject::connect(&home, &HomeLogic::crashSourcesAsked, &home, [&offered](SourceCrashNote *note) {
        for (const BookSource &s : note->sources())
            offered << s.bookSourceName;
        // The note is acknowledged inside the handler, as a user closing it would do, so nothing
        // is left waiting for an answer.
        note->acknowledge();
    });
    await(home.coldBoot());
    // The reader opens, and the crash note lists the stored, enabled source.
    ASSERT_TRUE(waitUntil([] { return Router::instance().depth() == 2; }));
    const QList<RouteRef> stack = Router::instance().stack();
    EXPECT_TRUE(stack.last().name.startsWith(QLatin1String("/read3rd"))) << stack.last().name.toStdString();
    EXPECT_EQ(offered, QStringList({ "Crashy" }));

    // A book that is gone opens nothing.
    Router::instance().reset();
    Router::instance().pushNamed(QStringLiteral("/"));
    PrefsOther::lastRead(QStringLiteral("https://site.test/gone"));
    HomeLogic again;
    await(again.coldBoot());
    // An absence can't be waited for, so the event loop is given a short time in which a wrongly
    // opened reader could still appear.
    drainEvents(10);
    for (const RouteRef &r : Router::instance().stack())
        EXPECT_FALSE(r.name.startsWith(QLatin1String("/read3rd"))) << r.name.toStdString();
}

} // namespace

// The fixture stays usable here because names in an unnamed namespace are visible in the rest of
// the source file. The service is looked up in the registry after each setup, and comparing the
// pointers shows that the second shell didn't replace it.
TEST_F(HomeShellTest, SetupRegistersOneSyncServiceThatFollowsAutoSync)
{
    testsupport::LoopbackHttpServer feeds;
    HomeLogic::dialogsUrl = feeds.url(QStringLiteral("/dialogs.json"));
    ShelfLogic::noticesUrl = feeds.url(QStringLiteral("/notices.json"));
    // Set before setup() so that the service is created with automatic sync switched off.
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
