/*
 * Tests image downloading and its disk cache against servers on the loopback address.
 * DioGetResponse turns headers into a lifetime, tag and file extension; DioHttpFileService follows
 * redirects and enforces time and size limits; DioCacheManager stores the files with a record of
 * them and limits parallel downloads. Several limits and the log printer are static, so a test
 * that changes one affects later tests unless it is put back. Tests count the requests a server
 * received to tell a cache hit from a new download.
 */
#include "business/network/DioCacheManager.h"
#include "business/network/DioHttpFileService.h"
#include "business/network/NM.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"

#include "tests/business/network/CatchingAwait.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using catching::await;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

// A fixed receiving time makes the computed lifetime independent of when the test runs.
DioGetResponse answerWith(QList<QPair<QByteArray, QByteArray>> headers)
{
    DioGetResponse r;
    r.receivedTime = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    r.statusCode = 200;
    r.headers = std::move(headers);
    return r;
}

TEST(DioGetResponseTest, ValidTillFollowsCacheControl)
{
    // seconds is the expected lifetime after receivedTime; 604800 is the default of seven days (7
    // * 86400). Directives are applied from left to right and the last usable one wins, so
    // "no-cache, max-age=60" gives 60 and the reverse order 0. A max-age that is zero, negative or
    // unparsable is passed over and does not shorten the default.
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 seconds;
    } cases[] = {
        { "max-age of an hour", { { "Cache-Control", "max-age=3600" } }, 3600 },
        { "no header gives seven days", {}, 604800 },
        { "private, max-age=0 keeps seven days", { { "cache-control", "private, max-age=0" } }, 604800 },
        { "no-cache gives zero", { { "cache-control", "no-cache" } }, 0 },
        { "later max-age wins over no-cache", { { "cache-control", "no-cache, max-age=60" } }, 60 },
        { "later no-cache wins over max-age", { { "cache-control", "max-age=60, no-cache" } }, 0 },
        { "negative max-age is ignored", { { "cache-control", "max-age=-5" } }, 604800 },
        { "unparsable max-age is ignored", { { "cache-control", "max-age=soon" } }, 604800 },
        { "parts are trimmed and lower-cased", { { "cache-control", " MAX-AGE=120 " } }, 120 },
    };
    for (const Case &c : cases) {
        const DioGetResponse r = answerWith(c.headers);
        EXPECT_EQ(r.receivedTime.secsTo(r.validTill()), c.seconds) << c.name;
    }
}

TEST(DioGetResponseTest, LengthETagAndExtension)
{
    // A missing or unparsable length is -1 and a missing tag is the text "-1". The extension
    // ignores case and anything after the semicolon. A type not in the table falls back to its
    // subtype, as with avif, whereas svg+xml needs the table to become .svg.
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 length;
        QString eTag;
        QString extension;
    } cases[] = {
        { "nothing given", {}, -1, "-1", "" },
        { "jpeg with a charset",
            { { "Content-Type", "image/jpeg; charset=utf-8" }, { "Content-Length", "12" }, { "ETag", "\"v1\"" } }, 12,
            "\"v1\"", ".jpg" },
        { "type missing from the table", { { "content-type", "image/avif" } }, -1, "-1", ".avif" },
        { "upper-case type", { { "content-type", "IMAGE/PNG" } }, -1, "-1", ".png" },
        { "icon type", { { "content-type", "image/vnd.microsoft.icon" } }, -1, "-1", ".ico" },
        { "svg", { { "content-type", "image/svg+xml" } }, -1, "-1", ".svg" },
        { "a length that does not parse", { { "content-length", "many" } }, -1, "-1", "" },
    };
    for (const Case &c : cases) {
        const DioGetResponse r = answerWith(c.headers);
        EXPECT_EQ(r.contentLength(), c.length) << c.name;
        EXPECT_EQ(r.eTag(), c.eTag) << c.name;
        EXPECT_EQ(r.fileExtension(), c.extension) << c.name;
    }
}

class FileServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook is static and captures this, so TearDown has to clear it before the fixture is
        // destroyed; a later log line would otherwise write into a dead object.
        NM::printer = [this](const QString &l) { lines.append(l); };
    }
    void TearDown() override
    {
        NM::printer = nullptr;
        // Puts back the static limit that one of the tests lowers to 150 ms.
        DioHttpFileService::timeout = std::chrono::milliseconds(60000);
    }
    QString failureOf(const QString &url)
    {
        try {
            await(service.get(url));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    DioHttpFileService service;
    QStringList lines;
};

TEST_F(FileServiceTest, RedirectsAreFollowedAndLoggedPerHop)
{
    LoopbackHttpServer server;
    // The Location is relative: resolved against /covers/a it becomes /covers/b?size=2, not /b.
    server.route("/covers/a", HttpResponse::redirect(302, "b?size=2"));
    server.route("/covers/b", HttpResponse::redirect(301, "/final/c%2Fd.png"));
    server.route("/final/c%2Fd.png", HttpResponse::text("PNG", "image/png"));
    // Catches a client that decodes %2F on the way: it would ask for this path and receive the
    // wrong body.
    server.route("/final/c/d.png", HttpResponse::text("WRONG", "image/png"));

    const DioGetResponse r = await(service.get(server.url("/covers/a")));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, "PNG");
    EXPECT_EQ(r.fileExtension(), ".png");
    // Only the redirects are logged, not the final 200, and the value in the query is masked.
    const QStringList expected {
        "DioHttpFileService statusCode: 302 " + server.url("/covers/a"),
        "DioHttpFileService statusCode: 301 " + server.url("/covers/b?size=***"),
    };
    EXPECT_EQ(lines, expected);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.at(1).target, "/covers/b?size=2"); // relative to the URL that got the 302
    EXPECT_EQ(requests.at(2).target, "/final/c%2Fd.png"); // not percent-decoded
}

TEST_F(FileServiceTest, BadRedirectsAndAnswersFail)
{
    LoopbackHttpServer server;
    server.route("/nowhere", HttpResponse { .status = 302, .headers = {}, .body = "" });
    server.route("/loop", HttpResponse::redirect(302, "/loop"));
    server.route("/to-file", HttpResponse::redirect(302, "file:///etc/passwd"));
    server.route("/to-ftp", HttpResponse::redirect(307, "ftp://127.0.0.1/x"));
    server.route("/not-modified", HttpResponse { .status = 304, .headers = {}, .body = "" });
    server.route("/stalled", HttpResponse { .status = 200, .headers = {}, .body = "x", .delayMs = 3000 });
    // Far below the 3000 ms delay of /stalled, so that case fails by time-out without a long wait.
    DioHttpFileService::timeout = std::chrono::milliseconds(150);

    struct Case {
        const char *path;
        const char *error;
    } cases[] = {
        { "/nowhere", "Redirect location is missing" },
        { "/loop", "Too many redirects" },
        { "/to-file", "Redirect to an unsupported scheme" },
        { "/to-ftp", "Redirect to an unsupported scheme" },
        { "/not-modified", "Http status error [304]" },
        { "/missing", "Http status error [404]" },
        { "/stalled", "Image download timed out" },
    };
    // The second failureOf runs only when the check fails, because gtest evaluates the streamed
    // message only then. The request count for /loop below relies on this.
    for (const Case &c : cases)
        EXPECT_TRUE(failureOf(server.url(c.path)).startsWith(c.error))
            << c.path << ": " << failureOf(server.url(c.path)).toStdString();
    // The first request plus one for each redirect that may be followed.
    EXPECT_EQ(server.count("/loop"), DioHttpFileService::maxRedirects + 1);
}

class ImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Discards log lines. The lambda captures nothing, so it may stay installed after the
        // fixture is gone.
        NM::printer = [](const QString &) {};
    }
};

