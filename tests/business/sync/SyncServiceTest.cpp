#include "business/sync/SyncService.h"

#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsSystem.h"
#include "business/table/Tables.h"
#include "common/ServiceSignals.h"
#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "core/BoundedJson.h"
#include "fs/FsEntities.h"
#include "platform/SecretStore.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::await;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LogCapture;
using testsupport::LoopbackHttpServer;

namespace {

constexpr auto kUser = "reader";
constexpr auto kPassword = "pa55-w0rd!";

// A WebDAV server over loopback: GET, PUT and MKCOL under "/dav/" with Basic authentication;
// 401 on wrong credentials, 404 for a missing file, 409 for a missing parent folder.
class WebDavServer
{
public:
    WebDavServer()
    {
        m_server.routePrefix("*", "/dav/", [this](const HttpRequest &r) { return answer(r); });
    }

    QString root() const { return m_server.url(QStringLiteral("/dav/")); }
    void putFile(const QByteArray &path, const QByteArray &bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_files[path] = bytes;
        m_folders.insert(path.left(path.lastIndexOf('/') + 1));
    }
    std::optional<QByteArray> file(const QByteArray &path) const
    {
        QMutexLocker lock(&m_mutex);
        return m_files.contains(path) ? std::optional(m_files[path]) : std::nullopt;
    }
    // "METHOD path" of every request, in order.
    QStringList log() const
    {
        QStringList out;
        for (const HttpRequest &r : m_server.requests())
            out << QString::fromUtf8(r.method + ' ' + r.path);
        return out;
    }
    void clearLog() { m_server.clearRequests(); }

private:
    HttpResponse answer(const HttpRequest &r)
    {
        const QByteArray expected = "Basic " + QByteArray(kUser).append(':').append(kPassword).toBase64();
        if (r.header("authorization") != expected) {
            HttpResponse refused = HttpResponse::text("no").header("WWW-Authenticate", "Basic realm=\"dav\"");
            refused.status = 401;
            return refused;
        }
        QMutexLocker lock(&m_mutex);
        const QByteArray parent = r.path.left(r.path.lastIndexOf('/', r.path.size() - 2) + 1);
        HttpResponse out = HttpResponse::text({});
        if (r.method == "GET") {
            if (!m_files.contains(r.path))
                out.status = 404;
            else
                out = HttpResponse::text(m_files[r.path], "application/json");
        } else if (r.method == "PUT") {
            if (!m_folders.contains(parent))
                out.status = 409;
            else {
                out.status = m_files.contains(r.path) ? 204 : 201;
                m_files[r.path] = r.body;
            }
        } else if (r.method == "MKCOL") {
            if (m_folders.contains(r.path))
                out.status = 405;
            else if (!m_folders.contains(parent))
                out.status = 409;
            else {
                m_folders.insert(r.path);
                out.status = 201;
            }
        } else {
            out.status = 405;
        }
        return out;
    }

