#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/Dbm.h"
#include "business/prefs/Prefs.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;
using testsupport::FakeBookSite;

namespace {

// Three sources of the fake site finding the same books, answering after 0, 0.5 and 8 s.
void seedSources(FakeBookSite &site)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    const struct {
        const char *id;
        int delayMs;
    } rows[] = { { "a", 0 }, { "b", 500 }, { "c", 8000 } };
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

} // namespace

// Search a keyword over three sources and watch the tabs fill, pause and resume, open a
// result's page, put the book on the shelf and open it in the reader.
TEST(LibraryJourney, SearchOverThreeSourcesThenShelveAndReadAResult)
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.library.results.info=true");
    FakeBookSite site;
    seedSources(site);
    AppDriver app(QStringLiteral(READER_APP_BINARY), options());
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    app.grabTo(grabPath("shelf"));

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

    // The fast sources fill the tabs while the slow one is still out.
    const QByteArray live = "--> results: exact 2, authors 0, all 2, sources 2/3";
    ASSERT_TRUE(app.waitForOutput(live)) << app.output().toStdString();
    app.grabTo(grabPath("results-live"));
    // The notice on concurrency shows once; its button closes it.
    app.click(QPoint(515, 470));
    // Pausing holds the search; resuming lets the slow source answer.
    app.click(QPoint(1240, 704));
    ASSERT_TRUE(app.waitForOutput(", paused")) << app.output().toStdString();
    app.grabTo(grabPath("results-paused"));
    app.click(QPoint(1240, 704));
    const QByteArray done = "--> results: exact 3, authors 0, all 3, sources 3/3";
    ASSERT_TRUE(app.waitForOutput(done)) << app.output().toStdString();
    EXPECT_LT(app.output().indexOf(live), app.output().indexOf(done));
    EXPECT_LT(app.output().indexOf(", paused"), app.output().indexOf(done));
    app.grabTo(grabPath("results-done"));

    // A double click on the first exact result opens its page; the shelf button keeps it,
    // the read button opens the reader.
    app.doubleClick(QPoint(400, 140));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/book"))) << app.routeLog().join(' ').toStdString();
    EXPECT_EQ(app.routeLog().filter(QRegularExpression("^/book")).size(), 1) << "a double click opens it once";
    app.grabTo(grabPath("book"));
    app.click(QPoint(320, 776));
    app.grabTo(grabPath("book-shelved"));
    const QImage detail = app.grabSettled();
    app.click(QPoint(960, 776));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.grabSettled() != detail; }, 20s));
    app.grabTo(grabPath("reader"));
    // The fake site serves no cover pictures.
    const QStringList warnings = app.qmlWarnings().filter(
        QRegularExpression("^(?!.*(Http status error|cover/\\d+\\.jpg - server replied: Not Found))"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close());

    // The book stayed on the shelf.
    Prefs::setupSync();
    const std::vector<Book> stored = await(Dbm::book()->getsBy(QStringLiteral("星河旅人")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_GE(stored.front().order, 1);
}
