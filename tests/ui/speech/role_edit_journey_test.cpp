#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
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
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/speech/ReadAloudJourney.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::await;

namespace {

void saveGrab(AppDriver &app, const QString &theme, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("READER_GRAB_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        app.grabTo(QDir(dir).filePath(QStringLiteral("role-edit-%1-%2.png").arg(theme, name)));
    }
}

// Where things are in the 1280 x 800 window.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
const QPoint kRolesTab(657, 24);
const QPoint kAddRule(kWidth - 48, 72);
// The start of the first column's tiles, where each rule's name begins.
const int kTileTop = 104, kTileHeight = 62;
// The roles tab's import menu and its URL dialog.
const QPoint kImportRules(1087, 75);
const QPoint kNetImportEntry(1150, 171);
const QPoint kUrlField(640, 333);
const QPoint kUrlCommit(735, 399);
// The preview's OK button.
const QPoint kPreviewOk(880, 480);

// Whether the first column's tile in `row` draws text where its name begins.
bool nameDrawn(const QImage &frame, int row)
{
    const QColor background = frame.pixelColor(4, kTileTop + row * kTileHeight + 4);
    for (int y = kTileTop + row * kTileHeight + 8; y < kTileTop + row * kTileHeight + 28; ++y)
        for (int x = 16; x < 30; ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 60)
                return true;
        }
    return false;
}

// The app in a 1280 x 800 window over a private session bus and speech daemon.
struct ReadAloudApp {
    ttstest::PrivateBus bus;
    ttstest::SpeechService speech;
    std::unique_ptr<AppDriver> app
        = std::make_unique<AppDriver>(QStringLiteral(READER_APP_BINARY), readaloudjourney::options(bus.address));
};

// The started app on the prepared book, from the shelf through the reader to the read-aloud
// screen's roles tab; the frame showing that tab.
QImage toRolesTab(AppDriver &app)
{
    EXPECT_TRUE(readaloudjourney::openReadAloud(app))
        << app.routeLog().join(' ').toStdString() << app.output().toStdString();
    const QImage now = app.grabSettled();
    app.click(kRolesTab);
    return app.changedFrom(now, 0.05);
}

// Role rules imported from a URL on the roles tab: the preview names them before anything is
// stored, and once confirmed the tab lists them.
void importRulesFromAUrl(AppDriver &app, const testsupport::LoopbackHttpServer &server, QImage now)
{
    app.click(kImportRules);
    now = app.changedFrom(now, 0.001);
    saveGrab(app, QStringLiteral("light"), QStringLiteral("import-menu"));
    app.click(kNetImportEntry);
    now = app.changedFrom(now, 0.01);
    saveGrab(app, QStringLiteral("light"), QStringLiteral("import-dialog"));
    app.click(kUrlField);
    app.type(server.url(QStringLiteral("/roles")));
    now = app.changedFrom(now, 0.001);
    saveGrab(app, QStringLiteral("light"), QStringLiteral("import-url"));
    app.click(kUrlCommit);
    // The loading mask shows until the rules have come; then the preview opens.
    now = app.grabSettled();
    ASSERT_EQ(server.count("/roles"), 1);
    saveGrab(app, QStringLiteral("light"), QStringLiteral("import-preview"));
    {
        std::vector<RoleRule> rules = await(Dbm::roleRule()->gets());
        EXPECT_TRUE(std::none_of(rules.begin(), rules.end(), [](const RoleRule &r) {
            return r.id.startsWith(QLatin1String("imported"));
        })) << "nothing is stored before the confirm";
        Dbm::closeAll();
    }
    app.click(kPreviewOk);
    now = app.changedFrom(now, 0.01);
    saveGrab(app, QStringLiteral("light"), QStringLiteral("import-stored"));
}

} // namespace

// From the roles tab's add button to a stored rule: a pattern that does not compile is refused
// on the page with its reason; the fixed one is stored for the book being read, and the tab
// shows it and every rule's name. In the light run, rules imported from a URL follow.
TEST(RoleEditJourney, AddARuleFromTheRolesTab)
{
    const struct {
        ThemeMode theme;
        const char *label, *name; // a second run keeps the first one's rules
    } cases[] = { { ThemeMode::light, "light", "Miller" }, { ThemeMode::dark, "dark", "Baker" } };
    testsupport::LoopbackHttpServer server;
    server.route("/roles",
        testsupport::HttpResponse::text(
            R"([{"id":"importedMiller","name":"Imported miller","regex":"the miller"},
                {"id":"importedBaker","name":"Imported baker","regex":"the baker"}])",
            "application/json"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString theme = QString::fromLatin1(c.label);
        const QString bookName = ttstest::prepareJourneyBook(c.theme, 2);
        ASSERT_FALSE(bookName.isEmpty());
        ReadAloudApp run;
        ASSERT_FALSE(run.bus.address.isEmpty());
        AppDriver &app = *run.app;
        QImage now = toRolesTab(app);
        ASSERT_EQ(app.route(), QStringLiteral("/speech"));
        saveGrab(app, theme, QStringLiteral("roles"));
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(nameDrawn(now, row)) << "no name on tile row " << row;

        app.click(kAddRule);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech/role"))) << app.routeLog().join(' ').toStdString();
        now = app.grabSettled();
        saveGrab(app, theme, QStringLiteral("new"));
        app.type(QString::fromLatin1(c.name));
        app.key(QStringLiteral("Tab"));
        app.type(QStringLiteral("(the miller"));
        now = app.changedFrom(now, 0.001);
        app.key(QStringLiteral("ctrl+s"));
        now = app.grabSettled();
        saveGrab(app, theme, QStringLiteral("refused"));
        EXPECT_EQ(app.route(), QStringLiteral("/speech/role"));
        // At the smallest window the form still fits its width.
        app.resize(QSize(375, 667));
        now = app.changedFrom(now, 0.05);
        saveGrab(app, theme, QStringLiteral("narrow"));
        app.resize(QSize(kWidth, kHeight));
        now = app.changedFrom(now, 0.05);

        app.key(QStringLiteral("ctrl+a"));
        app.type(QStringLiteral("the miller"));
        now = app.changedFrom(now, 0.001);
        app.key(QStringLiteral("ctrl+s"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/speech"))) << app.routeLog().join(' ').toStdString();
        now = app.grabSettled();
        saveGrab(app, theme, QStringLiteral("added"));
        EXPECT_TRUE(nameDrawn(now, 0));
        if (c.theme == ThemeMode::light)
            importRulesFromAUrl(app, server, now);

        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << app.output().toStdString();

        RoleRule stored;
        for (const RoleRule &r : await(Dbm::roleRule()->gets()))
            if (r.name == QString::fromLatin1(c.name))
                stored = r;
        EXPECT_EQ(stored.regex, QStringLiteral("the miller"));
        EXPECT_EQ(stored.scope, bookName);
        EXPECT_FALSE(stored.id.isEmpty());
        QStringList imported;
        for (const RoleRule &r : await(Dbm::roleRule()->gets()))
            if (r.id.startsWith(QLatin1String("imported")))
                imported << r.name;
        imported.sort();
        EXPECT_EQ(imported, (QStringList { "Imported baker", "Imported miller" }));
        Dbm::closeAll();
    }
}
