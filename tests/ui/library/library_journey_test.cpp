#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "context/ClockTimer.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QDir>

#include <QRegularExpression>
#include <atomic>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;
using testsupport::FakeBookSite;

namespace {

// Three sources of the fake site finding the same books, answering after 0, 0.5 and 12 s.
void seedSources(FakeBookSite &site)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    const struct {
        const char *id;
        int delayMs;
    } rows[] = { { "a", 0 }, { "b", 500 }, { "c", 12000 } };
    std::vector<BookSource> sources;
    for (const auto &r : rows) {
        auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
        ASSERT_TRUE(s);
        const QString id = QString::fromLatin1(r.id);
        s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s->bookSourceName = QStringLiteral("source ") + id;
        s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}&delay=%2").arg(id).arg(r.delayMs);
        s->weight = 1;
        s->enabled = true;
        sources.push_back(*s);
    }
    await(Dbm::source()->upsert(sources));
    Dbm::closeAll();
}

AppDriver::Options options()
{
    AppDriver::Options o;
    o.size = QSize(1280, 800);
    return o;
}

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/library-journey-") + name + QStringLiteral(".png");
}

// Where the journey clicks in its 1280x800 window.
constexpr QPoint kSourceRow(300, 354);
constexpr QPoint kSourceBRow(400, 220);
constexpr QPoint kDiscoveryTab(640, 780);
constexpr QPoint kRetryButton(640, 644);

// The window once a route's page has replaced what it showed before: the router names the
// route before the page is made, so an unchanged window is not yet the new page.
QImage shownOver(AppDriver &app, const QImage &before)
{
    app.changedFrom(before, 0.02, 20s);
    return app.grabStill();
}

} // namespace

