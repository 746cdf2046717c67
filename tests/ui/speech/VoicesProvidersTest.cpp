/*
 * Checks how the voices page manages its providers: saving cloud settings, validating forms,
 * adding a voice by hand, and removing or importing on-device models. The fixture sends the cloud
 * voice list to a loopback server, and openOn gives a test the page's controller on one tab with
 * loading finished. A test then acts through that controller or a form and compares the outcome in
 * the database, the preferences, the toast, the provider state or the requests received. Form
 * commits change the provider state in memory, while storing and reloading run asynchronously and
 * must be waited for. That state is global, so TearDown lets running loads end before the next
 * test resets it.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/CloudTts.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "fs/Folder.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/speech/ProviderForms.h"
#include "ui/speech/VoicesLogic.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// Sets or clears the immutable flag of a file, so that even root cannot delete it.
bool setImmutable(const QString &path, bool on)
{
    // The flag calls work on an open descriptor, for which read access is enough. A file that
    // cannot be opened counts as a failure.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes and the file keeps
    // its others. When reading fails nothing is written. Either call can fail, for instance on a
    // file system without such flags or without the needed privilege.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Builds a stored voice for one speaker of a model: ("gone", 1) gives id "gone1", name "gone-1"
// and identifier "1", with "gone" as both locale and url. The removal test uses url to tell whose
// voice is left.
TtsVoice onnxVoice(const QString &model, int speaker)
{
    TtsVoice v = TtsVoices::ofApi(TtsApi::onnx);
    v.id = model + QString::number(speaker);
    v.name = model + QLatin1Char('-') + QString::number(speaker);
    v.identifier = QString::number(speaker);
    v.locale = model;
    v.url = model;
    return v;
}

class VoicesProvidersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        ASSERT_TRUE(ttstest::closeCloudService());
        // Answers with a single voice in "en-US", which is why one locale and one row are expected
        // after a successful load.
        rest.route("GET", "/westus/cognitiveservices/voices/list", [](const testsupport::HttpRequest &) {
            return testsupport::HttpResponse::text(
                R"([{"Name":"N1","ShortName":"en-US-A","Gender":"Female","Locale":"en-US"}])", "application/json");
        });
        // The placeholder takes the region, so "westus" leads to the path routed above. The
        // address is static and is set again for every test of this fixture, whose server is new
        // each time.
        EdgeTts::restUrl = rest.url(QStringLiteral("/%1"));
    }
    void TearDown() override
    {
        // The flags are lifted first, since neither the files nor the folders holding them can be
        // deleted before that. TearDown also runs after a failed assertion, so an aborted test
        // leaves no locked file behind.
        for (const QString &path : immutable)
            setImmutable(path, false);
        // Loads a test started end before the next one resets the providers.
        for (TtsApi api : TtsProviders::supports())
            EXPECT_TRUE(waitUntil([api] { return !TtsProviders::current().byApi(api).loading; }));
        testsupport::drainEvents();
    }

    // The page's controller on the tab of `api`, loaded.
    std::unique_ptr<VoicesLogic> openOn(TtsApi api)
    {
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // returning void. After a timeout the failure is recorded and the controller is still
        // returned.
        auto logic = std::make_unique<VoicesLogic>();
        // A tab is addressed by its position in supports(), so the index is looked up and not
        // written as a number.
        logic->setTab(int(TtsProviders::supports().indexOf(api)));
        EXPECT_EQ(logic->kind(), nameOf(api));
        EXPECT_TRUE(waitUntil([&] { return !logic->busy(); }));
        return logic;
    }

    // A member and not a local of SetUp: it is destroyed after TearDown, so loads that are still
    // being waited for there can get their answer.
    testsupport::LoopbackHttpServer rest;
    // Only files whose flag was really set are listed, for TearDown to unlock.
    QStringList immutable;
};

// Saving the cloud settings stores them and loads the voices again with an engine made from
// them: the keyed service then answers the voice list.
TEST_F(VoicesProvidersTest, SaveStoresTheProviderAndReloadsItsVoicesWithTheNewSettings)
{
    // Capture starts before the key is entered, so the check at the end covers its whole path
    // through form, storage and request.
    testsupport::LogCapture log;
    auto logic = openOn(TtsApi::azure);
    EXPECT_TRUE(logic->locales().isEmpty());
    std::unique_ptr<ProviderFormLogic> form(logic->providerForm());
    EXPECT_EQ(form->fields(), (QStringList { QStringLiteral("apiSecret"), QStringLiteral("region") }));
    form->edit(QStringLiteral("apiSecret"), QStringLiteral("sub-key"));
    form->edit(QStringLiteral("region"), QStringLiteral("westus"));
    // The commit has to precede save(): it moves the edited fields into the provider's settings,
    // which save() then stores and uses for the reload.
    ASSERT_TRUE(form->commit());
    logic->save();

    ASSERT_TRUE(waitUntil([&] { return logic->locales() == QStringList { QStringLiteral("en-US") }; }))
        << logic->locales().join(',').toStdString();
    EXPECT_EQ(logic->voices()->count(), 1);
    const auto stored = await(Dbm::ttsProvider()->get(QStringLiteral("azure")));
    ASSERT_TRUE(stored);
    // The form's "apiSecret" field ends up in appSecret, and the same value is sent as the
    // subscription key header.
    EXPECT_EQ(stored->appSecret, QStringLiteral("sub-key"));
    EXPECT_EQ(stored->region, QStringLiteral("westus"));
    // Exactly one request also shows that opening the tab without a key asked the service for
    // nothing.
    ASSERT_EQ(rest.count("/westus/cognitiveservices/voices/list"), 1);
    EXPECT_EQ(rest.requests().front().header("Ocp-Apim-Subscription-Key"), "sub-key");

    // A second save with the same settings still rewrites the row and asks the service again.
    logic->save();
    EXPECT_TRUE(waitUntil([&] { return rest.count("/westus/cognitiveservices/voices/list") == 2; }));
    EXPECT_FALSE(log.text().contains(QLatin1String("sub-key"))); // the key is never logged
}

// A voice is added by hand only where the engine can use it: the cloud kind needs its key.
TEST_F(VoicesProvidersTest, AddVoiceIsRefusedWithoutCredentials)
{
    // The toast is shared by the whole process; dismissing it makes sure the message read below
    // comes from this test.
    Toast::instance()->dismiss();
    auto logic = openOn(TtsApi::azure);
    EXPECT_EQ(logic->voiceForm(), nullptr);
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("请先进行配置!"));
    EXPECT_TRUE(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("azure"))).empty());

    // The key is put into the state in memory without a save, and that is enough for the next
    // voiceForm() call to return a form.
    TtsProviders::current().byApi(TtsApi::azure).settings.appSecret = QStringLiteral("sub-key");
    std::unique_ptr<VoiceFormLogic> form(logic->voiceForm());
    ASSERT_TRUE(form);
    form->edit(QStringLiteral("name"), QStringLiteral("en-US-Custom"));
    ASSERT_TRUE(form->commit());
    // Kept outside the wait condition, so the rows checked below are the very ones that ended the
    // wait.
    std::vector<TtsVoice> stored;
    ASSERT_TRUE(waitUntil([&] {
        stored = await(Dbm::ttsVoice()->getsByApi(QStringLiteral("azure")));
        return !stored.empty();
    }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("en-US-Custom"));
    EXPECT_EQ(stored[0].displayName, QString());
    EXPECT_EQ(stored[0].locale, QString());
    EXPECT_EQ(stored[0].id.size(), 32); // filled from the kind and name

    // HTTP voices need no key.
    logic->setTab(int(TtsProviders::supports().indexOf(TtsApi::http)));
    std::unique_ptr<VoiceFormLogic> http(logic->voiceForm());
    EXPECT_TRUE(http);
}

// Each form checks its required fields on commit; a failed commit stores nothing and checks
// every edit from then on.
TEST_F(VoicesProvidersTest, FormsValidateTheirRequiredFields)
{
    ProviderState &xunfei = TtsProviders::current().byApi(TtsApi::xunfei);
    // A value in a field this form does not show, to prove that a commit writes the shown fields
    // and leaves the rest of the settings alone.
    xunfei.settings.region = QStringLiteral("kept");
    ProviderFormLogic form(TtsApi::xunfei);
    EXPECT_EQ(form.fields(),
        (QStringList { QStringLiteral("appId"), QStringLiteral("apiKey"), QStringLiteral("apiSecret") }));
    EXPECT_EQ(form.labelKey(QStringLiteral("apiSecret")), QStringLiteral("tts_provider_form_apiSecret_xunfei"));
    EXPECT_EQ(form.tipKey(), QStringLiteral("tts_provider_form_tips_common"));
    form.edit(QStringLiteral("apiKey"), QStringLiteral("key"));
    form.edit(QStringLiteral("apiSecret"), QStringLiteral("secret"));
    EXPECT_FALSE(form.commit());
    EXPECT_TRUE(form.autoValidate());
    EXPECT_EQ(form.errors().value(QStringLiteral("appId")).toString(), QStringLiteral("App ID is required"));
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text(QStringLiteral("form_inputError")));
    // The key had been entered properly, yet nothing of it reaches the settings: a commit applies
    // all the fields or none.
    EXPECT_TRUE(xunfei.settings.appKey.isEmpty());
    form.edit(QStringLiteral("appId"), QStringLiteral("app"));
    // The failed commit turned automatic checking on, so the edit alone removes the error without
    // another commit.
    EXPECT_TRUE(form.errors().isEmpty());
    EXPECT_TRUE(form.commit());
    EXPECT_EQ(xunfei.settings.appId, QStringLiteral("app"));
    // Field and setting names differ: "apiKey" is kept in appKey and "apiSecret" in appSecret.
    EXPECT_EQ(xunfei.settings.appKey, QStringLiteral("key"));
    EXPECT_EQ(xunfei.settings.appSecret, QStringLiteral("secret"));
    EXPECT_EQ(xunfei.settings.region, QStringLiteral("kept")); // not shown for this kind

    const struct {
        TtsApi api;
        bool valid; // committed with every field empty
        const char *tip;
    } kinds[] = { { TtsApi::azure, true, "tts_provider_form_tips_azure" },
        { TtsApi::system, true, "tts_provider_form_tips_common" } };
    for (const auto &c : kinds) {
        ProviderFormLogic empty(c.api);
        // Every field is cleared explicitly, so the result does not depend on values the form may
        // have taken from the provider state.
        for (const QString &field : empty.fields())
            empty.edit(field, QString());
        // Counts the signal to show that a successful commit announces itself exactly once.
        int committed = 0;
        QObject::connect(&empty, &FormLogic::committed, [&committed] { ++committed; });
        EXPECT_EQ(empty.commit(), c.valid) << nameOf(c.api).toStdString();
        EXPECT_EQ(committed, c.valid ? 1 : 0);
        EXPECT_EQ(empty.tipKey(), QLatin1String(c.tip));
    }

    VoiceFormLogic voice(TtsApi::azure);
    EXPECT_FALSE(voice.commit());
    EXPECT_EQ(voice.errors().value(QStringLiteral("name")).toString(), QStringLiteral("Name is required"));
    EXPECT_TRUE(voice.voice().name.isEmpty());
}

// Removing a model takes its voices and crash mark even when its folder stays on disk; the
// other models keep theirs.
TEST_F(VoicesProvidersTest, RemoveOnnxTakesVoicesAndCrashMarkEvenWhenTheFolderStays)
{
    // Both cases run in one test, the deletable one first, so it has been checked even when the
    // second has to be skipped. The second pass meets the "kept" folder and voice of the first:
    // mkpath accepts an existing folder, and adding the same id again must still leave one row.
    for (bool deletable : { true, false }) {
        SCOPED_TRACE(deletable ? "deletable" : "stuck");
        const QString gone = deletable ? QStringLiteral("gone") : QStringLiteral("stuck");
        const QString folder = Folder::onnx().filePath(gone);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("model.onnx"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a model");
        f.close();
        // An undeletable file keeps its folder from being removed, as a folder must be empty for
        // that.
        if (!deletable) {
            if (!setImmutable(file, true))
                GTEST_SKIP() << "this file system keeps no immutable flag";
            immutable << file;
        }
        ASSERT_TRUE(QDir().mkpath(Folder::onnx().filePath(QStringLiteral("kept"))));
        // Two speakers for the model to be removed and one for the other: of three rows, only the
        // one of "kept" may remain.
        std::vector<TtsVoice> voices { onnxVoice(gone, 0), onnxVoice(gone, 1), onnxVoice(QStringLiteral("kept"), 0) };
        await(Dbm::ttsVoice()->addAll(voices));
        PrefsOther::mayCrashOnnx({ gone, QStringLiteral("kept") });

        auto logic = openOn(TtsApi::onnx);
        logic->removeOnnx(gone);
        // First the crash mark has to go, then the provider has to be idle; the rows read after
        // both waits are settled.
        ASSERT_TRUE(waitUntil([&] { return !PrefsOther::mayCrashOnnx().contains(gone); }));
        ProviderState &onnx = TtsProviders::current().byApi(TtsApi::onnx);
        EXPECT_TRUE(waitUntil([&] { return !onnx.loading; }));
        // The folder survives only in the stuck case, while the checks that follow are the same
        // for both.
        EXPECT_EQ(QFileInfo::exists(folder), !deletable);
        const auto left = await(Dbm::ttsVoice()->getsByApi(QStringLiteral("onnx")));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].url, QStringLiteral("kept"));
        EXPECT_TRUE(PrefsOther::mayCrashOnnx().contains(QStringLiteral("kept")));
        EXPECT_EQ(Toast::instance()->message(), AppTranslation::text(QStringLiteral("common_deleted")));
        // Marks are preferences and would carry over into the next pass or test.
        PrefsOther::mayCrashOnnx({});
    }
}

// An imported model archive replaces the stored on-device voices and clears the model's crash
// mark, so that the reload lists it afresh; other models' marks stay.
TEST_F(VoicesProvidersTest, ImportedModelClearsStoredVoicesAndItsCrashMark)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("fresh")));
    QFile model(work.filePath(QStringLiteral("fresh/model.onnx")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("not a model");
    // Closing flushes the content to disk before tar reads it.
    model.close();
    const QString archive = work.filePath(QStringLiteral("fresh.tar.bz2"));
    // With -C the entries are stored relative to the work folder, as "fresh/model.onnx". The top
    // folder gives the model its name, so the file is expected under that path in the model
    // folder. The exit code is 0 only when tar ran and succeeded.
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                  { QStringLiteral("-cjf"), archive, QStringLiteral("-C"), work.path(), QStringLiteral("fresh") }),
        0);
    // One row belongs to the imported model and one to another; both must vanish, since the import
    // drops the stored on-device voices of every model.
    std::vector<TtsVoice> voices { onnxVoice(QStringLiteral("fresh"), 0), onnxVoice(QStringLiteral("old"), 0) };
    await(Dbm::ttsVoice()->addAll(voices));
    PrefsOther::mayCrashOnnx({ QStringLiteral("fresh"), QStringLiteral("other") });

    auto logic = openOn(TtsApi::onnx);
    logic->importOnnx({ QUrl::fromLocalFile(archive) });
    // The cleared mark shows that the import has got this far; the reload may still be running, so
    // the next wait is needed before files and rows are checked.
    ASSERT_TRUE(waitUntil([&] { return !PrefsOther::mayCrashOnnx().contains(QStringLiteral("fresh")); }));
    ProviderState &onnx = TtsProviders::current().byApi(TtsApi::onnx);
    EXPECT_TRUE(waitUntil([&] { return !onnx.loading; }));
    EXPECT_TRUE(QFileInfo(Folder::onnx().filePath(QStringLiteral("fresh/model.onnx"))).isFile());
    EXPECT_TRUE(await(Dbm::ttsVoice()->getsByApi(QStringLiteral("onnx"))).empty());
    // Compared as a whole list: "fresh" must be gone, "other" must stay, and nothing may be added.
    EXPECT_EQ(PrefsOther::mayCrashOnnx(), QStringList { QStringLiteral("other") });
}

} // namespace
