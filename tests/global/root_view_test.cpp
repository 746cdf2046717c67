#include "business/prefs/Prefs.h"
#include "context/AppContext.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "global/ReaderApp.h"
#include "router/RouteTable.h"
#include "ui/components-shared/AppTheme.h"

#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct Recorder {
    QStringList routes;
    int themes = 0;
    QStringList lifecycle;
    Subscription a, b, c;
    Recorder()
    {
        a = Event::bus().on<RouteEvent>([this](const RouteEvent &e) { routes.append(e.toString()); });
        b = Event::bus().on<ThemeEvent>([this](const ThemeEvent &) { ++themes; });
        c = Event::bus().on<AppLifeEvent>([this](const AppLifeEvent &e) { lifecycle.append(e.toString()); });
    }
};

} // namespace

TEST(ReaderApp, RoutingCallbackIgnoresRepeats)
{
    Recorder r;
    ReaderApp *app = ReaderApp::instance();
    for (const char *name : { "A", "A", "B", "A" })
        app->routingCallback(QString::fromLatin1(name));
    testsupport::drainEvents();
    EXPECT_EQ(r.routes,
        (QStringList { QStringLiteral("RouteEvent{routing: A, previous: }"),
            QStringLiteral("RouteEvent{routing: B, previous: A}"),
            QStringLiteral("RouteEvent{routing: A, previous: B}") }));
}

// The query of a route (a book URL, a search word) reached the log in the clear.
TEST(ReaderApp, RouteLogMasksTheQueryText)
{
    testsupport::LogCapture log;
    ReaderApp::instance()->routingCallback(QStringLiteral("/read?url=https%3A%2F%2Fsecret.example%2Fb&key=word&flag"));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("--> routingCallback: /read?url=***&key=***&flag"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    EXPECT_EQ(R::maskedName(QStringLiteral("/home")), QStringLiteral("/home"));
    EXPECT_EQ(R::maskedName(QStringLiteral("/a?x=")), QStringLiteral("/a?x="));
}

TEST(ReaderApp, BrightnessBurstsGiveOneThemeEvent)
{
    auto *clock = new ManualClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    auto at = [clock](qint64 ms) { clock->advance(ms - clock->monotonicMs()); };
    at(1000);
    auto follow
        = [](bool system) { AppTheme::instance()->setThemeMode(system ? ThemeMode::system : ThemeMode::light); };
    follow(true);
    Recorder r;
    ReaderApp *app = ReaderApp::instance();
    app->didChangeAppLifecycleState(AppLifecycleState::resumed);
    for (qint64 t : { 0, 40, 90 }) {
        at(1000 + t);
        app->didChangePlatformBrightness();
    }
    at(1600);
    app->didChangePlatformBrightness();
    testsupport::drainEvents();
    EXPECT_EQ(r.themes, 2);

    follow(false); // theme fixed to light or dark
    at(5000);
    app->didChangePlatformBrightness();
    follow(true);
    app->didChangeAppLifecycleState(AppLifecycleState::paused);
    at(9000);
    app->didChangePlatformBrightness();
    testsupport::drainEvents();
    EXPECT_EQ(r.themes, 2);
    EXPECT_EQ(r.lifecycle.last(), QStringLiteral("AppLifeEvent{state: AppLifecycleState.paused}"));
    app->didChangeAppLifecycleState(AppLifecycleState::resumed);
}

TEST(ReaderApp, TwoFingerTapOpensReadAloudOnlyWhenItHoldsABook)
{
    QString book, route = QStringLiteral("/");
    QStringList pushed;
    ReaderApp::speechBookUrl = [&] { return book; };
    ReaderApp::currentRoute = [&] { return route; };
    ReaderApp::pushRoute = [&](const QString &r) { pushed.append(r); };
    ReaderApp *app = ReaderApp::instance();
    app->toSpeech(); // no book
    book = QStringLiteral("https://s.com/b/1");
    route = QStringLiteral("/speech/voice");
    app->toSpeech(); // already there
    route = QStringLiteral("/read");
    app->toSpeech();
    EXPECT_EQ(pushed, QStringList { QStringLiteral("/speech") });
}

#include "ui/components-shared/Toast.h"

TEST(Toast, NoticesFadeAndProgressStaysUntilDismissed)
{
    Toast *t = Toast::instance();
    t->setDuration(30);
    t->error(QStringLiteral("failed"));
    EXPECT_TRUE(t->showing());
    EXPECT_EQ(t->kind(), QStringLiteral("error"));
    EXPECT_TRUE(testsupport::waitUntil([t] { return !t->showing(); }));
    t->progress(QStringLiteral("working"));
    t->progress(QStringLiteral("still working"));
    EXPECT_TRUE(t->progressShowing());
    EXPECT_EQ(t->progressText(), QStringLiteral("still working"));
    t->dismissProgress();
    EXPECT_FALSE(t->progressShowing());
    t->setDuration(2000);
}
