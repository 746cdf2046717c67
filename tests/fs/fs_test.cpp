/*
 * Exercises the app's folder layout and file helpers against a real file system, with the home
 * folder supplied by the test support code. FsEntities::initDirsSync sets up the roots that Folder
 * and Utils build on, so most tests call it first; tests of the older layout plant their files
 * before that call, because the move happens inside it. The later tests change process-wide state,
 * namely HOME and a folder in the system's temporary directory, and put it back before they end.
 * Utils functions that return tasks are run to completion with testsupport::await.
 */
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"
#include "fs/Utils.h"

#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders, so tests can plant a nested file in one call. The data is
// flushed and the file closed when f goes out of scope, before the caller looks at it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(FsEntities, FirstStartMovesTheOlderLayout)
{
    const QString docs = testsupport::documentsDir();
    // Two folders and the preferences file lie directly in the documents folder, and
    // com.brevan.reader does not exist yet. Together these make the start count as the first one
    // after the older layout.
    writeFile(docs + QStringLiteral("/book/a.txt"), "a");
    writeFile(docs + QStringLiteral("/data/reader.sqlite"), "db");
    writeFile(docs + QStringLiteral("/GetStorage.gs"), "{}");
    FsEntities::initDirsSync();
    const QString root = docs + QStringLiteral("/com.brevan.reader");
    EXPECT_EQ(FsEntities::doc(), root);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/book/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/data/reader.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/GetStorage.gs")));
    // The old places must be empty afterwards: the data is moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/book")));
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/data")));
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/GetStorage.gs")));
}

TEST(FsEntities, UserFoldersStayWithoutTheOlderPreferencesFile)
{
    const QString docs = testsupport::documentsDir();
    // Names like "book" are common enough to be the user's own. Without GetStorage.gs next to it
    // the folder is not taken for app data and stays where it is.
    writeFile(docs + QStringLiteral("/book/mine.txt"), "user's own");
    FsEntities::initDirsSync();
    EXPECT_TRUE(QFileInfo::exists(docs + QStringLiteral("/book/mine.txt")));
    EXPECT_FALSE(QFileInfo::exists(FsEntities::doc() + QStringLiteral("/book/mine.txt")));
}

TEST(FsEntities, ExistingDataFolderMovesNothing)
{
    const QString docs = testsupport::documentsDir();
    // The data folder exists beforehand, though empty. That alone stops the move, even with
    // GetStorage.gs present, so an established data folder is never mixed with stray files.
    QDir().mkpath(docs + QStringLiteral("/com.brevan.reader"));
    writeFile(docs + QStringLiteral("/book/stray.txt"), "x");
    writeFile(docs + QStringLiteral("/GetStorage.gs"), "{}");
    FsEntities::initDirsSync();
    EXPECT_TRUE(QFileInfo::exists(docs + QStringLiteral("/book/stray.txt")));
    EXPECT_TRUE(QFileInfo::exists(docs + QStringLiteral("/GetStorage.gs")));
}

TEST(FsEntities, RootsArePrivateFolders)
{
    FsEntities::initDirsSync();
    EXPECT_TRUE(FsEntities::tmp().startsWith(QDir::tempPath()));
    // cleanPath drops a trailing slash, so the two paths can't differ by that alone. Were tmp()
    // the shared temporary folder itself, clearing it would hit other programs' files.
    EXPECT_NE(QDir::cleanPath(FsEntities::tmp()), QDir::cleanPath(QDir::tempPath()));
    EXPECT_TRUE(FsEntities::cache().endsWith(QStringLiteral("/com.brevan.reader")));
    EXPECT_TRUE(QFileInfo(FsEntities::support()).isDir());
    EXPECT_FALSE(FsEntities::library().has_value());
    EXPECT_EQ(Folder::temp().directory(), FsEntities::tmp() + QStringLiteral("/reader"));
    EXPECT_EQ(Folder::voice().directory(), FsEntities::cache() + QStringLiteral("/voice"));
}

TEST(FsEntities, CanNetSync)
{
    FsEntities::initDirsSync();
    const QString d = FsEntities::doc() + QLatin1Char('/');
    // The paths are relative to the data folder and none of these files is created here, so the
    // answer comes from the path alone. Covers, content, models and downloads stay local, while
    // settings, cookies, the database and themes are synced.
    const struct {
        const char *path;
        bool sync;
    } cases[] = { { "cover/a.jpg", false }, { ".cookies/cookies.txt", true }, { "GetStorage.bak", true },
        { "data/reader.sqlite", true }, { "content/content.sqlite", false }, { "onnx/m.onnx", false },
        { "bookmarks.json", true }, { "download/x", false }, { "theme/t.json", true } };
    for (const auto &c : cases)
        EXPECT_EQ(FsEntities::canNetSync(d + QLatin1String(c.path)), c.sync) << c.path;
}

