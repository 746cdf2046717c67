/*
 * Tests the transfer server from the outside, over plain TCP and web sockets, so that exact
 * statuses, headers and bytes can be checked and broken requests can be sent. The fixture fills a
 * small web folder, starts the shared server on a free port and offers helpers that write one
 * request and collect its answer. Changes made through the API are then looked up in the database.
 * Server and clients share one thread, so waits have to spin the event loop. The server and its
 * settings outlive each test: a test that restarts it must read the port again, and a changed
 * setting must be put back.
 */
#include "ui/wlan/TransferApi.h"
#include "ui/wlan/TransferServer.h"
#include "ui/wlan/WlanLogic.h"

#include "business/book/LoggerExt.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// One parsed HTTP answer. The status stays 0 when no complete head arrived, so a test that expects
// a real status fails instead of passing by chance.
struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Gives the first header of that name in any letter case. A missing header reads as empty,
    // which is how the range table below expresses "no content-range".
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // A body that is not a JSON object gives an empty object, so chained lookups on it end in 0,
    // empty text or an empty list.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reads one answer from the socket, spinning the event loop (the server runs on this thread).
Answer readAnswer(QTcpSocket &socket, bool head = false)
{
    QByteArray raw;
    Answer a;
    // Both stay at -1 until the blank line after the headers has been seen; only then is the
    // length of the body known.
    qsizetype headEnd = -1;
    qint64 length = -1;
    waitUntil([&] {
        raw += socket.readAll();
        // The first test keeps the head from being parsed twice, while the search runs over all
        // bytes so far because the blank line may be split between two reads.
        if (headEnd < 0 && (headEnd = raw.indexOf("\r\n\r\n")) >= 0) {
            // Lines are split at the line feed and the carriage return goes away with trimmed.
            // From "HTTP/1.1 206 Partial Content" the second word gives 206; a first line without
            // a number gives 0.
            const QList<QByteArray> lines = raw.left(headEnd).split('\n');
            a.status = lines.front().split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Only the first colon separates name and value, so a value that has colons itself
                // stays whole.
                const qsizetype colon = lines[i].indexOf(':');
                a.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
            }
            // An answer to HEAD may state the length of a body it does not send. Waiting for those
            // bytes would run into the timeout, so the length is taken as 0.
            length = head ? 0 : a.header("content-length").toLongLong();
        }
        // The 4 is the blank line's own bytes: with the head ending at 100 and a length of 10, the
        // answer is complete at 114 bytes.
        return headEnd >= 0 && raw.size() - headEnd - 4 >= length;
    });
    if (headEnd >= 0)
        a.body = raw.mid(headEnd + 4, length);
    return a;
}

class WlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        web = QDir(testsupport::homeDir()).filePath(QStringLiteral("webapp"));
        QDir().mkpath(web + QStringLiteral("/sub"));
        writeFile(web + QStringLiteral("/index.html"), "<html>index</html>");
        writeFile(web + QStringLiteral("/sub/index.html"), "<html>sub</html>");
        // The alphabet over and over, so the letter at a position tells which byte of the file it
        // is.
        QByteArray thousand;
        for (int i = 0; i < 1000; ++i)
            thousand.append(char('a' + i % 26));
        writeFile(web + QStringLiteral("/audio.bin"), thousand);
        // Web folder and port are set before start, and the port in use is read after it, because
        // 0 only asks for a free one.
        TransferServer::webFolder = web;
        TransferServer::listenPort = 0;
        // The device's user: answers each question as `allow` says.
        answers = QObject::connect(
            &server(), &TransferServer::confirmAsked, &server(), [](ConfirmAsk *request) { request->confirm(allow); });
        TransferApi::install(server());
        server().start();
        // A fatal failure here keeps the test body from running against a dead server; TearDown
        // still runs.
        ASSERT_TRUE(server().running());
        port = server().port().toUShort();
    }
    void TearDown() override
    {
        // Without this each further test would add one more handler to the shared server, and a
        // question would be answered several times.
        QObject::disconnect(answers);
        server().stop();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    static TransferServer &server() { return TransferServer::shared(); }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port); }
    // Read from the server on each call, so it stays right after a restart, unlike port, which the
    // test has to refresh.
    QByteArray token() const { return server().token().toLatin1(); }

    // Sends a request with the token header unless `headers` already name how to authenticate.
    Answer request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
        QList<QPair<QByteArray, QByteArray>> headers = {}, bool withToken = true)
    {
        // Each request has a connection of its own, closed when the socket goes out of scope, so
        // no test depends on keep-alive.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QByteArray raw = method + ' ' + path + " HTTP/1.1\r\n";
        // A host given by the caller replaces the usual one. Sending both would test a doubled
        // header instead of a wrong host.
        bool hasHost = false;
        for (const auto &[k, v] : headers) {
            raw += k + ": " + v + "\r\n";
            hasHost = hasHost || k.compare("host", Qt::CaseInsensitive) == 0;
        }
        if (!hasHost)
            raw += "Host: " + host() + "\r\n";
        if (withToken)
            raw += "X-Reader-Token: " + token() + "\r\n";
        // The length is sent even for an empty body, as 0, so the server can tell where the
        // request ends.
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket.write(raw);
        return readAnswer(socket, method == "HEAD");
    }
    Answer post(const QByteArray &path, const QByteArray &json) { return request("POST", path, json); }

    // Static because the handler connected in SetUp captures nothing. It therefore keeps its value
    // from test to test, and a test that sets it to false has to end with true.
    static inline bool allow = true;
    QMetaObject::Connection answers;
    QString web;
    quint16 port = 0;
};

} // namespace

// Every request needs the token of this start, an address as its host and no foreign origin.
TEST_F(WlanTest, RequestsWithoutTheTokenOrFromElsewhereAreRefused)
{
    // The token is accepted from the link, from a cookie among others and from the header. The
    // rows with a wrong host or origin carry the right token as well, so their 403 cannot come
    // from a missing one.
    const struct {
        const char *label;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool withToken;
        int status;
    } cases[] = {
        { "no token", "/", {}, false, 403 },
        { "no token, API", "/api/group/list", {}, false, 403 },
        { "wrong token", "/?token=0123", {}, false, 403 },
        { "token in the link", "/?token=" + token(), {}, false, 200 },
        { "token in the cookie", "/", { { "Cookie", "a=b; reader_token=" + token() } }, false, 200 },
        { "token header", "/api/group/list", {}, true, 200 },
        { "a name as host", "/", { { "Host", "evil.example:" + QByteArray::number(port) } }, true, 403 },
        { "foreign origin", "/api/group/list", { { "Origin", "http://evil.example" } }, true, 403 },
        { "own origin", "/api/group/list", { { "Origin", "http://" + host() } }, true, 200 },
    };
    for (const auto &c : cases) {
        const Answer a = request("GET", c.path, {}, c.headers, c.withToken);
        EXPECT_EQ(a.status, c.status) << c.label;
    }
    // The refusal says how to reconnect; opening the link sets the cookie.
    const Answer refused = request("GET", "/", {}, {}, false);
    EXPECT_TRUE(refused.body.contains("Wi-Fi transfer")) << refused.body.toStdString();
    const Answer opened = request("GET", "/?token=" + token(), {}, {}, false);
    EXPECT_EQ(opened.body, "<html>index</html>");
    // Only the start is compared, since cookie attributes may follow the value.
    EXPECT_TRUE(opened.header("set-cookie").startsWith(QByteArray("reader_token=" + token())))
        << opened.header("set-cookie").toStdString();
    // A new start makes a new token: the old one stops working.
    const QByteArray old = token();
    server().stop();
    server().start();
    // A restart with port 0 may land on another port, and request and host both use this field.
    port = server().port().toUShort();
    EXPECT_NE(token(), old);
    // The usual token header is switched off here, so the old token is the only one sent.
    EXPECT_EQ(request("GET", "/", {}, { { "X-Reader-Token", old } }, false).status, 403);
}

