#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

namespace {

// The five sources the import serves: a good one, a slow one (its site answers after 1.2 s), one
// whose search fails, one whose site never answers and one whose site refuses connections.
QByteArray sourceList(FakeBookSite &site)
{
    const QJsonObject base
        = QJsonDocument::fromJson(site.sourceJson(QStringLiteral("jsonpath.json")).toUtf8()).object();
    const struct {
        const char *name;
        QString url, searchUrl;
        bool discovery;
    } rows[] = {
        { "good", site.url("/src/good"), "/multi/good/search?q={{key}}", true },
        { "slow", site.url("/slow/src"), "/multi/slow/search?q={{key}}", true },
        { "failing", site.url("/src/failing"), "/status/500?q={{key}}", false },
        { "silent", site.silentUrl("/src/silent"), site.silentUrl("/search?q={{key}}"), false },
        { "offline", site.closedUrl("/src/offline"), site.closedUrl("/search?q={{key}}"), false },
    };
    QJsonArray list;
    for (const auto &r : rows) {
        QJsonObject s = base;
        s[QStringLiteral("bookSourceName")] = QString(QStringLiteral("源 ") + QLatin1String(r.name));
        s[QStringLiteral("bookSourceUrl")] = r.url;
        s[QStringLiteral("searchUrl")] = r.searchUrl;
        if (!r.discovery)
            s.remove(QStringLiteral("exploreUrl"));
        list.append(s);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/source-journey-") + name + QStringLiteral(".png");
}

// The sources the app stored, read after it has closed.
std::vector<BookSource> storedSources()
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    return await(Dbm::source()->gets());
}

// Where the journey clicks in a 1280 x 800 window.
const QPoint kShelfAddSource(640, 490);
const QPoint kNetImport(640, 470);
const QPoint kImportConfirm(840, 489);
const QPoint kDetectButton(1220, 748);
const QPoint kDetectAll(640, 467);
const QPoint kDetectConfirm(840, 500);
const QPoint kSourceSearch(400, 30);
// The first row of the list (three columns).
const QPoint kFirstRow(150, 88);
const QPoint kMenuEdit(30, 79);
const QPoint kMenuDebug(30, 175);
const QPoint kMenuDelete(30, 271);
const QPoint kSearchUrlField(640, 649);
const QPoint kShelfSearch(720, 490);
// An empty place of the list, below its rows.
const QPoint kListBody(640, 400);
// The edit panel at the foot of the list page, and the middle where its dialogs open.
const QRect kEditPanel(0, 740, 1280, 60);
const QRect kDialog(400, 290, 480, 160);

} // namespace