// Search a keyword over three sources and watch the tabs fill, pause and resume, open a
// result's page, put the book on the shelf and open it in the reader; change its source from
// its page, then browse the discovery tab of the home page to a category's second page.
TEST(LibraryJourney, SearchOverThreeSourcesThenShelveAndReadAResult)
{
    qputenv("QT_LOGGING_RULES",
        "com.brevan.reader.library.results.info=true;com.brevan.reader.library.info=true;"
        "com.brevan.reader.dialog.info=true");
    ManualTimerClock siteClock; // outlives the site
    FakeBookSite site;
    seedSources(site);
    AppDriver app(QStringLiteral(READER_APP_BINARY), options());
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.grabTo(grabPath("shelf"));
    // The first search's slow answers wait for the journey to let them go, however long its
    // clicks take on a busy machine.
    site.server().delayOn(&siteClock);

    // The shelf's search field opens the search page; Enter searches every source.
    app.click(QPoint(400, 28));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/search"))) << app.routeLog().join(' ').toStdString();
    app.grabSettled();
    app.key(QStringLiteral("ctrl+f"));
    app.grabSettled();
    app.type(QStringLiteral("星河旅人"));
    app.grabTo(grabPath("search"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/result"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return site.server().delayedOnClock() == 2; }, 30s));
    siteClock.advance(500);

    // The fast sources fill the tabs while the slow one is still out.
    const QByteArray live = "--> results: exact 2, authors 0, all 2, sources 2/3";
    ASSERT_TRUE(app.waitForOutput(live)) << app.output().toStdString();
    // The search is under way on purpose: its spinner keeps the app from being idle, so the
    // window is saved as it is once the app has taken in the last input.
    app.waitForSeen();
    app.grab().save(grabPath("results-live"));
    // The notice on concurrency shows once; its button closes it once its countdown is over.
    ASSERT_TRUE(app.waitForOutput("--> dialog confirmable:")) << app.output().toStdString();
    const QImage notice = app.grab();
    app.click(QPoint(875, 470));
    ASSERT_TRUE(app.waitForOutput("--> dialog hidden: search_overloadTips")) << app.output().toStdString();
    EXPECT_GT(AppDriver::difference(notice, app.grabSettled()), 0.005) << "the notice closes";
    // Pausing holds the search; resuming lets the slow source answer.
    app.click(QPoint(1240, 704));
    ASSERT_TRUE(app.waitForOutput(", paused")) << app.output().toStdString();
    app.waitForSeen();
    app.grab().save(grabPath("results-paused"));
    app.click(QPoint(1240, 704));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return app.output().indexOf(live, app.output().indexOf(", paused")) >= 0; }, 30s))
        << "resumed: " << app.output().toStdString();
    siteClock.advance(12000);
    site.server().delayOn(nullptr);
    const QByteArray done = "--> results: exact 3, authors 0, all 3, sources 3/3";
    ASSERT_TRUE(app.waitForOutput(done)) << app.output().toStdString();
    EXPECT_LT(app.output().indexOf(live), app.output().indexOf(done));
    EXPECT_LT(app.output().indexOf(", paused"), app.output().indexOf(done));
    const QImage results = app.grabStill();
    app.grabTo(grabPath("results-done"));

    // A double click on the first exact result opens its page; the shelf button keeps it,
    // the read button opens the reader.
    app.doubleClick(QPoint(400, 140));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/book"))) << app.routeLog().join(' ').toStdString();
    EXPECT_EQ(app.routeLog().filter(QRegularExpression("^/book")).size(), 1) << "a double click opens it once";
    shownOver(app, results);
    app.grabTo(grabPath("book"));
    app.click(QPoint(1016, 776));
    // The button's text follows once the book is written to the shelf.
    ASSERT_TRUE(app.waitForOutput("--> book on the shelf: 星河旅人")) << app.output().toStdString();
    const QImage detail = app.grabStill();
    app.grabTo(grabPath("book-shelved"));
    app.click(QPoint(1184, 776));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.grabSettled() != detail; }, 20s));
    app.grabTo(grabPath("reader"));

    // A chapter further on, back on the book's page: its source changes to another one and the
    // reading position stays.
    app.key(QStringLiteral("Escape")); // the tap-zone guide of a first reading
    const QImage chapterOne = app.grabStill();
    app.key(QStringLiteral("End"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.grabSettled() != chapterOne; }, 20s));
    app.grabTo(grabPath("reader-chapter-2"));
    const QImage chapterTwo = app.grabStill();
    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/book"))) << app.routeLog().join(' ').toStdString();
    const QImage bookPage = shownOver(app, chapterTwo);
    app.grabTo(grabPath("book-before-change"));
    // The change of source replays the search of the name and the author.
    const QByteArray found = "--> results: exact 3, authors 1, all 3, sources 3/3";
    app.click(kSourceRow);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/change"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.output().contains(found); }, 30s))
        << app.output().toStdString();
    const QImage changePage = shownOver(app, bookPage);
    app.grabTo(grabPath("change-source"));
    app.doubleClick(kSourceBRow);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/book"))) << app.routeLog().join(' ').toStdString();
    const QImage bookChanged = shownOver(app, changePage);
    app.grabTo(grabPath("book-changed"));

    // Home, then the discovery tab: the first category's two pages both show.
    for (const char *route : { "/result", "/search", "/" }) {
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QString::fromLatin1(route))) << app.routeLog().join(' ').toStdString();
    }
    shownOver(app, bookChanged);
    app.click(kDiscoveryTab);
    const auto explored = [&](const QByteArray &page) {
        for (const auto &r : site.server().requests())
            if (r.path == "/api/explore/xuanhuan" && r.target.endsWith(QByteArray("page=" + page)))
                return true;
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return explored("1") && explored("2"); }, 30s));
    app.grabSettled();
    app.grabTo(grabPath("discovery"));
    // The fake site serves no cover pictures.
    const QStringList warnings = app.qmlWarnings().filter(
        QRegularExpression("^(?!.*(Http status error|cover/\\d+\\.jpg - server replied: Not Found))"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << app.output().toStdString();

    // The book stayed on the shelf.
    Prefs::setupSync();
    std::vector<Book> stored = await(Dbm::book()->getsBy(QStringLiteral("星河旅人")));
    std::erase_if(stored, [](const Book &b) { return b.order < 1; });
    ASSERT_EQ(stored.size(), 1u) << "one copy on the shelf";
    EXPECT_EQ(stored.front().origin, site.url(QStringLiteral("/src/b")));
    EXPECT_EQ(stored.front().durChapterIndex, 1) << "the chapter read before the change";
}

// A book whose site fails: its page says why instead of "0 chapters", and the retry loads the
// list once the site answers again.
TEST(LibraryJourney, ABookPageWhoseChapterListFailsShowsWhyAndRetries)
{
    qputenv("QT_LOGGING_RULES",
        "com.brevan.reader.library.results.info=true;com.brevan.reader.library.info=true;"
        "com.brevan.reader.screen.info=true;com.brevan.reader.dialog.info=true");
    FakeBookSite site;
    seedSources(site);
    std::atomic<bool> broken = true;
    site.server().route("GET", "/multi/a/book/1", [&broken](const testsupport::HttpRequest &) {
        if (!broken)
            return testsupport::HttpResponse::redirect(302, "/api/book/1");
        testsupport::HttpResponse r = testsupport::HttpResponse::text("down for maintenance");
        r.status = 500;
        return r;
    });
    AppDriver app(QStringLiteral(READER_APP_BINARY), options());
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.click(QPoint(400, 28));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/search"))) << app.routeLog().join(' ').toStdString();
    app.grabSettled();
    app.key(QStringLiteral("ctrl+f"));
    app.grabSettled();
    app.type(QStringLiteral("星河旅人"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/result"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(app.waitForOutput("--> dialog confirmable:")) << app.output().toStdString();
    app.click(QPoint(875, 470));
    ASSERT_TRUE(app.waitForOutput("--> dialog hidden: search_overloadTips")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("sources 3/3", 30s)) << app.output().toStdString();
    const QImage results = app.grabStill();

    // The first exact result is source a's copy (the fastest).
    app.doubleClick(QPoint(400, 140));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/book"))) << app.routeLog().join(' ').toStdString();
    ASSERT_TRUE(app.waitForOutput("book page: chapter list failed: ")) << app.output().toStdString();
    const QByteArray output = app.output();
    const QByteArray failed = output.mid(output.indexOf("book page: chapter list failed: "));
    EXPECT_TRUE(failed.left(failed.indexOf('\n')).contains("500")) << failed.toStdString();
    const QImage errorShown = shownOver(app, results);
    app.grabTo(grabPath("book-toc-failed"));

    broken = false;
    app.click(kRetryButton);
    ASSERT_TRUE(app.waitForOutput("book page: 10 chapters from")) << app.output().toStdString();
    app.changedFrom(errorShown);
    app.grabTo(grabPath("book-toc-retried"));
    ASSERT_TRUE(app.close()) << app.output().toStdString();
}
