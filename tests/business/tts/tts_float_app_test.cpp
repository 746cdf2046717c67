#include "business/dbm/BookDbm.h"
#include "business/dbm/Dbm.h"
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
void prepareListening()
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    const QString file = QStringLiteral("Mill.txt");
    QFile f(QDir(Folder::book().directory()).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("第一章 Mill\nThe river ran past the old mill and the miller counted his sacks.\n"
                           "第二章 Town\nThe miller walked to town and bought a lamp.\n")
                .toUtf8());
    f.close();
    Book b = bookFromTxt(file);
    await(Dbm::book()->add(b));
    PrefsOther::bootListenLast(true);
    PrefsOther::lastListen(b.bookUrl);
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(ttstest::espeakVoice()));
    Prefs::instance().box.flush();
    Dbm::closeAll();
}

} // namespace

// The home shell resumes the last listened book at start and floats its control over the
// shelf, at the bottom right.
TEST(TtsFloatApp, TheColdBootResumesListeningUnderTheFloatingControl)
{
    prepareListening();
    testsupport::LoopbackHttpServer server;
    AppDriver::Options options;
    options.environment.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    AppDriver app(QStringLiteral(READER_APP_BINARY), options);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    // The control sits 20 px from the right edge, 160 px above the bottom.
    auto drawn = [](const QImage &frame) {
        const QPoint center(frame.width() - 60, frame.height() - 112);
        return frame.pixelColor(center) != frame.pixelColor(center - QPoint(300, 0));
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
        shown.save(QDir(dir).filePath(QStringLiteral("tts_float.png")));
    }
    ASSERT_TRUE(appeared) << "no floating control: " << app.output().toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close());
}