TEST_F(WlanTest, StaticFilesAndByteRanges)
{
    // A path that ends in a slash is answered with the index.html of that folder.
    EXPECT_EQ(request("GET", "/sub/").body, "<html>sub</html>");
    EXPECT_EQ(request("GET", "/missing.js").status, 404);
    // The escapes decode to "..", so this asks for a file above the web folder and gets the same
    // answer as a missing one.
    EXPECT_EQ(request("GET", "/%2e%2e/%2e%2e/etc/passwd").status, 404);
    // With 1000 bytes the last position is 999. The last 100 bytes begin at 1000 - 100 = 900, and
    // an end of 5000 is cut to 999, which leaves 10 bytes from 990. A start of 1000 with an end
    // given is past the file and yields 416. Ranges that are reversed or not numbers are ignored
    // and the whole file is sent.
    const struct {
        QByteArray method, range;
        int status;
        QByteArray contentRange;
        qsizetype bodySize;
    } cases[] = {
        { "GET", "bytes=0-", 206, "bytes 0-999/1000", 1000 },
        { "GET", "bytes=-100", 206, "bytes 900-999/1000", 100 },
        { "GET", "bytes=10-19", 206, "bytes 10-19/1000", 10 },
        { "GET", "bytes=990-5000", 206, "bytes 990-999/1000", 10 },
        { "GET", "bytes=1000-1005", 416, "", 0 },
        { "GET", "bytes=1000-", 200, "", 1000 }, // no range answer: the whole file
        { "GET", "bytes=5-2", 200, "", 1000 },
        { "GET", "bytes=a-b", 200, "", 1000 },
        { "HEAD", "bytes=0-9", 206, "bytes 0-9/1000", 0 },
    };
    // The HEAD row expects the status and range of the matching GET but no bytes.
    for (const auto &c : cases) {
        const Answer a = request(c.method, "/audio.bin", {}, { { "Range", c.range } });
        EXPECT_EQ(a.status, c.status) << c.range.toStdString();
        EXPECT_EQ(a.header("content-range"), c.contentRange) << c.range.toStdString();
        EXPECT_EQ(a.body.size(), c.bodySize) << c.range.toStdString();
    }
    // Since 900 is 34 * 26 + 16, the byte there is the letter 16 places after a, which is q.
    EXPECT_EQ(request("GET", "/audio.bin", {}, { { "Range", "bytes=-100" } }).body.left(2), "qr"); // byte 900
}

