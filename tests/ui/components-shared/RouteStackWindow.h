#pragma once

#include "business/prefs/PrefsSystem.h"
#include "router/Router.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The page on top of a route stack.
inline QQuickItem *currentPage(QObject *stack)
{
    return stack->property("currentItem").value<QQuickItem *>();
}

// The app's route stack alone in a window of the app's looks; the stack once its first page shows.
inline QObject *loadRouteStack(QQmlApplicationEngine &engine, QSize size)
{
    engine.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Reader.Router
import QtQuick.Controls.Material
import Reader.Shared
ApplicationWindow {
    width: %1; height: %2; visible: true
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.background: AppTheme.background
    RouterStack { objectName: "stack"; anchors.fill: parent }
})")
                        .arg(size.width())
                        .arg(size.height())
                        .toUtf8());
    EXPECT_EQ(engine.rootObjects().size(), 1);
    if (engine.rootObjects().isEmpty())
        return nullptr;
    QObject *stack = engine.rootObjects().constFirst()->findChild<QObject *>("stack");
    EXPECT_TRUE(stack && testsupport::waitUntil([&] { return currentPage(stack) != nullptr; }));
    return stack;
}

// One look of a grab: theme, language and window size.
struct PageLook {
    const char *suffix;
    ThemeMode mode;
    LocaleId locale;
    QSize size;
};

// Light and dark, English and Chinese, at 1280 x 800 and the smallest window; with `every`, each
// theme and language at both sizes.
inline std::vector<PageLook> pageLooks(bool every = false)
{
    std::vector<PageLook> looks { { "light-en", ThemeMode::light, { "en", "US" }, { 1280, 800 } },
        { "dark-zh", ThemeMode::dark, { "zh", "CN" }, { 1280, 800 } },
        { "dark-en-small", ThemeMode::dark, { "en", "US" }, { 375, 667 } },
        { "light-zh-small", ThemeMode::light, { "zh", "CN" }, { 375, 667 } } };
    if (every)
        looks.insert(looks.end(),
            { { "dark-en", ThemeMode::dark, { "en", "US" }, { 1280, 800 } },
                { "light-zh", ThemeMode::light, { "zh", "CN" }, { 1280, 800 } },
                { "light-en-small", ThemeMode::light, { "en", "US" }, { 375, 667 } },
                { "dark-zh-small", ThemeMode::dark, { "zh", "CN" }, { 375, 667 } } });
    return looks;
}

// Saves the window in each look as `stem`-suffix.png in READER_GRAB_DIR (nothing without it),
// then brings back light, English and 1280 x 800.
inline void grabLooks(QQuickWindow *win, const QString &stem, const std::vector<PageLook> &looks)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        return;
    for (const PageLook &s : looks) {
        PrefsSystem::themeMode(s.mode);
        PrefsSystem::locale(s.locale);
        win->resize(s.size);
        EXPECT_TRUE(waitSettled(win));
        const QImage image = win->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + "/" + stem + "-" + s.suffix + ".png"));
    }
    PrefsSystem::themeMode(ThemeMode::light);
    PrefsSystem::locale({ "en", "US" });
    win->resize(1280, 800);
}

// A fixture whose pages open in a route stack: light looks in English, the app's QML modules
// and style; the stack and engine go after each test.
class RouteStackTest : public ::testing::Test
{
protected:
    void SetUpLooks()
    {
        PrefsSystem::locale(LocaleId { "en", "US" });
        PrefsSystem::themeMode(ThemeMode::light);
        AppTranslation::install();
        AppTheme::install();
    }
    void SetUpEngine()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        makeEngine(); // the style
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void TearDown() override
    {
        Router::instance().reset();
        engine.reset();
        testsupport::drainEvents();
    }
    QObject *openStack() { return loadRouteStack(*engine, { 1280, 800 }); }

    std::unique_ptr<QQmlApplicationEngine> engine;
};
