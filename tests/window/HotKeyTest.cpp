#include "HotKey.h"
#include "AppContext.h"
#include "GlobalHotKeys.h"

#include "../business/network/CatchingAwait.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

using catching::await;

namespace {

TEST(HotKeyTest, StoredTextsReadAsHotKeys)
{
    struct Case {
        const char *name;
        const char *json;
        bool valid;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        HotKey::Scope scope;
    } cases[] = {
        { "empty object has no key", "{}", false, {}, {}, {} },
        { "not JSON", "ctrl+q", false, {}, {}, {} },
        { "a JSON list", "[1]", false, {}, {}, {} },
        { "key id with control and shift",
            R"({"identifier":"u","key":{"keyId":113},"modifiers":["control","shift"],"scope":"system"})", true,
            Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, HotKey::Scope::system },
        { "usage code when no key id", R"({"key":{"usageCode":458757},"modifiers":["alt"],"scope":"inapp"})", true,
            Qt::Key_B, Qt::AltModifier, HotKey::Scope::inapp },
        { "missing scope reads as system", R"({"key":{"keyId":98},"modifiers":null})", true, Qt::Key_B, {},
            HotKey::Scope::system },
        { "older form with a key name", R"({"keyCode":"F5","identifier":"x","modifiers":["meta"]})", true, Qt::Key_F5,
            Qt::MetaModifier, HotKey::Scope::system },
        { "unknown modifier", R"({"key":{"keyId":113},"modifiers":["hyper"]})", false, {}, {}, {} },
        { "unknown scope", R"({"key":{"keyId":113},"scope":"world"})", false, {}, {}, {} },
    };
    for (const Case &c : cases) {
        const auto k = HotKey::fromJson(QString::fromUtf8(c.json));
        ASSERT_EQ(k.has_value(), c.valid) << c.name;
        if (!k)
            continue;
        EXPECT_EQ(k->qtKey(), c.key) << c.name;
        EXPECT_EQ(k->qtModifiers(), c.modifiers) << c.name;
        EXPECT_EQ(k->scope, c.scope) << c.name;
        EXPECT_EQ(HotKey::fromJson(k->toJson()), k) << c.name; // round trip
    }
    const HotKey boss = HotKey::bossDefault();
    EXPECT_EQ(boss.qtKey(), Qt::Key_Q);
    EXPECT_EQ(boss.qtModifiers(), Qt::ControlModifier);
    EXPECT_EQ(boss.scope, HotKey::Scope::system);
}

TEST(HotKeyTest, WindowBackendTakesKeysPressedInTheApp)
{
    auto &keys = AppContext::current().put(std::make_unique<GlobalHotKeys>(QStringLiteral("window")));
    EXPECT_EQ(keys.backendName(), "window");
    int presses = 0;
    ASSERT_TRUE(await(keys.registerHotKey(HotKey::bossDefault(), [&presses] { ++presses; })));

    QWindow window;
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_EQ(presses, 0);
    QKeyEvent boss(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier);
    QCoreApplication::sendEvent(&window, &boss);
    EXPECT_EQ(presses, 1);

    await(keys.unregisterAll());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &again);
    EXPECT_EQ(presses, 1);
}

// Runs only on an X display (scripts/test runs offscreen): the grab itself must succeed.
TEST(HotKeyTest, X11GrabSucceedsOnAnXDisplay)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "not on X11";
    auto &keys = GlobalHotKeys::instance();
    EXPECT_EQ(keys.backendName(), "x11");
    EXPECT_TRUE(await(keys.registerHotKey(HotKey::bossDefault(), [] {})));
    await(keys.unregisterAll());
}

} // namespace
