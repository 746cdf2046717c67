#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/TtsVoices.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/speech/ReadAloudJourney.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;
using testsupport::waitUntil;

namespace {

using readaloudjourney::kMpris;

void saveGrab(AppDriver &app, const QString &name)
{
    readaloudjourney::saveGrab(app, QStringLiteral("speech-journey"), name);
}

// A TXT book on the shelf long enough that read-aloud does not reach its end during the journey
// (speech runs in real time; its titles have no closing word, so the book is one chapter split
// into parts of about 125 sentences), read aloud by the espeak-ng system voice.
void prepare()
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::locale(LocaleId { "en", "US" });
    PrefsSystem::themeMode(ThemeMode::light);
    PrefsReadControl::setAreaShown();
    const QString file = QStringLiteral("Mill.txt");
    QFile f(QDir(Folder::book().directory()).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString text;
    for (const char *chapter : { "Chapter 1 Mill\n", "Chapter 2 Town\n", "Chapter 3 Snow\n" }) {
        text += QString::fromUtf8(chapter);
        for (int i = 0; i < 600; ++i)
            text += QStringLiteral("The river ran past the old mill and the miller counted his sacks again.\n");
    }
    f.write(text.toUtf8());
    f.close();
    Book b = bookFromTxt(file);
    await(Dbm::book()->add(b));
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(ttstest::espeakVoice()));
    // The voices page asks the cloud service for its voices: nothing listens at this address.
    PrefsOther::speechCloudUrl(QStringLiteral("http://127.0.0.1:1"));
    Prefs::instance().box.flush();
    Dbm::closeAll();
}

// Where things are in the 1280 x 800 window.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The read-aloud screen's tabs (centred in the app bar) and the play box's controls.
const QPoint kRolesTab(657, 24);
const QPoint kChaptersTab(764, 24);
const QPoint kToggle(640, 743);
const QPoint kNext(1110, 743);
const QPoint kVoiceRow(480, 284);
const QPoint kTimerBox(918, 388);
const QPoint kTimer15(918, 440);
const QPoint kSecondVoice(137, 148);
// The hub's personal tab and its reading settings.
const QPoint kMineTab(1067, 765);
const QPoint kReadSettingButton(179, 112);
// The floating control (square): its cover, 100 px from the right and 160 px from the bottom.
const QPoint kFloatCover(kWidth - 60, kHeight - 129);

} // namespace

