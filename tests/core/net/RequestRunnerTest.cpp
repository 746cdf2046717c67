/*
 * Runs the HTTP request coroutine against a small server on this machine and checks answers,
 * redirects, size caps, file output, time-outs and cookies. A test sets up routes, fills in a
 * RequestSpec and awaits RequestRunner::run(), which returns a RequestAnswer or throws a
 * RequestError whose kind is compared. An HTTP error status is an answer, not a failure. Time-out
 * tests put a hand-moved clock into the current AppContext and advance it from the event loop; the
 * last test lets real time pass instead.
 */
#include "core/net/RequestRunner.h"

#include "context/AppContext.h"
#include "context/ClockTimer.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

RequestSpec spec(const QString &url)
{
    RequestSpec s;
    s.url = QUrl(url);
    return s;
}

// An answer with some fields changed from the defaults.
HttpResponse answer(const std::function<void(HttpResponse &)> &change)
{
    HttpResponse r;
    change(r);
    return r;
}

// Awaits the request and returns the kind of error it threw. If it succeeds, the test is marked
// failed and `unknown` is returned, because gtest's fatal macros cannot be used in a function that
// returns a value. Exceptions of other types pass through to the test.
RequestErrorKind failureOf(RequestSpec s)
{
    try {
        await(RequestRunner::run(std::move(s)));
    } catch (const RequestError &e) {
        return e.kind;
    }
    ADD_FAILURE() << "the request did not fail";
    return RequestErrorKind::unknown;
}

// The context's clock, moved by hand: the runner's time-outs fall due only as a test advances it.
ManualTimerClock &manualClock()
{
    // The context takes ownership, so the reference returned is good only while this clock stays
    // installed.
    auto *clock = new ManualTimerClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    return *clock;
}

// How the request fails when, once `from` holds, time passes 10 ms at each turn of the loop.
RequestErrorKind failureAsTimePasses(RequestSpec s, ManualTimerClock &clock, const std::function<bool()> &from)
{
    // A real timer that fires while failureOf() waits in the event loop. Each tick moves the
    // manual clock 10 ms, so a 50 ms time-out needs five ticks once `from` holds. Being local, it
    // stops when the function returns, before the references it uses go away.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // Until the condition holds the clock stands still, so a slow connection cannot use up the
        // time-out before the state under test is reached.
        if (from())
            clock.advance(10);
    });
    ticks.start(1);
    return failureOf(std::move(s));
}

} // namespace

TEST(RequestRunner, RequestsToOneHostShareOneConnection)
{
    LoopbackHttpServer server;
    server.route("/page", HttpResponse::text("ok"));
    for (int i = 0; i < 20; ++i) {
        const RequestAnswer answer = await(RequestRunner::run(spec(server.url("/page"))));
        ASSERT_EQ(answer.statusCode, 200);
        ASSERT_EQ(answer.body, "ok");
    }
    EXPECT_EQ(server.count("/page"), 20);
    // Each request is awaited before the next begins, so one kept-alive connection can serve all
    // 20; a second would mean it was not reused.
    EXPECT_EQ(server.connections(), 1);
}

TEST(RequestRunner, FollowsRedirectsOverHttpOnlyAndAtMostTenHops)
{
    LoopbackHttpServer server;
    // /hop/N redirects to /hop/N-1; /hop/0 answers.
    server.routePrefix("GET", "/hop/", [&server](const HttpRequest &r) {
        // The number starts after the five characters of "/hop/", so "/hop/11" gives 11 and needs
        // eleven redirects to reach the end.
        const int n = r.path.mid(5).toInt();
        return n == 0 ? HttpResponse::text("end")
                      : HttpResponse::redirect(302, server.url("/hop/" + QString::number(n - 1)).toUtf8());
    });
    server.route("/ftp", HttpResponse::redirect(301, "ftp://127.0.0.1/file"));
    // A redirect status with no Location header, so there is nowhere to go.
    server.route("/nowhere", answer([](HttpResponse &r) { r.status = 302; }));

    const RequestAnswer ten = await(RequestRunner::run(spec(server.url("/hop/10"))));
    EXPECT_EQ(ten.body, "end");
    // The answer carries the address that finally replied, not the one asked for.
    EXPECT_EQ(ten.url, QUrl(server.url("/hop/0")));

    EXPECT_EQ(failureOf(spec(server.url("/hop/11"))), RequestErrorKind::badRedirect);
    RequestSpec three = spec(server.url("/hop/3"));
    three.maxRedirects = 2;
    EXPECT_EQ(failureOf(three), RequestErrorKind::badRedirect);
    RequestSpec above = spec(server.url("/hop/11"));
    above.maxRedirects = 50; // never beyond the fixed bound
    EXPECT_EQ(failureOf(above), RequestErrorKind::badRedirect);
    EXPECT_EQ(failureOf(spec(server.url("/ftp"))), RequestErrorKind::badRedirect);
    EXPECT_EQ(failureOf(spec(server.url("/nowhere"))), RequestErrorKind::badRedirect);
    // A scheme refused in the request itself is bad data; badRedirect is kept for an address a
    // server sent.
    EXPECT_EQ(failureOf(spec(QStringLiteral("file:///etc/passwd"))), RequestErrorKind::badData);
}

