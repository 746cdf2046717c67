#include "business/sync/NetSynchro.h"

#include "business/sync/SyncService.h"
#include "business/sync/WebDavClient.h"
#include "context/CheckedSaveFile.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WebDavServer.h"
#include "tests/support/ZipEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sys/types.h>

using testsupport::await;
using testsupport::errorOf;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;
using testsupport::WebDavServer;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(CheckedSaveFile::writeWhole(path, bytes), QString());
}

// Every file under `dir` (relative path -> bytes), status containers left out.
std::map<QString, QByteArray> treeOf(const QString &dir, bool syncedOnly = true)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (syncedOnly && rel.startsWith(QLatin1String("net_sync_")))
            continue;
        out[rel] = readAll(path);
    }
    return out;
}

class NetSynchroTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.error(), QString()); }

    WebDavItem account(qint64 id, QString password = QString::fromLatin1(WebDavServer::kPassword)) const
    {
        WebDavItem item;
        item.id = id;
        item.name = QStringLiteral("loopback");
        item.url = server.url();
        item.username = QString::fromLatin1(WebDavServer::kUser);
        item.password = password;
        return item;
    }
    // One device: a data folder and its own status store (account ids differ per device).
    std::unique_ptr<WebDavSync> device(const QTemporaryDir &dir, qint64 id)
    {
        auto sync = std::make_unique<WebDavSync>(account(id), dir.path());
        await(sync->setup());
        return sync;
    }
    QString remote(const QString &rel) const { return server.root() + QStringLiteral("/com.brevan.reader/") + rel; }

    WebDavServer server;
    QTemporaryDir a, b;
};

TEST_F(NetSynchroTest, ListingGivesNestedFilesWithTheirETagsAndLeavesOutFoldersAndEmptyFiles)
{
    writeFile(remote(QStringLiteral("data/reader.sqlite")), "db");
    writeFile(remote(QStringLiteral("book/a/b/深.txt")), "nested");
    writeFile(remote(QStringLiteral("book/empty.txt")), "");
    QDir().mkpath(remote(QStringLiteral("font/none")));
    WebDavSync sync(account(1), a.path());

    std::map<QString, SynchroFile> byPath;
    for (const SynchroFile &f : await(sync.getRemoteFiles()))
        byPath[f.path] = f;

    ASSERT_EQ(byPath.size(), 2u);
    const SynchroFile &deep = byPath.at(QStringLiteral("book/a/b/深.txt"));
    EXPECT_EQ(deep.size, 6);
    EXPECT_FALSE(deep.eTag.value_or(QString()).isEmpty());
    EXPECT_EQ(deep.localPath, a.filePath(QStringLiteral("book/a/b/深.txt")));
    EXPECT_TRUE(byPath.count(QStringLiteral("data/reader.sqlite")));
}

TEST_F(NetSynchroTest, SetupMakesTheFolderOnceAndDeleteTakesFilesAndFolders)
{
    WebDavSync sync(account(1), a.path());
    await(sync.setup());
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/com.brevan.reader")).isDir());
    writeFile(remote(QStringLiteral("book/x.txt")), "x");
    await(sync.setup()); // the folder is there: nothing happens to it
    EXPECT_EQ(readAll(remote(QStringLiteral("book/x.txt"))), "x");

    SynchroFile folder;
    folder.path = QStringLiteral("book");
    await(sync.removeFile(folder));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("book"))));
    SynchroFile missing;
    missing.path = QStringLiteral("book/never.txt");
    EXPECT_EQ(errorOf(sync.removeFile(missing)), QString()); // 404 counts as deleted
}

