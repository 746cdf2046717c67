/*
 * Opens the read-aloud pages in a real QML window, takes them through their tabs, dialogs and
 * import previews, and fails if a warning from a .qml file was collected on the way. Each test
 * pushes a route, waits until the page with the expected object name is current, and only then
 * takes the page's controller from the registry and drives it from C++. Pages load and animate on
 * the event loop, so a step waits for its state and then for a settled window before a picture is
 * grabbed. Popping back to the starting depth closes a page before the next one opens.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/CloudTts.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/components-shared/RouteStackWindow.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/speech/RoleEditLogic.h"
#include "ui/speech/SpeechScreens.h"
#include "ui/speech/TtsLogic.h"
#include "ui/speech/VoicesLogic.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Refers to the plugins of statically linked QML modules. Without such a reference they are not
// registered, and a page importing the modules could not load.
Q_IMPORT_QML_PLUGIN(Reader_GlobalPlugin)
Q_IMPORT_QML_PLUGIN(Reader_RouterPlugin)

using testsupport::waitUntil;

namespace {

// The route stack in a window with the read-aloud pages installed.
class SpeechPagesTest : public RouteStackTest
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        SetUpLooks();
        ASSERT_TRUE(ttstest::closeCloudService());
        // The router is shared by the whole process, so routes an earlier test left open are
        // dropped first.
        Router::instance().reset();
        SpeechScreens::install();
        SetUpEngine();
    }
    // Takes the window of whichever page is current, so the page to be pictured has to be on top
    // and settled.
    void grab(QObject *stack, const QString &name)
    {
        grabLooks(currentPage(stack)->window(), QStringLiteral("speech-") + name, pageLooks(true));
    }
};

} // namespace

// Every read-aloud page and tab opens from its route without a QML warning.
TEST_F(SpeechPagesTest, PagesOpenWithoutWarnings)
{
    // Created before the stack, so warnings given while the window and its first page load count
    // as well.
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    // The depth to return to: each pop below is complete once the router is back at this number.
    const int depth = Router::instance().depth();

    Router::instance().pushNamed(QStringLiteral("/speech"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("ttsView"); }));
    // Looked up only after the page is current, and not to be used after the pop, when the page is
    // gone.
    auto *tts = ControllerRegistry::instance().find<TtsLogic>();
    ASSERT_TRUE(tts);
    // The tabs are the player, the roles and the chapters, in this order.
    for (int tab = 0; tab < 3; ++tab) {
        tts->onTapTab(tab);
        ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
        grab(stack, QStringLiteral("tts-tab%1").arg(tab));
    }
    // What an import read shows before it is stored: the roles tab's rules, then the HTTP voices.
    testsupport::LoopbackHttpServer server;
    server.route("/roles",
        testsupport::HttpResponse::text(R"([{"name":"Miller","regex":"the miller|磨坊主","scope":"Mill"},
            {"name":"Baker","regex":"(?<=said )the baker"}])",
            "application/json"));
    server.route("/voices",
        testsupport::HttpResponse::text(
            R"([{"name":"Reader one","url":"http://127.0.0.1:1/a?text={{speakText}}&speed={{speakSpeed}}"},
            {"name":"Reader two with a rather long name","url":"http://127.0.0.1:1/b,{\"method\":\"POST\"}"}])",
            "application/json"));
    // Takes one importer through load, open dialog, picture and rejection. The page and tab that
    // own the importer must be current when it is called. A failed ASSERT inside returns from the
    // lambda only, and the test goes on with the next page.
    auto previewOf = [&](const char *name, ImportPreview *importer, const QString &url) {
        SCOPED_TRACE(name);
        QObject *dialog = findDeep(currentPage(stack), QStringLiteral("importPreview"));
        ASSERT_TRUE(dialog);
        // Starts the download without waiting for it, so the dialog's opened property is the sign
        // that the records have been read.
        importer->loadFromUrl(url);
        ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
        grab(stack, QString::fromLatin1(name));
        // The dialog is known here only as a QObject, so its QML method is called by name.
        QMetaObject::invokeMethod(dialog, "reject");
        // The visible property turns false only after the closing animation, whereas opened turns
        // false when it starts. Waiting for visible keeps the dialog out of the next picture.
        ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        EXPECT_TRUE(waitUntil([&] { return importer->summary().isEmpty(); })) << "a rejected preview is dropped";
    };
    tts->onTapTab(1);
    TtsRoleLogic *roles = tts->roles();
    previewOf("tts-roles-preview", roles->importer(), server.url(QStringLiteral("/roles")));
    tts->onTapTab(0);
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return Router::instance().depth() == depth; }));

    Router::instance().pushNamed(QStringLiteral("/speech/voice"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("voicesPage"); }));
    auto *voices = ControllerRegistry::instance().find<VoicesLogic>();
    ASSERT_TRUE(voices);
    const QList<TtsApi> apis = TtsProviders::supports();
    // A tab's index is its place in the list of supported kinds, so the loop covers whatever that
    // list holds.
    for (int tab = 0; tab < apis.size(); ++tab) {
        voices->setTab(tab);
        // Changing the tab can start loading a list of voices, which may take longer than a page
        // change, hence the longer limit.
        ASSERT_TRUE(waitUntil([&] { return !voices->busy(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
        grab(stack, QStringLiteral("voices-") + nameOf(apis[tab]));
    }

    // The cloud kind's dialogs and the on-device help, each opened from its button.
    const struct {
        TtsApi api;
        const char *button, *dialog, *grab;
    } dialogs[] = { { TtsApi::azure, "azureConfig", "providerConfigDialog", "voices-azure-config" },
        { TtsApi::azure, "azureAddVoice", "addVoiceDialog", "voices-azure-add" },
        { TtsApi::onnx, "onnxHelp", "onnxHelpDialog", "voices-onnx-help" },
        { TtsApi::http, "httpHelp", "httpHelpDialog", "voices-http-help" } };
    // Set after the loop over the tabs, so the azure dialogs below are the first to open with this
    // value.
    TtsProviders::current().byApi(TtsApi::azure).settings.appSecret = QStringLiteral("sub-key");
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.grab);
        // The tab is looked up by kind, so the table does not depend on the order of the tabs. A
        // kind that is not supported would give -1, so the table may name supported kinds only.
        voices->setTab(int(apis.indexOf(d.api)));
        ASSERT_TRUE(waitUntil([&] { return !voices->busy(); }, std::chrono::seconds(30)));
        QObject *button = findDeep(currentPage(stack), QString::fromLatin1(d.button));
        QObject *dialog = findDeep(currentPage(stack), QString::fromLatin1(d.dialog));
        // The names are plain strings, so a button or dialog renamed in QML shows up here and not
        // as a null pointer below.
        ASSERT_TRUE(button && dialog);
        // Emits the button's signal directly, without a pointer event, so the button's position in
        // the window does not matter.
        QMetaObject::invokeMethod(button, "clicked");
        ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
        grab(stack, QString::fromLatin1(d.grab));
        QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    }
    // Chosen again explicitly, so the preview does not rely on which entry the table above ends
    // with.
    voices->setTab(int(apis.indexOf(TtsApi::http)));
    ASSERT_TRUE(waitUntil([&] { return !voices->busy(); }, std::chrono::seconds(30)));
    previewOf("voices-http-preview", voices->httpImport(), server.url(QStringLiteral("/voices")));
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return Router::instance().depth() == depth; }));

    Router::instance().pushNamed(QStringLiteral("/speech/role"));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("roleEditPage"); }));
    ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
    grab(stack, QStringLiteral("role"));
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return Router::instance().depth() == depth; }));
    // Lets late work of the closed pages run, so that its warnings are collected before they are
    // read.
    testsupport::drainEvents();

    // Keeps the messages that name a .qml file, as other messages do not come from the pages.
    const QStringList qml = warnings.warnings().filter(QStringLiteral(".qml"));
    EXPECT_TRUE(qml.isEmpty()) << qml.join('\n').toStdString();
}

// The voices page as a speaker picker (a rule whose speaker is the second voice) and in edit
// mode, with trial times on the listen buttons.
TEST_F(SpeechPagesTest, VoicesPickerAndEditMode)
{
    WarningCollector warnings;
    QObject *stack = openStack();
    ASSERT_TRUE(stack);
    // One entry for each of the nine voices: four have a time and five have 0, so the picture
    // shows listen buttons of both sorts.
    const qint64 orders[] = { 850, 1500, 2600, 100300, 0, 0, 0, 0, 0 };
    QList<TtsVoice> stored;
    for (int i = 0; i < 9; ++i) {
        TtsVoice v
            = ttstest::httpVoice(QStringLiteral("web%1").arg(i), QStringLiteral("http://127.0.0.1:1/{{speakText}}"));
        v.name = QStringLiteral("Web voice %1").arg(i + 1);
        testsupport::await(Dbm::ttsVoice()->add(v));
        v.customOrder = orders[i];
        // The time is written by a call of its own, once the voice exists as a row.
        testsupport::await(Dbm::ttsVoice()->updateCustomOrder(v));
        stored << v;
    }
    // Makes the first voice the reader's current one, while the rule below points to the second,
    // so the picker has to tell the two apart.
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(stored[0]));
    RoleRule rule;
    rule.name = QStringLiteral("Miller");
    rule.customSpeakerId = stored[1].id;

    const int depth = Router::instance().depth();
    // The push is awaited in a detached coroutine, as waiting for it here would keep the test from
    // going on while the page is open. The rule is a parameter and not a capture: parameters are
    // copied into the coroutine's frame, but captures would die with the temporary lambda.
    Async::detach([](RoleRule r) -> QCoro::Task<void> {
        co_await Router::instance().push(QStringLiteral("/speech/voice"), QVariant::fromValue(r));
    }(rule));
    ASSERT_TRUE(waitUntil([&] { return currentPage(stack)->objectName() == QLatin1String("voicesPage"); }));
    auto *voices = ControllerRegistry::instance().find<VoicesLogic>();
    ASSERT_TRUE(voices);
    // Not being busy could also mean that loading has not begun, so the count of nine is required
    // as well.
    ASSERT_TRUE(waitUntil([&] { return !voices->busy() && voices->voices()->count() == 9; }, std::chrono::seconds(30)));
    EXPECT_EQ(voices->tabKeys().size(), 3);
    ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
    grab(stack, QStringLiteral("voices-picker"));

    // The same page switches mode, so this picture still has the rule's speaker chosen.
    voices->toggleEdit();
    ASSERT_TRUE(waitSettled(currentPage(stack)->window()));
    grab(stack, QStringLiteral("voices-edit"));
    // Closing the page also lets the detached push finish, before the events are drained.
    Router::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return Router::instance().depth() == depth; }));
    testsupport::drainEvents();

    const QStringList qml = warnings.warnings().filter(QStringLiteral(".qml"));
    EXPECT_TRUE(qml.isEmpty()) << qml.join('\n').toStdString();
}