TEST_F(ImageCacheTest, FilesAreCachedUntilTheyExpire)
{
    LoopbackHttpServer server;
    server.route("/cover.jpg", HttpResponse::text("JPEG1", "image/jpeg").header("Cache-Control", "max-age=3600"));
    auto &cache = DioCacheManager::instance();
    // The app's own cache folder, never the temporary folder every user shares.
    EXPECT_EQ(cache.folder(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/com.brevan.reader/dio_file_cache");
    EXPECT_FALSE(cache.folder().startsWith(QDir::tempPath()));

    const QString first = await(cache.getSingleFile(server.url("/cover.jpg")));
    EXPECT_TRUE(first.startsWith(cache.folder() + "/"));
    EXPECT_TRUE(first.endsWith(".jpg"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "JPEG1");
    EXPECT_EQ(await(cache.getSingleFile(server.url("/cover.jpg"))), first);
    EXPECT_EQ(server.count("/cover.jpg"), 1);

    // The record outlives the manager (written as it goes).
    AppContext::current().take<DioCacheManager>();
    // Asks instance() again because the reference held in cache is no longer usable once the
    // manager has been taken out of the context.
    EXPECT_EQ(await(DioCacheManager::instance().getSingleFile(server.url("/cover.jpg"))), first);
    EXPECT_EQ(server.count("/cover.jpg"), 1);

    // Past max-age the file is fetched again and the old one goes.
    auto clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
    // 3700 seconds is just past the max-age of 3600.
    clock->advance(3700 * 1000);
    AppContext::current().setClock(std::move(clock));
    const QString again = await(DioCacheManager::instance().getSingleFile(server.url("/cover.jpg")));
    EXPECT_EQ(server.count("/cover.jpg"), 2);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(again));
}

TEST_F(ImageCacheTest, FailedRefreshKeepsTheStaleFileAndAFirstFailureThrows)
{
    LoopbackHttpServer server;
    int calls = 0;
    // The first answer is stored but expires at once through no-cache, so the next request has to
    // refresh and meets the 500. The request count of 2 shows that the refresh was really tried
    // before the old path was returned.
    server.route("GET", "/c.png", [&calls](const HttpRequest &) {
        return ++calls == 1 ? HttpResponse::text("PNG", "image/png").header("Cache-Control", "no-cache")
                            : HttpResponse { .status = 500, .headers = {}, .body = "" };
    });
    auto &cache = DioCacheManager::instance();
    const QString path = await(cache.getSingleFile(server.url("/c.png")));
    EXPECT_EQ(await(cache.getSingleFile(server.url("/c.png"))), path);
    EXPECT_EQ(server.count("/c.png"), 2);
    // No route exists for this path and nothing is stored to fall back on, so the error reaches
    // the caller.
    EXPECT_ANY_THROW(await(cache.getSingleFile(server.url("/broken.png"))));
}

// A server that answers every request with `head` and then sends `chunk` every
// `intervalMs` for ever (a trickle, or an endless body), counting what it sent.
class EndlessServer
{
public:
    // Port 0 lets the system choose a free port, which url() then reads back.
    EndlessServer(QByteArray head, QByteArray chunk, int intervalMs)
        : m_head(std::move(head))
        , m_chunk(std::move(chunk))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, intervalMs] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, intervalMs] {
                    s->readAll();
                    if (s->property("answered").toBool())
                        return;
                    // A request can arrive in several pieces, each raising readyRead; the mark
                    // keeps the head from being sent twice and a second timer from starting.
                    s->setProperty("answered", true);
                    s->write(m_head);
                    // The socket owns the timer, so sending stops when the socket is destroyed.
                    auto *timer = new QTimer(s);
                    QObject::connect(timer, &QTimer::timeout, s, [this, s] {
                        // Skips a tick while four chunks are still waiting in the socket. Without
                        // this a client that stops reading would make the buffer grow and m_sent
                        // would no longer say much about what was taken.
                        if (s->bytesToWrite() < 4 * m_chunk.size()) {
                            s->write(m_chunk);
                            m_sent += m_chunk.size();
                        }
                    });
                    timer->start(intervalMs);
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    qint64 sent() const { return m_sent; }

private:
    QTcpServer m_server;
    QByteArray m_head, m_chunk;
    qint64 m_sent = 0;
};

// A body at one byte per interval used to hold its download slot for ever: the silence
// time-out never fires. The overall deadline ends it, and frees the slot.
TEST_F(ImageCacheTest, TricklingBodyEndsAtTheDeadline)
{
    // At one byte every 20 ms the declared 100000 bytes would take over half an hour, so the 400
    // ms deadline must be what ends the download.
    EndlessServer trickle("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n", "x", 20);
    DioHttpFileService::deadline = std::chrono::milliseconds(400);
    auto &cache = DioCacheManager::instance();
    QString error;
    try {
        await(cache.getSingleFile(trickle.url("/slow.png")));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Restored before the checks, since the value is static and would otherwise carry over into
    // later tests.
    DioHttpFileService::deadline = std::chrono::milliseconds(180000);
    EXPECT_TRUE(error.startsWith("Image download timed out")) << error.toStdString();
    EXPECT_GT(trickle.sent(), 0) << "the server was still sending";
    EXPECT_EQ(cache.running(), 0);
    EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files).isEmpty()) << "no partial file stays";
}

