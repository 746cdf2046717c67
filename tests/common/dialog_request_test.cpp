/*
 * Checks the round trip of a dialog request: a coroutine sends the request out through a signal, a
 * handler playing the host answers or dismisses it, and the coroutine returns the answer or the
 * default. Each row picks whether a handler is connected and whether it acts during the signal or
 * after the coroutine has suspended. The request must stay alive through late calls and be deleted
 * once it is settled.
 */
#include "common/DialogRequest.h"

#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A kind whose dialog answers a number; dismissed it gives -1.
class NumberAsk : public DialogRequest, public DialogAnswer<int>
{
    Q_OBJECT
public:
    NumberAsk()
        : DialogRequest(QStringLiteral("number"))
        , DialogAnswer(-1)
    {
    }
    void pick(int value) { give(*this, value); }
};

class Asker : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void asked(NumberAsk *request);
};

// The task runs at once up to its first suspension, so made is filled when ask() returns, even if
// nobody has answered yet.
QCoro::Task<int> ask(Asker *asker, QPointer<NumberAsk> *made)
{
    auto *request = new NumberAsk;
    *made = request;
    co_return co_await askThrough(asker, &Asker::asked, request);
}

} // namespace

TEST(DialogRequest, TheAskerGetsWhatTheHostAnsweredOrTheDefault)
{
    // What the host does with the request: right away, or after the asker started waiting.
    const struct {
        const char *name;
        bool connected;
        // Runs inside the signal handler, before ask() has returned to the test.
        std::function<void(NumberAsk *)> now;
        // Runs after ask() has returned, on a request that may already be answered.
        std::function<void(NumberAsk *)> later;
        int expected;
    } cases[] = {
        { "nothing shows it", false, {}, {}, -1 },
        { "answered at once", true, [](NumberAsk *r) { r->pick(7); }, {}, 7 },
        { "answered later", true, {}, [](NumberAsk *r) { r->pick(3); }, 3 },
        { "closed without an answer", true, {}, [](NumberAsk *r) { r->dismiss(); }, -1 },
        { "a late answer after closing is dropped", true, {},
            [](NumberAsk *r) {
                r->dismiss();
                // The request must still exist here, so dismiss() may not delete it on the spot.
                r->pick(5);
            },
            -1 },
        { "the first answer stays", true, [](NumberAsk *r) { r->pick(1); }, [](NumberAsk *r) { r->pick(2); }, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Asker asker;
        QPointer<NumberAsk> shown;
        if (c.connected)
            QObject::connect(&asker, &Asker::asked, &asker, [&](NumberAsk *request) {
                shown = request;
                if (c.now)
                    c.now(request);
            });
        QPointer<NumberAsk> made;
        QCoro::Task<int> task = ask(&asker, &made);
        ASSERT_TRUE(made);
        EXPECT_EQ(bool(shown), c.connected);
        // Ready at once if nothing is connected, which gives -1, or if the handler answered during
        // the signal; "answered later" must still be pending.
        EXPECT_EQ(task.isReady(), !c.connected || bool(c.now)) << "the asker waits for an answer";
        if (c.later)
            c.later(made.data());
        EXPECT_EQ(testsupport::await(std::move(task)), c.expected);
        // Deferred deletion is only a posted event, so it is delivered by hand before checking
        // that the request is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(made) << "the request goes once answered";
    }
}

#include "dialog_request_test.moc"
