/*
 * Runs the main window against real preferences: restored size, icon, tray menu, boss key and the
 * way the app exits. The fixture simulates app starts by replacing the AppContext, and openWindow
 * then runs MyWindow::setup on a new QQuickWindow. Values written to Prefs before openWindow act
 * as those left by an earlier run, so tests write first, open next and then look at the window.
 * AppExit::quitter is replaced where a test exits, so the exit code is recorded and the test
 * process goes on.
 */
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/PrefsTypes.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "window/AppExit.h"
#include "window/MyWindow.h"

#include "tests/business/network/CatchingAwait.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

using catching::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// The window has to go before the context it was set up in. Members are destroyed in reverse
// order, which would end the context first, so TearDown and start reset both by hand.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directories are set up before start, which sets up the preferences.
        FsEntities::initDirsSync();
        start();
    }
    void TearDown() override
    {
        window.reset();
        run.reset();
    }
    // A fresh start of the app: a new context whose hot keys use the window backend.
    void start()
    {
        window.reset();
        // Dropped before the new context is built; assigning over it would construct the second
        // context while the first still lives.
        run.reset();
        run = std::make_unique<AppContext>();
        Prefs::setupSync();
        AppContext::current().put(std::make_unique<GlobalHotKeys>(QStringLiteral("window")));
    }
    // The fixture owns the window: the pointer is good until the next start or openWindow.
    QQuickWindow *openWindow()
    {
        window = std::make_unique<QQuickWindow>();
        await(MyWindow::setup(window.get()));
        return window.get();
    }
    // Gives -1 for a key that is not stored, which no expected size equals; a stored value that is
    // not a number makes get throw.
    static double stored(const char *key)
    {
        return Prefs::instance().box.read(key).value_or(ordered_json(-1.0)).get<double>();
    }

    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<AppContext> run;
};

TEST_F(WindowTest, SizeIsRestoredAndNeverBelowTheMinimum)
{
    struct Case {
        const char *name;
        // An empty value means that the key is left out of the preferences, not that it is stored
        // as 0.
        std::optional<double> width, height;
        QSize expected;
    } cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, { 375, 667 } },
        { "smaller than the minimum", 200.0, 300.0, { 375, 667 } },
        { "a remembered size", 900.0, 800.0, { 900, 800 } },
    };
    for (const Case &c : cases) {
        // Both keys are cleared first so that a row does not read the size left by the row before.
        Prefs::instance().box.remove("windowWidth");
        Prefs::instance().box.remove("windowHeight");
        if (c.width)
            Prefs::instance().writeReal("windowWidth", *c.width);
        if (c.height)
            Prefs::instance().writeReal("windowHeight", *c.height);
        QQuickWindow *w = openWindow();
        // The offscreen screen is smaller than 900x800: the size is fitted to it.
        const QSize room = QGuiApplication::primaryScreen()->availableSize().expandedTo(QSize(375, 667));
        // Example: on an available area of 800x600 room is 800x667, since the minimum height wins,
        // and the 900x800 row then expects 800x667.
        EXPECT_EQ(w->size(), c.expected.boundedTo(room)) << c.name;
        EXPECT_EQ(w->minimumSize(), QSize(375, 667)) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        start();
    }
}

