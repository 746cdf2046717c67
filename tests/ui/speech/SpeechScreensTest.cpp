#include "ui/speech/SpeechScreens.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "router/BookExtra.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/TocLogic.h"
#include "ui/speech/RoleEditLogic.h"
#include "ui/speech/TtsFloatLogic.h"
#include "ui/speech/TtsLogic.h"
#include "ui/speech/TtsRoleLogic.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cmath>

using testsupport::await;
using testsupport::waitUntil;

namespace {

const QStringList kChapters = {
    QStringLiteral("The river ran past the old mill, and the miller counted his sacks of grain."),
    QStringLiteral("In the second chapter the miller walked to town and bought a lamp."),
    QStringLiteral("At last the snow arrived and the lamp burned all night."),
};

class SpeechScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpReadAloud();
        TtsService::desktopMediaSession = false;
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        clock = new ManualClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        Router::instance().reset();
        Router::instance().pushNamed(QStringLiteral("/"));
        SpeechScreens::install();
    }
    void TearDown() override
    {
        Router::instance().reset();
        await(TtsService::current().closeFloat());
        testsupport::drainEvents();
    }

    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return ttstest::runUntil(
            done, [this] { clock->advance(60); }, timeout);
    }

    // Opens "/speech" as the reader does; the route's controller once it is ready.
    TtsLogic *openSpeech(const QVariant &argument, const QVariantMap &parameters = {})
    {
        Async::detach([](QVariant a, QVariantMap p) -> QCoro::Task<void> {
            co_await Router::instance().push(QStringLiteral("/speech"), a, p);
        }(argument, parameters));
        auto *logic = ControllerRegistry::instance().find<TtsLogic>();
        if (logic)
            logic->ready();
        return logic;
    }

    ManualClock *clock = nullptr;
};

QStringList titles(const TocModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), TocModel::TitleRole).toString();
    return out;
}

// The reader's entry starts the book at its chapter; the screen shows the player, its
// chapter list and the roles that apply to the book; the tabs go back to the player first.
TEST_F(SpeechScreensTest, TheReadersEntryStartsTheBookAndFillsTheTabs)
{
    Book book = ttstest::storedTxtBook(QStringLiteral("mill.txt"), kChapters);
    book.durChapterIndex = 1;
    TtsLogic *logic = openSpeech(BookExtra::routeArgument(book),
        { { QStringLiteral("from"), QStringLiteral("read") }, { QStringLiteral("percent"), QStringLiteral("0") } });
    ASSERT_TRUE(logic);
    ASSERT_TRUE(runUntil([&] { return logic->playing(); })) << logic->errorMessage().toStdString();
    EXPECT_EQ(logic->bookName(), book.name);
    EXPECT_EQ(TtsService::current().currentIdx(), 1);
    EXPECT_TRUE(logic->mediaTitle().contains(QStringLiteral("第2章"))) << logic->mediaTitle().toStdString();
    EXPECT_TRUE(logic->canPrev());
    EXPECT_TRUE(logic->canNext());
    EXPECT_EQ(titles(*logic->toc()->model()).size(), kChapters.size());
    EXPECT_TRUE(runUntil([&] { return logic->roles()->model()->count() > 0; }));
    EXPECT_EQ(logic->roles()->bookName(), book.name);

    // Back on the roles or chapters tab shows the player; on the player the screen may close.
    logic->onTapTab(1);
    EXPECT_EQ(logic->tab(), 1);
    EXPECT_TRUE(logic->back());
    EXPECT_EQ(logic->tab(), 0);
    EXPECT_FALSE(logic->back());

    // Choosing a chapter in the list skips playback there and shows the player again.
    logic->onTapTab(2);
    logic->toc()->toChapter(TtsService::current().chapters().at(2));
    EXPECT_EQ(logic->tab(), 0);
    EXPECT_TRUE(runUntil([&] { return TtsService::current().currentIdx() == 2 && logic->playing(); }));
    EXPECT_FALSE(logic->canNext());

    // Pause and resume from the screen.
    logic->toggle();
    EXPECT_TRUE(runUntil([&] { return !logic->playing(); }));
    logic->toggle();
    EXPECT_TRUE(runUntil([&] { return logic->playing(); }));

    // The same book opened again keeps playing where it is.
    Router::instance().pop();
    ASSERT_TRUE(TtsService::current().isPlaying());
    TtsLogic *again = openSpeech(BookExtra::routeArgument(book));
    ASSERT_TRUE(again);
    EXPECT_TRUE(runUntil([&] { return again->playing(); }));
    EXPECT_EQ(TtsService::current().currentIdx(), 2);
}

