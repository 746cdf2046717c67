/*
 * Checks the test helpers themselves: the scripted HTTP server, the per-test home, await() and the
 * fake book site. The network tests send real requests through a QNetworkAccessManager on the
 * test's thread, and waitUntil() turns the event loop until a reply finishes. They then compare
 * what the client received with what the server was told to answer or has recorded.
 */
#include "context/ClockTimer.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <QTimer>

#include <QCoroSignal>

#include <coroutine>
#include <memory>

using namespace testsupport;

namespace {
// A wait that times out is recorded as a failure but the reply is still returned, so the caller
// goes on and its own checks show what had arrived. The caller owns the reply, which must go
// before `nam`.
std::unique_ptr<QNetworkReply> getAndWait(QNetworkAccessManager &nam, const QString &url)
{
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(url))));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    return reply;
}
} // namespace

TEST(LoopbackHttpServer, ScriptedAnswersAndRecordedRequests)
{
    LoopbackHttpServer server;
    server.route("/hello", HttpResponse::text("hi"));
    // The answer joins the body and the tag, \"body\" + \"!\" = \"body!\", so one comparison
    // covers both. The tag is sent as X-Tag and looked up in lower case.
    server.route("POST", "/echo", [](const HttpRequest &r) { return HttpResponse::text(r.body + r.header("x-tag")); });
    server.route("/moved", HttpResponse::redirect(302, "/hello"));
    QNetworkAccessManager nam;

    auto a = getAndWait(nam, server.url(QStringLiteral("/hello?x=1")));
    EXPECT_EQ(a->readAll(), QByteArray("hi"));

    QNetworkRequest post(QUrl(server.url(QStringLiteral("/echo"))));
    post.setRawHeader("X-Tag", "!");
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    std::unique_ptr<QNetworkReply> b(nam.post(post, QByteArrayLiteral("body")));
    ASSERT_TRUE(waitUntil([&] { return b->isFinished(); }));
    EXPECT_EQ(b->readAll(), QByteArray("body!"));

    auto c = getAndWait(nam, server.url(QStringLiteral("/moved")));
    EXPECT_EQ(c->readAll(), QByteArray("hi"));

    auto d = getAndWait(nam, server.url(QStringLiteral("/missing")));
    EXPECT_EQ(d->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // One direct request with a query and one from following the redirect: the count goes by path
    // and leaves the query out, while `target` below keeps it.
    EXPECT_EQ(server.count("/hello"), 2);
    EXPECT_EQ(server.requests().first().target, QByteArray("/hello?x=1"));
    // Requests are recorded in order of arrival, so index 1 is the post that followed the first
    // get.
    EXPECT_EQ(server.requests().at(1).method, QByteArray("POST"));
    EXPECT_TRUE(server.url().startsWith(QStringLiteral("http://127.0.0.1:")));
}

TEST(LoopbackHttpServer, DelayedAndDroppedAnswers)
{
    LoopbackHttpServer server;
    HttpResponse slow = HttpResponse::text("late");
    slow.delayMs = 200;
    server.route("/slow", slow);
    HttpResponse drop;
    drop.dropConnection = true;
    server.route("/drop", drop);
    QNetworkAccessManager nam;
    auto s = getAndWait(nam, server.url(QStringLiteral("/slow")));
    EXPECT_EQ(s->readAll(), QByteArray("late"));
    auto d = getAndWait(nam, server.url(QStringLiteral("/drop")));
    // With the connection dropped there is no status to look at; the client sees a network error.
    EXPECT_NE(d->error(), QNetworkReply::NoError);

    // On a hand-moved clock the delay ends when the clock passes it, however long it is.
    ManualTimerClock clock;
    server.delayOn(&clock);
    slow.delayMs = 600'000;
    server.route("/later", slow);
    std::unique_ptr<QNetworkReply> later(nam.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/later"))))));
    // The clock may move only after the server has put the delay on it; an earlier advance would
    // not count towards the delay.
    ASSERT_TRUE(waitUntil([&] { return server.delayedOnClock() == 1; }));
    clock.advance(599'999);
    // Gives an answer sent too early the chance to arrive, so that the next check can catch it. At
    // 599,999 of 600,000 ms one more millisecond is due.
    drainEvents();
    EXPECT_FALSE(later->isFinished());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return later->isFinished(); }));
    EXPECT_EQ(later->readAll(), QByteArray("late"));
    // `clock` is declared after `server` and so is destroyed first; the server must not keep a
    // pointer to it.
    server.delayOn(nullptr);
}

