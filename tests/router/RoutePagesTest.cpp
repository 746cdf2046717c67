/*
 * Drives the QML router stack through the route table and checks which page object ends up as its
 * current item. A window holding the stack is loaded into an engine, the shared Router is told to
 * push, pop, replace or remove, and the event loop runs until the stack's properties have
 * followed. One test also collects Qt's warnings; the other two put a page of their own under "/"
 * and cover compiling and making it before the view starts. Router, route table and controller
 * registry outlive a single test, so the tests reset the router and put a changed "/" entry back.
 */
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"

#include "tests/support/TestUtil.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A static QML plugin has to be referenced from C++, or the linker may leave it out and the import
// of Reader.Router below finds no module.
Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

namespace {

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// locals.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps warnings and worse, drops debug and info from the list, and hands each message on so that
// it still reaches the usual output.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

// Null while the stack shows nothing, which is what the waits below test for before they read the
// page's name.
QQuickItem *currentPage(QObject *stack)
{
    return stack->property("currentItem").value<QQuickItem *>();
}

// A window showing the router's stack; its stack view, or null when it did not load.
QObject *loadStackWindow(QQmlApplicationEngine &engine)
{
    // findChild() below finds the view by this objectName. A load that fails adds no root object,
    // so the size check turns it into null.
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Reader.Router
ApplicationWindow {
    width: 400; height: 700; visible: true
    RouterStack { objectName: "stack"; anchors.fill: parent }
})");
    return engine.rootObjects().size() == 1 ? engine.rootObjects().constFirst()->findChild<QObject *>("stack")
                                            : nullptr;
}

// Pushes each route on top of the home route and pops it again, then checks that changes below the
// top leave the visible page alone.
TEST(RoutePagesTest, EveryRouteLoadsItsPageWithoutWarnings)
{
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle("Material");
    g_warnings.clear();
    // Installed before the engine is made and taken out after the inner block has destroyed it, so
    // warnings from loading and from teardown both count.
    g_previous = qInstallMessageHandler(collect);
    {
        QQmlApplicationEngine engine;
        engine.addImportPath("qrc:/qt/qml");
        QObject *stack = loadStackWindow(engine);
        ASSERT_NE(stack, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentPage(stack) != nullptr; }));
        EXPECT_EQ(currentPage(stack)->objectName(), "placeholder:/");

        // A route added to or removed from the table needs this number changed. It also keeps the
        // loop from passing on an empty table.
        ASSERT_EQ(R::pages().size(), 52);
        for (const RoutePage &page : R::pages()) {
            SCOPED_TRACE(page.name.toStdString());
            // The home route is already at the bottom of the stack, so it is checked as it stands
            // and not popped afterwards.
            if (page.name != "/")
                Router::instance().pushNamed(page.name);
            // The not-found route has a page of its own; the others show a placeholder named after
            // the route, so "/book" gives "placeholder:/book".
            const QString expected
                = page.name == R::kNotFound ? QString("errorPage") : QString("placeholder:" + page.name);
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return currentPage(stack) && currentPage(stack)->objectName() == expected; },
                std::chrono::seconds(3)));
            if (page.name == R::kNotFound) {
                auto *title = currentPage(stack)->findChild<QObject *>("errorTitle");
                ASSERT_NE(title, nullptr);
                EXPECT_EQ(title->property("text").toString(), "404");
            }
            if (page.name != "/")
                Router::instance().pop();
            // Lets the view handle the pop before the next route is pushed.
            testsupport::drainEvents();
        }
        // A middle route removed without its neighbours losing their pages.
        Router::instance().pushNamed("/book");
        // The stack is now "/", "/book", "/read3rd" and, after the next push, "/search": four
        // deep. Taking out the one with this id must leave three.
        const int middle = Router::instance().pushNamed("/read3rd");
        Router::instance().pushNamed("/search");
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "placeholder:/search"; }));
        // Kept to compare the object itself: a page made anew under the same name would pass a
        // check of the name.
        QQuickItem *searchPage = currentPage(stack);
        Router::instance().removeRoute(middle);
        // The top page is meant to stay, so there is no change to wait for; the queue is drained
        // instead.
        testsupport::drainEvents();
        EXPECT_EQ(currentPage(stack), searchPage);
        EXPECT_EQ(stack->property("depth").toInt(), 3);
        Router::instance().pop();
        EXPECT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "placeholder:/book"; }));

        // The error page's back button pops the route.
        Router::instance().pushNamed("/nope");
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "errorPage"; }));
        QObject *back = nullptr;
        // A type written in QML gets a class name with a generated suffix, so the name is searched
        // for its stem instead of compared whole.
        for (QObject *o : currentPage(stack)->findChildren<QObject *>())
            if (QString(o->metaObject()->className()).contains("ToolButton"))
                back = o;
        ASSERT_NE(back, nullptr);
        // Invoking the signal emits it, so the button's handler runs without a mouse event or a
        // position on screen.
        QMetaObject::invokeMethod(back, "clicked");
        // The route is checked first, as the click has to go through the router and not just
        // change the view.
        EXPECT_TRUE(testsupport::waitUntil([&] { return Router::instance().currentRoute() == "/book"; }));
        EXPECT_EQ(currentPage(stack)->objectName(), "placeholder:/book");
        EXPECT_EQ(stack->property("depth").toInt(), 2);

        // Replacing the top route shows the new page in its place; replacing one under it keeps the top.
        const int book = Router::instance().stack().constLast().id;
        // The replacement has an id of its own, needed below to replace this route again once it
        // is covered.
        const int search = Router::instance().replace(book, "/search");
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "placeholder:/search"; }));
        EXPECT_EQ(stack->property("depth").toInt(), 2);
        Router::instance().pushNamed("/read3rd");
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "placeholder:/read3rd"; }));
        QQuickItem *readerPage = currentPage(stack);
        // The stack goes from "/", "/search", "/read3rd" to "/", "/book", "/read3rd". The reader's
        // page must stay the same object and the depth 3.
        Router::instance().replace(search, "/book");
        testsupport::drainEvents();
        EXPECT_EQ(currentPage(stack), readerPage);
        EXPECT_EQ(stack->property("depth").toInt(), 3);
        // Only uncovering the replaced route shows that its new page really took the old one's
        // place.
        Router::instance().pop();
        EXPECT_TRUE(testsupport::waitUntil([&] { return currentPage(stack)->objectName() == "placeholder:/book"; }));
        EXPECT_EQ(stack->property("depth").toInt(), 2);
        Router::instance().reset();
        // Transitions end before the window goes (a running one warns when its items vanish).
        EXPECT_TRUE(testsupport::waitUntil([&] { return !stack->property("busy").toBool(); }));
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
}

