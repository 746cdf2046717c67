#include "business/network/NM.h"
#include "CookieStore.h"
#include "common/Tr.h"
#include "context/AppContext.h"

#include "tests/business/network/CatchingAwait.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using catching::await;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

// Collects NM's log lines and resolves "dio_" keys to marked texts.
class NMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NM::printer = [this](const QString &line) { lines.append(line); };
        Tr::setResolver(
            [](const QString &key) { return key.startsWith(QLatin1String("dio_")) ? QString("T:" + key) : key; });
    }

    // Runs `task` and returns the error it threw, if any.
    template <typename T> std::optional<NMError> failureOf(QCoro::Task<T> &&task)
    {
        try {
            await(std::move(task));
        } catch (const NMError &e) {
            return e;
        }
        return std::nullopt;
    }

    QStringList lines;
};

quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

TEST_F(NMTest, FailedRequestsLogThreeLinesAndThrowTheirKind)
{
    LoopbackHttpServer server;
    server.route("/missing", HttpResponse { .status = 404, .headers = {}, .body = "gone" });
    server.route("/teapot", HttpResponse { .status = 500, .headers = {}, .body = "{}" });
    server.route("/slow", HttpResponse { .status = 200, .headers = {}, .body = "late", .delayMs = 2000 });
    server.route("/bad-json", HttpResponse::text("{oops", "application/json"));
    NM::receiveTimeout = std::chrono::milliseconds(150);

    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    struct Case {
        const char *name;
        QString url;
        QString status;
        NMErrorKind kind;
    } cases[] = {
        { "404 is a bad response", server.url("/missing"), "404", NMErrorKind::badResponse },
        { "500 is a bad response", server.url("/teapot"), "500", NMErrorKind::badResponse },
        { "closed port cannot connect", refused, "null", NMErrorKind::connectionError },
        { "answer slower than the receive time-out", server.url("/slow"), "null", NMErrorKind::receiveTimeout },
        { "JSON that does not parse", server.url("/bad-json"), "200", NMErrorKind::unknown },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        NM nm;
        const auto error = failureOf(nm.get(c.url));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, c.kind);
        const QStringList expected {
            "REQUEST[GET] => PATH: " + c.url,
            "ERROR[GET][" + c.status + "] => PATH: " + c.url,
            "T:dio_" + nmErrorKindName(c.kind),
        };
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(NM::errorMessageOf(*error), "T:dio_" + nmErrorKindName(c.kind));
    }
}

// A loopback listener whose accept queue is full: new connections never complete.
class StalledListener
{
public:
    StalledListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_fd, 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        for (int i = 0; i < 4; ++i) { // fill the queue
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            m_fillers.push_back(c);
        }
    }
    ~StalledListener()
    {
        for (int c : m_fillers)
            ::close(c);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(NMTest, ConnectionThatNeverCompletesTimesOut)
{
    StalledListener listener;
    NM::connectTimeout = std::chrono::milliseconds(300);
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(listener.port());
    NM nm;
    const auto error = failureOf(nm.get(url));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, NMErrorKind::connectionTimeout);
    EXPECT_EQ(lines,
        QStringList({ "REQUEST[GET] => PATH: " + url, "ERROR[GET][null] => PATH: " + url, "T:dio_connectionTimeout" }));
}

TEST_F(NMTest, CancelledRequestsFailWithCancel)
{
    LoopbackHttpServer server;
    server.route("/slow", HttpResponse { .status = 200, .headers = {}, .body = "late", .delayMs = 3000 });
    NM nm;
    NMOptions options;
    options.cancelToken = std::make_shared<NMCancelToken>();
    testsupport::doWhen(
        options.cancelToken.get(), [&] { return server.count("/slow") == 1; },
        [token = options.cancelToken] { token->cancel(); });
    const auto error = failureOf(nm.fetch("GET", QUrl(server.url("/slow")), {}, options));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, NMErrorKind::cancel);
    EXPECT_EQ(lines.last(), "T:dio_cancel");
}

TEST(NetLinkTest, LinksFollowTheHostOfTheContext)
{
    EXPECT_EQ(NetLink::notices().url.left(26), "https://reader.brevan.com/");
    NetLink::host = QStringLiteral("127.0.0.1:8080");
    EXPECT_EQ(NetLink::onSite("a/b.json").url, "https://127.0.0.1:8080/a/b.json");
    {
        AppContext fresh;
        EXPECT_EQ(NetLink::onSite("x").url, "https://reader.brevan.com/x");
    }
    EXPECT_EQ(NetLink::onSite("x").url, "https://127.0.0.1:8080/x");
}

TEST_F(NMTest, ErrorMessagesUseTheDioKeys)
{
    const std::pair<NMErrorKind, const char *> table[] = {
        { NMErrorKind::connectionTimeout, "dio_connectionTimeout" },
        { NMErrorKind::sendTimeout, "dio_sendTimeout" },
        { NMErrorKind::receiveTimeout, "dio_receiveTimeout" },
        { NMErrorKind::badCertificate, "dio_badCertificate" },
        { NMErrorKind::badResponse, "dio_badResponse" },
        { NMErrorKind::cancel, "dio_cancel" },
        { NMErrorKind::connectionError, "dio_connectionError" },
        { NMErrorKind::unknown, "dio_unknown" },
    };
    for (const auto &[kind, key] : table) {
        const NMError e(kind, "GET", QUrl("http://127.0.0.1/"), std::nullopt, "x");
        EXPECT_EQ(NM::errorMessageOf(e), QString("T:") + key);
    }
}

