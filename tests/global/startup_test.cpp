#include "CookieStore.h"
#include "JsEngine.h"
#include "business/prefs/DeviceInfoExt.h"
#include "business/prefs/Prefs.h"
#include "fs/FsEntities.h"
#include "global/ErrorHooks.h"
#include "global/ReaderApp.h"
#include "global/SingleInstance.h"
#include "global/Startup.h"
#include "services/audio/MediaPlayerLib.h"
#include "services/audio/MpvLib.h"

#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)
Q_IMPORT_QML_PLUGIN(Reader_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SharedPlugin)

TEST(Startup, RunsTwelveStepsInOrderAndShowsTheWindow)
{
    QStringList seen;
    QStringList dataFolderAt;
    bool cookiesReadBeforeTheWindow = true;
    auto onStep = [&](const QString &step) {
        seen.append(step);
        // What each step finds already done tells the order is real, not only the names.
        if (step == QLatin1String("prefsSetup"))
            dataFolderAt.append(QFileInfo(FsEntities::doc()).isDir() ? QStringLiteral("dirs") : QStringLiteral("none"));
        if (step == QLatin1String("nmSetup"))
            dataFolderAt.append(Prefs::isSetUp() ? QStringLiteral("prefs") : QStringLiteral("none"));
        if (step == QLatin1String("rootView"))
            dataFolderAt.append(JsEngine::utilsJs().isEmpty() ? QStringLiteral("none") : QStringLiteral("js"));
        // Up to the window's first frame no request needs the cookie jar, so none is read.
        if (step == QLatin1String("windowSetup"))
            cookiesReadBeforeTheWindow = CookieStore::isBuilt();
    };
    {
        QQmlApplicationEngine engine;
        testsupport::await(Startup::run(engine, onStep));
        EXPECT_EQ(seen, Startup::stepNames());
        EXPECT_EQ(seen.size(), 12);
        EXPECT_EQ(
            dataFolderAt, (QStringList { QStringLiteral("dirs"), QStringLiteral("prefs"), QStringLiteral("js") }));
        EXPECT_FALSE(cookiesReadBeforeTheWindow);

        const QString root = testsupport::documentsDir() + QStringLiteral("/com.brevan.reader");
        for (const char *sub : { "book", "content", "cover", "data", "font", "image", "onnx", "theme" })
            EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/GetStorage.gs")));
        // The media player and the preset scripts wait for their first use.
        EXPECT_FALSE(MediaPlayerLib::initialized());
        EXPECT_FALSE(MpvLib::loaded());
        EXPECT_FALSE(JsEngine::storyJs().isEmpty());
        EXPECT_EQ(JsEngine::shared().evaluate(QStringLiteral("typeof java")), JsEngine::Value("object"));
        EXPECT_EQ(DeviceInfoExt::deviceId().size(), 32);
        ASSERT_NE(Startup::window(), nullptr);
        EXPECT_TRUE(Startup::window()->isVisible());
        EXPECT_GE(Startup::window()->minimumWidth(), 1);

        // The routed root shows the home page; a name missing from the table shows "404".
        auto *stack = Startup::window()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        ASSERT_NE(stack, nullptr);
        auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
        ASSERT_NE(current(), nullptr);
        EXPECT_EQ(current()->objectName(), QStringLiteral("homePage"));
        const QPointer<QQuickItem> homePage = current();
        QMetaObject::invokeMethod(Startup::window(), "navigate", Q_ARG(QString, QStringLiteral("/no_such_page")));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return current() && current()->objectName() == QLatin1String("errorPage"); }));
        auto *title = current()->findChild<QObject *>(QStringLiteral("errorTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("404"));

        // The pages go with their window while the engine runs. Left to the engine's collector,
        // they were deleted as the engine went, and their un-parenting re-ran a binding in it.
        const QPointer<QQuickItem> errorPage = current();
        delete Startup::window();
        EXPECT_TRUE(homePage.isNull()) << "the first page outlived its window";
        EXPECT_TRUE(errorPage.isNull()) << "a pushed page outlived its window";
        Startup::tearDown(engine);
        EXPECT_TRUE(engine.rootObjects().isEmpty());
    }
}

namespace {
// The app binary in a process of its own, its output merged and collected.
struct AppProcess {
    QProcess process;
    QByteArray out;

    explicit AppProcess(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(READER_APP_BINARY), {});
    }
    ~AppProcess()
    {
        process.kill();
        process.waitForFinished();
    }
    // Whether `text` appears in the output while the process runs.
    bool waitForOutput(const QByteArray &text)
    {
        return testsupport::waitUntil(
                   [&] {
                       out += process.readAll();
                       return out.contains(text) || process.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(30))
            && out.contains(text);
    }
    // Whether it ends by itself; then the output is complete.
    bool waitForEnd()
    {
        const bool ended = process.waitForFinished(30000);
        out += process.readAll();
        return ended;
    }
    std::string text() const { return out.toStdString(); }
};

// The titles of the display's windows.
QString windowTitles()
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    tree.waitForFinished();
    return QString::fromLocal8Bit(tree.readAllStandardOutput());
}