// Read-aloud from the reader: the screen shows the player, the roles and the chapters; pause,
// next, the sleep timer and the voice are steered from the screen and from the media session;
// the floating control shows over the reader, the shelf and a settings page and opens the screen again.
TEST(SpeechJourney, ReadAloudFromTheReaderSteeredFromTheScreenAndTheMediaSession)
{
    prepare();
    ttstest::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    ttstest::SpeechService speech;
    // The reader's menu: its round read-aloud button opens the screen, which starts the book.
    AppDriver app(QStringLiteral(READER_APP_BINARY), readaloudjourney::options(bus.address));
    ASSERT_TRUE(readaloudjourney::openReadAloud(app))
        << app.routeLog().join(' ').toStdString() << app.output().toStdString();

    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-client"));
    ASSERT_TRUE(client.isConnected());
    ttstest::MprisClient mpris(client, kMpris);
    const auto status = [&] { return mpris.property(QStringLiteral("PlaybackStatus")).toString(); };
    const auto title = [&] {
        const QDBusArgument meta = mpris.property(QStringLiteral("Metadata")).value<QDBusArgument>();
        QVariantMap metadata;
        meta >> metadata;
        return metadata.value(QStringLiteral("xesam:title")).toString();
    };
    const auto waitFor = [&](const std::function<bool()> &done) { return waitUntil(done, std::chrono::seconds(30)); };
    // The media session shows on the bus once read-aloud is set up.
    ASSERT_TRUE(waitFor([&] { return client.interface()->isServiceRegistered(kMpris).value(); }))
        << app.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); })) << app.output().toStdString();
    EXPECT_TRUE(title().startsWith(QStringLiteral("Chapter 1"))) << title().toStdString();
    QImage now = app.grabSettled();
    saveGrab(app, QStringLiteral("player"));

    // Pause and play, then the next chapter, from the screen.
    app.click(kToggle);
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Paused"); })) << status().toStdString();
    app.click(kToggle);
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); })) << status().toStdString();
    // (Long chapters are split in parts: each part is a queue item of its own.)
    const QString first = title();
    app.click(kNext);
    EXPECT_TRUE(waitFor([&] { return !title().isEmpty() && title() != first; })) << title().toStdString();
    const QString second = title();

    // The media session offers both directions in the middle of the book; its Next, Previous
    // and Pause move the screen too.
    EXPECT_TRUE(mpris.property(QStringLiteral("CanGoNext")).toBool());
    EXPECT_TRUE(mpris.property(QStringLiteral("CanGoPrevious")).toBool());
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Next"));
    EXPECT_TRUE(waitFor([&] { return !title().isEmpty() && title() != second; })) << title().toStdString();
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Previous"));
    EXPECT_TRUE(waitFor([&] { return title() == second; })) << title().toStdString();
    const QImage playing = app.grabSettled();
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Pause"));
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Paused"); }));
    EXPECT_GT(AppDriver::difference(app.changedFrom(playing, 0.0001), playing), 0.0001) << "the play button stayed";
    saveGrab(app, QStringLiteral("paused"));
    mpris.call(ttstest::MprisClient::kPlayer, QStringLiteral("Play"));
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); }));

    // The sleep timer's drop-down takes 15 minutes.
    now = app.grabSettled();
    app.click(kTimerBox);
    now = app.changedFrom(now, 0.001);
    saveGrab(app, QStringLiteral("timer-open"));
    app.click(kTimer15);
    now = app.changedFrom(now, 0.001);
    saveGrab(app, QStringLiteral("timer"));

    // The voice row opens the voices page; another voice becomes the main one, and the
    // screen names it after going back.
    app.click(kVoiceRow);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech/voice"))) << app.routeLog().join(' ').toStdString();
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("voices"));
    app.click(kSecondVoice);
    now = app.changedFrom(now, 0.0005);
    saveGrab(app, QStringLiteral("voice-chosen"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); })) << status().toStdString();
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("voice-changed"));

    // The roles and chapters tabs; Esc goes back to the player first.
    app.click(kRolesTab);
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("roles"));
    app.click(kChaptersTab);
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("chapters"));
    app.key(QStringLiteral("Escape"));
    now = app.changedFrom(now, 0.05);
    EXPECT_EQ(app.route(), QStringLiteral("/speech"));

    // Leaving while playing floats the control over the reader; on the shelf and the settings
    // too; its cover opens the screen again.
    const auto floatDrawn = [&](const QImage &frame) {
        return frame.pixelColor(kFloatCover + QPoint(0, 30)) != frame.pixelColor(kFloatCover + QPoint(-300, 30));
    };
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return floatDrawn(app.grabSettled()); }))
        << "no control over the reader; read-aloud " << status().toStdString();
    saveGrab(app, QStringLiteral("float-reader"));
    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return floatDrawn(app.grabSettled()); }))
        << "no control over the shelf; read-aloud " << status().toStdString();
    saveGrab(app, QStringLiteral("float-shelf"));
    ASSERT_TRUE(app.clickChanging(kMineTab));
    app.click(kReadSettingButton);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/mine/read_setting"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return floatDrawn(app.grabSettled()); }))
        << "no control over the settings; read-aloud " << status().toStdString();
    saveGrab(app, QStringLiteral("float-settings"));
    app.click(kFloatCover);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
    EXPECT_EQ(status(), QStringLiteral("Playing")) << app.output().toStdString();

    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}