// Import the sources by URL, detect them offline, fix the failing one's search in the editor,
// debug it with its log streaming and search with it.
TEST(SourceJourney, ImportDetectEditDebugAndSearch)
{
    qputenv("QT_LOGGING_RULES",
        "com.brevan.reader.source.info=true;com.brevan.reader.source.debug=true;"
        "com.brevan.reader.library.results.info=true");
    FakeBookSite site;
    const QByteArray body = sourceList(site);
    site.server().route(
        "GET", "/sources.json", [body](const HttpRequest &) { return HttpResponse::text(body, "application/json"); });
    site.server().routePrefix("HEAD", "/slow/", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::text("");
        r.delayMs = 1200;
        return r;
    });
    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
    AppDriver app(QStringLiteral(READER_APP_BINARY), o);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.grabTo(grabPath("shelf"));

    // The empty shelf leads to the source list; its empty view imports by URL.
    app.click(kShelfAddSource);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();
    app.grabTo(grabPath("empty"));
    // Hovered first: the button's hover shade is not taken for the dialog.
    app.move(kNetImport);
    app.grabSettled();
    ASSERT_TRUE(app.clickChanging(kNetImport));
    app.type(site.url(QStringLiteral("/sources.json")));
    app.grabTo(grabPath("url-dialog"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto requests = site.server().requests();
            return std::any_of(
                requests.begin(), requests.end(), [](const HttpRequest &r) { return r.path == "/sources.json"; });
        },
        20s));
    // The import shows what it holds (five names, scripts or not) before storing.
    app.grabTo(grabPath("import-confirm"));
    ASSERT_TRUE(app.clickChanging(kImportConfirm));
    app.grabTo(grabPath("imported"));

    // Detect all: offline, nothing is disabled; the site that never answers runs past the
    // queue's time-out and is not counted.
    ASSERT_TRUE(app.clickChanging(kDetectButton));
    app.grabTo(grabPath("detect-menu"));
    ASSERT_TRUE(app.clickChanging(kDetectAll));
    app.grabTo(grabPath("detect-choice"));
    ASSERT_TRUE(app.clickChanging(kDetectConfirm));
    const QByteArray done
        = "--> detection done: total 5, normal 1, slow 1, invalid 2, unresponsive 0, disabled 0, deleted 0";
    ASSERT_TRUE(app.waitForOutput("--> detection done:", 90s)) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(done)) << app.output().toStdString();
    app.grabTo(grabPath("detect-result"));
    app.key(QStringLiteral("Escape"));
    app.grabTo(grabPath("health"));

    // The run's end loaded the list again in the order of the new health codes: the failing
    // source is found by its name, the only row left.
    const qsizetype doneAt = app.output().indexOf("--> detection done:");
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.output().mid(doneAt).contains("--> sources listed: 5"); }, 10s))
        << app.output().mid(doneAt).toStdString();
    app.click(kSourceSearch);
    app.type(QStringLiteral("failing"));
    ASSERT_TRUE(app.waitForOutput("--> sources listed: 1", 10s)) << app.output().toStdString();
    app.grabTo(grabPath("found"));

    // The failing source's search address, edited and saved with Ctrl+S.
    const QString fixedSearch = QStringLiteral("/multi/fixed/search?q={{key}}&delay=1500");
    ASSERT_TRUE(app.clickChanging(kFirstRow, 3));
    app.grabTo(grabPath("row-menu"));
    app.click(kFirstRow + kMenuEdit);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source/edit"))) << app.routeLog().join(' ').toStdString();
    app.grabTo(grabPath("editor"));
    // The field shows its focus before the keys go to it.
    ASSERT_TRUE(app.clickChanging(kSearchUrlField));
    app.key(QStringLiteral("ctrl+a"));
    app.type(fixedSearch);
    app.key(QStringLiteral("ctrl+s"));
    app.grabTo(grabPath("editor-saved"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();

    // Its debug run: the log grows while the search (answered after 1.5 s) is still out.
    ASSERT_TRUE(app.clickChanging(kFirstRow, 3));
    app.grabTo(grabPath("row-menu-debug"));
    app.click(kFirstRow + kMenuDebug);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source/debug"))) << app.routeLog().join(' ').toStdString();
    const qsizetype before = app.output().size();
    app.type(QStringLiteral("星河旅人"));
    app.key(QStringLiteral("Return"));
    const QByteArray runLog = "com.brevan.reader.source_debug";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QByteArray out = app.output().mid(before);
            return out.contains(runLog) && out.contains("搜索书籍[开始]");
        },
        20s))
        << app.output().mid(before).toStdString();
    const QImage running = app.grab();
    const bool endedBeforeGrab = app.output().mid(before).contains("调试书源[结束]");
    running.save(grabPath("debug-running"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.output().mid(before).contains("调试书源[结束]"); }, 30s))
        << app.output().mid(before).toStdString();
    EXPECT_FALSE(endedBeforeGrab) << "the log shows lines while the run goes on";
    const QByteArray debugOut = app.output().mid(before);
    EXPECT_TRUE(debugOut.contains("成功")) << debugOut.toStdString();
    EXPECT_NE(app.grabSettled(), running);
    app.grabTo(grabPath("debug-done"));

    // Back on the list, Ctrl+A selects the listed source and Delete asks first; cancelled, the
    // source stays (the stored list is checked at the end).
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();
    // A click on the list takes the keys from the search field (a click during the page's
    // transition is lost: then Ctrl+A selected the field's text, and the next round goes on).
    const QImage listed = app.grabSettled();
    bool editing = false;
    for (int attempt = 0; attempt < 3 && !editing; ++attempt) {
        app.click(kListBody);
        app.grabSettled();
        app.key(QStringLiteral("ctrl+a"));
        editing
            = testsupport::waitUntil([&] { return app.grabSettled().copy(kEditPanel) != listed.copy(kEditPanel); }, 3s);
    }
    ASSERT_TRUE(editing) << "the edit panel shows";
    app.grabTo(grabPath("select-all"));
    const QImage selected = app.grabSettled();
    app.key(QStringLiteral("Delete"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.grabSettled().copy(kDialog) != selected.copy(kDialog); }, 5s))
        << "a confirm shows";
    app.grabTo(grabPath("delete-confirm"));
    const QImage asked = app.grabSettled();
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.grabSettled().copy(kDialog) != asked.copy(kDialog); }, 5s))
        << "the confirm closes";

    // A search finds the book with the fixed source next to the good and the slow one.
    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(app.clickChanging(kShelfSearch));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/search"))) << app.routeLog().join(' ').toStdString();
    app.grabSettled(); // keys typed while the page slides in are lost
    app.type(QStringLiteral("星河旅人"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/result"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(app.waitForOutput("--> results: exact 3,", 30s)) << app.output().toStdString();
    app.grabTo(grabPath("results"));
    ASSERT_TRUE(app.close()) << app.output().toStdString();

    // Offline nothing was disabled; the health codes and the edit are stored.
    const std::vector<BookSource> stored = storedSources();
    ASSERT_EQ(stored.size(), 5u);
    QMap<QString, BookSource> byName;
    for (const BookSource &s : stored) {
        EXPECT_TRUE(s.enabled) << s.bookSourceName.toStdString();
        byName.insert(s.bookSourceName, s);
    }
    EXPECT_EQ(byName.value(QStringLiteral("源 good")).weight, 1);
    EXPECT_EQ(byName.value(QStringLiteral("源 slow")).weight, 2);
    EXPECT_LT(byName.value(QStringLiteral("源 offline")).weight, 0);
    EXPECT_EQ(byName.value(QStringLiteral("源 failing")).searchUrl, fixedSearch);
    const QStringList warnings = app.qmlWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// Deleting one source from its row menu asks first: cancelled it stays, confirmed it goes.
TEST(SourceJourney, RowMenuDeleteAsksFirst)
{
    FakeBookSite site;
    FsEntities::initDirsSync();
    Prefs::setupSync();
    std::vector<BookSource> seeded;
    for (const char *name : { "first", "second" }) {
        BookSource s
            = BookSource::fromJson(ojson::parse(site.sourceJson(QStringLiteral("jsonpath.json")).toStdString()));
        s.bookSourceName = QStringLiteral("源 ") + QLatin1String(name);
        s.bookSourceUrl = site.url(QStringLiteral("/src/") + QLatin1String(name));
        seeded.push_back(std::move(s));
    }
    await(Dbm::source()->upsert(std::move(seeded)));
    Dbm::closeAll();

    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
    AppDriver app(QStringLiteral(READER_APP_BINARY), o);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.grabStill();
    app.click(kShelfAddSource);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << app.routeLog().join(' ').toStdString();
    app.grabStill();

    // The row menu's delete opens a confirm; Esc closes it and the source stays.
    auto askDelete = [&] {
        if (!app.clickChanging(kFirstRow, 3))
            return false;
        const QImage menu = app.grabSettled();
        app.click(kFirstRow + kMenuDelete);
        return testsupport::waitUntil([&] { return app.grabSettled().copy(kDialog) != menu.copy(kDialog); }, 5s);
    };
    ASSERT_TRUE(askDelete()) << "a confirm shows";
    app.grabTo(grabPath("delete-one-confirm"));
    const QImage asked = app.grabSettled();
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.grabSettled().copy(kDialog) != asked.copy(kDialog); }, 5s))
        << "the confirm closes";
    app.grabTo(grabPath("delete-one-cancelled"));

    // Asked again and confirmed with Enter: that source goes.
    ASSERT_TRUE(askDelete()) << "a confirm shows again";
    const QImage again = app.grabSettled();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.grabSettled().copy(kDialog) != again.copy(kDialog); }, 5s))
        << "the confirm closes";
    app.grabTo(grabPath("delete-one-done"));
    ASSERT_TRUE(app.close()) << app.output().toStdString();

    const std::vector<BookSource> stored = storedSources();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().bookSourceName, QStringLiteral("源 second"));
    const QStringList warnings = app.qmlWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}
