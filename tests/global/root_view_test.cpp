/*
 * Tests the app object behind the root window, the toast and the window's QML overlays. The first
 * tests call ReaderApp directly and read the effect from the event bus, the log or replaced hooks;
 * the last one loads the real root component, once undimmed and once dimmed, and works a toast and
 * a dialog in it. ReaderApp, Toast and AppTheme are reached through instance(), so state such as
 * the last route, the theme mode or the toast's duration carries over between tests in one
 * process. Events are drained before recorded lists are read.
 */
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "global/ReaderApp.h"
#include "platform/ScreenBrightness.h"
#include "router/RouteTable.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

namespace {

// Collects bus events as text or as a count. The handlers hold `this`, so a Recorder must stay
// where it was built and not be copied. The subscriptions are declared after the lists and are
// thus destroyed before them.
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
    // Four calls give three events: the second A repeats the current route and is dropped, while
    // the last A counts because B came between. The empty `previous` expects that no route was
    // reported earlier in this process.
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
    // Parameter names stay readable and each value becomes ***. A parameter without a value, such
    // as `flag` here or `x=` below, has nothing to hide and stays as it is.
    EXPECT_TRUE(text.contains(QStringLiteral("--> routingCallback: /read?url=***&key=***&flag"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    EXPECT_EQ(R::maskedName(QStringLiteral("/home")), QStringLiteral("/home"));
    EXPECT_EQ(R::maskedName(QStringLiteral("/a?x=")), QStringLiteral("/a?x="));
}

TEST(ReaderApp, BrightnessBurstsGiveOneThemeEvent)
{
    // The context takes ownership of the clock; the raw pointer is kept to move time by hand.
    auto *clock = new ManualClock;
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    // Takes an absolute time and advances by the difference: at(1040) with the clock at 1000 moves
    // it by 40 ms.
    auto at = [clock](qint64 ms) { clock->advance(ms - clock->monotonicMs()); };
    at(1000);
    auto follow
        = [](bool system) { AppTheme::instance()->setThemeMode(system ? ThemeMode::system : ThemeMode::light); };
    follow(true);
    Recorder r;
    ReaderApp *app = ReaderApp::instance();
    app->didChangeAppLifecycleState(AppLifecycleState::resumed);
    // Changes at 1000, 1040 and 1090 count as one burst and give one event; the change at 1600
    // gives the second, hence 2.
    for (qint64 t : { 0, 40, 90 }) {
        at(1000 + t);
        app->didChangePlatformBrightness();
    }
    at(1600);
    app->didChangePlatformBrightness();
    testsupport::drainEvents();
    EXPECT_EQ(r.themes, 2);

    // The count must stay at 2 from here on: at 5000 the theme does not follow the system, and at
    // 9000 it does but the app is paused. Both times lie far from the last change, so the burst
    // rule cannot be the cause.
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
    // Leaves the shared app object resumed for tests that run after this one.
    app->didChangeAppLifecycleState(AppLifecycleState::resumed);
}

TEST(ReaderApp, TwoFingerTapOpensReadAloudOnlyWhenItHoldsABook)
{
    QString book, route = QStringLiteral("/");
    QStringList pushed;
    // These hooks are static members of ReaderApp. Replacing them lets toSpeech() read the local
    // book and route and add to the local list, with no router or speech engine. Of the three
    // calls only the last has both a book and a route outside /speech, so one push is expected.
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

TEST(Toast, NoticesFadeAndProgressStaysUntilDismissed)
{
    Toast *t = Toast::instance();
    // A short duration, so that the wait for the error to fade is brief; it is set to 2000 at the
    // end, since the toast is shared.
    t->setDuration(30);
    t->error(QStringLiteral("failed"));
    EXPECT_TRUE(t->showing());
    EXPECT_EQ(t->kind(), QStringLiteral("error"));
    EXPECT_TRUE(testsupport::waitUntil([t] { return !t->showing(); }));
    t->progress(QStringLiteral("working"));
    // A second progress call replaces the text of the first, and a single dismissProgress() then
    // ends both.
    t->progress(QStringLiteral("still working"));
    EXPECT_TRUE(t->progressShowing());
    EXPECT_EQ(t->progressText(), QStringLiteral("still working"));
    t->dismissProgress();
    EXPECT_FALSE(t->progressShowing());
    t->setDuration(2000);
}

// The window's overlays show nothing at start, so they are made once its first frame is under
// way; a toast then shows over the page. A window that starts dimmed has its dimming from the
// start.
TEST(ReaderApp, OverlaysComeAfterTheFirstFrameUnlessTheWindowStartsDimmed)
{
    FsEntities::initDirsSync();
    ScreenBrightness::setInstance(new DimmingBrightness);
    AppTheme::install();
    AppTranslation::install();
    Prefs::instance();
    // The level is set once for both rounds; only the switch to system brightness changes in the
    // loop, and it alone decides whether the window is dimmed.
    PrefsSystem::brightness(0.4);
    for (const bool dimmed : { false, true }) {
        WarningCollector warnings;
        PrefsSystem::useSystemBrightness(!dimmed);
        ASSERT_EQ(AppTheme::instance()->dimOpacity() > 0, dimmed);
        // The start-up tests of this binary may have set the style (and loaded the controls).
        if (QQuickStyle::name() != QLatin1String("Material"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        // Declared before the component and the root object, so that the engine is destroyed after
        // them.
        auto engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Global/ReaderApp.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        QObject *overlays = findDeep(root.get(), QStringLiteral("windowOverlays"));
        ASSERT_TRUE(overlays);
        // The `item` of the overlay holder stays null until its content has been created.
        const auto made = [overlays] { return overlays->property("item").value<QObject *>() != nullptr; };
        // The window has not been shown yet, so only the dimmed round may have its overlays here.
        EXPECT_EQ(made(), dimmed) << "made before the first frame";

        auto *window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window);
        window->resize(640, 480);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(testsupport::waitUntil(made));
        auto *dim = qobject_cast<QQuickItem *>(findDeep(window->contentItem(), QStringLiteral("dimLayer")));
        ASSERT_TRUE(dim);
        EXPECT_EQ(dim->isVisible(), dimmed);
        Toast::instance()->info(QStringLiteral("hello"));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            // Looked up anew at each poll, because the bubble may not exist yet when waiting
            // starts.
            auto *bubble = qobject_cast<QQuickItem *>(findDeep(root.get(), QStringLiteral("toastBubble")));
            return bubble && bubble->isVisible();
        }));
        // The shelf operations' dialogs show over the window too, and answer.
        ShelfDialogs::install();
        // The ask runs on while the test works the dialog; `answer` points to an optional that is
        // filled once the ask ends, hence the double dereference below.
        auto answer = launch(ShelfDialogs::instance()->ask(
            new ChoiceAsk(QStringLiteral("common_prompt"), QStringLiteral("Which?"), { { QStringLiteral("a"), {} } })));
        QObject *choice = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            choice = findDeep(root.get(), QStringLiteral("choiceDialog"));
            // Being found is not enough: the dialog must report itself opened before its button is
            // used.
            return choice && choice->property("opened").toBool();
        }));
        QObject *button = findDeep(choice, QStringLiteral("choice_a"));
        ASSERT_TRUE(button);
        // Emits the button's signal directly, so no pointer position or event delivery is
        // involved.
        QMetaObject::invokeMethod(button, "clicked");
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, QStringLiteral("a"));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
    }
}