TEST_F(NetSynchroTest, ConnectionTestNamesWhatIsWrong)
{
    struct Case {
        const char *name;
        QString url;
        QString password;
        bool passes;
        const char *errorHas;
    };
    LoopbackHttpServer html;
    html.routePrefix(
        "*", "/", [](const HttpRequest &) { return HttpResponse::text("<html>login</html>", "text/html"); });
    const Case cases[] = {
        { "right password", server.url(), QString::fromLatin1(WebDavServer::kPassword), true, "" },
        { "wrong password", server.url(), QStringLiteral("wrong"), false, "401" },
        { "not a WebDAV server", html.url(QStringLiteral("/")), QStringLiteral("x"), false, "WebDAV" },
        { "nothing listens", QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("x"), false, "" },
        { "not an address", QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("x"), false, "http" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebDavItem item = account(1, c.password);
        item.url = c.url;
        WebDavClient client(item);
        const QString error = client.addressError().isEmpty() ? errorOf(client.ping()) : client.addressError();
        if (c.passes)
            EXPECT_EQ(error, QString());
        else
            EXPECT_TRUE(!error.isEmpty() && error.contains(QString::fromLatin1(c.errorHas))) << error.toStdString();
    }
}

TEST_F(NetSynchroTest, AnAnswerThatIsNotWebDavIsAnErrorNotAnEmptyFolder)
{
    LoopbackHttpServer html;
    html.routePrefix(
        "*", "/", [](const HttpRequest &) { return HttpResponse::text("<html>please log in</html>", "text/html"); });
    WebDavItem item = account(1);
    item.url = html.url(QStringLiteral("/"));
    WebDavSync sync(item, a.path());
    EXPECT_TRUE(errorOf(sync.getRemoteFiles()).contains(QLatin1String("WebDAV")));
    writeFile(a.filePath(QStringLiteral("book/x.txt")), "x");
    const NetSynchro::Result result = await(sync.upload());
    EXPECT_TRUE(result.error.contains(QLatin1String("WebDAV"))) << result.error.toStdString();
    EXPECT_FALSE(sync.uploading());
    EXPECT_EQ(sync.uploadProgress(), 1.0);
}

TEST_F(NetSynchroTest, UploadSendsOnlyWhatChangedAndRemovesWhatIsGoneLocally)
{
    writeFile(a.filePath(QStringLiteral("data/reader.sqlite")), "database");
    writeFile(a.filePath(QStringLiteral("book/one.txt")), "one");
    writeFile(a.filePath(QStringLiteral("GetStorage.gs")), "{}");
    writeFile(a.filePath(QStringLiteral("content/c.txt")), "not synced");
    writeFile(a.filePath(QStringLiteral("cover/c.jpg")), "not synced");
    writeFile(remote(QStringLiteral("book/stale.txt")), "only on the server");
    auto sync = device(a, 1);

    NetSynchro::Result first = await(sync->upload());
    EXPECT_EQ(first.error, QString());
    EXPECT_EQ(first.succeeded, 3);
    EXPECT_EQ(first.failed, 0);
    EXPECT_EQ(treeOf(server.root() + QStringLiteral("/com.brevan.reader")),
        (std::map<QString, QByteArray> { { QStringLiteral("GetStorage.gs"), "{}" },
            { QStringLiteral("book/one.txt"), "one" }, { QStringLiteral("data/reader.sqlite"), "database" } }));

    NetSynchro::Result again = await(sync->upload());
    EXPECT_EQ(again.succeeded, 0);
    EXPECT_EQ(sync->uploadProgress(), 1.0);

    // Same size, new content and time: the time tells it changed.
    QFile::remove(a.filePath(QStringLiteral("book/one.txt")));
    writeFile(a.filePath(QStringLiteral("book/one.txt")), "ONE");
    QFile f(a.filePath(QStringLiteral("book/one.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    NetSynchro::Result changed = await(sync->upload());
    EXPECT_EQ(changed.succeeded, 1);
    EXPECT_EQ(readAll(remote(QStringLiteral("book/one.txt"))), "ONE");
}

TEST_F(NetSynchroTest, TwoDevicesConvergeThroughTheServer)
{
    writeFile(a.filePath(QStringLiteral("data/reader.sqlite")), "database of a");
    writeFile(a.filePath(QStringLiteral("book/one.txt")), "one");
    writeFile(a.filePath(QStringLiteral("font/f.ttf")), "font");
    writeFile(b.filePath(QStringLiteral("book/one.txt")), "old one of b");
    writeFile(b.filePath(QStringLiteral("book/b-only.txt")), "kept");
    auto devA = device(a, 1);
    auto devB = device(b, 2);
    bool closed = false;
    NetSynchro::closeDatabases = [&closed]() -> QCoro::Task<void> {
        closed = true;
        co_return;
    };

    EXPECT_EQ(await(devA->upload()).failed, 0);
    const NetSynchro::Result down = await(devB->download());
    NetSynchro::closeDatabases = nullptr;

    EXPECT_EQ(down.error, QString());
    EXPECT_EQ(down.succeeded, 3);
    EXPECT_TRUE(down.hasDatabase);
    EXPECT_TRUE(closed);
    auto expected = treeOf(a.path());
    expected[QStringLiteral("book/b-only.txt")] = "kept"; // a download never deletes
    EXPECT_EQ(treeOf(b.path()), expected);

    // Nothing changed since: a second download fetches nothing and keeps the database open.
    closed = false;
    const NetSynchro::Result none = await(devB->download());
    EXPECT_EQ(none.succeeded, 0);
    EXPECT_FALSE(none.hasDatabase);
}

TEST_F(NetSynchroTest, ADatabaseThatCannotBeClosedStopsTheDownloadBeforeAnyFile)
{
    writeFile(a.filePath(QStringLiteral("data/reader.sqlite")), "database of a");
    writeFile(a.filePath(QStringLiteral("book/one.txt")), "one");
    EXPECT_EQ(await(device(a, 1)->upload()).failed, 0);
    writeFile(b.filePath(QStringLiteral("book/one.txt")), "kept");
    NetSynchro::closeDatabases = []() -> QCoro::Task<void> {
        throw std::runtime_error("busy");
        co_return;
    };
    auto devB = device(b, 2);
    const NetSynchro::Result result = await(devB->download());
    EXPECT_EQ(result.error, QStringLiteral("backup_netdisk_dbFailure"));
    EXPECT_EQ(readAll(b.filePath(QStringLiteral("book/one.txt"))), "kept");
    EXPECT_FALSE(QFile::exists(b.filePath(QStringLiteral("data/reader.sqlite"))));
    EXPECT_FALSE(devB->downloading());
}

TEST_F(NetSynchroTest, ASecondRunOnTheSameAccountIsRefusedWhileOneRuns)
{
    writeFile(a.filePath(QStringLiteral("book/one.txt")), QByteArray(1 << 20, 'x'));
    auto sync = device(a, 1);
    auto first = sync->upload();
    ASSERT_TRUE(sync->uploading());
    const NetSynchro::Result second = await(sync->download());
    EXPECT_TRUE(second.busy);
    EXPECT_EQ(second.error, QStringLiteral("backup_netdisk_uploading"));
    EXPECT_EQ(await(std::move(first)).succeeded, 1);
    EXPECT_FALSE(sync->uploading());
}

// Restore and file sync share the service's lock: neither starts while the other runs, and the
// refused one changes nothing.
TEST_F(NetSynchroTest, TheServiceRefusesARestoreDuringASyncAndASyncDuringARestore)
{
    FsEntities::initDirsSync();
    const QString kept = QDir(FsEntities::doc()).filePath(QStringLiteral("book/one.txt"));
    writeFile(kept, "old");
    QTemporaryDir in;
    const QString zip = in.filePath(QStringLiteral("r.zip"));
    writeFile(zip, testsupport::zipOf({ { QStringLiteral("book/one.txt"), "restored" } }));
    writeFile(a.filePath(QStringLiteral("book/big.txt")), QByteArray(1 << 20, 'x'));
    WebDavSync sync(account(1), a.path());
    SyncService service;

    auto uploading = service.upload(&sync);
    ASSERT_TRUE(service.busy());
    EXPECT_EQ(await(service.restore(zip)), QStringLiteral("backup_netdisk_busy"));
    EXPECT_EQ(readAll(kept), "old");
    EXPECT_FALSE(QFileInfo::exists(QDir(FsEntities::doc()).filePath(QStringLiteral(".restore"))));
    const NetSynchro::Result uploaded = await(std::move(uploading));
    EXPECT_EQ(uploaded.error, QString());
    EXPECT_EQ(uploaded.succeeded, 1);
    EXPECT_FALSE(service.busy());

    QTemporaryDir other;
    WebDavSync fresh(account(2), other.path());
    auto restoring = service.restore(zip);
    ASSERT_TRUE(service.busy());
    for (const bool up : { true, false }) {
        const NetSynchro::Result refused = await(up ? service.upload(&fresh) : service.download(&fresh));
        EXPECT_TRUE(refused.busy) << up;
        EXPECT_EQ(refused.succeeded + refused.failed, 0) << up;
    }
    EXPECT_EQ(await(std::move(restoring)), QString());
    EXPECT_EQ(readAll(kept), "restored");
    EXPECT_TRUE(treeOf(other.path()).empty()) << "the refused download fetched nothing";
    EXPECT_FALSE(service.busy());
}

TEST_F(NetSynchroTest, TheSameAccountGivesTheSameInstanceUntilItChanges)
{
    WebDavItem item = account(7);
    WebDavSync *first = WebDavSync::forAccount(item);
    EXPECT_EQ(WebDavSync::forAccount(item), first);
    item.name = QStringLiteral("renamed");
    EXPECT_EQ(WebDavSync::forAccount(item), first);
    item.password = QStringLiteral("new");
    WebDavSync *rebuilt = WebDavSync::forAccount(item);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->item().password, QStringLiteral("new"));
}

// kill -9 during a download: every local file is its old or its new self, never a part.
TEST_F(NetSynchroTest, AKillDuringADownloadLeavesEveryLocalFileWhole)
{
    std::map<QString, QByteArray> old, fresh;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("book/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        fresh[name] = QByteArray(300000 + i, char('A' + i % 20));
        old[name] = QByteArray(1000 + i, char('a' + i % 20));
        writeFile(a.filePath(name), fresh[name]);
        writeFile(b.filePath(name), old[name]);
    }
    EXPECT_EQ(await(device(a, 1)->upload()).failed, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProgram(QStringLiteral(READER_SYNC_CHILD));
        child.setArguments({ QStringLiteral("download"), b.path(), server.url(),
            QString::fromLatin1(WebDavServer::kUser), QString::fromLatin1(WebDavServer::kPassword) });
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        // Killed once the first file is in place, then (second round) after the run ends.
        testsupport::waitUntil(
            [&] {
                if (round == 1)
                    return child.state() == QProcess::NotRunning;
                return std::any_of(fresh.begin(), fresh.end(),
                    [&](const auto &file) { return readAll(b.filePath(file.first)) == file.second; });
            },
            std::chrono::seconds(30));
        if (const qint64 pid = child.processId(); pid > 0 && child.state() != QProcess::NotRunning)
            ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished();
        for (const auto &[name, bytes] : treeOf(b.path()))
            EXPECT_TRUE(bytes == old[name] || bytes == fresh[name]) << name.toStdString();
        if (round == 1)
            EXPECT_EQ(treeOf(b.path()), fresh);
    }
}

TEST(ICloudSyncTest, TheContainerFolderActsAsTheRemoteSide)
{
    QTemporaryDir a, b, container;
    writeFile(a.filePath(QStringLiteral("book/one.txt")), "one");
    writeFile(a.filePath(QStringLiteral("theme/t.json")), "{}");
    ICloudSync up(container.path(), a.path());
    await(up.setup());
    EXPECT_EQ(await(up.upload()).succeeded, 2);
    EXPECT_EQ(await(up.upload()).succeeded, 0); // unchanged files are known by their time
    EXPECT_GT(up.lastSync(), 0);

    ICloudSync down(container.path(), b.path());
    EXPECT_EQ(await(down.download()).succeeded, 2);
    EXPECT_EQ(treeOf(b.path()), treeOf(a.path()));

    SynchroFile outside;
    outside.path = QStringLiteral("../escape.txt");
    EXPECT_TRUE(errorOf(up.removeFile(outside)).contains(QLatin1String("invalid relativePath")));
}

} // namespace