TEST(RequestRunner, SeeOtherTurnsAPostIntoAGetWithoutBody)
{
    LoopbackHttpServer server;
    server.route("POST", "/form",
        [&server](const HttpRequest &) { return HttpResponse::redirect(303, server.url("/done").toUtf8()); });
    // Echoes the method and body as received, so a POST repeated by mistake would read "POST:a=1".
    server.route("*", "/done", [](const HttpRequest &r) { return HttpResponse::text(r.method + ":" + r.body); });
    RequestSpec post = spec(server.url("/form"));
    post.method = "POST";
    post.body = "a=1";
    post.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
    EXPECT_EQ(await(RequestRunner::run(post)).body, "GET:");
}

TEST(RequestRunner, RefusesAnswersAboveTheCap)
{
    LoopbackHttpServer server;
    server.route("/declared", HttpResponse::text(QByteArray(200, 'x')));
    // Neither piece alone passes the cap of 100; the second brings the total to 160, so the check
    // has to go on while the body arrives. The next route sends 200 bytes without announcing a
    // length, which leaves counting as the only way to notice.
    server.route("/streamed", answer([](HttpResponse &r) { r.chunks = { QByteArray(80, 'x'), QByteArray(80, 'x') }; }));
    server.route("/unbounded", answer([](HttpResponse &r) {
        r.body = QByteArray(200, 'x');
        r.omitLength = true;
    }));
    for (const char *path : { "/declared", "/streamed", "/unbounded" }) {
        RequestSpec s = spec(server.url(QString::fromLatin1(path)));
        s.maxBytes = 100;
        EXPECT_EQ(failureOf(s), RequestErrorKind::tooLarge) << path;
    }
    // The cap is inclusive: 200 bytes against a limit of 200 are accepted.
    RequestSpec exact = spec(server.url("/declared"));
    exact.maxBytes = 200;
    EXPECT_EQ(await(RequestRunner::run(exact)).received, 200);
}

TEST(RequestRunner, FileSinkGetsOnlyAcceptedAnswersWhole)
{
    LoopbackHttpServer server;
    server.route("/file", HttpResponse::text("body of the file"));
    server.route("/missing", answer([](HttpResponse &r) {
        r.status = 404;
        r.body = "error page";
    }));
    server.route("/broken", answer([](HttpResponse &r) {
        // Twenty pieces of 4 bytes make 80 in all, the figure compared with `got` below, and the
        // 30 ms between them keep the transfer going while the clock is moved.
        r.chunks = QList<QByteArray>(20, "part");
        r.chunkIntervalMs = 30;
    }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));

    RequestSpec ok = spec(server.url("/file"));
    ok.saveTo = path;
    const RequestAnswer saved = await(RequestRunner::run(ok));
    // With a file as target the body goes there only; `received` still counts its 16 bytes.
    EXPECT_TRUE(saved.body.isEmpty());
    EXPECT_EQ(saved.received, 16);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "body of the file");
    file.close();

    // An error page leaves the file as it was.
    RequestSpec missing = spec(server.url("/missing"));
    missing.saveTo = path;
    const RequestAnswer page = await(RequestRunner::run(missing));
    EXPECT_EQ(page.statusCode, 404);
    // The error page is withheld from both the file and the answer, so a caller must look at the
    // status code.
    EXPECT_TRUE(page.body.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "body of the file");
    file.close();

    // A transfer that stops half-way writes nothing.
    ManualTimerClock &clock = manualClock();
    const QString other = dir.filePath(QStringLiteral("half.bin"));
    RequestSpec broken = spec(server.url("/broken"));
    broken.saveTo = other;
    broken.totalDeadline = 100ms;
    qint64 got = 0;
    broken.onProgress = [&got](qint64 received, qint64) { got = received; };
    // Waiting for the first bytes makes sure the deadline strikes in the middle of the body. A
    // total deadline is reported with the same kind as a silent server.
    EXPECT_EQ(failureAsTimePasses(broken, clock, [&] { return got > 0; }), RequestErrorKind::receiveTimeout);
    EXPECT_LT(got, 80) << "the whole body came before the deadline";
    EXPECT_FALSE(QFile::exists(other));
    // The earlier file is the only one left, so the broken transfer leaves no temporary file
    // beside it either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("out.bin") });
}

