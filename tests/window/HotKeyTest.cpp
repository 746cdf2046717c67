/*
 * Follows a hot key from its stored JSON text to a Qt key with modifiers, and from there to a
 * callback. A table of texts, some in a form with a key object and some in an older form with a
 * keyCode string, is read through HotKeyJson, and the readable ones are written back and read
 * again. The other tests register the default boss key with GlobalHotKeys: one sends key events to
 * the window backend, one asks for a real grab on X11. Both unregister at the end, so that no
 * callback stays behind.
 */
#include "platform/hotkeys/HotKey.h"
#include "business/prefs/PrefsTypes.h"
#include "context/AppContext.h"
#include "platform/hotkeys/GlobalHotKeys.h"

#include "tests/business/network/CatchingAwait.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

using catching::await;

namespace {

// The stored form (read by the preferences) down to the Qt key the backends grab.
TEST(HotKeyTest, StoredTextsReadAsHotKeys)
{
    // In rows with valid false the last three fields are fillers: the loop moves on before it
    // compares them.
    struct Case {
        const char *name;
        const char *json;
        bool valid;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        HotKey::Scope scope;
    } cases[] = {
        { "empty object has no key", "{}", false, {}, {}, {} },
        { "a JSON list", "[1]", false, {}, {}, {} },
        { "key id with control and shift",
            R"({"identifier":"u","key":{"keyId":113},"modifiers":["control","shift"],"scope":"system"})", true,
            Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, HotKey::Scope::system },
        { "usage code when no key id", R"({"key":{"usageCode":458757},"modifiers":["alt"],"scope":"inapp"})", true,
            Qt::Key_B, Qt::AltModifier, HotKey::Scope::inapp },
        { "missing scope reads as system", R"({"key":{"keyId":98},"modifiers":null})", true, Qt::Key_B, {},
            HotKey::Scope::system },
        { "older form: letter", R"({"keyCode":"keyQ","modifiers":["control"]})", true, Qt::Key_Q, Qt::ControlModifier,
            HotKey::Scope::system },
        { "older form: digit", R"({"keyCode":"digit7"})", true, Qt::Key_7, {}, HotKey::Scope::system },
        { "older form: function key", R"({"keyCode":"F5","identifier":"x","modifiers":["meta"]})", true, Qt::Key_F5,
            Qt::MetaModifier, HotKey::Scope::system },
        { "older form: last function key", R"({"keyCode":"f24"})", true, Qt::Key_F24, {}, HotKey::Scope::system },
        { "older form: space", R"({"keyCode":"space","scope":"inapp"})", true, Qt::Key_Space, {},
            HotKey::Scope::inapp },
        { "older form: escape", R"({"keyCode":"Escape"})", true, Qt::Key_Escape, {}, HotKey::Scope::system },
        { "older form: no F0", R"({"keyCode":"f0"})", false, {}, {}, {} },
        { "older form: no F25", R"({"keyCode":"f25"})", false, {}, {}, {} },
        { "older form: bare letter", R"({"keyCode":"Q"})", false, {}, {}, {} },
        { "older form: non-ASCII letter", R"({"keyCode":"keyÄ"})", false, {}, {}, {} },
        { "unknown modifier", R"({"key":{"keyId":113},"modifiers":["hyper"]})", false, {}, {}, {} },
        { "unknown scope", R"({"key":{"keyId":113},"scope":"world"})", false, {}, {}, {} },
    };
    for (const Case &c : cases) {
        // Stays empty when parsing or conversion throws a std::exception, so a rejected text shows
        // up as a missing value and not as an aborted test.
        std::optional<HotKey> k;
        try {
            k = HotKeyJson::fromJson(ordered_json::parse(c.json));
        } catch (const std::exception &) {
        }
        // A wrong verdict ends the whole test here, so the rows after it are not tried; the name
        // tells which row failed.
        ASSERT_EQ(k.has_value(), c.valid) << c.name;
        if (!k)
            continue;
        EXPECT_EQ(k->qtKey(), c.key) << c.name;
        EXPECT_EQ(k->qtModifiers(), c.modifiers) << c.name;
        EXPECT_EQ(k->scope, c.scope) << c.name;
        EXPECT_EQ(HotKeyJson::fromJson(HotKeyJson::toJson(*k)), *k) << c.name; // round trip
    }
    const HotKey boss = HotKeyJson::defaultBossKey();
    EXPECT_EQ(boss.qtKey(), Qt::Key_Q);
    EXPECT_EQ(boss.qtModifiers(), Qt::ControlModifier);
    EXPECT_EQ(boss.scope, HotKey::Scope::system);
}

TEST(HotKeyTest, WindowBackendTakesKeysPressedInTheApp)
{
    auto &keys = AppContext::current().put(std::make_unique<GlobalHotKeys>(QStringLiteral("window")));
    EXPECT_EQ(keys.backendName(), "window");
    int presses = 0;
    // The callback refers to a local counter, so the key has to be unregistered before the test
    // returns.
    ASSERT_TRUE(await(keys.registerHotKey(HotKeyJson::defaultBossKey(), [&presses] { ++presses; })));

    QWindow window;
    // Same key as the boss key but with Shift for Control: the modifiers must match too, so the
    // count stays 0.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_EQ(presses, 0);
    // The keypad flag is an extra that must not spoil the match: Control with Keypad still counts
    // as Ctrl+Q. sendEvent delivers at once, so the counter can be read on the next line.
    QKeyEvent boss(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier);
    QCoreApplication::sendEvent(&window, &boss);
    EXPECT_EQ(presses, 1);

    await(keys.unregisterAll());
    // A press that would match if the key were still registered; the count staying at 1 shows that
    // unregisterAll took effect.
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
    // The callback is empty because no key is pressed here; the result of the registration is the
    // whole check.
    EXPECT_TRUE(await(keys.registerHotKey(HotKeyJson::defaultBossKey(), [] {})));
    await(keys.unregisterAll());
}

} // namespace