TEST(TempHome, EachTestHasItsOwnHome)
{
    EXPECT_TRUE(QDir(homeDir()).exists());
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documentsDir());
    // TMPDIR is the `tmp` folder inside the home, so temporary files go with the home when the
    // test ends.
    EXPECT_TRUE(QDir::tempPath().startsWith(homeDir()));
}

namespace {
// Suspends for ever: its coroutine is never resumed.
struct Never {
    bool await_ready() const noexcept { return false; }
    // The handle is dropped, so nothing can resume the coroutine and await() has to end by its
    // deadline.
    void await_suspend(std::coroutine_handle<>) const noexcept { }
    void await_resume() const noexcept { }
};

// A hung task used to hang the whole test until CTest's time-out, saying nothing.
TEST(Await, HungTaskFailsAtItsDeadlineWithAMessage)
{
    auto hung = []() -> QCoro::Task<int> {
        co_await Never {};
        co_return 1;
    };
    try {
        testsupport::await(hung(), std::chrono::milliseconds(200));
        ADD_FAILURE() << "a hung task returned";
    } catch (const std::runtime_error &e) {
        // The message gives the deadline before scaling, so the text is \"200 ms\" in slow builds
        // too, though the wait there is longer.
        EXPECT_NE(std::string(e.what()).find("did not finish within 200 ms"), std::string::npos) << e.what();
    }
    // Tasks that finish, at once or later, still give their value.
    auto now = []() -> QCoro::Task<int> { co_return 7; };
    // This task never suspends: it is done before the event loop is first turned, and await() must
    // notice that without waiting for an event.
    EXPECT_EQ(testsupport::await(now()), 7);
    auto later = []() -> QCoro::Task<int> {
        QTimer t;
        t.setSingleShot(true);
        t.start(30);
        // Here the result comes from the event loop, which await() keeps turning until the timer
        // fires.
        co_await qCoro(&t, &QTimer::timeout);
        co_return 8;
    };
    EXPECT_EQ(testsupport::await(later()), 8);
}
} // namespace

TEST(FakeBookSite, PagesPrefixRoutesAndDeadEnds)
{
    FakeBookSite site;
    QNetworkAccessManager nam;

    auto search = getAndWait(nam, site.url(QStringLiteral("/search?q=%E6%9E%97%E8%BF%9C")));
    const QString page = QString::fromUtf8(search->readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("星河旅人")));
    EXPECT_TRUE(page.contains(QStringLiteral("城南旧事录")));
    EXPECT_FALSE(page.contains(QStringLiteral("山海行记")));

    // The longest prefix wins; an unknown book is 404.
    auto chapter = getAndWait(nam, site.url(QStringLiteral("/book/1/chapter/1/3")));
    EXPECT_TRUE(QString::fromUtf8(chapter->readAll()).contains(QStringLiteral("href=\"/book/1/chapter/2\"")));
    auto api = getAndWait(nam, site.url(QStringLiteral("/api/book/1/toc?page=3")));
    // Page 3 is the end of the contents list: an empty `next` is how the answer says so.
    EXPECT_TRUE(api->readAll().contains("\"next\":\"\""));
    auto missing = getAndWait(nam, site.url(QStringLiteral("/book/9")));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // The chain's last page links back to its first.
    auto chain = getAndWait(nam, site.url(QStringLiteral("/book/1/chain/3")));
    EXPECT_TRUE(chain->readAll().contains("href=\"/book/1/chain/1\""));

    // One failure is set, so the first request gets 503 and the same address answers 200 the
    // second time.
    site.setFlakyFailures(1);
    auto first = getAndWait(nam, site.url(QStringLiteral("/flaky/a")));
    auto second = getAndWait(nam, site.url(QStringLiteral("/flaky/a")));
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    auto refused = getAndWait(nam, site.closedUrl());
    EXPECT_EQ(refused->error(), QNetworkReply::ConnectionRefusedError);

    std::unique_ptr<QNetworkReply> silent(nam.get(QNetworkRequest(QUrl(site.silentUrl()))));
    bool sent = false;
    // Waiting for requestSent shows that the request has left; without it an unfinished reply
    // could just mean that nothing was sent yet.
    QObject::connect(silent.get(), &QNetworkReply::requestSent, [&sent] { sent = true; });
    EXPECT_TRUE(waitUntil([&] { return sent; }));
    drainEvents();
    EXPECT_FALSE(silent->isFinished());
    // No answer is coming, so the request is ended here while `nam` is still alive.
    silent->abort();
}