// The cap was checked only after the whole body was in memory (an endless body grew without
// bound). A declared length above it is refused before reading; an undeclared body stops at it.
TEST_F(ImageCacheTest, BodiesAboveTheCapAreRefusedWhileStreaming)
{
    const qint64 savedCap = DioHttpFileService::maxBytes;
    DioHttpFileService::maxBytes = 256 * 1024;
    auto &cache = DioCacheManager::instance();
    auto failureOf = [&](const QString &url) {
        try {
            await(cache.getSingleFile(url));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // The declared length is 200 MiB against a cap of 256 KiB. The bound on sent() is loose
    // because the server goes on filling socket buffers until it notices the closed connection.
    EndlessServer declared("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 209715200\r\n\r\n",
        QByteArray(64 * 1024, 'd'), 1);
    EXPECT_TRUE(failureOf(declared.url("/big.png")).startsWith("Image too large"));
    EXPECT_LT(declared.sent(), 4 * 1024 * 1024) << "refused without reading the body";

    // A chunk starts with its size in hexadecimal: 10000 is 65536 bytes, matching 0x10000. Four
    // chunks reach the cap of 262144 bytes exactly and the fifth goes over it. With no declared
    // length, only counting while reading can stop this body.
    EndlessServer endless("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n",
        "10000\r\n" + QByteArray(0x10000, 'e') + "\r\n", 1);
    EXPECT_TRUE(failureOf(endless.url("/endless.png")).startsWith("Image too large"));
    EXPECT_LT(endless.sent(), 16 * 1024 * 1024);
    EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files).isEmpty()) << "no partial file stays";

    // A body just under the cap streams to its file whole.
    LoopbackHttpServer server;
    // 200 KiB is 204800 bytes, below the cap of 262144.
    const QByteArray body(200 * 1024, 'p');
    server.route(
        "/fits.png", HttpResponse { .status = 200, .headers = { { "Content-Type", "image/png" } }, .body = body });
    const QString path = await(cache.getSingleFile(server.url("/fits.png")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
    DioHttpFileService::maxBytes = savedCap;
}

// The recorded ETag was never sent back, so every refresh fetched the whole file again.
TEST_F(ImageCacheTest, StaleFileIsRevalidatedWithItsETag)
{
    LoopbackHttpServer server;
    // no-cache makes the stored file stale at once, so the second request has to ask again. The
    // 304 is given only if the tag comes back exactly as sent, quotes included.
    server.route("GET", "/e.png", [](const HttpRequest &r) {
        if (r.header("If-None-Match") == "\"v1\"")
            return HttpResponse { .status = 304, .headers = { { "Cache-Control", "max-age=600" } }, .body = "" };
        return HttpResponse::text("PNG-v1", "image/png").header("ETag", "\"v1\"").header("Cache-Control", "no-cache");
    });
    auto &cache = DioCacheManager::instance();
    const QString path = await(cache.getSingleFile(server.url("/e.png")));
    EXPECT_EQ(await(cache.getSingleFile(server.url("/e.png"))), path);
    ASSERT_EQ(server.count("/e.png"), 2);
    EXPECT_EQ(server.requests().at(1).header("If-None-Match"), "\"v1\"");
    // The 304 had an empty body, so this shows that the stored file was not overwritten with it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "PNG-v1");
    // The 304 made the file fresh again for its max-age.
    EXPECT_EQ(await(cache.getSingleFile(server.url("/e.png"))), path);
    EXPECT_EQ(server.count("/e.png"), 2);
}

TEST_F(ImageCacheTest, AtMostTenDownloadsRunAtOnce)
{
    // Each answer waits on this clock until the test lets it through.
    ManualTimerClock clock;
    LoopbackHttpServer server;
    // The server keeps a pointer to the clock, so the clock is declared first and destroyed last.
    server.delayOn(&clock);
    for (int i = 0; i < 25; ++i)
        server.route(QString("/img%1.gif").arg(i).toUtf8(),
            HttpResponse {
                .status = 200, .headers = { { "Content-Type", "image/gif" } }, .body = "GIF", .delayMs = 150 });
    auto &cache = DioCacheManager::instance();
    // QCoro tasks start running when created, so the loop alone sets the downloads going; the
    // awaits at the end only collect results.
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 25; ++i)
        tasks.push_back(cache.getSingleFile(server.url(QString("/img%1.gif").arg(i))));
    // Two asks for one URL share a download.
    tasks.push_back(cache.getSingleFile(server.url("/img0.gif")));
    // Ten start while no answer comes; then every answer is let through as it is asked for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cache.running() == 10 && server.delayedOnClock() > 0; }));
    // Each poll moves the clock on by one delay, which releases the waiting answers, frees slots
    // and lets queued downloads start. The 26 calls must end in 25 requests, as two of them share
    // a URL.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(150);
        return server.requests().size() == 25 && cache.running() == 0;
    }));
    for (auto &t : tasks)
        EXPECT_TRUE(await(std::move(t)).endsWith(".gif"));
    EXPECT_EQ(cache.peakRunning(), 10);
    EXPECT_EQ(cache.running(), 0);
    EXPECT_EQ(server.count("/img0.gif"), 1);
    EXPECT_EQ(cache.objectCount(), 25);
}