// Makes the data folder impossible to create: the documents "folder" is a file.
void blockTheDataFolder()
{
    QDir(testsupport::documentsDir()).removeRecursively();
    QFile blocker(testsupport::documentsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}
} // namespace

TEST(Startup, FailingStepEndsTheProcessWithAnError)
{
    blockTheDataFolder();
    AppProcess app;
    ASSERT_TRUE(app.waitForEnd()) << "the app must end by itself";
    EXPECT_NE(app.process.exitCode(), 0) << app.text();
    EXPECT_TRUE(app.out.contains("-->PlatformDispatcher: ")) << app.text();
}

// Without HOME the app (run as root) made its folders at the file-system root.
TEST(Startup, MissingHomeRefusesToStartWithAClearMessage)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("HOME"));
    AppProcess app(env);
    ASSERT_TRUE(app.waitForEnd()) << "the app must end by itself";
    EXPECT_NE(app.process.exitCode(), 0) << app.text();
    EXPECT_TRUE(app.out.contains("HOME is not set")) << app.text();
}

// Two instances on one data folder overwrote each other's preferences and fought over the
// hot key: a second start now asks the first for its window and ends.
TEST(Startup, SecondStartShowsTheFirstInstanceAndEnds)
{
    FsEntities::initDirsSync();
    SingleInstance names(FsEntities::doc());
    {
        AppProcess first;
        ASSERT_TRUE(first.waitForOutput("--> NM setup")) << first.text();
        EXPECT_TRUE(QFileInfo::exists(names.lockPath()));

        AppProcess second;
        ASSERT_TRUE(second.waitForEnd()) << "the second start must end by itself";
        EXPECT_EQ(second.process.exitCode(), 0) << second.text();
        EXPECT_TRUE(second.out.contains("already runs")) << second.text();
        EXPECT_FALSE(second.out.contains("--> NM setup")) << "it never opened the preferences";
        EXPECT_TRUE(first.waitForOutput("another start asked for the window")) << first.text();
        EXPECT_EQ(first.process.state(), QProcess::Running);
    } // the first instance is killed outright: its lock stays behind
    AppProcess third;
    EXPECT_TRUE(third.waitForOutput("--> NM setup")) << "a stale lock is taken over: " << third.text();
}

namespace {
// Whether another holder has the lock on `path` (a lock of the kernel's, as the app takes it).
bool heldElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
} // namespace

// A lock file left behind (empty: its owner died before writing it; or an older version's,
// naming a process that has ended) made every later start find nobody answering and end.
TEST(SingleInstance, ALeftoverLockFileIsNoLock)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray olderVersion = QByteArray::number(ended.processId()) + "\nbrevan-reader\nhost\n";
    for (const QByteArray &content : { QByteArray(), olderVersion }) {
        SingleInstance instance(testsupport::homeDir() + QStringLiteral("/data"));
        QDir().mkpath(SingleInstance::runtimeFolder());
        QFile leftover(instance.lockPath());
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly | QIODevice::Truncate));
        leftover.write(content);
        leftover.close();

        testsupport::LogCapture log(true);
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::ours) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains(QStringLiteral("running without it"))) << log.text().toStdString();
        EXPECT_TRUE(heldElsewhere(instance.lockPath())) << "the lock is ours now: " << content.size();
    }
    // The instance is gone and its lock with it, though the file stays.
    EXPECT_FALSE(heldElsewhere(SingleInstance(testsupport::homeDir() + QStringLiteral("/data")).lockPath()));
}

// The instance reads requests only from serve() on (after the first frame): a start that asks
// before then waits in the socket and is answered once the instance serves.
TEST(SingleInstance, AStartThatAsksBeforeTheInstanceServesIsAnsweredLater)
{
    const QString data = testsupport::homeDir() + QStringLiteral("/data");
    SingleInstance first(data);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::ours);
    int asked = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&asked] { ++asked; });
    std::atomic<bool> done = false;
    SingleInstance::Claim laterClaim = SingleInstance::Claim::ours;
    std::thread later([&] {
        laterClaim = SingleInstance(data).claim();
        done = true;
    });
    // Gives the later start time to send its request before this one serves.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(asked, 0);
    first.serve();
    EXPECT_TRUE(testsupport::waitUntil([&done] { return done.load(); }, std::chrono::seconds(30)));
    later.join();
    EXPECT_EQ(laterClaim, SingleInstance::Claim::shown) << "the later start must end";
    EXPECT_EQ(asked, 1);
}

// A process the app starts must not keep its lock once the app has ended.
TEST(SingleInstance, ChildProcessesDoNotHoldTheLock)
{
    auto instance = std::make_unique<SingleInstance>(testsupport::homeDir() + QStringLiteral("/data"));
    const QString lockPath = instance->lockPath();
    ASSERT_EQ(instance->claim(), SingleInstance::Claim::ours);
    QProcess child;
    child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(child.waitForStarted());
    instance.reset();
    EXPECT_FALSE(heldElsewhere(lockPath)) << "the child still holds the lock";
    child.kill();
    child.waitForFinished();
}