TEST(RequestRunner, CancelAndDeadlinesEndTheRequest)
{
    ManualTimerClock &clock = manualClock();
    LoopbackHttpServer server;
    server.delayOn(&clock); // held past every time-out below
    server.route("/slow", answer([](HttpResponse &r) {
        r.body = "late";
        r.delayMs = 5000;
    }));

    RequestSpec cancelled = spec(server.url("/slow"));
    cancelled.cancelToken = std::make_shared<RuleCancelToken>();
    // Cancelled before it starts, this request does not reach the server. The counts below rely on
    // that: the next one is number 1, and the two time-out cases wait for 2 and 3.
    cancelled.cancelToken->cancel();
    EXPECT_EQ(failureOf(cancelled), RequestErrorKind::cancel);

    RequestSpec later = spec(server.url("/slow"));
    later.cancelToken = std::make_shared<RuleCancelToken>();
    testsupport::doWhen(
        later.cancelToken.get(), [&] { return server.count("/slow") == 1; },
        [token = later.cancelToken] { token->cancel(); });
    EXPECT_EQ(failureOf(later), RequestErrorKind::cancel);

    // Time passes once the server holds the request.
    RequestSpec silent = spec(server.url("/slow"));
    silent.receiveTimeout = 50ms;
    // Builds the condition for the n-th request having arrived. The inner lambda copies n because
    // it outlives this call, and refers to the server, which lives as long as the test.
    const auto held = [&server](int n) { return [&server, n] { return server.count("/slow") == n; }; };
    EXPECT_EQ(failureAsTimePasses(silent, clock, held(2)), RequestErrorKind::receiveTimeout);

    RequestSpec total = spec(server.url("/slow"));
    total.totalDeadline = 50ms;
    EXPECT_EQ(failureAsTimePasses(total, clock, held(3)), RequestErrorKind::receiveTimeout);

    // Nothing ends while the clock stands still, however long the answer takes.
    server.delayOn(nullptr);
    server.route("/quick", answer([](HttpResponse &r) {
        r.body = "soon";
        r.delayMs = 100;
    }));
    RequestSpec patient = spec(server.url("/quick"));
    // Both limits are shorter than the 100 ms the answer takes, so success shows that they are
    // measured on the context's clock, which nobody advances here, and not in real time.
    patient.receiveTimeout = 50ms;
    patient.totalDeadline = 50ms;
    EXPECT_EQ(await(RequestRunner::run(patient)).body, "soon");
}

TEST(RequestRunner, CookiesGoToTheGivenJarOnly)
{
    LoopbackHttpServer server;
    server.route("/set", HttpResponse::text("set").header("Set-Cookie", "sid=42; Path=/"));
    server.route("GET", "/echo", [](const HttpRequest &r) { return HttpResponse::text(r.header("cookie")); });
    QNetworkCookieJar jar;

    RequestSpec set = spec(server.url("/set"));
    set.cookieJar = &jar;
    await(RequestRunner::run(set));
    EXPECT_EQ(jar.cookiesForUrl(QUrl(server.url("/"))).size(), 1);

    RequestSpec withJar = spec(server.url("/echo"));
    withJar.cookieJar = &jar;
    withJar.headers = { { "Cookie", "own=1" } };
    // A Cookie header set by the caller is kept and the jar's cookies are added after it, in one
    // header.
    EXPECT_EQ(await(RequestRunner::run(withJar)).body, "own=1; sid=42");
    // Without a jar nothing is sent, so a cookie stored by one request does not leak into others
    // through shared state.
    EXPECT_EQ(await(RequestRunner::run(spec(server.url("/echo")))).body, "");
}

// A context closed while a request waits deletes the reply with its manager; the request's
// time-out, falling due afterwards, must not reach the deleted reply.
TEST(RequestRunner, AContextClosedMidRequestLeavesNoLiveTimeOut)
{
    LoopbackHttpServer server;
    HttpResponse held = HttpResponse::text("late");
    held.delayMs = 5000;
    server.route("/held", held);
    // Declared outside the block so that the unfinished task outlives the context it was started
    // in.
    std::optional<QCoro::Task<RequestAnswer>> pending;
    {
        AppContext inner;
        RequestSpec s = spec(server.url(QStringLiteral("/held")));
        // Both limits fall inside the 300 ms waited below and far short of the server's 5 seconds,
        // so a time-out, not an answer, comes due after the context is gone.
        s.receiveTimeout = 100ms;
        s.connectTimeout = 100ms;
        pending.emplace(RequestRunner::run(std::move(s)));
        // The context may close only once the server holds the request; otherwise there might be
        // no reply in progress to delete.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.count("/held") == 1; }));
    }
    // Past the time-outs: the process is still here.
    testsupport::waitUntil([] { return false; }, 300ms);
    SUCCEED();
}