// The sleep timer's end stops playback and starts one read-record sync; its choice stays shown
// after it fired. Closing the screen while stopped forgets the book.
TEST_F(SpeechScreensTest, ThePausedScreenForgetsItsBookAndTheTimerKeepsItsChoice)
{
    TtsService::timerMinute = std::chrono::milliseconds(100);
    int synced = 0;
    TtsService::current().syncReadRecord = [&synced] { ++synced; };
    const Book book = ttstest::storedTxtBook(QStringLiteral("mill.txt"), kChapters);
    TtsLogic *logic = openSpeech(BookExtra::routeArgument(book));
    ASSERT_TRUE(logic);
    ASSERT_TRUE(runUntil([&] { return logic->playing(); }));
    logic->setTimerMinutes(15);
    EXPECT_EQ(TtsService::current().timerMinutes(), 15);
    EXPECT_TRUE(runUntil([&] { return !TtsService::current().isPlaying(); }, std::chrono::seconds(20)));
    EXPECT_EQ(logic->timerMinutes(), 15);
    EXPECT_TRUE(runUntil([&] { return synced == 1; }));
    TtsService::current().syncReadRecord = nullptr;

    Router::instance().pop();
    EXPECT_TRUE(runUntil([&] { return TtsService::current().book().bookUrl.isEmpty(); }));
}

// Speed and pitch go in steps of 0.1 between 0.5 and 2.0.
TEST(TtsLogicSlider, ValuesSnapToTheSteps)
{
    const struct {
        double in, out;
    } cases[] = { { 1.0, 1.0 }, { 1.26, 1.3 }, { 0.3, 0.5 }, { 2.5, 2.0 }, { std::nan(""), 1.0 }, { 0.55, 0.6 } };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TtsLogic::sliderValue(c.in), c.out) << c.in;
}

// The scrolling hint under the settings shows for cloud and on-device voices only.
TEST_F(SpeechScreensTest, TheVoiceHintFollowsTheVoicesEngine)
{
    const struct {
        TtsApi api;
        const char *key;
    } cases[] = { { TtsApi::system, "" }, { TtsApi::http, "" }, { TtsApi::azure, "tts_azureTips" },
        { TtsApi::onnx, "tts_onnxWarning" } };
    for (const auto &c : cases) {
        TtsVoice voice = TtsVoices::ofApi(c.api);
        voice.id = QStringLiteral("v1");
        voice.name = QStringLiteral("Voice");
        PrefsReadControl::speechVoice(TtsVoices::toJsonString(voice));
        TtsLogic logic;
        EXPECT_EQ(logic.voiceTipKey(), QLatin1String(c.key)) << nameOf(c.api).toStdString();
        EXPECT_EQ(logic.voiceName(), QStringLiteral("Voice"));
    }
}

// A rule's scope chip: every book, this book, or another book's name cut to five letters.
TEST_F(SpeechScreensTest, RoleScopeLabels)
{
    const struct {
        const char *scope, *book, *label;
    } cases[] = {
        { "", "Mill", "All books" },
        { "", "", "All books" },
        { "Mill", "Mill", "This book" },
        { "Mill", "", "Mill" },
        { "The Old Mill", "Mill", "The O..." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            TtsRoleModel::scopeLabel(QString::fromUtf8(c.scope), QString::fromUtf8(c.book)), QString::fromUtf8(c.label))
            << c.scope << " / " << c.book;
}

// A language change redraws the translated texts of the rows already shown.
TEST_F(SpeechScreensTest, RoleRowsFollowTheLanguage)
{
    TtsRoleModel model;
    RoleRule rule;
    rule.name = QStringLiteral("Miller");
    model.reset({ rule }, QStringLiteral("Mill"), false);
    const auto scope = [&] { return model.data(model.index(0), TtsRoleModel::ScopeRole).toString(); };
    EXPECT_EQ(scope(), QStringLiteral("All books"));
    QList<int> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) { changed << roles; });
    PrefsSystem::locale(LocaleId { "zh", "CN" });
    EXPECT_TRUE(changed.contains(TtsRoleModel::ScopeRole));
    EXPECT_TRUE(changed.contains(TtsRoleModel::SpeakerRole));
    EXPECT_EQ(scope(), AppTranslation::text(QStringLiteral("tts_role_scopeAll")));
    EXPECT_NE(scope(), QStringLiteral("All books"));
    PrefsSystem::locale(LocaleId { "en", "US" });
}