TEST(Folder, RecreatesADeletedFolder)
{
    FsEntities::initDirsSync();
    // Asking for a path creates the folder as a side effect. The test deletes it and asks again:
    // the same path must come back and the folder must exist, so callers can write without
    // creating it first.
    const QString path = Folder::cover().filePath(QStringLiteral("x.jpg"));
    EXPECT_EQ(path, FsEntities::doc() + QStringLiteral("/cover/x.jpg"));
    QDir(FsEntities::doc() + QStringLiteral("/cover")).removeRecursively();
    EXPECT_EQ(Folder::cover().filePath(QStringLiteral("x.jpg")), path);
    EXPECT_TRUE(QFileInfo(FsEntities::doc() + QStringLiteral("/cover")).isDir());
    // The folder has just been made again, but the file in it was never written, so asking for a
    // path creates no file.
    EXPECT_FALSE(Folder::cover().existsSync(QStringLiteral("x.jpg")));
    EXPECT_EQ(Folder::doc().directory(), FsEntities::doc());
}

TEST(Utils, RecursiveDeleteLowersCountersByDeletedBytes)
{
    FsEntities::initDirsSync();
    const QString dir = FsEntities::doc() + QStringLiteral("/own");
    writeFile(dir + QStringLiteral("/a"), QByteArray(10, 'a'));
    writeFile(dir + QStringLiteral("/sub/b"), QByteArray(20, 'b'));
    // The tree holds 10 + 20 = 30 bytes. The first counter starts below that, at 25, and must stop
    // at 0 instead of going to -5; the second goes from 100 to 70. Both are passed by pointer and
    // have to outlive the task, which await ensures here.
    qint64 total = 25, total2 = 100;
    testsupport::await(Utils::recursiveDeleteFile(dir, &total, &total2));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(total2, 70);
    // The folder itself survives; its contents are what gets deleted.
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST(Utils, ClearCacheEmptiesOnlyTheAppCache)
{
    FsEntities::initDirsSync();
    writeFile(FsEntities::cache() + QStringLiteral("/voice/a.mp3"), QByteArray(5, 'x'));
    // This file lies in a sibling of the app's cache folder. It would be lost if clearing worked
    // on the shared parent.
    const QString neighbour = QFileInfo(FsEntities::cache()).path() + QStringLiteral("/other-app/keep");
    writeFile(neighbour, "keep");
    qint64 total = 5;
    testsupport::await(Utils::clearCache(&total));
    EXPECT_EQ(total, 0);
    // The cache folder must still be there after clearing, so that later writes find it.
    EXPECT_TRUE(QFileInfo(FsEntities::cache()).isDir());
    EXPECT_FALSE(QFileInfo::exists(FsEntities::cache() + QStringLiteral("/voice/a.mp3")));
    EXPECT_TRUE(QFileInfo::exists(neighbour));
}

TEST(Utils, Removals)
{
    FsEntities::initDirsSync();
    writeFile(FsEntities::doc() + QStringLiteral("/assets/x.js"), "x");
    writeFile(FsEntities::doc() + QStringLiteral("/index.html"), "x");
    writeFile(FsEntities::doc() + QStringLiteral("/favicon.ico"), "x");
    writeFile(FsEntities::doc() + QStringLiteral("/theme/t.json"), "{}");
    writeFile(FsEntities::doc() + QStringLiteral("/own/o"), "o");
    testsupport::await(Utils::removeReaderH5());
    testsupport::await(Utils::removeReaderTheme());
    testsupport::await(Utils::removeDocumentSubDir(QStringLiteral("own")));
    // From the data folder "../.." leads above the documents folder. The call must finish without
    // deleting anything there, which the last check of this test confirms for the data folder.
    testsupport::await(Utils::removeDocumentSubDir(QStringLiteral("../..")));
    for (const char *gone : { "/assets", "/index.html", "/favicon.ico", "/theme", "/own" })
        EXPECT_FALSE(QFileInfo::exists(FsEntities::doc() + QLatin1String(gone))) << gone;
    EXPECT_TRUE(QFileInfo(FsEntities::doc()).isDir());
}

TEST(Utils, PathsAndSandbox)
{
    // The result is the "tmp" folder next to the given one, worked out from the text of the path;
    // /x/Library need not exist.
    EXPECT_EQ(Utils::sandBoxTmpDirectoryOf(QStringLiteral("/x/Library")), QStringLiteral("/x/tmp"));
    FsEntities::initDirsSync();
    // There is no such sandbox here, in line with FsEntities::library() being empty in
    // RootsArePrivateFolders, so the lookup throws instead of returning a made-up path.
    EXPECT_THROW(Utils::getSandBoxTmpDirectory(), std::runtime_error);
    EXPECT_EQ(platformPath(QStringLiteral("a/b/c.txt")), QStringLiteral("a/b/c.txt"));
}

TEST(Utils, ExtractZipKeepsEntriesInside)
{
    FsEntities::initDirsSync();
    const QString target = FsEntities::support() + QStringLiteral("/web");
    const QByteArray good
        = testsupport::zipOf({ { QStringLiteral("index.html"), "<html>" }, { QStringLiteral("js/app.js"), "1" } });
    // The return value is the error text, and an empty string means success. Callers have to test
    // it, because failures of this kind are not thrown.
    EXPECT_EQ(Utils::extractZip(good, target), QString());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/js/app.js")));

    const QString other = FsEntities::support() + QStringLiteral("/web2");
    // Taken from web2, this name would land directly in the support folder, and that is where the
    // check below looks for it.
    const QByteArray evil = testsupport::zipOf({ { QStringLiteral("../escaped.txt"), "x" } });
    EXPECT_FALSE(Utils::extractZip(evil, other).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(FsEntities::support() + QStringLiteral("/escaped.txt")));
    EXPECT_FALSE(Utils::extractZip("not a zip", other).isEmpty());

    // An unpacked folder with index.html is left as it is.
    EXPECT_EQ(Utils::unzipAssetZipSync(target), target);

    // This build carries no web app asset: a clear log line, not an exception.
    const QString empty = FsEntities::support() + QStringLiteral("/web3");
    // The capture must exist before the call, or the line would be written before anyone listens.
    testsupport::LogCapture log;
    // The folder path is returned even though nothing was unpacked, so the return value doesn't
    // tell success from failure. The missing index.html does.
    EXPECT_EQ(Utils::unzipAssetZipSync(empty), empty);
    EXPECT_TRUE(log.text().contains(QStringLiteral("assets/web/web.zip"))) << log.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("/index.html")));
}