TEST_F(NMTest, AnswersAreDecodedStampedAndLogged)
{
    LoopbackHttpServer server;
    server.route("/list", HttpResponse::text(R"([1,{"a":"b"}])", "application/json; charset=utf-8"));
    server.route("/page", HttpResponse::text("<p>hi</p>", "text/html"));
    server.route("/hop", HttpResponse::redirect(302, "/list"));

    NM nm;
    const QVariant list = await(nm.get(server.url("/list")));
    ASSERT_EQ(list.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(list.toList().at(1).toMap().value("a").toString(), "b");
    EXPECT_EQ(await(nm.get(server.url("/page"))).toString(), "<p>hi</p>");
    EXPECT_EQ(await(nm.get(server.url("/hop"))).toList().size(), 2);
    EXPECT_EQ(lines.at(0), "REQUEST[GET] => PATH: " + server.url("/list"));
    EXPECT_EQ(lines.at(1), "RESPONSE[GET][200] => PATH: " + server.url("/list"));

    const NMResponse whole = await(nm.fetch("GET", QUrl(server.url("/page"))));
    EXPECT_TRUE(whole.extra.contains("request_start_time"));
    ASSERT_TRUE(whole.extra.contains("response_time"));
    EXPECT_GE(whole.extra.value("response_time").toLongLong(), 0);
}

TEST_F(NMTest, LoggedUrlsMaskQueryValues)
{
    const std::pair<const char *, const char *> table[] = {
        { "http://127.0.0.1:8/a?token=s3cret&user=bob", "http://127.0.0.1:8/a?token=***&user=***" },
        { "http://127.0.0.1:8/a?flag", "http://127.0.0.1:8/a?flag" },
        { "http://127.0.0.1:8/a", "http://127.0.0.1:8/a" },
        { "http://me:pw@127.0.0.1:8/a?k=%E4%B8%AD", "http://me:***@127.0.0.1:8/a?k=***" },
    };
    for (const auto &[in, out] : table)
        EXPECT_EQ(NM::maskedUrl(QUrl(in)), out) << in;

    LoopbackHttpServer server;
    server.route("/s", HttpResponse::text("ok"));
    NM nm;
    await(nm.get(server.url("/s?key=hunter2")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
    EXPECT_EQ(server.requests().at(0).target, "/s?key=hunter2");
}

// Requests made on NM's client directly went out bare: no time-outs, no log lines, no stamps.
TEST_F(NMTest, DirectUsersOfTheClientGetTimeOutsLogLinesAndStamps)
{
    LoopbackHttpServer server;
    server.route("/direct", HttpResponse::text("ok"));
    server.route("/stalled", HttpResponse { .status = 200, .headers = {}, .body = "x", .delayMs = 3000 });
    NM nm;
    std::unique_ptr<QNetworkReply> reply(nm.client()->get(QNetworkRequest(QUrl(server.url("/direct?token=s3cret")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), "ok");
    EXPECT_EQ(lines,
        (QStringList { "REQUEST[GET] => PATH: " + server.url("/direct?token=***"),
            "RESPONSE[GET][200] => PATH: " + server.url("/direct?token=***") }));
    EXPECT_TRUE(reply->property("request_start_time").isValid());
    EXPECT_GE(reply->property("response_time").toLongLong(), 0);

    lines.clear();
    NM::receiveTimeout = std::chrono::milliseconds(150);
    std::unique_ptr<QNetworkReply> slow(nm.client()->get(QNetworkRequest(QUrl(server.url("/stalled")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow->isFinished(); }, std::chrono::seconds(2)));
    EXPECT_EQ(slow->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(slow->property("nm_error_kind").toString(), "receiveTimeout");
    EXPECT_EQ(lines.last(), "ERROR[GET][null] => PATH: " + server.url("/stalled"));

    // NM's own calls are logged once, not twice.
    lines.clear();
    await(nm.get(server.url("/direct")));
    EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
}

TEST_F(NMTest, RedirectsStopAfterFive)
{
    LoopbackHttpServer server;
    for (int i = 0; i < 7; ++i)
        server.route(
            QByteArray("/r") + QByteArray::number(i), HttpResponse::redirect(302, "/r" + QByteArray::number(i + 1)));
    server.route("/r7", HttpResponse::text("end"));
    NM nm;
    EXPECT_EQ(await(nm.get(server.url("/r2"))).toString(), "end"); // 5 hops
    const auto error = failureOf(nm.get(server.url("/r1"))); // 6 hops
    ASSERT_TRUE(error.has_value());
}

TEST_F(NMTest, PostSendsJsonAndText)
{
    LoopbackHttpServer server;
    server.route("POST", "/echo",
        [](const HttpRequest &r) { return HttpResponse::text(r.header("content-type") + "|" + r.body, "text/plain"); });
    NM nm;
    EXPECT_EQ(await(nm.post(server.url("/echo"), QVariantList { 1, "a" })).toString(),
        "application/json; charset=utf-8|[1,\"a\"]");
    EXPECT_EQ(await(nm.post(server.url("/echo"), QVariantMap { { "k", true } })).toString(),
        "application/json; charset=utf-8|{\"k\":true}");
    NMOptions ssml;
    ssml.headers = { { "Content-Type", "application/ssml+xml" } };
    ssml.responseType = NMResponseType::bytes;
    EXPECT_EQ(
        await(nm.post(server.url("/echo"), QString("<speak/>"), ssml)).toByteArray(), "application/ssml+xml|<speak/>");
}

TEST_F(NMTest, CookiesAreSharedAndSurviveARestart)
{
    LoopbackHttpServer server;
    server.route("/login", HttpResponse::text("in").header("Set-Cookie", "sid=abc; Max-Age=3600; Path=/"));
    server.route("/fail",
        HttpResponse { .status = 404, .headers = { { "Set-Cookie", "late=1; Max-Age=3600; Path=/" } }, .body = "" });
    server.route("GET", "/who", [](const HttpRequest &r) { return HttpResponse::text(r.header("cookie")); });

    await(NM::setup());
    ASSERT_NE(NM::cookieJar(), nullptr);
    {
        NM first;
        await(first.get(server.url("/login")));
        failureOf(first.get(server.url("/fail"))); // cookies of an error's answer are kept too
    }
    NM second;
    const QString sent = await(second.get(server.url("/who"))).toString();
    EXPECT_TRUE(sent.contains("sid=abc")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("late=1")) << sent.toStdString();

    // A restart: a new context, whose jar reads the same folder.
    AppContext restarted;
    await(NM::setup());
    NM third;
    EXPECT_TRUE(await(third.get(server.url("/who"))).toString().contains("sid=abc"));
}

// A start only names the jar: the first request that needs it reads the cookies the last run
// stored, sends them and stores the answer's.
TEST_F(NMTest, TheFirstRequestAfterAStartReadsSendsAndStoresCookies)
{
    LoopbackHttpServer server;
    server.route("/login", HttpResponse::text("in").header("Set-Cookie", "sid=abc; Max-Age=3600; Path=/"));
    server.route("GET", "/who", [](const HttpRequest &r) {
        return HttpResponse::text(r.header("cookie")).header("Set-Cookie", "seen=1; Max-Age=3600; Path=/");
    });
    const QString folder = testsupport::documentsDir() + "/com.brevan.reader/.cookies";
    {
        // An earlier run: its first request is a login.
        AppContext earlier;
        await(NM::setup());
        EXPECT_FALSE(CookieStore::isBuilt());
        EXPECT_FALSE(QFileInfo::exists(folder)) << "set-up reads and makes nothing";
        NM nm;
        await(nm.get(server.url("/login")));
        EXPECT_TRUE(CookieStore::isBuilt());
    }
    // This run's first request sends the stored cookie; the cookie it gets back is kept on disk.
    AppContext restarted;
    await(NM::setup());
    EXPECT_FALSE(CookieStore::isBuilt());
    NM nm;
    EXPECT_EQ(await(nm.get(server.url("/who"))).toString(), "sid=abc");
    QFile stored(folder + "/cookies.txt");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    EXPECT_TRUE(text.contains("sid=abc") && text.contains("seen=1")) << text.toStdString();
}

// The jar's first users may be requests on several threads at once (the rule engine's, the
// client's): they share one jar, built once, which belongs to the application's thread.
TEST(CookieStoreTest, ConcurrentFirstUsesShareOneJar)
{
    await(NM::setup());
    constexpr int kThreads = 8;
    std::vector<QNetworkCookieJar *> seen(kThreads, nullptr);
    std::atomic<int> waiting { kThreads };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            seen[i] = i % 2 ? NM::sessionJar() : CookieStore::cookieJar();
        });
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_EQ(seen[0]->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(NM::cookieJar(), seen[0]);
}

TEST_F(NMTest, SetupTwiceFails)
{
    await(NM::setup());
    EXPECT_EQ(lines.value(0), "--> NM setup");
    EXPECT_ANY_THROW(await(NM::setup()));
}

TEST_F(NMTest, DownloadWritesTheFileOrGivesNone)
{
    LoopbackHttpServer server;
    server.route("/file.json", HttpResponse::text(R"({"a":1})", "application/json"));
    const QString dir = QDir::tempPath() + "/dl";
    NM nm;
    const auto ok = await(nm.download(server.url("/file.json"), dir + "/ok.json"));
    ASSERT_TRUE(ok.has_value());
    QFile f(dir + "/ok.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), R"({"a":1})");

    lines.clear();
    const auto failed = await(nm.download(server.url("/nothing"), dir + "/no.json"));
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(QFile::exists(dir + "/no.json"));
    EXPECT_EQ(lines.count("T:dio_badResponse"), 2); // the interceptor's line and the download's
}

} // namespace