// 40000 used to crash at every start, 2147483647 to abort in the X library and 1e12 to leave
// a process without a window.
// The picture an icon shows at its own size.
QImage imageOf(const QIcon &icon)
{
    // An icon without listed sizes is drawn at 96x96. The fixed pixel format keeps two equal
    // pictures from differing by format alone.
    const QList<QSize> sizes = icon.availableSizes();
    return icon.pixmap(sizes.isEmpty() ? QSize(96, 96) : sizes.first())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// A path that does not load gives a null image, which callers have to check for.
QImage assetImage(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// The window starts with the icon chosen last; a name without a picture leaves the default one.
TEST_F(WindowTest, StoredAppIconIsShownAtStart)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QString picture;
    } cases[] = {
        { "nothing stored", std::nullopt, QStringLiteral(":/assets/image/tray_icon.png") },
        { "an alternative icon", QStringLiteral("icon_07"), QStringLiteral(":/assets/icons/icon_07.png") },
        { "the default icon", QStringLiteral("AppIcon"), QStringLiteral(":/assets/image/tray_icon.png") },
        { "an unknown name", QStringLiteral("icon_99"), QStringLiteral(":/assets/image/tray_icon.png") },
    };
    for (const Case &c : cases) {
        // The application icon is shared by the whole process, so it is cleared to keep the icon
        // of one row from satisfying the next.
        QGuiApplication::setWindowIcon(QIcon());
        if (c.stored)
            PrefsSystem::iconName(*c.stored);
        QQuickWindow *w = openWindow();
        const QImage expected = assetImage(c.picture);
        // Two null images compare equal, so without this check a missing picture could let the
        // comparisons below pass.
        ASSERT_FALSE(expected.isNull()) << c.name;
        EXPECT_EQ(imageOf(w->icon()), expected) << c.name;
        EXPECT_EQ(imageOf(QGuiApplication::windowIcon()), expected) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        // Removed so that the next row, above all one with nothing stored, does not start with
        // this name.
        Prefs::instance().box.remove("iconName");
        start();
    }
}

TEST_F(WindowTest, HugeStoredSizeIsFittedToTheScreen)
{
    // A fixed screen size, so the table gives the same results on whatever display the tests run.
    const QSize screen(1280, 800);
    const struct {
        const char *name;
        double width, height;
        QSize expected;
    } cases[] = {
        { "fits", 900, 700, { 900, 700 } },
        { "huge", 40000, 40000, { 1280, 800 } },
        { "int limit", 2147483647.0, 2147483647.0, { 1280, 800 } },
        { "beyond int", 1e12, 1e300, { 1280, 800 } },
        { "negative", -5, -1e12, { 375, 667 } },
        { "not finite", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
            { 375, 667 } },
    };
    // Bounds have to be applied while the sizes are still doubles, as 1e12 does not fit an int.
    // Too large a number ends at the screen edge, so 1e12 by 1e300 gives 1280x800, while negative,
    // infinite and NaN sides fall back to the minimum of 375x667.
    for (const auto &c : cases)
        EXPECT_EQ(MyWindow::fitSize(c.width, c.height, screen), c.expected) << c.name;
    // A screen smaller than the minimum size: the minimum wins.
    EXPECT_EQ(MyWindow::fitSize(5000, 5000, QSize(320, 480)), QSize(375, 667));
    // A default QSize is invalid and stands for having no screen: 5000 is kept as it is, and the
    // next check shows that kMaxSide is then the upper limit.
    EXPECT_EQ(MyWindow::fitSize(5000, 5000, QSize()), QSize(5000, 5000)) << "no screen";
    EXPECT_EQ(MyWindow::fitSize(1e12, 1e12, QSize()), QSize(MyWindow::kMaxSide, MyWindow::kMaxSide)) << "no screen";

    // The stored value is fitted before the window uses it.
    Prefs::instance().writeReal("windowWidth", 1e12);
    Prefs::instance().writeReal("windowHeight", 40000);
    QQuickWindow *w = openWindow();
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    // The larger of the two is the limit because the minimum size holds even on a screen that is
    // smaller.
    EXPECT_LE(w->width(), std::max(available.width(), 375));
    EXPECT_LE(w->height(), std::max(available.height(), 667));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, ResizeIsStoredAndFlushedByExitApp)
{
    // Set at the end of the hook, so it proves both that the hook ran and that it got past its
    // assertions.
    bool closed = false;
    AppExit::addBeforeQuit([&closed] {
        // The preferences file is written before the databases close.
        QFile f(Prefs::instance().box.filePath());
        // Inside a lambda a failed ASSERT leaves only the lambda; closed then stays false and the
        // test fails further down as well.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reads the file itself and not Prefs, whose values in memory would not show whether they
        // had been written out.
        const auto j = nlohmann::json::parse(f.readAll().toStdString());
        EXPECT_EQ(j.value("windowWidth", 0.0), 1000.0);
        EXPECT_EQ(j.value("windowHeight", 0.0), 700.0);
        closed = true;
    });
    // Starts at -1 so that an exit with code 0 can be told from no exit at all.
    int exitCode = -1;
    AppExit::quitter = [&exitCode](int code) { exitCode = code; };

    QQuickWindow *w = openWindow();
    w->resize(1000, 700);
    // On X11 the new size arrives with the server's answer.
    EXPECT_TRUE(waitUntil(
        [] { return stored("windowWidth") == 1000.0 && stored("windowHeight") == 700.0; }, std::chrono::seconds(5)));
    // Repeats the awaited condition one side at a time, so a timeout reports the value that was
    // found.
    EXPECT_EQ(stored("windowWidth"), 1000.0);
    EXPECT_EQ(stored("windowHeight"), 700.0);

    const auto &menu = MyWindow::trayMenu();
    ASSERT_EQ(menu.size(), 3);
    // Entry 2 is the exit item. The checks follow without a wait, so the hooks and the quitter
    // must have run by the time the click returns.
    MyWindow::trayMenuItemClicked(menu.at(2).id);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(closed);

    // The next start opens at the stored size.
    start();
    QQuickWindow *again = openWindow();
    // (fitted to the screen, which offscreen is narrower than 1000)
    const QSize want = QSize(1000, 700).boundedTo(
        QGuiApplication::primaryScreen()->availableSize().expandedTo(QSize(MyWindow::kMinWidth, MyWindow::kMinHeight)));
    // The size may settle after the window opens, so it is waited for. With an available area of
    // 800x900, for example, the stored 1000x700 becomes 800x700.
    EXPECT_TRUE(waitUntil([again, want] { return again->size() == want; }, std::chrono::seconds(5)));
    EXPECT_EQ(again->size(), want);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheAppThroughTheExitHooks)
{
    int exitCode = -1;
    int closers = 0;
    AppExit::quitter = [&exitCode](int code) { exitCode = code; };
    AppExit::addBeforeQuit([&closers] { ++closers; });
    QQuickWindow *w = openWindow();
    w->close();
    // Unlike the tray exit, the exit after closing the window may come later through the event
    // loop.
    EXPECT_TRUE(waitUntil([&] { return exitCode == 0; }, std::chrono::seconds(2)));
    // The hooks must run once per exit, not again for a second close or quit signal.
    EXPECT_EQ(closers, 1);
}