// ASSERT_TRUE returns from this function only, which is why it must be void; after a failed open
// the calling test goes on with the failure recorded.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Start-up has the loader thread compile the first route's page ahead; the view's start takes
// that compiled page instead of loading its file again.
TEST(RoutePagesTest, TheStartPageCompiledAheadIsTheOneShown)
{
    // A copy, since setPage() below changes the entry and the last line needs the old values to
    // put back.
    const RoutePage home = *R::find("/");
    QTemporaryDir dir;
    const QString path = dir.filePath("StartPage.qml");
    writeFile(path,
        "import QtQuick\nItem { objectName: \"compiledAhead\"; property string routeName; property int routeId }\n");
    writeFile(dir.filePath("Later.qml"), "import QtQuick\nItem {}\n");
    R::setPage("/", QUrl::fromLocalFile(path).toString());
    Router::instance().reset();
    {
        // An engine that goes before its view starts takes the unfinished page with it.
        QQmlEngine gone;
        Router::instance().compileStartPage(gone);
    }
    {
        QQmlApplicationEngine engine;
        engine.addImportPath("qrc:/qt/qml");
        Router::instance().compileStartPage(engine);
        {
            // The loader thread takes loads in order: with a later one done, the page's file was read.
            QQmlComponent later(&engine, QUrl::fromLocalFile(dir.filePath("Later.qml")));
            ASSERT_TRUE(later.isReady()) << later.errorString().toStdString();
        }
        // With the file gone, a view that loads it a second time must fail, and that shows in the
        // stack's failures count.
        ASSERT_TRUE(QFile::remove(path));
        QObject *stack = loadStackWindow(engine);
        ASSERT_NE(stack, nullptr);
        // Ends on either outcome, so a failed load is reported at once and not after a timeout.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return currentPage(stack) != nullptr || stack->property("failures").toInt() > 0; }));
        EXPECT_EQ(stack->property("failures").toInt(), 0) << "the view loaded the page's file again";
        // EXPECT does not stop the test, so a missing page has to be kept from being dereferenced
        // here.
        if (currentPage(stack))
            EXPECT_EQ(currentPage(stack)->objectName(), "compiledAhead");
        Router::instance().reset();
    }
    R::setPage("/", home.pageUrl, home.binding, home.controller);
}

