#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/speech/ReadAloudJourney.h"

#include <QDBusConnectionInterface>
#include <QDir>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;
using testsupport::waitUntil;

namespace {

using readaloudjourney::kMpris;

void saveGrab(AppDriver &app, const QString &name)
{
    readaloudjourney::saveGrab(app, QStringLiteral("voice-picker-journey"), name);
}

// Where things are in the 1280 x 800 window.
const QPoint kRolesTab(657, 24);
// The roles tab's first rule tile, away from its switch and menu.
const QPoint kFirstRule(200, 124);
// The voices page (system kind alone): the first voice tile and its listen button.
const QPoint kFirstVoice(60, 148);
const QPoint kFirstListen(238, 148);

} // namespace

// From the roles tab a rule's tile opens the voices page as a picker: a listen press pauses
// read-aloud and leaving resumes it; a tap on a voice closes the page and the rule shows and
// stores that speaker.
TEST(VoicePickerJourney, ARuleTakesItsSpeakerFromTheVoicesPage)
{
    ASSERT_FALSE(ttstest::prepareJourneyBook(ThemeMode::light, 2).isEmpty());
    ttstest::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    ttstest::SpeechService speech;
    AppDriver app(QStringLiteral(READER_APP_BINARY), readaloudjourney::options(bus.address));
    ASSERT_TRUE(readaloudjourney::openReadAloud(app))
        << app.routeLog().join(' ').toStdString() << app.output().toStdString();

    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("tts-client"));
    ASSERT_TRUE(client.isConnected());
    ttstest::MprisClient mpris(client, kMpris);
    const auto status = [&] { return mpris.property(QStringLiteral("PlaybackStatus")).toString(); };
    const auto waitFor = [&](const std::function<bool()> &done) { return waitUntil(done, std::chrono::seconds(30)); };
    ASSERT_TRUE(waitFor([&] { return client.interface()->isServiceRegistered(kMpris).value(); }))
        << app.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); })) << app.output().toStdString();

    QImage now = app.grabSettled();
    app.click(kRolesTab);
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("roles"));

    // A listen press pauses read-aloud; leaving the page resumes it.
    app.click(kFirstRule);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech/voice"))) << app.routeLog().join(' ').toStdString();
    now = app.grabStill();
    saveGrab(app, QStringLiteral("picker"));
    app.click(kFirstListen);
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Paused"); })) << status().toStdString();
    now = app.grabSettled();
    saveGrab(app, QStringLiteral("listening"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); })) << status().toStdString();

    // A tap on a voice hands it back: the rule's tile shows it.
    now = app.grabSettled();
    app.click(kFirstRule);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech/voice"))) << app.routeLog().join(' ').toStdString();
    now = app.grabStill();
    app.click(kFirstVoice);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
    now = app.changedFrom(now, 0.05);
    saveGrab(app, QStringLiteral("chosen"));

    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();

    // The first tile is the first rule the list shows: the rules of every book by id.
    int named = 0;
    for (const RoleRule &r : await(Dbm::roleRule()->gets()))
        if (!r.speakerId.isEmpty()) {
            ++named;
            EXPECT_FALSE(r.speakerName.isEmpty());
            EXPECT_TRUE(r.customSpeakerId.isEmpty()) << "the synthesized pair stays";
        }
    EXPECT_EQ(named, 1);
    Dbm::closeAll();
}