// The roles tab lists the book's rules before those of every book, narrows to the filter, and
// keeps a switched rule in its place; deleting every rule brings the built-in ones back.
TEST_F(SpeechScreensTest, RoleListFiltersSwitchesAndDeletes)
{
    await(Dbm::roleRule()->addDefaults());
    RoleRule own;
    own.name = QStringLiteral("Miller");
    own.regex = QStringLiteral("miller said");
    own.scope = QStringLiteral("Mill");
    await(Dbm::roleRule()->add(own));
    TtsRoleLogic logic;
    logic.ready();
    logic.updateBook(QStringLiteral("Mill"));
    auto names = [&] {
        QStringList out;
        for (const RoleRule &r : logic.model()->rules())
            out << r.name;
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Miller")) && names().size() > 1; }));
    EXPECT_EQ(names().first(), QStringLiteral("Miller"));
    const int all = logic.model()->count();

    logic.setFilterText(QStringLiteral("Mill"));
    EXPECT_TRUE(waitUntil([&] { return names() == QStringList { QStringLiteral("Miller") }; }))
        << names().join(',').toStdString();
    logic.setFilterText(QString());
    EXPECT_TRUE(waitUntil([&] { return logic.model()->count() == all; }));

    logic.toggle(0, false);
    EXPECT_TRUE(waitUntil([&] { return !logic.model()->rules().front().activate; }));
    EXPECT_EQ(names().first(), QStringLiteral("Miller"));
    const auto stored = await(Dbm::roleRule()->gets(QString(), QStringLiteral("Mill")));
    EXPECT_FALSE(stored.front().activate);

    // Every rule deleted, one by one: the built-in rules come back.
    for (int i = 0; i < all; ++i) {
        const QString first = logic.model()->rules().front().id;
        logic.remove(0);
        ASSERT_TRUE(waitUntil([&] { return logic.model()->count() > 0 && logic.model()->rules().front().id != first; }))
            << i;
    }
    EXPECT_TRUE(waitUntil([&] { return logic.model()->count() == RoleRule::defaults().size(); }));
    EXPECT_FALSE(names().contains(QStringLiteral("Miller")));
}

// Patterns are checked as splitting compiles them: the look-arounds of the built-in rules pass,
// broken syntax is refused with the engine's reason.
TEST(RoleEditPattern, CompilesAsSplittingDoes)
{
    const struct {
        const char *pattern;
        bool ok;
    } cases[] = {
        { "miller", true },
        { "(?<!old )miller(?! said)", true },
        { "(?<=the )miller", true },
        { "", true },
        { "(miller", false },
        { "[miller", false },
        { "miller)", false },
        { "*miller", false },
        { "(?<name>a)(?<name>b)", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoleEditLogic::patternError(QString::fromUtf8(c.pattern)).isEmpty(), c.ok) << c.pattern;
    for (const RoleRule &r : RoleRule::defaults())
        EXPECT_TRUE(RoleEditLogic::patternError(r.regex).isEmpty()) << r.id.toStdString();
}

namespace {

// The editor the roles tab opened, once ready.
RoleEditLogic *openedEditor()
{
    RoleEditLogic *editor = nullptr;
    waitUntil([&] { return (editor = ControllerRegistry::instance().find<RoleEditLogic>()) != nullptr; });
    if (editor)
        editor->ready();
    return editor;
}

QString topRoute()
{
    const auto top = Router::instance().top();
    return top ? top->name : QString();
}

std::optional<RoleRule> storedNamed(const QString &name)
{
    for (const RoleRule &r : await(Dbm::roleRule()->gets()))
        if (r.name == name)
            return r;
    return std::nullopt;
}

} // namespace

// A new rule from the roles tab of a book starts scoped to that book; the scope buttons' texts
// are taken; a commit stores it with its computed id and the list shows it.
TEST_F(SpeechScreensTest, RoleEditorAddsARuleScopedToTheBook)
{
    TtsRoleLogic list;
    list.ready();
    list.updateBook(QStringLiteral("Mill"));
    ASSERT_TRUE(waitUntil([&] { return list.model()->count() == RoleRule::defaults().size(); }));

    list.addRule();
    RoleEditLogic *editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(topRoute(), QStringLiteral("/speech/role"));
    EXPECT_TRUE(editor->isNew());
    EXPECT_EQ(editor->bookName(), QStringLiteral("Mill"));
    EXPECT_EQ(editor->scope(), QStringLiteral("Mill"));
    editor->setScope(QString());
    EXPECT_EQ(editor->scope(), QString());
    editor->setScope(QStringLiteral("Mill"));
    editor->setName(QStringLiteral("Miller"));
    editor->setGroup(QStringLiteral("male"));
    editor->setRegex(QStringLiteral("the miller(?= said)"));
    editor->setActivate(false);
    EXPECT_TRUE(await(editor->handleSubmitted()));
    EXPECT_EQ(topRoute(), QStringLiteral("/"));

    const auto stored = storedNamed(QStringLiteral("Miller"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id,
        QString::fromLatin1(
            QCryptographicHash::hash("Miller|male|the miller(?= said)", QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(stored->scope, QStringLiteral("Mill"));
    EXPECT_EQ(stored->group, QStringLiteral("male"));
    EXPECT_FALSE(stored->activate);
    EXPECT_TRUE(waitUntil([&] {
        return list.model()->count() == RoleRule::defaults().size() + 1
            && list.model()->rules().front().name == QStringLiteral("Miller");
    }));
}

// Editing a listed rule from a book's list changes its texts in place (same id) and leaves its
// scope as it was, whatever is typed into the scope.
TEST_F(SpeechScreensTest, RoleEditorKeepsTheScopeOfAStoredRule)
{
    TtsRoleLogic list;
    list.ready();
    list.updateBook(QStringLiteral("Mill"));
    ASSERT_TRUE(waitUntil([&] { return list.model()->count() == RoleRule::defaults().size(); }));
    const RoleRule before = list.model()->rules().front();
    ASSERT_TRUE(before.scope.isEmpty());

    list.editRule(0);
    RoleEditLogic *editor = openedEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isNew());
    EXPECT_EQ(editor->name(), before.name);
    EXPECT_EQ(editor->regex(), before.regex);
    EXPECT_EQ(editor->scope(), QString());
    editor->setScope(QStringLiteral("Mill"));
    EXPECT_EQ(editor->scope(), QString());
    editor->setName(QStringLiteral("Renamed"));
    EXPECT_TRUE(await(editor->handleSubmitted()));

    const auto stored = storedNamed(QStringLiteral("Renamed"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, before.id);
    EXPECT_EQ(stored->scope, QString());
    EXPECT_EQ(stored->regex, before.regex);
    EXPECT_EQ(await(Dbm::roleRule()->count()), qint64(RoleRule::defaults().size()));
    EXPECT_TRUE(waitUntil([&] { return list.model()->rules().front().name == QStringLiteral("Renamed"); }));
}

// A commit is refused, the page stays open and nothing is stored: for a pattern that does not
// compile (its reason shown) and for a new rule equal to a stored one.
TEST_F(SpeechScreensTest, RoleEditorRefusesABrokenPatternAndADuplicate)
{
    RoleRule stored;
    stored.name = QStringLiteral("Miller");
    stored.regex = QStringLiteral("miller");
    await(Dbm::roleRule()->add(stored));

    const struct {
        const char *regex;
        bool reasonShown;
    } cases[] = {
        { "(miller", true },
        { "miller", false },
    };
    for (const auto &c : cases) {
        Async::detach([]() -> QCoro::Task<void> {
            co_await Router::instance().push(
                QStringLiteral("/speech/role"), {}, { { QStringLiteral("book"), QString() } });
        }());
        RoleEditLogic *editor = openedEditor();
        ASSERT_NE(editor, nullptr) << c.regex;
        editor->setName(QStringLiteral("Miller"));
        editor->setRegex(QString::fromUtf8(c.regex));
        EXPECT_EQ(!editor->regexError().isEmpty(), c.reasonShown) << c.regex;
        EXPECT_FALSE(await(editor->handleSubmitted())) << c.regex;
        EXPECT_EQ(!editor->regexError().isEmpty(), c.reasonShown) << c.regex;
        EXPECT_EQ(topRoute(), QStringLiteral("/speech/role")) << c.regex;
        EXPECT_EQ(await(Dbm::roleRule()->count()), 1) << c.regex;
        editor->cancel();
        EXPECT_EQ(topRoute(), QStringLiteral("/")) << c.regex;
        testsupport::drainEvents();
    }
}

// A tap on the floating control's cover opens the read-aloud page once: not over itself, nor
// over one of its sub-pages.
TEST_F(SpeechScreensTest, FloatCoverOpensTheReadAloudPageOnce)
{
    TtsFloatLogic float_;
    float_.openSpeech();
    ASSERT_EQ(Router::instance().depth(), 2);
    EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/speech"));
    float_.openSpeech();
    EXPECT_EQ(Router::instance().depth(), 2);
    Router::instance().pushNamed(QStringLiteral("/speech/voice"));
    float_.openSpeech();
    EXPECT_EQ(Router::instance().depth(), 3);
    EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/speech/voice"));
}

} // namespace