TEST_F(ImageCacheTest, HitsAreWrittenTogetherAfterTheDelay)
{
    LoopbackHttpServer server;
    server.route("/a.png", HttpResponse::text("PNG", "image/png").header("Cache-Control", "max-age=3600"));
    DioCacheManager::writeDelay = std::chrono::milliseconds(1);
    auto &cache = DioCacheManager::instance();
    const QString path = await(cache.getSingleFile(server.url("/a.png")));
    await(cache.flush());
    EXPECT_EQ(cache.recordWrites(), 1);
    EXPECT_TRUE(QFile::exists(cache.recordPath()));
    await(cache.flush()); // nothing changed: nothing written
    EXPECT_EQ(cache.recordWrites(), 1);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(await(cache.getSingleFile(server.url("/a.png"))), path);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cache.recordWrites() == 2; }));
    // Gives a wrongly scheduled further write the chance to happen before the count is checked
    // again.
    testsupport::drainEvents();
    EXPECT_EQ(cache.recordWrites(), 2); // six hits, one write
    EXPECT_EQ(server.count("/a.png"), 1);

    // A change not yet written is written when the manager goes.
    DioCacheManager::writeDelay = std::chrono::milliseconds(60 * 60 * 1000);
    // With a delay of an hour the timer cannot write this change, so the empty state seen by the
    // new manager proves that it was written when the old one was released.
    cache.removeFile(server.url("/a.png"));
    AppContext::current().take<DioCacheManager>();
    EXPECT_EQ(DioCacheManager::instance().objectCount(), 0);
    EXPECT_TRUE(DioCacheManager::instance().cachedFile(server.url("/a.png")).isEmpty());
}

TEST_F(ImageCacheTest, DamagedRecordsAreDroppedNotTrusted)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const QString root = QDir::tempPath() + "/reader-cache-" + QString::number(QCoreApplication::applicationPid());
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/dio_file_cache"));
    QFile inside(root + "/dio_file_cache/ok.png");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("PNG");
    inside.close();
    QFile part(root + "/dio_file_cache/cut.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    // validTill lies far beyond the range of a 64-bit integer. The entry must still load, so the
    // number cannot simply be converted to one.
    const QByteArray ok = R"("http://a/ok": {"relativePath": "ok.png", "validTill": 1e300, "touched": 0})";
    // objects is the number of entries that survive loading. A file that is unusable as a whole
    // gives an empty cache. In the last case only the offending entries go: those pointing to a
    // parent, an absolute path or a hidden file, and one whose path is not a string; ok.png stays,
    // hence 1.
    struct Case {
        const char *name;
        QByteArray record;
        int objects;
    } cases[] = {
        { "empty", "", 0 },
        { "not json", "\x00\xff{{", 0 },
        { "an array", "[1, 2]", 0 },
        { "deeply nested", QByteArray(5000, '[') + QByteArray(5000, ']'), 0 },
        { "a good entry", "{" + ok + "}", 1 },
        { "paths that leave the folder",
            "{" + ok
                + R"(, "http://a/1": {"relativePath": "../secret"}, "http://a/2": {"relativePath": "/etc/passwd"},)"
                + R"( "http://a/3": {"relativePath": ".hidden"}, "http://a/4": {"relativePath": 7}})",
            1 },
    };
    for (const Case &c : cases) {
        QFile f(root + "/dio_file_cache.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.record);
        f.close();
        // Built directly on the test folder instead of through instance(). It is destroyed at the
        // end of the pass, before the next one truncates and rewrites the record.
        DioCacheManager cache(root);
        EXPECT_EQ(cache.objectCount(), c.objects) << c.name;
        EXPECT_EQ(cache.cachedFile("http://a/ok").isEmpty(), c.objects == 0) << c.name;
        EXPECT_TRUE(cache.cachedFile("http://a/1").isEmpty()) << c.name;
    }
    EXPECT_FALSE(QFile::exists(root + "/dio_file_cache/cut.part")); // cut downloads are cleared
    QDir(root).removeRecursively();
}

} // namespace
