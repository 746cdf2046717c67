#include "CookieStore.h"
#include "DeviceInfoExt.h"
#include "ErrorHooks.h"
#include "FsEntities.h"
#include "JsEngine.h"
#include "MediaPlayerLib.h"
#include "Prefs.h"
#include "ReaderApp.h"
#include "Startup.h"

#include "TempHome.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)
Q_IMPORT_QML_PLUGIN(Reader_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Reader_SharedPlugin)

TEST(Startup, RunsTwelveStepsInOrderAndShowsTheWindow)
{
    QStringList seen;
    QStringList dataFolderAt;
    auto onStep = [&](const QString &step) {
        seen.append(step);
        // What each step finds already done tells the order is real, not only the names.
        if (step == QLatin1String("prefsSetup"))
            dataFolderAt.append(QFileInfo(FsEntities::doc).isDir() ? QStringLiteral("dirs") : QStringLiteral("none"));
        if (step == QLatin1String("nmSetup"))
            dataFolderAt.append(Prefs::isSetUp() ? QStringLiteral("prefs") : QStringLiteral("none"));
        if (step == QLatin1String("rootView"))
            dataFolderAt.append(JsEngine::utilsJs().isEmpty() ? QStringLiteral("none") : QStringLiteral("js"));
    };
    {
        QQmlApplicationEngine engine;
        testsupport::await(Startup::run(engine, onStep));
        EXPECT_EQ(seen, Startup::stepNames());
        EXPECT_EQ(seen.size(), 12);
        EXPECT_EQ(
            dataFolderAt, (QStringList { QStringLiteral("dirs"), QStringLiteral("prefs"), QStringLiteral("js") }));

        const QString root = testsupport::documentsDir() + QStringLiteral("/com.brevan.reader");
        for (const char *sub : { "book", "content", "cover", "data", "font", "image", "onnx", "theme", ".cookies" })
            EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/GetStorage.gs")));
        EXPECT_TRUE(MediaPlayerLib::initialized());
        EXPECT_FALSE(JsEngine::storyJs().isEmpty());
        EXPECT_EQ(DeviceInfoExt::deviceId().size(), 32);
        ASSERT_NE(Startup::window(), nullptr);
        EXPECT_TRUE(Startup::window()->isVisible());
        EXPECT_GE(Startup::window()->minimumWidth(), 1);

        // The routed root shows its home route; a name missing from the table shows "404".
        auto *stack = Startup::window()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
        ASSERT_NE(stack, nullptr);
        auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };
        ASSERT_NE(current(), nullptr);
        EXPECT_EQ(current()->objectName(), QStringLiteral("placeholder:/"));
        QMetaObject::invokeMethod(Startup::window(), "navigate", Q_ARG(QString, QStringLiteral("/no_such_page")));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return current() && current()->objectName() == QLatin1String("errorPage"); }));
        auto *title = current()->findChild<QObject *>(QStringLiteral("errorTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("404"));
    }
}

TEST(Startup, FailingStepEndsTheProcessWithAnError)
{
    // The documents "folder" is a file: the data folder cannot be made.
    QFile::remove(testsupport::documentsDir() + QStringLiteral("/../Documents"));
    QDir(testsupport::documentsDir()).removeRecursively();
    QFile blocker(testsupport::documentsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(READER_APP_BINARY), {});
    ASSERT_TRUE(app.waitForFinished(30000)) << "the app must end by itself";
    const QString out = QString::fromLocal8Bit(app.readAll());
    EXPECT_NE(app.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("-->PlatformDispatcher: "))) << out.toStdString();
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
