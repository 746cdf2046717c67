/*
 * Drives the voices page both as a picker opened from a speaker rule and as a page of its own, and
 * checks the badge shown for a voice trial. The fixture stores three HTTP voices, makes the first
 * the main voice and leaves the router at "/". Picker tests let a rule list or rule editor open
 * "/speech/voice", take the page's controller from the registry, call ready() by hand, choose a
 * row and read the rule back from the database. Storing and loading finish asynchronously, so
 * results are polled with waitUntil before they are compared. Provider states, preferences and the
 * router are shared by the whole process, which is why they are set again before a fixture test.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/CloudTts.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "business/tts/VoiceTrial.h"
#include "common/Async.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/speech/RoleEditLogic.h"
#include "ui/speech/SpeechScreens.h"
#include "ui/speech/TtsRoleLogic.h"
#include "ui/speech/VoicesLogic.h"

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// Three stored HTTP voices; the main voice is the first unless a test says otherwise.
class VoicesPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        // A fatal failure here ends SetUp, and the test framework then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(ttstest::closeCloudService());
        for (const char *id : { "v1", "v2", "v3" }) {
            // The id is the voice's name as well: the picker test expects both the speaker id and
            // the speaker name to be "v2". The tests list, pick and remove these voices without
            // needing an answer from the address.
            TtsVoice v
                = ttstest::httpVoice(QString::fromLatin1(id), QStringLiteral("http://127.0.0.1:1/{{speakText}}"));
            await(Dbm::ttsVoice()->add(v));
            voices.append(v);
        }
        // The provider state is reached through a global and outlives a test. Its voice and locale
        // lists are emptied so that the page's rows come from the three stored voices; leftovers
        // would upset the exact counts below.
        TtsProviders::current().byApi(TtsApi::http).reset();
        TtsProviders::current().byApi(TtsApi::http).voicesByLocale.clear();
        TtsProviders::current().byApi(TtsApi::http).locales.clear();
        // The setting holds the whole voice as JSON, so later checks compare it with the same
        // serialization of voices[0], not with an id.
        PrefsReadControl::speechVoice(TtsVoices::toJsonString(voices[0]));
        // Resetting before the push leaves "/" as the bottom route, the one a closed picker must
        // return to.
        Router::instance().reset();
        Router::instance().pushNamed(QStringLiteral("/"));
        SpeechScreens::install();
    }
    void TearDown() override
    {
        // Pages are closed first; draining afterwards lets the work they queued run now and not
        // inside the next test.
        Router::instance().reset();
        testsupport::drainEvents();
    }

    // The voices page a caller opened, once ready and loaded.
    static VoicesLogic *openedPicker()
    {
        // Filled in by the wait condition. The route is compared first, so the registry is
        // searched only once the voices page is current. It stays null when the page never
        // appears, and callers assert on that.
        VoicesLogic *picker = nullptr;
        waitUntil([&] {
            return Router::instance().currentRoute() == QLatin1String("/speech/voice")
                && (picker = ControllerRegistry::instance().find<VoicesLogic>()) != nullptr;
        });
        if (picker) {
            picker->ready();
            // Requires at least one row, which suits kinds with stored voices. A kind that may
            // have none would run into the timeout here.
            waitUntil([&] { return !picker->busy() && picker->voices()->count() > 0; });
        }
        return picker;
    }
    // Gives the row in the list as shown at this moment, or -1 when the id is absent. Removing a
    // voice shifts the rows after it, so callers look the row up again before acting.
    static int rowOf(VoicesLogic *page, const QString &id)
    {
        const QList<TtsVoice> &shown = page->voices()->voices();
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].id == id)
                return i;
        return -1;
    }
    // Reads the mark through the model's role, as a view would, and gives the first marked id or
    // an empty string when no row is marked.
    static QString chosenShown(VoicesLogic *page)
    {
        VoiceListModel *model = page->voices();
        for (int i = 0; i < model->count(); ++i)
            if (model->data(model->index(i), VoiceListModel::ChosenRole).toBool())
                return model->voices()[i].id;
        return {};
    }
    // Reads the rules afresh from the database, so it reports what was stored and not what a
    // controller holds. Callers that dereference the result directly rely on the rule existing.
    std::optional<RoleRule> storedRule(const QString &id)
    {
        for (const RoleRule &r : await(Dbm::roleRule()->gets()))
            if (r.id == id)
                return r;
        return std::nullopt;
    }

    QList<TtsVoice> voices;
};

} // namespace

// A rule's tile opens the voices page as a picker over the synthesized kinds: the picked voice
// becomes the rule's custom speaker and is stored; picking it again clears it; leaving with the
// back action changes nothing.
TEST_F(VoicesPickerTest, TheRoleListPicksAndClearsASpeaker)
{
    TtsRoleLogic list;
    list.ready();
    list.updateBook(QString());
    ASSERT_TRUE(waitUntil([&] { return list.model()->count() == RoleRule::defaults().size(); }));
    // Row 0 and this id name the same rule: the list is driven by row, the database is checked by
    // id.
    const QString ruleId = list.model()->rules().front().id;

    list.chooseSpeaker(0);
    VoicesLogic *picker = openedPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->pickerMode());
    EXPECT_EQ(picker->tabKeys(),
        (QStringList { QStringLiteral("tts_provider_api_http"), QStringLiteral("tts_provider_api_azure"),
            QStringLiteral("tts_provider_api_onnx") }));
    EXPECT_EQ(picker->kind(), QStringLiteral("http")) << "opens on the main voice's kind";
    EXPECT_EQ(chosenShown(picker), QString()) << "the rule has no speaker: the main voice is not marked";
    picker->chooseVoice(rowOf(picker, QStringLiteral("v2")));
    // The page closes within chooseVoice, while the rule is written later; the route can be
    // compared at once but the stored speaker has to be waited for.
    EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/"));
    ASSERT_TRUE(waitUntil([&] { return storedRule(ruleId)->customSpeakerId == QLatin1String("v2"); }));
    EXPECT_EQ(storedRule(ruleId)->customSpeakerName, QStringLiteral("v2"));
    EXPECT_EQ(storedRule(ruleId)->speakerId, QString()) << "the system pair stays";
    // The tile is refreshed separately from the database write, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        return list.model()->data(list.model()->index(0), TtsRoleModel::SpeakerRole).toString() == QLatin1String("v2");
    }));

    // Back without a tap: nothing changes.
    list.chooseSpeaker(0);
    picker = openedPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(chosenShown(picker), QStringLiteral("v2")) << "the mark follows the rule's custom speaker";
    // Draining after the pop lets the waiting chooseSpeaker resume before the rule is read; a
    // wrong write would otherwise come too late to be noticed.
    Router::instance().pop();
    testsupport::drainEvents();
    EXPECT_EQ(storedRule(ruleId)->customSpeakerId, QStringLiteral("v2"));

    // The speaker tapped again: the rule's speaker is cleared.
    list.chooseSpeaker(0);
    picker = openedPicker();
    ASSERT_NE(picker, nullptr);
    picker->chooseVoice(rowOf(picker, QStringLiteral("v2")));
    ASSERT_TRUE(waitUntil([&] { return storedRule(ruleId)->customSpeakerId.isEmpty(); }));
    EXPECT_EQ(storedRule(ruleId)->customSpeakerName, QString());
    EXPECT_TRUE(waitUntil([&] {
        return list.model()->data(list.model()->index(0), TtsRoleModel::SpeakerRole).toString()
            == AppTranslation::text(QStringLiteral("tts_role_speakerNone"));
    }));
    EXPECT_EQ(PrefsReadControl::speechVoice(), TtsVoices::toJsonString(voices[0])) << "the main voice stays";
}

// With a system main voice the picker shows the system kind alone and follows the system pair;
// the editor writes the picked voice into that pair and stores it only at the commit.
TEST_F(VoicesPickerTest, TheEditorTakesTheSystemPairAndStoresAtTheCommit)
{
    // Replaces the HTTP main voice before the editor opens, since the picker's kinds follow the
    // main voice.
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(ttstest::espeakVoice()));
    RoleRule rule;
    rule.name = QStringLiteral("Miller");
    rule.regex = QStringLiteral("miller");
    // Both pairs hold a speaker, so the test can tell which one changes: "sys-1" must become
    // "sys-2" while "v3" remains.
    rule.speakerId = QStringLiteral("sys-1");
    rule.speakerName = QStringLiteral("Sys One");
    rule.customSpeakerId = QStringLiteral("v3");
    await(Dbm::roleRule()->add(rule));

    // The push is awaited in a detached task because it completes only when the page closes. The
    // rule is a parameter and not a capture: parameters are copied into the coroutine frame,
    // whereas captures would die with the temporary lambda.
    Async::detach([](RoleRule r) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/speech/role"), QVariant::fromValue(r));
    }(rule));
    RoleEditLogic *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = ControllerRegistry::instance().find<RoleEditLogic>()) != nullptr; }));
    editor->ready();
    EXPECT_EQ(editor->speakerName(), QStringLiteral("Sys One"));

    editor->chooseSpeaker();
    VoicesLogic *picker = nullptr;
    // Repeats the wait of openedPicker without its demand for a row, because the desktop may offer
    // no system voice. Loading also gets a longer limit of thirty seconds.
    ASSERT_TRUE(waitUntil([&] {
        return Router::instance().currentRoute() == QLatin1String("/speech/voice")
            && (picker = ControllerRegistry::instance().find<VoicesLogic>()) != nullptr;
    }));
    picker->ready();
    ASSERT_TRUE(waitUntil([&] { return !picker->busy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(picker->tabKeys(), QStringList { QStringLiteral("tts_provider_api_system") });
    EXPECT_EQ(picker->chosenId(), QStringLiteral("sys-1"));
    // The system voices depend on the desktop's speech service: hand one back as a tap would.
    TtsVoice picked = TtsVoices::ofApi(TtsApi::system);
    picked.id = QStringLiteral("sys-2");
    picked.name = QStringLiteral("Sys Two");
    // The locale list, the voice map and settings.reserved all name "en"; onUpdate() then rebuilds
    // the page to exactly this one voice. This is done after busy() has cleared, as a running load
    // could replace the lists.
    auto &provider = TtsProviders::current().byApi(TtsApi::system);
    provider.locales = { QStringLiteral("en") };
    provider.voicesByLocale[QStringLiteral("en")] = { picked };
    provider.settings.reserved = QStringLiteral("en");
    picker->onUpdate();
    ASSERT_EQ(picker->voices()->count(), 1);
    picker->chooseVoice(0);
    ASSERT_TRUE(waitUntil([&] { return Router::instance().currentRoute() == QLatin1String("/speech/role"); }));
    // The route changes before the editor has necessarily taken the result, hence a second wait.
    EXPECT_TRUE(waitUntil([&] { return editor->speakerName() == QLatin1String("Sys Two"); }))
        << editor->speakerName().toStdString();
    EXPECT_EQ(storedRule(rule.id)->speakerId, QStringLiteral("sys-1")) << "stored before the commit";

    ASSERT_TRUE(await(editor->handleSubmitted()));
    const auto stored = storedRule(rule.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->speakerId, QStringLiteral("sys-2"));
    EXPECT_EQ(stored->speakerName, QStringLiteral("Sys Two"));
    EXPECT_EQ(stored->customSpeakerId, QStringLiteral("v3")) << "the synthesized pair stays";
}

// Removing a voice deletes HTTP voices only; removing the main voice clears the setting.
TEST_F(VoicesPickerTest, RemoveVoiceDeletesHttpVoicesAndClearsTheMainOne)
{
    // Built directly and without the router, so it acts as the ordinary page and not as a picker.
    VoicesLogic page;
    page.ready();
    ASSERT_TRUE(waitUntil([&] { return !page.busy() && page.voices()->count() == 3; }));
    EXPECT_EQ(page.kind(), QStringLiteral("http"));
    QStringList removed;
    QObject::connect(&page, &VoicesLogic::voiceRemoved, [&](const QString &id) { removed << id; });

    page.removeVoice(rowOf(&page, QStringLiteral("v2")));
    // The signal marks the end of the asynchronous removal; the list, the database and the setting
    // are read only after it.
    ASSERT_TRUE(waitUntil([&] { return removed.size() == 1; }));
    EXPECT_EQ(rowOf(&page, QStringLiteral("v2")), -1);
    EXPECT_FALSE(await(Dbm::ttsVoice()->get(QStringLiteral("v2"))));
    EXPECT_EQ(PrefsReadControl::speechVoice(), TtsVoices::toJsonString(voices[0]));

    page.removeVoice(rowOf(&page, QStringLiteral("v1")));
    ASSERT_TRUE(waitUntil([&] { return removed.size() == 2; }));
    EXPECT_EQ(PrefsReadControl::speechVoice(), QString());
    EXPECT_EQ(page.voices()->count(), 1);
    EXPECT_TRUE(await(Dbm::ttsVoice()->get(QStringLiteral("v3"))));

    // A voice of another kind stays.
    TtsVoice system = TtsVoices::ofApi(TtsApi::system);
    system.id = QStringLiteral("sys-1");
    // The lists are filled before the tab switch and again once the page is idle, because a load
    // started by the switch could replace them.
    auto &provider = TtsProviders::current().byApi(TtsApi::system);
    provider.locales = { QStringLiteral("en") };
    provider.voicesByLocale[QStringLiteral("en")] = { system };
    page.setTab(int(page.apis().indexOf(TtsApi::system)));
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    provider.locales = { QStringLiteral("en") };
    provider.voicesByLocale[QStringLiteral("en")] = { system };
    page.onUpdate();
    ASSERT_EQ(page.voices()->count(), 1);
    page.removeVoice(0);
    // A refused removal gives no signal to wait for, so pending events are run before checking
    // that the count is still 2.
    testsupport::drainEvents();
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(page.voices()->count(), 1);
}

// The time badge of a voice's trial.
TEST(VoiceBadge, ShowsTheTrialTimeByRange)
{
    // The rows sit on both sides of the limits: 999 is green and 1000 orange, 1999 orange and 2000
    // red, 99999 still shows its time and 100000 does not. Zero means no badge, and a negative
    // value counts as invalid. The invalid text is expected as its translation key.
    const struct {
        qint64 order;
        const char *text, *color;
    } cases[] = {
        { 0, "", "" },
        { 1, "1ms", "green" },
        { 999, "999ms", "green" },
        { 1000, "1000ms", "orange" },
        { 1999, "1999ms", "orange" },
        { 2000, "2000ms", "red" },
        { 99999, "99999ms", "red" },
        { 100000, "common_invalid", "red" },
        { 100450, "common_invalid", "red" },
        { -5, "common_invalid", "red" },
    };
    for (const auto &c : cases) {
        const VoiceListModel::Badge badge = VoiceListModel::badgeOf(c.order);
        EXPECT_EQ(badge.text, QString::fromLatin1(c.text)) << c.order;
        EXPECT_EQ(badge.color, QString::fromLatin1(c.color)) << c.order;
    }
}