TEST(PathGuard, Inside)
{
    // What counts is where the name ends up, not whether it contains "..": "sub/../a.txt" resolves
    // to /base/dir/a.txt and passes, "a/../../b" resolves to /base/b and fails. A backslash form
    // is refused too, although POSIX treats the backslash as an ordinary character.
    const struct {
        const char *name;
        bool ok;
    } cases[] = { { "a.txt", true }, { "sub/a.txt", true }, { "sub/../a.txt", true }, { "../a.txt", false },
        { "/etc/passwd", false }, { "", false }, { "a/../../b", false }, { "..\\x", false } };
    for (const auto &c : cases)
        EXPECT_EQ(PathGuard::inside(QStringLiteral("/base/dir"), QLatin1String(c.name)).has_value(), c.ok) << c.name;
}

#include "fs/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The per-user temporary folder has a name anyone can guess: one planted by someone else,
// open to others or a link is never used.
TEST(FsEntitiesTmp, PlantedTemporaryFolderIsNeverUsed)
{
    // This must stay the name that FsEntities picks by itself. The final check with nothing
    // planted proves the match; without it the inequality checks in the loop would pass for any
    // wrong name.
    const QString wanted = QDir::tempPath() + QStringLiteral("/com.brevan.reader-%1").arg(::getuid());
    const struct {
        const char *name;
        std::function<void()> plant;
    } cases[] = {
        { "open to others",
            [&] {
                // mkpath's mode depends on the umask, so chmod sets the open mode explicitly.
                QDir().mkpath(wanted);
                ::chmod(wanted.toLocal8Bit().constData(), 0777);
            } },
        { "another user's",
            [&] {
                QDir().mkpath(wanted);
                ::chmod(wanted.toLocal8Bit().constData(), 0700);
                if (::chown(wanted.toLocal8Bit().constData(), ::getuid() == 0 ? 65534 : 0, gid_t(-1)) != 0)
                    GTEST_SKIP() << "cannot give a folder away here";
            } },
        { "a link",
            [&] {
                // The link's target is a private folder of this user. A check that followed the
                // link would accept it, so the link itself has to be examined.
                QDir().mkpath(wanted + QStringLiteral("-target"));
                ::chmod((wanted + QStringLiteral("-target")).toLocal8Bit().constData(), 0700);
                QFile::link(wanted + QStringLiteral("-target"), wanted);
            } },
        { "a file", [&] { writeFile(wanted, "x"); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // remove deletes a file or a link, rmdir an empty folder; whichever doesn't fit simply
        // fails. Both run before planting and again after the checks, so each case starts with the
        // name free.
        QFile::remove(wanted);
        ::rmdir(wanted.toLocal8Bit().constData());
        c.plant();
        FsEntities::initDirsSync();
        EXPECT_NE(FsEntities::tmp(), wanted);
        // Turning down the planted folder is not enough: the replacement must be private as well.
        EXPECT_TRUE(PrivateFolder::isPrivate(FsEntities::tmp())) << FsEntities::tmp().toStdString();
        QFile::remove(wanted);
        ::rmdir(wanted.toLocal8Bit().constData());
    }
    // Nothing planted: the folder is made private under its own name.
    FsEntities::initDirsSync();
    EXPECT_EQ(FsEntities::tmp(), wanted);
    EXPECT_TRUE(PrivateFolder::isPrivate(wanted));
}

// With HOME unset the folders used to be made at the file-system root.
TEST(FsEntitiesHome, MissingHomeRefusesToStart)
{
    const QByteArray saved = qgetenv("HOME");
    // Empty, the file-system root and a relative path are all unusable as a home. The relative one
    // would make the folders depend on the current directory.
    for (const char *home : { "", "/", "relative/home" }) {
        qputenv("HOME", home);
        EXPECT_THROW(FsEntities::initDirsSync(), std::runtime_error) << home;
    }
    // Unset is a separate case from the empty value tried above, since the environment tells the
    // two apart.
    qunsetenv("HOME");
    EXPECT_THROW(FsEntities::initDirsSync(), std::runtime_error);
    // HOME is process-wide, so it must be restored for later tests. The call after it also shows
    // that earlier failures don't block a later start.
    qputenv("HOME", saved);
    EXPECT_NO_THROW(FsEntities::initDirsSync());
}

// The start-up form does the folder work on a worker; its error still reads as its own.
TEST(FsEntitiesHome, OffThreadInitSetsTheRootsOrFailsWithItsReason)
{
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/");
    try {
        // await rethrows the task's exception in this thread. The check on the message shows that
        // the original text survives the change of threads.
        testsupport::await(FsEntities::initDirs());
        ADD_FAILURE() << "no error without a home";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("HOME is not set")) << e.what();
    }
    qputenv("HOME", saved);
    testsupport::await(FsEntities::initDirs());
    const QString root = testsupport::documentsDir() + QStringLiteral("/com.brevan.reader");
    EXPECT_EQ(FsEntities::doc(), root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/content")).isDir());

    // Once the data folder is there, the work is done at once, without a worker; a deleted
    // sub-folder is made again.
    QDir(root + QStringLiteral("/content")).removeRecursively();
    // The task is checked before anything awaits it, so being ready means that the call did its
    // work before returning. It is then moved into await because a QCoro task can't be copied.
    QCoro::Task<void> again = FsEntities::initDirs();
    EXPECT_TRUE(again.isReady());
    testsupport::await(std::move(again));
    EXPECT_EQ(FsEntities::doc(), root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/content")).isDir());
}

// The roots belong to the context: a nested one (a restart) reads the environment's paths
// without the parent's, and the parent's come back with it.
TEST(FsEntitiesHome, RootsAreStateOfTheContext)
{
    FsEntities::initDirsSync();
    const QString doc = FsEntities::doc();
    const QString elsewhere = testsupport::homeDir() + QStringLiteral("/elsewhere");
    const QByteArray savedHome = qgetenv("HOME");
    {
        // The inner context must be gone before the last check, hence the block. Inside it HOME
        // points elsewhere and doc() follows it without any init call; after it doc() must give
        // the stored value again.
        AppContext restarted;
        qputenv("HOME", elsewhere.toUtf8());
        EXPECT_EQ(FsEntities::doc(), elsewhere + QStringLiteral("/Documents/com.brevan.reader"));
        EXPECT_FALSE(QFileInfo::exists(FsEntities::doc())); // nothing made before start-up
    }
    qputenv("HOME", savedHome);
    EXPECT_EQ(FsEntities::doc(), doc);
}

} // namespace