TEST_F(WindowTest, TrayMenuShowsTheWindow)
{
    // Marks each translated text with its key. The resolver is removed again right after the
    // window is set up, so the "T:" labels below show that the menu texts are resolved during
    // setup and kept.
    Tr::setResolver([](const QString &key) { return "T:" + key; });
    QQuickWindow *w = openWindow();
    Tr::setResolver(nullptr);
    const auto &menu = MyWindow::trayMenu();
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu.at(0).key, "show_window");
    EXPECT_EQ(menu.at(0).label, "T:desktop_show");
    EXPECT_TRUE(menu.at(1).separator);
    EXPECT_FALSE(menu.at(1).enabled);
    EXPECT_EQ(menu.at(2).key, "exit_app");
    EXPECT_EQ(menu.at(2).label, "T:desktop_exit");
    // The ids rise in menu order, which also makes them distinct; clicks are told apart by id.
    EXPECT_LT(menu.at(0).id, menu.at(1).id);
    EXPECT_LT(menu.at(1).id, menu.at(2).id);

    w->hide();
    MyWindow::trayMenuItemClicked(menu.at(0).id);
    EXPECT_TRUE(w->isVisible());
    w->hide();
    MyWindow::trayIconPressed(false); // left press on the icon
    EXPECT_TRUE(w->isVisible());
    // The window is visible at this point, so a separator that acted like the show item would go
    // unnoticed, but one that hid the window would not.
    MyWindow::trayMenuItemClicked(menu.at(1).id); // the separator does nothing
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, BossKeyHidesAndShowsAndFollowsItsPreference)
{
    QQuickWindow *w = openWindow();
    auto &keys = GlobalHotKeys::instance();
    bool lastClosed = false;
    QObject::connect(qGuiApp, &QGuiApplication::lastWindowClosed, w, [&lastClosed] { lastClosed = true; });
    const HotKey ctrlQ = HotKeyJson::defaultBossKey();
    // The result tells whether the key is registered. The callback has run when the call returns,
    // so visibility can be read directly; each press switches between hidden and shown.
    ASSERT_TRUE(keys.simulateKeyDown(ctrlQ));
    EXPECT_FALSE(w->isVisible());
    // Lets queued events run first, so that a late lastWindowClosed would still be seen by the
    // check.
    drainEvents();
    EXPECT_FALSE(lastClosed); // hiding keeps the app running
    ASSERT_TRUE(keys.simulateKeyDown(ctrlQ));
    EXPECT_TRUE(w->isVisible());

    // A changed boss key takes effect when the hot keys are set up again; the old one goes.
    HotKey ctrlShiftB;
    ctrlShiftB.keyId = 'b';
    ctrlShiftB.modifiers = { QStringLiteral("control"), QStringLiteral("shift") };
    PrefsSystem::bossKey(ctrlShiftB);
    await(MyWindow::setupHotKeys());
    // The window is visible here, and the old key must neither match nor hide it.
    EXPECT_FALSE(keys.simulateKeyDown(ctrlQ));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(keys.simulateKeyDown(ctrlShiftB));
    EXPECT_FALSE(w->isVisible());
    // One key and not two: setting up again replaces the earlier registration.
    EXPECT_EQ(keys.registeredCount(), 1);

    // A stored key that does not read gives Ctrl+Q.
    Prefs::instance().writeString("bossKey", "{}");
    await(MyWindow::setupHotKeys());
    // The last press left the window hidden, so a single Ctrl+Q has to bring it back.
    EXPECT_TRUE(keys.simulateKeyDown(ctrlQ));
    EXPECT_TRUE(w->isVisible());
}