    LoopbackHttpServer m_server;
    mutable QMutex m_mutex;
    QMap<QByteArray, QByteArray> m_files;
    QSet<QByteArray> m_folders { "/dav/" };
};

const QByteArray kRemoteFile = "/dav/com.brevan.reader/read_record.json";
const QString kRemote = QString::fromLatin1(kRemoteFile);

class SyncServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        AppContext::current().setClock(std::move(manual));
        synchro.start();
        testsupport::waitUntil([this] { return !synchro.running(); });
        clock->advance(AutoSynchro::kMinIntervalMs);
    }
    void TearDown() override
    {
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    static void storeBook(const QString &url, qint64 index, qint64 time)
    {
        Book b;
        b.bookUrl = url;
        b.name = url;
        b.order = 1;
        b.durChapterTitle = QStringLiteral("Chapter %1").arg(index);
        b.durChapterIndex = index;
        b.durChapterPos = index * 10;
        b.durChapterTime = time;
        await(Dbm::_getShared().db().transaction<void>(
            [b](db::Connection &c) { db::insertRow(c, tables::companion(b)); }));
    }
    static qint64 chapterOf(const QString &url) { return await(Dbm::book()->get(url)).value().durChapterIndex; }
    static void addAccount(const QString &url, const QString &password = QString::fromLatin1(kPassword))
    {
        WebDavItem item;
        item.url = url;
        item.name = QStringLiteral("dav");
        item.username = QString::fromLatin1(kUser);
        item.password = password;
        await(Dbm::webdavItem()->add(item));
    }
    // A record holding one book at `index`, read at `time`, written at `updateTime`.
    static QByteArray record(const QString &url, qint64 index, qint64 time, qint64 updateTime)
    {
        return QStringLiteral(R"({"list":[{"book_url":"%1","dur_chapter_title":"Chapter %2","dur_chapter_index":%2,)"
                              R"("dur_chapter_pos":%3,"dur_chapter_time":%4}],"update_time":%5})")
            .arg(url)
            .arg(index)
            .arg(index * 10)
            .arg(time)
            .arg(updateTime)
            .toUtf8();
    }
    static std::optional<qint64> updateTimeOf(const std::optional<QByteArray> &bytes)
    {
        if (!bytes)
            return std::nullopt;
        const auto doc = BoundedJson::parse(*bytes);
        return doc ? std::optional(doc->at("update_time").get<qint64>()) : std::nullopt;
    }
    static QByteArray localRecord()
    {
        QFile f(ReadRecordFile::path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    qint64 now() const { return clock->now().toMSecsSinceEpoch(); }

    ManualClock *clock = nullptr;
    AutoSynchro synchro;
};

TEST_F(SyncServiceTest, NewerRemoteIsImportedThenTheMergedRecordUploaded)
{
    WebDavServer dav;
    addAccount(dav.root());
    storeBook(QStringLiteral("a"), 1, 1000);
    storeBook(QStringLiteral("b"), 4, 1000);
    await(ReadRecordFile::exportReadRecord(true));
    clock->advance(10'000);
    // Another device read further in "a" after this one's last export.
    dav.putFile(kRemoteFile, record(QStringLiteral("a"), 7, 5000, now() - 5000));

    EXPECT_TRUE(await(synchro.sync()));

    EXPECT_EQ(chapterOf(QStringLiteral("a")), 7);
    EXPECT_EQ(chapterOf(QStringLiteral("b")), 4);
    // The local record is exported again and, being newer, replaces the remote one.
    const std::optional<QByteArray> remote = dav.file(kRemoteFile);
    EXPECT_EQ(updateTimeOf(remote), now());
    EXPECT_EQ(remote, localRecord());
    EXPECT_TRUE(remote->contains(R"("book_url":"b")"));
}

TEST_F(SyncServiceTest, OnlyTheNewestRemoteIsTakenAndTheLocalUploadedWhereOlder)
{
    WebDavServer fresh; // no folder yet
    WebDavServer older;
    WebDavServer newer;
    addAccount(fresh.root());
    addAccount(older.root());
    addAccount(newer.root());
    storeBook(QStringLiteral("a"), 2, 1000);
    // Both are newer than the last local export; only the newest is imported.
    older.putFile(kRemoteFile, record(QStringLiteral("a"), 1, 1500, now() - 1));
    // Ahead of this device's clock: still newer after the export, so never overwritten.
    const QByteArray ahead = record(QStringLiteral("a"), 3, 2000, now() + 3'600'000);
    newer.putFile(kRemoteFile, ahead);

    EXPECT_TRUE(await(synchro.sync()));

    EXPECT_EQ(fresh.log(),
        QStringList({ "GET " + kRemote, "PUT " + kRemote, "MKCOL /dav/com.brevan.reader/", "PUT " + kRemote }));
    EXPECT_EQ(fresh.file(kRemoteFile), localRecord());
    EXPECT_EQ(older.file(kRemoteFile), localRecord());
    EXPECT_EQ(newer.file(kRemoteFile), ahead);
    EXPECT_EQ(chapterOf(QStringLiteral("a")), 3);
}

TEST_F(SyncServiceTest, RunsOnceAMinuteAndNeverTwiceAtOnce)
{
    WebDavServer dav;
    addAccount(dav.root());
    AutoSynchro stopped;
    EXPECT_FALSE(await(stopped.sync()));
    EXPECT_TRUE(dav.log().isEmpty());

    QCoro::Task<bool> first = synchro.sync();
    EXPECT_TRUE(synchro.running());
    clock->advance(AutoSynchro::kMinIntervalMs); // past the gate: only the running sync stops a second
    EXPECT_FALSE(await(synchro.sync()));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(dav.log().count("GET " + kRemote), 1);

    EXPECT_TRUE(await(synchro.sync()));
    clock->advance(AutoSynchro::kMinIntervalMs - 1);
    EXPECT_FALSE(await(synchro.sync()));
    clock->advance(1);
    EXPECT_TRUE(await(synchro.sync()));
    EXPECT_EQ(dav.log().count("GET " + kRemote), 3);
}

TEST_F(SyncServiceTest, AStoppedSyncDoesNothingUntilStartedAgain)
{
    WebDavServer dav;
    addAccount(dav.root());
    synchro.stop();
    EXPECT_FALSE(synchro.started());
    EXPECT_FALSE(await(synchro.sync()));
    EXPECT_TRUE(dav.log().isEmpty());

    synchro.start(); // runs one at once
    testsupport::waitUntil([this] { return !synchro.running(); });
    EXPECT_EQ(dav.log().count("GET " + kRemote), 1);
}

TEST_F(SyncServiceTest, UnusableRemoteRecordIsRefusedAndTheLocalKept)
{
    AutoSynchro::maxRecordBytes = 4096;
    struct Case {
        const char *name;
        QByteArray body;
        const char *logged;
    };
    // Newer than any local record, and over the cap.
    const QByteArray huge
        = record(QStringLiteral("a"), 9, 9000, 99999999999999)
              .replace("\"list\":[", QByteArray("\"pad\":\"" + QByteArray(5000, 'x') + "\",\"list\":["));
    const Case cases[] = {
        { "empty", "", "it is empty" },
        { "damaged", "{\"list\":[{\"book_url\":\"a\"", "it is not JSON" },
        { "deep", QByteArray(600, '[') + QByteArray(600, ']'), "it is not JSON" },
        { "not an object", "[1,2]", "not a JSON object" },
        { "no list", R"({"update_time":99999999999999})", "list is not an array" },
        { "text time", R"({"list":[],"update_time":"99999999999999"})", "update_time is not a whole number" },
        { "huge", huge, "larger than 4096 bytes" },
        { "text index", R"({"list":[{"book_url":"a","dur_chapter_index":"9"}],"update_time":99999999999999})",
            "cannot be imported" },
    };
    storeBook(QStringLiteral("a"), 2, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebDavServer dav;
        addAccount(dav.root());
        dav.putFile(kRemoteFile, c.body);
        LogCapture log;
        EXPECT_TRUE(await(synchro.sync()));
        EXPECT_TRUE(log.text().contains(QLatin1String(c.logged))) << log.text().toStdString();
        EXPECT_EQ(chapterOf(QStringLiteral("a")), 2);
        EXPECT_EQ(updateTimeOf(localRecord()), now());
        await(Dbm::webdavItem()->remove(await(Dbm::webdavItem()->gets()).front().id));
        clock->advance(AutoSynchro::kMinIntervalMs);
    }
}

// A local record over the cap is read no further than the cap and not uploaded: the remote
// stays as it was.
TEST_F(SyncServiceTest, LocalRecordOverTheCapIsNotUploaded)
{
    WebDavServer dav;
    addAccount(dav.root());
    storeBook(QStringLiteral("a"), 2, 1000);
    const QByteArray remote = record(QStringLiteral("a"), 1, 500, 1);
    dav.putFile(kRemoteFile, remote);
    await(ReadRecordFile::exportReadRecord(true));
    const qsizetype localSize = localRecord().size();
    ASSERT_GT(localSize, 40);
    AutoSynchro::maxRecordBytes = 40;
    LogCapture log;

    EXPECT_TRUE(await(synchro.sync()));

    EXPECT_TRUE(log.text().contains(QLatin1String("it is too large"))) << log.text().toStdString();
    EXPECT_EQ(dav.file(kRemoteFile), remote);
    EXPECT_EQ(chapterOf(QStringLiteral("a")), 2);
}

TEST_F(SyncServiceTest, FailingAccountsDoNotStopTheOthersAndNoPasswordIsLogged)
{
    // A redirect is not followed: the credentials never reach the other server.
    LoopbackHttpServer elsewhere;
    LoopbackHttpServer redirecting;
    redirecting.routePrefix(
        "*", "/dav/", [target = elsewhere.url(QStringLiteral("/dav/x")).toUtf8()](const HttpRequest &) {
            return HttpResponse::redirect(302, target);
        });
    addAccount(redirecting.url(QStringLiteral("/dav/")));
    LoopbackHttpServer disabled;
    WebDavItem off;
    off.url = disabled.url(QStringLiteral("/dav/"));
    off.enable = 0;
    await(Dbm::webdavItem()->add(off));
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    WebDavServer dav;
    addAccount(QStringLiteral("http://127.0.0.1:%1/dav/").arg(closedPort));
    addAccount(dav.root(), QStringLiteral("wrong-") + QString::fromLatin1(kPassword));
    addAccount(QStringLiteral("ftp://127.0.0.1/dav/"));
    addAccount(dav.root());
    storeBook(QStringLiteral("a"), 1, 1000);
    dav.putFile(kRemoteFile, record(QStringLiteral("a"), 5, 5000, now() + 1));

    LogCapture log;
    EXPECT_TRUE(await(synchro.sync()));

    EXPECT_EQ(chapterOf(QStringLiteral("a")), 5);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QLatin1String("skipped: not an http or https address"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("ERROR[GET][401]"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(kPassword)));
    EXPECT_FALSE(text.contains(QLatin1String(QByteArray(kUser).append(':').append(kPassword).toBase64())));
    EXPECT_FALSE(text.contains(QLatin1String("Basic ")));
    EXPECT_EQ(redirecting.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_TRUE(disabled.requests().isEmpty());
}

TEST_F(SyncServiceTest, ServiceStartsTheReadRecordSyncOnlyWhenAutoSyncIsOn)
{
    PrefsSystem::autoSync(false);
    SyncService off;
    off.onRegistered();
    EXPECT_FALSE(off.readRecordSync()->started());

    PrefsSystem::autoSync(true);
    QFile::remove(ReadRecordFile::path());
    SyncService on;
    on.onRegistered();
    EXPECT_TRUE(on.readRecordSync()->started());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !on.readRecordSync()->running(); }));
    EXPECT_TRUE(QFile::exists(ReadRecordFile::path()));
}

// Every failure of the background sync reaches the user once per kind, naming the account by its
// label only, and again after a sync without failures.
TEST_F(SyncServiceTest, SyncErrorsAreToldOncePerKindUntilASyncSucceeds)
{
    struct Notice {
        WriteNotice::Kind kind;
        QString text;
    };
    std::vector<Notice> told;
    QObject::connect(&ServiceSignals::current(), &ServiceSignals::writeFailed, &ServiceSignals::current(),
        [&told](WriteNotice::Kind kind, const QString &text) {
            told.push_back({ kind, text });
        });

    WebDavServer good;
    addAccount(good.root());
    storeBook(QStringLiteral("a"), 1, 1000);

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // Serves a damaged record and takes uploads without keeping them.
    LoopbackHttpServer damaged;
    damaged.routePrefix("*", "/dav/", [](const HttpRequest &r) {
        HttpResponse out = HttpResponse::text("{\"list\":[", "application/json");
        out.status = r.method == "GET" ? 200 : 201;
        return out;
    });
    // Reads find nothing, writes fail.
    LoopbackHttpServer readOnly;
    readOnly.routePrefix("*", "/dav/", [](const HttpRequest &r) {
        HttpResponse out = HttpResponse::text("no");
        out.status = r.method == "GET" ? 404 : 500;
        return out;
    });
    WebDavServer refusing;

    struct Case {
        const char *name;
        QString url;
        QString password;
        WriteNotice::Kind kind;
        const char *said;
    };
    const QString password = QString::fromLatin1(kPassword);
    const Case cases[] = {
        { "unreachable, credentials in the address",
            QStringLiteral("http://reader:leaked-pw@127.0.0.1:%1/dav/").arg(closedPort), password,
            WriteNotice::Kind::syncFetch, "127.0.0.1" },
        { "wrong password", refusing.root(), QStringLiteral("wrong-") + password, WriteNotice::Kind::syncFetch, "401" },
        { "unusable address", QStringLiteral("ftp://reader:leaked-pw@127.0.0.1/dav/"), password,
            WriteNotice::Kind::syncFetch, "not an http or https address" },
        { "damaged remote record", damaged.url(QStringLiteral("/dav/")), password, WriteNotice::Kind::syncRecord,
            "not JSON" },
        { "upload refused", readOnly.url(QStringLiteral("/dav/")), password, WriteNotice::Kind::syncUpload, "500" },
    };
    auto syncAgain = [this] {
        clock->advance(AutoSynchro::kMinIntervalMs);
        EXPECT_TRUE(await(synchro.sync()));
    };
    auto failingId = [] {
        for (const WebDavItem &item : await(Dbm::webdavItem()->gets()))
            if (item.id != 1)
                return item.id;
        return qint64(-1);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        addAccount(c.url, c.password);
        syncAgain();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, c.kind);
        const QString text = told[0].text;
        EXPECT_TRUE(text.startsWith(QLatin1String("dav "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.said))) << text.toStdString();
        for (const QString &secret : { password, QStringLiteral("leaked-pw"), QStringLiteral("reader:"),
                 QString::fromLatin1(QByteArray(kUser).append(':').append(kPassword).toBase64()) })
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();

        syncAgain(); // the same failure again: not told twice
        EXPECT_EQ(told.size(), 1u);

        const qint64 id = failingId();
        await(Dbm::webdavItem()->remove(id));
        syncAgain(); // a sync without failures
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(good.file(kRemoteFile), localRecord());

        addAccount(c.url, c.password);
        syncAgain(); // failing again after a success: told again
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[1].kind, c.kind);
        await(Dbm::webdavItem()->remove(failingId()));
        syncAgain();
    }

    // Several kinds in one sync: each is told once.
    told.clear();
    addAccount(QStringLiteral("http://127.0.0.1:%1/dav/").arg(closedPort));
    addAccount(damaged.url(QStringLiteral("/dav/")));
    addAccount(readOnly.url(QStringLiteral("/dav/")));
    syncAgain();
    std::vector<WriteNotice::Kind> kinds;
    for (const Notice &n : told)
        kinds.push_back(n.kind);
    EXPECT_EQ(kinds,
        std::vector({ WriteNotice::Kind::syncFetch, WriteNotice::Kind::syncRecord, WriteNotice::Kind::syncUpload }));
    syncAgain();
    EXPECT_EQ(told.size(), 3u);
}