// A live holder that does not answer (hung; here one without a socket) keeps its lock; the start
// learns that it does not answer, instead of taking it for a running instance.
TEST(SingleInstance, AHolderThatDoesNotAnswerIsToldApart)
{
    SingleInstance instance(testsupport::homeDir() + QStringLiteral("/data"));
    QDir().mkpath(SingleInstance::runtimeFolder());
    QLockFile holder(instance.lockPath());
    ASSERT_TRUE(holder.tryLock(0));

    testsupport::LogCapture log(true);
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::unanswered);
    EXPECT_TRUE(log.text().contains(QStringLiteral("does not answer"))) << log.text().toStdString();
    EXPECT_TRUE(holder.isLocked()) << "a running holder keeps its lock";
    EXPECT_TRUE(QFileInfo::exists(instance.lockPath()));
}

// A stopped instance still has its socket taken by the kernel: a second start took that for an
// answer and ended without a word. It now tells so and starts anyway, or ends, as answered.
TEST(Startup, AStoppedInstanceIsToldAndTheUserMayStartAnyway)
{
    AppProcess first;
    ASSERT_TRUE(first.waitForOutput("--> NM setup")) << first.text();
    {
        AppProcess asks; // answered once the first serves: it runs
        ASSERT_TRUE(asks.waitForEnd()) << asks.text();
        ASSERT_TRUE(asks.out.contains("already runs")) << asks.text();
    }
    const auto pid = pid_t(first.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto answering = [](const char *answer) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("READER_UNANSWERED_INSTANCE"), QString::fromLatin1(answer));
        return env;
    };
    {
        AppProcess quits(answering("quit"));
        EXPECT_TRUE(quits.waitForEnd()) << quits.text();
        EXPECT_EQ(quits.process.exitCode(), 0) << quits.text();
        EXPECT_TRUE(quits.out.contains("does not answer; quitting")) << quits.text();
        EXPECT_FALSE(quits.out.contains("already runs")) << quits.text();
        EXPECT_FALSE(quits.out.contains("--> NM setup")) << quits.text();
    }
    {
        AppProcess starts(answering("start"));
        EXPECT_TRUE(starts.waitForOutput("--> NM setup")) << starts.text();
        EXPECT_TRUE(starts.out.contains("does not answer; starting anyway")) << starts.text();
        EXPECT_TRUE(starts.out.contains("running without it")) << starts.text();
        EXPECT_EQ(starts.process.state(), QProcess::Running);
    }
    ::kill(pid, SIGCONT);
}

// Without a display nobody can be asked; with one, a dialog asks before the main window.
TEST(Startup, AnUnansweredInstanceIsAskedAboutInADialogWhereADisplayIs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a display (the x11 run of these tests has one)";
    FsEntities::initDirsSync();
    QDir().mkpath(SingleInstance::runtimeFolder());
    QLockFile holder(SingleInstance(FsEntities::doc()).lockPath());
    ASSERT_TRUE(holder.tryLock(0));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("READER_UNANSWERED_INSTANCE"));
    AppProcess app(env);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return windowTitles().contains(ErrorHooks::kUnansweredTitle); }, std::chrono::seconds(30)))
        << windowTitles().toStdString();
    EXPECT_EQ(app.process.state(), QProcess::Running) << "it waits for the answer";
    EXPECT_FALSE(app.out.contains("--> NM setup")) << "nothing was opened before the answer";
}

// A failed start was told only on standard error: with a display it is shown in a dialog too.
TEST(Startup, FailureIsShownInADialogWhereADisplayIs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a display (the x11 run of these tests has one)";
    blockTheDataFolder();
    AppProcess app;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return windowTitles().contains(ErrorHooks::kStartupFailureTitle); }, std::chrono::seconds(30)))
        << windowTitles().toStdString();
    EXPECT_EQ(app.process.state(), QProcess::Running) << "it waits for the dialog to be closed";
    EXPECT_TRUE(app.waitForOutput("-->PlatformDispatcher: ")) << app.text();
}

TEST(ErrorHooks, FrameworkErrorLines)
{
    const struct {
        const char *library;
        bool printed;
    } cases[] = { { "qt.qml.image", false }, { "ImageProvider", false }, { "IMAGE", false }, { "qt.qml.binding", true },
        { "default", true } };
    for (const auto &c : cases)
        EXPECT_EQ(!ErrorHooks::frameworkErrorLine(
                      QStringLiteral("QtWarningMsg"), QLatin1String(c.library), QStringLiteral("details"))
                       .isEmpty(),
            c.printed)
            << c.library;
    EXPECT_EQ(
        ErrorHooks::frameworkErrorLine(QStringLiteral("QtWarningMsg"), QStringLiteral("qml"), QStringLiteral("x")),
        QStringLiteral("-->QtWarningMsg: x"));
    EXPECT_EQ(ErrorHooks::platformErrorLine(QStringLiteral("boom")), QStringLiteral("-->PlatformDispatcher: boom"));
}