TEST_F(WlanTest, BooksGroupsAndSourcesOverTheApi)
{
    // Twelve books are more than one page: a request without paging fields lists 10 and still
    // reports a total of 12.
    for (int i = 0; i < 12; ++i) {
        Book b = Book::empty();
        b.bookUrl = QStringLiteral("http://127.0.0.1:9/book/%1").arg(i);
        b.name = QStringLiteral("Book %1").arg(i);
        b.order = 1;
        await(Dbm::book()->add(b, false));
    }
    const Answer page = post("/api/book/list", "{}");
    EXPECT_EQ(page.status, 200);
    const QJsonObject data = page.json().value(QStringLiteral("data")).toObject();
    EXPECT_EQ(page.json().value(QStringLiteral("code")).toInt(), 0);
    EXPECT_EQ(data.value(QStringLiteral("list")).toArray().size(), 10);
    EXPECT_EQ(data.value(QStringLiteral("total")).toInt(), 12);
    EXPECT_TRUE(data.value(QStringLiteral("caching")).toArray().isEmpty());

    // Status is the HTTP result and code the field in the JSON body, which is compared only for a
    // 200; in the other rows its 0 has no effect. The rows run in order and build on each other:
    // the source is added, then renamed, then toggled, so they cannot be freely moved. The book
    // address sent without encoding brings its own slashes into the path and ends in a 404.
    const struct {
        const char *label;
        QByteArray method, path, body;
        int status;
        int code;
        int count; // -1: not checked
    } cases[] = {
        { "current as text", "POST", "/api/book/list", R"({"current":"1"})", 500, 0, -1 },
        { "body no object", "POST", "/api/book/list", "[1]", 500, 0, -1 },
        { "delete encoded", "DELETE", "/api/book/" + QUrl::toPercentEncoding("http://127.0.0.1:9/book/0"), {}, 200, 0,
            1 },
        { "delete not encoded", "DELETE", "/api/book/http://127.0.0.1:9/book/1", {}, 404, 0, -1 },
        { "delete many", "POST", "/api/book/delete",
            R"({"ids":["http://127.0.0.1:9/book/2","http://127.0.0.1:9/book/3"]})", 200, 0, 2 },
        { "ids not texts", "POST", "/api/book/delete", R"({"ids":[1]})", 500, 0, -1 },
        { "cache", "POST", "/api/book/cache", "{}", 200, -1, -1 },
        { "group without name", "POST", "/api/group", "{}", 200, 0, 0 },
        { "site without url", "POST", "/api/site", "{}", 200, 0, 0 },
        { "site", "POST", "/api/site", R"({"url":"http://127.0.0.1:9/site","name":"Site"})", 200, 0, -1 },
        { "add source", "POST", "/api/source", R"({"bookSourceUrl":"http://127.0.0.1:9/s","bookSourceName":"S"})", 200,
            0, -1 },
        { "rename source", "PUT", "/api/source/" + QUrl::toPercentEncoding("http://127.0.0.1:9/s"),
            R"({"bookSourceName":"Renamed"})", 200, 0, 1 },
        { "toggle without enable", "POST", "/api/source/toggle", R"({"ids":["http://127.0.0.1:9/s"]})", 200, 0, 1 },
        { "inspecting", "GET", "/api/source/inspecting", {}, 200, 0, -1 },
        { "unknown", "GET", "/api/nothing", {}, 404, 0, -1 },
    };
    for (const auto &c : cases) {
        const Answer a = request(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.label;
        if (a.status != 200)
            continue;
        EXPECT_EQ(a.json().value(QStringLiteral("code")).toInt(), c.code) << c.label << a.body.toStdString();
        // A reply without a count also reads as 0 here, so rows whose replies carry none use -1 to
        // skip the check.
        if (c.count >= 0)
            EXPECT_EQ(a.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("count")).toInt(), c.count)
                << c.label << a.body.toStdString();
    }
    // The encoded delete removed book 0, while the request that ended in 404 left book 1 where it
    // was.
    EXPECT_FALSE(await(Dbm::book()->inShelf(QStringLiteral("http://127.0.0.1:9/book/0"))));
    EXPECT_TRUE(await(Dbm::book()->inShelf(QStringLiteral("http://127.0.0.1:9/book/1"))));
    const std::optional<BookSource> source = await(Dbm::source()->get(QStringLiteral("http://127.0.0.1:9/s")));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->bookSourceName, QStringLiteral("Renamed"));
    // A toggle that does not say enable leaves the source switched off.
    EXPECT_FALSE(source->enabled);
    EXPECT_EQ(request("GET", "/api/source/list")
                  .json()
                  .value(QStringLiteral("data"))
                  .toObject()
                  .value(QStringLiteral("total"))
                  .toInt(),
        1);
}

// Uploads are written under their base name in a private folder and imported; list files are
// stored only when the user on the device allows it.
TEST_F(WlanTest, UploadsGoThroughTheImport)
{
    // In the body each boundary gets two more dashes in front, so this one appears as
    // "------b0und", and the closing one has two behind it as well.
    const QByteArray boundary = "----b0und";
    // Builds the body a browser would send for several files in one field: one part for each pair
    // of name and content, then the closing boundary.
    const auto form = [&](const QList<QPair<QByteArray, QByteArray>> &files) -> QByteArray {
        QByteArray body;
        for (const auto &[name, data] : files)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name
                + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
        return body + "--" + boundary + "--\r\n";
    };
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type",
        QByteArray("multipart/form-data; boundary=" + boundary) } };
    const QByteArray rule = R"([{"name":"r","pattern":"a","replacement":"b"}])";
    // Refusal comes first on purpose: the rule table must still be empty after it and hold one
    // rule after the second round. The other way round, the rule stored first would still be
    // there. The last round also leaves allow at true for later tests.
    for (const bool allowed : { false, true }) {
        allow = allowed;
        const Answer a = request("POST", "/api/book/upload",
            form({ { "../../Up Book.txt", "Chapter 1\nSent over Wi-Fi.\n" }, { "rules.json", rule } }), headers);
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        const QJsonArray list
            = a.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
        ASSERT_FALSE(list.isEmpty()) << a.body.toStdString();
        // The name was sent as "../../Up Book.txt"; only its last part is kept. The book is first
        // in the list whether or not the rules were allowed.
        EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Up Book.txt"));
        EXPECT_EQ(await(Dbm::replaceRule()->gets()).size(), allowed ? 1u : 0u);
    }
    EXPECT_TRUE(await(Dbm::book()->get(QStringLiteral("Up Book.txt"))));
    // The folders in the sent name had no effect on where the file went: nothing was written to
    // the home directory.
    EXPECT_FALSE(QFile::exists(QDir(testsupport::homeDir()).filePath(QStringLiteral("Up Book.txt"))));
    // No entry with "upload" in its name is left in the temp folder once the imports are done.
    EXPECT_TRUE(
        QDir(Folder::temp().directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter("upload").isEmpty());
    // The body is JSON without a multipart content type, so it is turned down before any import.
    // The message is in Chinese although the fixture sets an English locale.
    const Answer notForm = post("/api/book/upload", "{}");
    EXPECT_EQ(notForm.json().value(QStringLiteral("message")).toString(), QStringLiteral("不是文件上传！"));
}

TEST_F(WlanTest, MultipartPartsAreReadByTheirQuotedFileName)
{
    // Three parts, of which only the middle one is a file: the first has no file name and the last
    // an empty one. The last also writes its header name in small letters.
    const QByteArray body = "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nplain field\r\n"
                            "--x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nA\r\nB\r\n"
                            "--x\r\ncontent-disposition: form-data; name=\"g\"; filename=\"\"\r\n\r\nempty name\r\n"
                            "--x--\r\n";
    const auto parts = TransferApi::multipartFiles("multipart/form-data; boundary=x", body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1);
    EXPECT_EQ(parts->front().fileName, QStringLiteral("a.txt"));
    // The line break inside the content is kept, while the one just before the next boundary
    // belongs to the boundary and is cut off.
    EXPECT_EQ(parts->front().data, "A\r\nB");
    // Another content type, or a body that breaks off before its closing boundary, gives no list
    // at all, which differs from a form that merely has no files.
    EXPECT_FALSE(TransferApi::multipartFiles("application/json", body));
    EXPECT_FALSE(TransferApi::multipartFiles("multipart/form-data; boundary=x", "--x\r\ncut"));
}

// Many clients at once, and clients that never finish their request, leave the server answering.
TEST_F(WlanTest, ConcurrentAndHalfOpenClientsLeaveTheServerAnswering)
{
    // Shortened so that silent clients are dropped within the test, and set before the restart so
    // that the new run starts with it.
    TransferServer::idleTimeout = std::chrono::milliseconds(300);
    server().stop();
    server().start();
    port = server().port().toUShort();
    std::vector<std::unique_ptr<QTcpSocket>> halfOpen;
    for (int i = 0; i < 50; ++i) {
        // The request announces 100 bytes and sends one, so the server is left waiting for the
        // rest. Writing before the connection is up works because QTcpSocket keeps the bytes and
        // sends them once connected.
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        s->write("POST /api/book/list HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 100\r\n\r\n{");
        halfOpen.push_back(std::move(s));
    }
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // No connection is waited for inside the loop, so all 200 requests are under way together,
    // next to the 50 unfinished ones.
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        s->write("GET /api/group/list HTTP/1.1\r\nHost: " + host() + "\r\nX-Reader-Token: " + token()
            + "\r\nContent-Length: 0\r\n\r\n");
        clients.push_back(std::move(s));
    }
    int answered = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Counted afresh on each poll. Because peek leaves the bytes in the socket, an answer
            // seen once is seen again the next time; with readAll it would drop out of the count.
            answered = 0;
            for (auto &s : clients)
                answered += s->peek(64).startsWith("HTTP/1.1 200") ? 1 : 0;
            return answered == 200;
        },
        std::chrono::seconds(30)))
        << answered;
    // The silent ones are closed by the server.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(halfOpen.begin(), halfOpen.end(),
                [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; });
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(request("GET", "/api/group/list").status, 200);
    // The setting is static and would otherwise cut off slow clients in later tests after 300
    // milliseconds.
    TransferServer::idleTimeout = std::chrono::seconds(30);
}

