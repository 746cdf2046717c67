#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "TestUtil.h"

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

    EXPECT_EQ(server.count("/hello"), 2);
    EXPECT_EQ(server.requests().first().target, QByteArray("/hello?x=1"));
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
    EXPECT_NE(d->error(), QNetworkReply::NoError);
}

TEST(TempHome, EachTestHasItsOwnHome)
{
    EXPECT_TRUE(QDir(homeDir()).exists());
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documentsDir());
    EXPECT_TRUE(QDir::tempPath().startsWith(homeDir()));
}

namespace {
// Suspends for ever: its coroutine is never resumed.
struct Never {
    bool await_ready() const noexcept { return false; }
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
        EXPECT_NE(std::string(e.what()).find("did not finish within 200 ms"), std::string::npos) << e.what();
    }
    // Tasks that finish, at once or later, still give their value.
    auto now = []() -> QCoro::Task<int> { co_return 7; };
    EXPECT_EQ(testsupport::await(now()), 7);
    auto later = []() -> QCoro::Task<int> {
        QTimer t;
        t.setSingleShot(true);
        t.start(30);
        co_await qCoro(&t, &QTimer::timeout);
        co_return 8;
    };
    EXPECT_EQ(testsupport::await(later()), 8);
}
} // namespace
