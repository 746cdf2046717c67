#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsVoices.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/AppDriver.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;

namespace {

// A book that was being listened to when the app last closed, to be resumed at start.
void prepareListening(SpeechFloat style)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    const QString file = QStringLiteral("Mill.txt");
    QFile f(QDir(Folder::book().directory()).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Chapters long enough to be still playing when the test ends (speech runs in real time).
    QString text;
    for (const char *chapter : { "第一章 Mill\n", "第二章 Town\n" }) {
        text += QString::fromUtf8(chapter);
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("The river ran past the old mill and the miller counted his sacks again.\n");
    }
    f.write(text.toUtf8());
    f.close();
    Book b = bookFromTxt(file);
    await(Dbm::book()->add(b));
    PrefsOther::bootListenLast(true);
    PrefsOther::lastListen(b.bookUrl);
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(ttstest::espeakVoice()));
    PrefsReadControl::speechFloat(style);
    Prefs::instance().box.flush();
    Dbm::closeAll();
}

// One style of the control: a point inside it, the centre of its cover and of its close button,
// from the window's bottom-right corner (the control floats over every page, its reserved width
// plus 20 px from the right and 160 px above the bottom of the window).
struct FloatPlace {
    SpeechFloat style;
    const char *png;
    QPoint inside, cover, close; // offsets from the bottom-right corner
};

void resumeUnderTheControl(const FloatPlace &place)
{
    prepareListening(place.style);
    ttstest::SpeechService speech; // the app speaks the system voice through it
    testsupport::LoopbackHttpServer server;
    AppDriver::Options options;
    options.environment.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    AppDriver app(QStringLiteral(READER_APP_BINARY), options);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    auto at = [](const QImage &frame, QPoint offset) { return QPoint(frame.width(), frame.height()) + offset; };
    auto drawn = [&](const QImage &frame) {
        const QPoint p = at(frame, place.inside);
        return frame.pixelColor(p) != frame.pixelColor(p - QPoint(300, 0));
    };
    QImage shown;
    const bool appeared = testsupport::waitUntil(
        [&] {
            shown = app.grabSettled();
            return drawn(shown);
        },
        std::chrono::seconds(30));
    if (const QString dir = qEnvironmentVariable("READER_GRAB_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shown.save(QDir(dir).filePath(QLatin1String(place.png)));
    }
    ASSERT_TRUE(appeared) << "no floating control: " << app.output().toStdString();

    // A click on the cover opens the read-aloud page, which hides the control; leaving that
    // page while playing shows it again.
    app.click(at(shown, place.cover));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !drawn(app.grabSettled()); }, std::chrono::seconds(10)));
    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn(app.grabSettled()); }, std::chrono::seconds(10)))
        << app.output().toStdString();

    // A click on its close button hides it.
    app.click(at(shown, place.close));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !drawn(app.grabSettled()); }, std::chrono::seconds(10)))
        << app.output().toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}

} // namespace

// The home shell resumes the last listened book at start and floats its control over the
// shelf, at the bottom right; its close button takes it away.
TEST(TtsFloatApp, TheColdBootResumesListeningUnderTheSquareControl)
{
    resumeUnderTheControl(
        { SpeechFloat::square, "tts_float.png", QPoint(-60, -129), QPoint(-60, -129), QPoint(-43, -86) });
}

// The bar style: a 200 px pill with play / pause, fast forward and close.
TEST(TtsFloatApp, TheBarStyleFloatsAPillWithFastForward)
{
    resumeUnderTheControl(
        { SpeechFloat::bar, "tts_float_bar.png", QPoint(-120, -135), QPoint(-195, -135), QPoint(-55, -135) });
}
