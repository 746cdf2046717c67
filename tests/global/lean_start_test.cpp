#include "tests/support/AppDriver.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using testsupport::AppDriver;

namespace {
QByteArrayList mappedLibraries(qint64 pid, const QByteArray &part)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return { "(maps unreadable)" };
    QByteArrayList found;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains(part) && !found.contains(line.mid(line.indexOf('/'))))
            found << line.mid(line.indexOf('/'));
    return found;
}
} // namespace

// A start that shows the shelf never loads the web engine, the media player, the speech
// synthesizer, the speech service's client, the HTTP server, the keyring, the QR reader or the
// file dialogs: each loads when first needed. Nor does it load Qt SVG or an image plugin: the home
// tabs' icons are pictures drawn at build time and the tray's icon is read as PNG.
TEST(LeanStart, TheShelfShowsWithoutThePluginLibraries)
{
    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.grabSettled();
    const qint64 pid = app.process().processId();
    EXPECT_EQ(mappedLibraries(pid, "libQt6WebEngine").join('\n').toStdString(), "");
    for (const char *part :
        { "reader_webengine", "libmpv", "reader_mpv", "libespeak", "reader_espeak", "libspeechd", "reader_speechd",
            "libQt6HttpServer", "libQt6WebSockets", "reader_websocket", "reader_httpserver", "libqt6keychain",
            "reader_keyring", "libQt6QuickDialogs2", "libZXing", "reader_qrdecode", "libQt6Svg", "/imageformats/" })
        EXPECT_EQ(mappedLibraries(pid, part).join('\n').toStdString(), "") << part;
    // The small libraries every run uses are linked, and mapped from the start.
    for (const char *part : { "libsqlite3", "libarchive", "libnettle", "libgumbo", "libxml2", "libuchardet" })
        EXPECT_NE(mappedLibraries(pid, part).join('\n').toStdString(), "") << part;
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}

// The heavy or optional engines are reached only through plugins: the app needs none of them at
// exec (the dynamic loader, asked to trace, lists what it would map and runs nothing).
TEST(LeanStart, TheAppNeedsNoEngineLibraryAtExec)
{
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(env);
    loader.start(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(loader.waitForFinished(30000));
    const QByteArray listed = loader.readAllStandardOutput();
    ASSERT_TRUE(listed.contains("libQt6Core")) << "no listing: " << listed.toStdString();
    for (const char *part : { "libQt6WebEngine", "libmpv", "libespeak", "libspeechd", "libQt6HttpServer",
             "libQt6WebSockets", "libqt6keychain", "libZXing", "libonnxruntime", "libsherpa" })
        EXPECT_FALSE(listed.contains(part)) << part << " in " << listed.toStdString();
}