// A password an older version stored in the clear is sealed when the accounts load; while the
// secret store is locked it stays as it was, still usable, and the next load seals it.
TEST_F(SyncServiceTest, PlainPasswordsAreSealedWhenTheAccountsLoad)
{
    const QString keyFile = QDir(FsEntities::support()).filePath(QStringLiteral("secret.key"));
    auto writeKeyFile = [&keyFile](const QByteArray &content) {
        QFile f(keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    auto storedPasswords = [] {
        QStringList out;
        for (const db::SqlRow &row :
            await(Dbm::_getShared().db().customSelect(QStringLiteral("SELECT password FROM webdavItems ORDER BY id;"))))
            out << row.text(QStringLiteral("password"));
        return out;
    };
    WebDavServer dav;
    storeBook(QStringLiteral("a"), 1, 1000);
    dav.putFile(kRemoteFile, record(QStringLiteral("a"), 5, 5000, now() + 1));
    // Rows of an older version: one password in the clear, one account without a password.
    await(Dbm::_getShared().db().customStatement(
        QStringLiteral("INSERT INTO webdavItems (url, name, username, password, extra, reserved, enable) VALUES "
                       "(?, 'dav', ?, ?, '', '', 1), ('http://127.0.0.1:1/', 'open', '', '', '', '', 0);"),
        { dav.root(), QString::fromLatin1(kUser), QString::fromLatin1(kPassword) }));
    writeKeyFile("damaged"); // the key cannot be reached

    SyncService service;
    await(service.loadWebdav());
    ASSERT_EQ(service.items().size(), 2u);
    EXPECT_EQ(service.items()[0].password, QString::fromLatin1(kPassword));
    EXPECT_EQ(storedPasswords(), QStringList({ QString::fromLatin1(kPassword), QString() }));
    // The background sync loads them too and still signs in with the plain one.
    EXPECT_TRUE(await(synchro.sync()));
    EXPECT_EQ(chapterOf(QStringLiteral("a")), 5);
    EXPECT_EQ(storedPasswords(), QStringList({ QString::fromLatin1(kPassword), QString() }));

    writeKeyFile(QByteArray(32, '\x07').toBase64()); // reachable again
    await(service.loadWebdav());
    const QStringList sealed = storedPasswords();
    EXPECT_TRUE(SecretStore::isProtected(sealed[0])) << sealed[0].toStdString();
    EXPECT_FALSE(sealed[0].contains(QLatin1String(kPassword)));
    EXPECT_EQ(sealed[1], QString()); // nothing to seal
    EXPECT_EQ(service.items()[0].password, QString::fromLatin1(kPassword));
    await(service.loadWebdav()); // sealed once: the next load leaves it
    EXPECT_EQ(storedPasswords(), sealed);

    // The background sync seals what it loads as well.
    await(Dbm::_getShared().db().customStatement(
        QStringLiteral("UPDATE webdavItems SET password = ? WHERE name = 'dav';"), { QString::fromLatin1(kPassword) }));
    clock->advance(AutoSynchro::kMinIntervalMs);
    EXPECT_TRUE(await(synchro.sync()));
    EXPECT_TRUE(SecretStore::isProtected(storedPasswords()[0]));
    EXPECT_TRUE(dav.log().contains("PUT " + kRemote));
}

} // namespace