// The log reaches the one web socket that came with the token; the newest client takes it over.
TEST_F(WlanTest, LogLinesReachTheNewestWebSocketWithTheToken)
{
    // The constructor argument is the origin the client sends. It names the server's own address,
    // since a foreign origin is refused even with the right token.
    const auto open = [&](const QString &query) {
        auto ws = std::make_unique<QWebSocket>(QStringLiteral("http://") + QString::fromLatin1(host()));
        ws->open(QUrl(QStringLiteral("ws://%1/log%2").arg(QString::fromLatin1(host()), query)));
        return ws;
    };
    QStringList first, second;
    auto without = open(QString());
    auto a = open(QStringLiteral("?token=") + server().token());
    QObject::connect(a.get(), &QWebSocket::textMessageReceived, [&](const QString &m) { first << m; });
    ASSERT_TRUE(waitUntil([&] { return a->state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return without->state() == QAbstractSocket::UnconnectedState; }));
    // The client may count as connected before the server has dealt with its side, so pending
    // events are run before the first line is logged.
    testsupport::drainEvents();
    server().logger()->log(Logger::INFO, QStringLiteral("step one"));
    server().logger()->log(Logger::FINE, QStringLiteral("too fine"));
    EXPECT_TRUE(waitUntil([&] { return !first.isEmpty(); }));
    auto b = open(QStringLiteral("?token=") + server().token());
    QObject::connect(b.get(), &QWebSocket::textMessageReceived, [&](const QString &m) { second << m; });
    ASSERT_TRUE(waitUntil([&] { return b->state() == QAbstractSocket::ConnectedState; }));
    testsupport::drainEvents();
    server().logger()->log(Logger::WARNING, QStringLiteral("step two"));
    EXPECT_TRUE(waitUntil([&] { return !second.isEmpty(); }));
    // One line in total shows two things: the FINE line was not passed on, and "step two" went to
    // the newer client and not to this one.
    ASSERT_EQ(first.size(), 1);
    // A line starts with its level and ends with the message; what stands between them is left
    // open.
    EXPECT_TRUE(first.front().startsWith(QStringLiteral("INFO: "))) << first.front().toStdString();
    EXPECT_TRUE(first.front().endsWith(QStringLiteral(": step one")));
    EXPECT_TRUE(second.front().startsWith(QStringLiteral("WARNING: ")));
}

TEST_F(WlanTest, StoppedServerAndItsLink)
{
    EXPECT_TRUE(server().link().startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(server().link().contains(QStringLiteral(":%1/?token=").arg(port)));
    // After a stop the port reads "0" and there is no link, so the page has no stale address to
    // show.
    server().stop();
    EXPECT_EQ(server().port(), QStringLiteral("0"));
    EXPECT_TRUE(server().link().isEmpty());
    // The code is drawn from the text alone, so it works with the server stopped. The image must
    // be 200 by 200.
    const QImage qr = WlanLogic::qrCode(QStringLiteral("http://192.168.1.2:10101/?token=abc"), Qt::black, Qt::white);
    EXPECT_EQ(qr.size(), QSize(200, 200));
    // Dark at (2, 2) means the pattern begins within the first three pixels, so a wide white
    // margin inside the image would fail here.
    EXPECT_EQ(qr.pixelColor(2, 2), QColor(Qt::black)) << "a finder pattern's corner";
}