// The tray and the hot keys wait for the first frame; a window that shows none (never exposed)
// holds them up only for the wait given.
TEST_F(WindowTest, FirstFrameWaitEndsForAWindowThatNeverShows)
{
    QQuickWindow hidden;
    bool done = false;
    // The lambda is kept in a variable because a coroutine reads its captures through the closure
    // object; a temporary one would be gone when the coroutine resumes.
    auto wait = [&]() -> QCoro::Task<void> {
        co_await MyWindow::firstFrame(&hidden, std::chrono::milliseconds(20));
        done = true;
    };
    // The task starts running at once and stops at its first real wait, so done being false next
    // shows that firstFrame does not return immediately for an unexposed window.
    auto task = wait();
    EXPECT_FALSE(done);
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(hidden.isExposed());
}

TEST_F(WindowTest, WithoutATrayHostTheAppStillStarts)
{
    // This test and the next have opposite conditions, so one of them is skipped on a given
    // machine.
    if (MyWindow::trayAvailable())
        GTEST_SKIP() << "a tray host runs here";
    QQuickWindow *w = openWindow();
    EXPECT_EQ(MyWindow::trayIcon(), nullptr);
    // The menu entries exist without an icon to show them.
    EXPECT_EQ(MyWindow::trayMenu().size(), 3);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, TrayIconIsShownWhereATrayHostRuns)
{
    if (!MyWindow::trayAvailable())
        GTEST_SKIP() << "no tray host here (the x11 run of these tests starts one)";
    openWindow();
    QSystemTrayIcon *tray = MyWindow::trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible());
    ASSERT_NE(tray->contextMenu(), nullptr);
    QStringList labels;
    // Separators are written as "-", so the position of the dividing line can be checked along
    // with the number of entries.
    for (QAction *a : tray->contextMenu()->actions())
        labels.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(labels.size(), 3);
    EXPECT_EQ(labels.at(1), QStringLiteral("-"));
}

} // namespace