// The first route's controller in the tests below; its page marks it once per page made.
class StartLogic : public QObject
{
};

// Start-up makes the first route's page before the root view exists; the view's start pushes
// that page, with the route's id and controller, instead of making one.
TEST(RoutePagesTest, TheStartPageMadeAheadIsTheOneShown)
{
    const RoutePage home = *R::find("/");
    QTemporaryDir dir;
    const QString good = dir.filePath("Good.qml");
    // The page adds to its controller's name when it completes, so two pages would leave
    // "made;made;". The controller must be set as the page is created, because the handler already
    // reads it.
    writeFile(good, R"(import QtQuick
Item {
    objectName: "startPage"
    property string routeName
    property int routeId
    property QtObject controller
    Component.onCompleted: controller.objectName += "made;"
})");
    const QString broken = dir.filePath("Broken.qml");
    // A property with no value is a syntax error, so this file exists but never compiles.
    writeFile(broken, "import QtQuick\nItem { objectName: }\n");
    struct Case {
        const char *name;
        QString path;
        bool compileAhead;
        bool madeAhead; // the controller and page exist before the view starts
        int failures;
    };
    // Without a compile asked for, nothing is made ahead and the view makes the page itself. With
    // a broken page the controller is not made either, and the view counts one failure.
    const Case cases[] = {
        { "made ahead", good, true, true, 0 },
        { "no compile asked (a second start)", good, false, false, 0 },
        { "a page that fails to compile", broken, true, false, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The binding only registers a factory, so isMade() below tells a controller that was
        // really made from one that is merely registered.
        R::setPage<StartLogic>("/", QUrl::fromLocalFile(c.path).toString(),
            [] { ControllerRegistry::instance().lazyPut<StartLogic>([] { return new StartLogic; }); });
        Router::instance().reset();
        QQmlApplicationEngine engine;
        engine.addImportPath("qrc:/qt/qml");
        if (c.compileAhead)
            Router::instance().compileStartPage(engine);
        // Called in each case, also where there is no usable compiled page. The depth stays 0
        // because the route is pushed only when the view starts.
        Router::instance().makeStartPage();
        EXPECT_EQ(Router::instance().depth(), 0);
        EXPECT_EQ(ControllerRegistry::instance().isMade<StartLogic>(), c.madeAhead);
        QObject *stack = loadStackWindow(engine);
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return currentPage(stack) != nullptr || stack->property("failures").toInt() > 0; }));
        EXPECT_EQ(stack->property("failures").toInt(), c.failures);
        // The route is on the stack even when its page failed to load.
        ASSERT_TRUE(Router::instance().top().has_value());
        if (c.failures == 0) {
            QQuickItem *page = currentPage(stack);
            ASSERT_NE(page, nullptr);
            auto *controller = ControllerRegistry::instance().find<StartLogic>();
            ASSERT_NE(controller, nullptr);
            EXPECT_EQ(controller->objectName(), "made;") << "one page, made once";
            EXPECT_EQ(page->property("controller").value<QObject *>(), controller);
            // The page was made before its route was pushed, so the id it was given has to be the
            // one the route then gets.
            EXPECT_EQ(page->property("routeId").toInt(), Router::instance().top()->id);
            EXPECT_EQ(page->property("routeName").toString(), "/");
            // Placed like any pushed page: inside the view, at its size.
            auto *view = qobject_cast<QQuickItem *>(stack);
            EXPECT_TRUE(view->isAncestorOf(page));
            EXPECT_EQ(page->size(), view->size());
        } else {
            EXPECT_EQ(currentPage(stack), nullptr);
        }
        Router::instance().reset();
        EXPECT_FALSE(ControllerRegistry::instance().isRegistered<StartLogic>());
    }
    {
        // A page made ahead goes with its engine when no view starts.
        R::setPage<StartLogic>("/", QUrl::fromLocalFile(good).toString(),
            [] { ControllerRegistry::instance().lazyPut<StartLogic>([] { return new StartLogic; }); });
        QQmlEngine gone;
        Router::instance().compileStartPage(gone);
        Router::instance().makeStartPage();
        EXPECT_TRUE(ControllerRegistry::instance().isMade<StartLogic>());
    }
    // No route was pushed for this last page, yet its controller must be gone after the reset.
    Router::instance().reset();
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<StartLogic>());
    R::setPage("/", home.pageUrl, home.binding, home.controller);
}

} // namespace
