/*
 * Runs the import and export of HTTP voices and role rules through the logic objects, against a
 * loopback server, a temporary directory and the database. An import has two steps: fetch or
 * readFile fills the preview's summary, then store writes the previewed records, while cancel
 * empties the summary so that a later store returns false. An export asks for its file name
 * through ShelfDialogs, so answerSaves has to be connected before the export task is awaited. What
 * the user would be told is read from the shared Toast, and what was really written is read back
 * from the database.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ImportPreview.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/FileServices.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"
#include "ui/speech/TtsRoleLogic.h"
#include "ui/speech/VoicesLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::HttpResponse;
using testsupport::waitUntil;

namespace {

// Expectations go through the same lookup as the app's texts, so a reworded translation does not
// break them.
QString tr(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// Sorted, so a comparison does not depend on the order in which the database returns the rows.
QStringList namesOf(const std::vector<TtsVoice> &voices)
{
    QStringList out;
    for (const TtsVoice &v : voices)
        out << v.name;
    out.sort();
    return out;
}

class SpeechImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ttstest::setUpServices();
        // The locale is fixed so that the texts compared below do not follow the language of the
        // machine.
        PrefsSystem::locale(LocaleId { "en", "US" });
        AppTranslation::install();
        ASSERT_TRUE(saveDir.isValid());
    }
    void TearDown() override
    {
        // A reload the import started ends before the next test resets the providers.
        for (TtsApi api : TtsProviders::supports())
            EXPECT_TRUE(waitUntil([api] { return !TtsProviders::current().byApi(api).loading; }));
        // TearDown runs before the fixture's members are destroyed, so events still queued are
        // handled while the server and the directory exist.
        testsupport::drainEvents();
    }

    // Both helpers query the database anew on each call, so they show what was stored and not what
    // a logic object has cached.
    static std::vector<TtsVoice> httpVoices() { return await(Dbm::ttsVoice()->getsByApi(QStringLiteral("http"))); }
    static std::vector<RoleRule> roleRules() { return await(Dbm::roleRule()->gets()); }

    // Answers the export's save-as dialog with a file in saveDir; the saved path lands in `saved`.
    void answerSaves()
    {
        // One static receiver serves every fixture, so the disconnect below also removes the
        // connection an earlier test made. Otherwise that test's lambda would run too, with a
        // captured fixture that no longer exists.
        static QObject host;
        QObject::disconnect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, nullptr);
        QObject::connect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, [this](DialogRequest *request) {
            auto *ask = qobject_cast<SaveFileAsk *>(request);
            // A failed ASSERT in a lambda returns from the lambda only, so the test body goes on
            // after it.
            ASSERT_TRUE(ask);
            saved = QDir(saveDir.path()).filePath(ask->fileName());
            // Queued, so the answer comes from the event loop after the signal has returned, as a
            // user's would. With the request as context object, the call is dropped if the request
            // is destroyed first. The path is copied into t, so a later change of saved does not
            // affect it.
            QMetaObject::invokeMethod(
                ask, [ask, t = saved] { ask->save(QUrl::fromLocalFile(t).toString()); }, Qt::QueuedConnection);
        });
    }
    QByteArray savedBytes() const
    {
        // A file that cannot be opened gives an empty array, the same as an empty file, so a
        // caller has to check for that before using the bytes.
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    testsupport::LoopbackHttpServer server;
    QTemporaryDir saveDir;
    // Stays empty until a save dialog is answered, and each further export overwrites it.
    QString saved;
};

// What a URL serves decides what the preview shows and what the user is told; nothing is stored
// before the confirm, and a cancel drops it all.
TEST_F(SpeechImportTest, VoiceUrlImportShowsTheVoicesBeforeAnyIsStored)
{
    // The three voices differ in where a script sits: in the URL of the first, in the header of
    // the second, nowhere in the third. The second also names another kind, to show that the
    // import files it under HTTP all the same.
    server.route("/good",
        HttpResponse::text(R"J([{"name":"Plain","url":"http://127.0.0.1:1/tts?text={{speakText}}"},
            {"name":"Cloudy","api":"azure","url":"http://127.0.0.1:1/b","header":"@js:java.ajax('x')"},
            {"name":"Third","url":"http://127.0.0.1:1/c"}])J",
            "application/json"));
    // A bare object, without a list around it, counts as a list of one.
    server.route("/single", HttpResponse::text(R"({"name":"Solo","url":"http://127.0.0.1:1/solo"})"));
    // The faulty element comes second, after a good one, here and in the next route. The expected
    // "item 2" therefore shows both that elements are counted from 1 and that a good start does
    // not save the list.
    server.route("/notObject", HttpResponse::text(R"([{"name":"a","url":"u"}, 7])", "application/json"));
    server.route("/wrongType", HttpResponse::text(R"([{"name":"a","url":"u"},{"name":5,"url":"v"}])"));
    server.route("/empty", HttpResponse::text("[]", "application/json"));
    server.route("/damaged", HttpResponse::text(R"([{"name":"a",)"));
    // Spaces before an empty list are valid JSON, so without the size bound this would pass as the
    // empty list does. 9 MB is over the 8 MB limit, and only that can make it an error.
    server.route("/huge", HttpResponse::text(QByteArray(9 * 1024 * 1024, ' ') + "[]"));
    server.route("/down", HttpResponse { 500, {}, "down", 0, false });

    VoicesLogic logic;
    // One preview serves all the cases, so each of them has to leave it empty for the next.
    ImportPreview *preview = logic.httpImport();
    struct Case {
        const char *name;
        QString url;
        int count; // records previewed; 0: none
        bool scripts;
        QString kind; // the toast's kind when nothing is previewed
        QString says;
    };
    // The empty list is the odd case: fetch returns false because there is nothing to preview, yet
    // the toast reports success. The last two addresses are refused for their scheme, one having
    // the wrong one and the other none.
    const Case cases[] = {
        { "list with scripts", server.url(QStringLiteral("/good")), 3, true, {}, {} },
        { "one object", server.url(QStringLiteral("/single")), 1, false, {}, {} },
        { "element not an object", server.url(QStringLiteral("/notObject")), 0, false, "error", "item 2" },
        { "field of the wrong type", server.url(QStringLiteral("/wrongType")), 0, false, "error", "item 2" },
        { "empty list", server.url(QStringLiteral("/empty")), 0, false, "success", tr("shelf_importSuccess") },
        { "damaged JSON", server.url(QStringLiteral("/damaged")), 0, false, "error", tr("source_parseError") },
        { "over 8 MB", server.url(QStringLiteral("/huge")), 0, false, "error", "8 MB" },
        { "HTTP 500", server.url(QStringLiteral("/down")), 0, false, "error", "500" },
        { "not http", QStringLiteral("file:///etc/hostname"), 0, false, "error", "http" },
        { "no scheme", QStringLiteral("127.0.0.1/good"), 0, false, "error", "http" },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(await(preview->fetch(k.url)), k.count > 0);
        if (k.count == 0) {
            EXPECT_EQ(Toast::instance()->kind(), k.kind);
            EXPECT_TRUE(Toast::instance()->message().contains(k.says)) << Toast::instance()->message().toStdString();
            EXPECT_TRUE(preview->summary().isEmpty());
            // With nothing previewed, a confirm has no effect and says so by returning false.
            EXPECT_FALSE(await(preview->store()));
        } else {
            EXPECT_EQ(preview->summary().value(QStringLiteral("count")).toInt(), k.count);
            EXPECT_EQ(preview->summary().value(QStringLiteral("scripts")).toBool(), k.scripts);
            preview->cancel();
            EXPECT_TRUE(preview->summary().isEmpty());
            EXPECT_FALSE(await(preview->store())) << "a cancelled preview has nothing to store";
        }
        // Checked after every case, so neither a successful fetch nor a refused store can have
        // written a voice.
        EXPECT_TRUE(httpVoices().empty());
    }

    // The entries name the voice, its URL and whether it runs a script.
    ASSERT_TRUE(await(preview->fetch(server.url(QStringLiteral("/good")))));
    // The items keep the order of the served list, which the indexes below rely on.
    const QVariantList items = preview->summary().value(QStringLiteral("items")).toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("name")).toString(), "Cloudy");
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("detail")).toString(), "http://127.0.0.1:1/b");
    EXPECT_TRUE(items[0].toMap().value(QStringLiteral("script")).toBool()) << "a {{ }} expression runs a script";
    // This voice's URL is plain, so the flag must come from the script in its header.
    EXPECT_TRUE(items[1].toMap().value(QStringLiteral("script")).toBool());
    EXPECT_FALSE(items[2].toMap().value(QStringLiteral("script")).toBool());

    // Confirmed: all are HTTP voices, whatever kind they named, and the HTTP tab shows them.
    logic.setTab(int(TtsProviders::supports().indexOf(TtsApi::http)));
    EXPECT_TRUE(await(preview->store()));
    EXPECT_EQ(Toast::instance()->message(), tr("shelf_importSuccess"));
    // The query asks for HTTP voices only, so finding Cloudy here proves that the azure kind it
    // named was replaced.
    EXPECT_EQ(namesOf(httpVoices()), (QStringList { "Cloudy", "Plain", "Third" }));
    // The tab's list reloads after the store has finished, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return logic.voices()->count() == 3; }));
}

// Exported voices import again over themselves: same ids, no copies, trials forgotten.
TEST_F(SpeechImportTest, VoiceExportImportsBackOverItself)
{
    std::vector<TtsVoice> voices;
    for (const char *name : { "A", "B" }) {
        TtsVoice v = TtsVoices::ofApi(TtsApi::http);
        v.name = QString::fromLatin1(name);
        v.url = QStringLiteral("http://127.0.0.1:1/") + v.name;
        voices.push_back(v);
    }
    await(Dbm::ttsVoice()->addAll(voices));
    // Read back from the database, because these are the ids the import has to meet again.
    const std::vector<TtsVoice> before = httpVoices();

    VoicesLogic logic;
    // Has to come first: the export waits for its dialog to be answered, and nothing else here
    // answers it.
    answerSaves();
    ASSERT_TRUE(await(logic.exportHttpTask()));
    // The number in the file name is the count of exported voices, two here and nine in the role
    // rule test.
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(QStringLiteral("ShengYinYuan(2)-"))) << saved.toStdString();
    EXPECT_TRUE(saved.endsWith(QStringLiteral(".json")));
    EXPECT_EQ(Toast::instance()->kind(), "success");

    ASSERT_TRUE(logic.httpImport()->readFile(saved));
    EXPECT_EQ(logic.httpImport()->summary().value(QStringLiteral("count")).toInt(), 2);
    ASSERT_TRUE(await(logic.httpImport()->store()));
    const std::vector<TtsVoice> after = httpVoices();
    // Still two and not four: each imported voice took the place of its stored one.
    ASSERT_EQ(after.size(), 2u);
    QStringList idsBefore, idsAfter;
    for (size_t i = 0; i < 2; ++i) {
        idsBefore << before[i].id;
        idsAfter << after[i].id;
    }
    // The rows may come back in another order after the import, so the ids are compared as sorted
    // lists.
    idsBefore.sort();
    idsAfter.sort();
    EXPECT_EQ(idsBefore, idsAfter);

    // A file over the bound is refused before it is read.
    const QString big = QDir(saveDir.path()).filePath(QStringLiteral("big.json"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit. Spaces alone are not valid JSON either, so the message is checked
    // for "8 MB" to tell the size refusal from a parse error.
    file.write(QByteArray(ImportPreview::maxBytes + 1, ' '));
    // Closing flushes the data, so the file has its full size when readFile looks at it.
    file.close();
    EXPECT_FALSE(logic.httpImport()->readFile(big));
    EXPECT_TRUE(Toast::instance()->message().contains(QStringLiteral("8 MB")));
}

// Role rules exported here import again over themselves, by URL, by a picked file and through
// the app's file import; a batch with one bad element stores nothing.
TEST_F(SpeechImportTest, RoleRuleExportImportsBackReplacingItsRules)
{
    TtsRoleLogic logic;
    await(Dbm::roleRule()->addDefaults());
    RoleRule own = RoleRule::empty();
    own.name = QStringLiteral("Narrator");
    // Text outside Latin-1, so the comparison after the import also shows that the encoding
    // survives the round trip.
    own.regex = QStringLiteral("旁白");
    own.scope = QStringLiteral("Book");
    await(Dbm::roleRule()->add(own));
    const qsizetype count = qsizetype(roleRules().size());
    // The built-in rules and the one added above make nine, and every later count is measured
    // against this.
    ASSERT_EQ(count, 9);

    answerSaves();
    ASSERT_TRUE(await(logic.exportTask()));
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(QStringLiteral("JueSeGuiZe(9)-"))) << saved.toStdString();
    const QByteArray exported = savedBytes();
    ASSERT_FALSE(exported.isEmpty());

    // Changed after the export: the import brings the exported state back.
    own.activate = false;
    own.regex = QStringLiteral("changed");
    // The row keeps its id although its pattern changes, so the import overwrites it and does not
    // add a tenth rule.
    await(Dbm::roleRule()->update(own));

    server.route("/roles", HttpResponse::text(exported, "application/json"));
    ImportPreview *preview = logic.importer();
    ASSERT_TRUE(await(preview->fetch(server.url(QStringLiteral("/roles")))));
    EXPECT_EQ(preview->summary().value(QStringLiteral("count")).toInt(), 9);
    EXPECT_EQ(roleRules().size(), 9u) << "nothing changes before the confirm";
    ASSERT_TRUE(await(preview->store()));
    std::vector<RoleRule> rules = roleRules();
    EXPECT_EQ(rules.size(), 9u);
    // Found by id, since the name alone would not show that the same row was restored.
    const auto narrator = std::find_if(rules.begin(), rules.end(), [&](const RoleRule &r) { return r.id == own.id; });
    ASSERT_NE(narrator, rules.end());
    EXPECT_EQ(narrator->regex, QStringLiteral("旁白"));
    EXPECT_TRUE(narrator->activate);

    // The same file picked on the tab, and dropped on the app.
    ASSERT_TRUE(preview->readFile(saved));
    // Storing the same nine rules again has to leave nine, which the count after the next import
    // confirms for both ways.
    ASSERT_TRUE(await(preview->store()));
    const FileServices::ImportBatch batch = await(FileServices::dealFiles({ saved }, std::nullopt, false));
    ASSERT_EQ(batch.files.size(), 1u);
    EXPECT_TRUE(batch.files[0].reason.isEmpty()) << batch.files[0].reason.toStdString();
    EXPECT_EQ(batch.files[0].type, ImportType::role);
    EXPECT_EQ(roleRules().size(), 9u);

    // One bad element: the good one before it is not stored either.
    server.route("/half", HttpResponse::text(R"([{"name":"Fresh","regex":"x"},{"name":"Bad","activate":"yes"}])"));
    // The second element holds a text where a boolean belongs. The fetch itself fails, so not even
    // the first element reaches a preview.
    EXPECT_FALSE(await(preview->fetch(server.url(QStringLiteral("/half")))));
    EXPECT_EQ(Toast::instance()->kind(), "error");
    // Only the start is compared, as the message may go on with the detail of the error.
    EXPECT_TRUE(Toast::instance()->message().startsWith(tr("source_parseError")));
    EXPECT_EQ(roleRules().size(), 9u);

    // The preview names each rule with its pattern.
    server.route("/two", HttpResponse::text(R"([{"name":"Fresh","regex":"x"},{"name":"Other","regex":"y"}])"));
    ASSERT_TRUE(await(preview->fetch(server.url(QStringLiteral("/two")))));
    const QVariantList items = preview->summary().value(QStringLiteral("items")).toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("name")).toString(), "Other");
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("detail")).toString(), "y");
    preview->cancel();
    // Two rules were previewed and then cancelled, so the count is still nine.
    EXPECT_EQ(roleRules().size(), 9u);
}

} // namespace
