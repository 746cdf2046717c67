/*
 * Drives the SourceService singleton through imports, list filters, bulk actions, detection and
 * speed tests, with a fake book site on the network side. The first fixture answers the service's
 * toasts and dialogs from its slots and collects them in a shared record that the tests read.
 * Tests mostly store their sources, call service() to load them into the list, act, and then
 * compare the database, the list and the record. The derived fixture adds a manual clock and short
 * network time-outs, so slow and silent sites are played through by moving the clock.
 */
#include "business/source/SourceService.h"

#include "AnalyzeUrl.h"
#include "JsEngine.h"
#include "SourceAnalyze.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "context/ClockTimer.h"
#include "fs/FsEntities.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <memory>
#include <ostream>

// Stands in the global namespace because QString does, and gtest finds PrintTo through the
// namespace of the argument type.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::FakeBookSite;
using Reply = testsupport::HttpResponse;
using testsupport::waitUntil;

namespace {

// What an import offered in its dialog.
struct Offered {
    int count = 0;
    QStringList names;
    bool hasScripts = false;
    // Entries of the imported list that could not be read as a source. They are left out of the
    // names offered.
    int skipped = 0;
};

// Everything the service showed or asked during a test. The slots hold it through a shared
// pointer, because they are tied to the singleton and not to the fixture.
struct Seen {
    QStringList toasts; // "kind:text"
    std::vector<Offered> confirmed;
    // The answer given to an import dialog. It is read when the dialog comes, so a test sets it
    // before it imports.
    bool storeImports = true;
    QStringList results;
    // Copies taken while the result note is open. The service's own counters start again after a
    // run, so they cannot be read later.
    std::vector<SourceStatistic> finalStatistics;
    QStringList asked;
};

// Plays the user: an import is stored or declined by `storeImports`, a detection dialog is
// answered by `choice`, and a result note is acknowledged at once. No dialog is left open, so an
// awaited service call is not held up by one.
class SourceServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        JsEngine::loadPresetJsSync();
        // Set before the first use of instance() below, so that the singleton does not delay its
        // first load.
        SourceService::firstLoadDelay = 0ms;
        auto seen = m_seen;
        // The user's side of the service's toasts and dialogs, answered as they come.
        SourceService &svc = SourceService::instance();
        QObject::connect(&svc, &SourceService::said, &svc,
            [seen](const QString &kind, const QString &text) { seen->toasts << kind + ":" + text; });
        QObject::connect(&svc, &SourceService::importAsked, &svc, [seen](ImportAsk *request) {
            seen->confirmed.push_back(
                { request->count(), request->names(), request->hasScripts(), request->skipped() });
            // Answered inside the signal, so the import goes on without a turn by the test.
            request->store(seen->storeImports);
        });
        // `choice` is read when the dialog comes, not when the slot is connected, so a test can
        // change it between two detections. An empty choice dismisses the dialog.
        QObject::connect(&svc, &SourceService::detectAsked, &svc, [seen, this](DetectAsk *request) {
            seen->asked << request->message();
            if (choice)
                request->choose(choice->invalidAction, choice->slowAction);
            else
                request->dismiss();
        });
        QObject::connect(&svc, &SourceService::detectFinished, &svc, [seen](DetectResultNote *request) {
            // The statistic is copied before acknowledge(), while the counters still hold the
            // numbers of this run.
            seen->results << request->text();
            seen->finalStatistics.push_back(SourceService::instance().statistic());
            request->acknowledge();
        });
    }
    void TearDown() override
    {
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    // Brings the singleton into a known state: online, page shown, list loaded and no load under
    // way. Sources that a test expects in the list have to be stored before this call.
    SourceService &service()
    {
        SourceService &s = SourceService::instance();
        s.setOffline(false); // whatever the machine's network says
        s.onShow(); // toasts only show while the page is shown
        await(s.reloadElements());
        // Loads asked for by the events of the sources just stored may still be on their way; a
        // test that writes next must not see one of them read its write.
        testsupport::drainEvents(10);
        EXPECT_TRUE(waitUntil([&s] { return !s.loading(); }));
        return s;
    }

    // A stored source of the JSON fixture under "/src/ID" that finds the books of one author.
    BookSource stored(const QString &id, std::function<void(BookSource &)> change = {})
    {
        BookSource s
            = BookSource::fromJson(ordered_json::parse(site.sourceJson(QStringLiteral("jsonpath.json")).toStdString()));
        s.bookSourceUrl = site.url(QStringLiteral("/src/") + id);
        s.bookSourceName = QStringLiteral("source ") + id;
        s.searchUrl = QStringLiteral("/api/search?q=林远&page={{page}}");
        s.weight = 1;
        s.respondTime = 100;
        // Runs last before the write, so a test can replace any default set above, including the
        // URL that identifies the row.
        if (change)
            change(s);
        await(Dbm::source()->upsert({ s }));
        return s;
    }
    // Reads the database and not the service's list, so a test can tell a stored change from one
    // that is merely shown.
    static std::optional<BookSource> fromDb(const QString &url) { return await(Dbm::source()->get(url)); }
    static QStringList urlsOf(const std::vector<BookSource> &list)
    {
        QStringList out;
        for (const BookSource &s : list)
            out << s.bookSourceUrl;
        return out;
    }
    QStringList toastKinds() const
    {
        QStringList out;
        for (const QString &t : m_seen->toasts)
            out << t.section(QLatin1Char(':'), 0, 0);
        return out;
    }

    FakeBookSite site;
    // The default is a confirmed dialog with the default actions. std::nullopt stands for a dialog
    // that is cancelled.
    std::optional<DetectChoice> choice = DetectChoice {};
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

// --- import ---

TEST_F(SourceServiceTest, ImportByUrlReadsEveryFormAndReportsFailuresAsFailures)
{
    // Two sources around an object that is no source. The fixtures share the site's URL, so the
    // second is moved to /two or it would replace the first. The two-argument arg() does not
    // search the inserted JSON for placeholders.
    const QString array = QStringLiteral("[%1, {\"name\": \"not a source\"}, %2]")
                              .arg(site.sourceJson(QStringLiteral("css.json")),
                                  site.sourceJson(QStringLiteral("script.json")).replace(site.url(), site.url("/two")));
    site.server().route("/array", Reply::text(array.toUtf8(), "application/json"));
    site.server().route("/single", Reply::text(site.sourceJson(QStringLiteral("xpath.json")).toUtf8()));
    site.server().route("/flat", Reply::text(site.sourceJson(QStringLiteral("regex.flat.json")).toUtf8()));
    site.server().route("/text", Reply::text("<html>no json here</html>", "text/html"));
    site.server().route("/empty", Reply::text("[]", "application/json"));
    site.server().route("/numbers", Reply::text("[1, 2, \"x\"]", "application/json"));

    struct Case {
        const char *path;
        int stored; // sources stored after the import
        const char *toastKind;
        // -1 means that no dialog is expected. That differs from 0, where a dialog comes and
        // nothing was skipped.
        int skipped;
    };
    const Case cases[] = {
        { "/array", 2, "success", 1 },
        { "/single", 1, "success", 0 },
        { "/flat", 1, "success", 0 },
        { "/text", 0, "error", -1 },
        { "/empty", 0, "error", -1 },
        { "/numbers", 0, "error", -1 },
        { "/missing", 0, "error", -1 },
    };
    SourceService &svc = service();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Emptied before each case, so the count afterwards is the result of this import alone.
        await(Dbm::source()->removeIds(urlsOf(await(Dbm::source()->gets()))));
        m_seen->toasts.clear();
        m_seen->confirmed.clear();
        await(svc.loadFromUrl(site.url(QString::fromLatin1(c.path))));
        EXPECT_EQ(await(Dbm::source()->count()), c.stored);
        // Compares the whole list, so a second toast would fail as well as one of the wrong kind.
        EXPECT_EQ(toastKinds(), QStringList { QString::fromLatin1(c.toastKind) });
        if (c.skipped >= 0) {
            ASSERT_EQ(m_seen->confirmed.size(), 1u);
            EXPECT_EQ(m_seen->confirmed.front().skipped, c.skipped);
            EXPECT_EQ(m_seen->confirmed.front().names.size(), c.stored);
        } else {
            EXPECT_TRUE(m_seen->confirmed.empty()) << "nothing is offered when nothing was read";
        }
    }
    // The older flat form keeps its rules.
    await(svc.loadFromUrl(site.url(QStringLiteral("/flat"))));
    const auto flat = fromDb(site.url());
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->searchUrl, QStringLiteral("/search?q={{key}}&page={{page}}"));
}

// A list of thousands of sources takes seconds to read: it is read on the thread pool. While
// every pool thread is held the import waits and the UI thread goes on; freed, it completes.
// A file that holds no sources gives the same error as ever.
TEST_F(SourceServiceTest, ImportReadsTheListOffTheUiThread)
{
    const QString path = QDir(FsEntities::tmp()).filePath(QStringLiteral("sources.json"));
    const QString bad = QDir(FsEntities::tmp()).filePath(QStringLiteral("bad.json"));
    // The first file is a list with one source, the second breaks off in the middle of an object.
    for (const auto &[file, text] :
        { std::pair { path, QString(u'[' + site.sourceJson(QStringLiteral("css.json")) + u']') },
            std::pair { bad, QStringLiteral("[{\"bookSourceUrl\": ") } }) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Loaded before the pool is taken, so that its reload is over when the threads are held.
    SourceService &svc = service();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore started, release;
    // One job per pool thread reports that it has started and then waits. The semaphores are
    // captured by reference, so the jobs must be released before this function returns.
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    // Returns once each job has reported, which proves that no pool thread is free.
    started.acquire(threads);
    QCoro::Task<void> importing = svc.importFile(path);
    // The task has run up to its first suspension on creation. These turns of the loop would let a
    // read on the UI thread finish and open the dialog.
    testsupport::drainEvents(20);
    // EXPECT and not ASSERT: returning here would leave the jobs waiting on semaphores that no
    // longer exist.
    EXPECT_TRUE(m_seen->confirmed.empty()) << "read on the UI thread while every pool thread was held";
    release.release(threads);
    await(std::move(importing));
    ASSERT_EQ(m_seen->confirmed.size(), 1u);
    EXPECT_EQ(m_seen->confirmed.front().names.size(), 1);
    EXPECT_EQ(await(Dbm::source()->count()), 1);

    m_seen->toasts.clear();
    await(svc.importFile(bad));
    EXPECT_EQ(toastKinds(), QStringList { QStringLiteral("error") });
    // Still the one dialog of the good file: the broken one was refused before anything was
    // offered.
    EXPECT_EQ(m_seen->confirmed.size(), 1u);
}

TEST_F(SourceServiceTest, ImportShowsScriptsReplacesStoredSourcesAndRefusesOtherSchemes)
{
    site.server().route("/script", Reply::text(site.sourceJson(QStringLiteral("script.json")).toUtf8()));
    site.server().route("/plain", Reply::text(site.sourceJson(QStringLiteral("css.json")).toUtf8()));
    SourceService &svc = service();
    // Stored under the site's bare URL, which the imported fixtures use too, so the import meets
    // an existing row. The weight and response time are set to values that the import has to
    // clear.
    stored(QString(), [&](BookSource &s) {
        s.bookSourceUrl = site.url();
        s.weight = 9;
        s.respondTime = 5000;
        s.bookSourceName = QStringLiteral("old");
    });
    await(svc.loadFromUrl(site.url(QStringLiteral("/script"))));
    ASSERT_EQ(m_seen->confirmed.size(), 1u);
    EXPECT_TRUE(m_seen->confirmed.back().hasScripts);
    const auto replaced = fromDb(site.url());
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->bookSourceName, QStringLiteral("old"));
    // The import replaces the row as a whole. The old 9 and 5000 are not carried over to the new
    // source.
    EXPECT_EQ(replaced->weight, 0);
    EXPECT_EQ(replaced->respondTime, 0);

    await(svc.loadFromUrl(site.url(QStringLiteral("/plain"))));
    EXPECT_FALSE(m_seen->confirmed.back().hasScripts);

    // A declined import stores nothing.
    m_seen->storeImports = false;
    // The row is removed first, so that a count of 0 afterwards proves that the declined import
    // wrote nothing.
    await(Dbm::source()->removeIds({ site.url() }));
    await(svc.loadFromUrl(site.url(QStringLiteral("/plain"))));
    EXPECT_EQ(await(Dbm::source()->count()), 0);

    m_seen->toasts.clear();
    // A local file, another scheme and a text that is no URL. Each is refused with one error
    // toast.
    for (const QString &url :
        { QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not a url") }) {
        await(svc.loadFromUrl(url));
    }
    EXPECT_EQ(toastKinds(), (QStringList { "error", "error", "error" }));
}

// An import that fails says why: the place of a fault in the file, the network's reason.
TEST_F(SourceServiceTest, ImportErrorsNameTheFaultsPlaceAndTheNetworksReason)
{
    SourceService &svc = service();
    const QString path = QDir(testsupport::homeDir()).filePath(QStringLiteral("broken.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unquoted word is on the third line of the text, which is the line the toast has to name.
    file.write("[\n  {\"bookSourceUrl\": \"http://a.test\",\n   \"bookSourceName\": oops}\n]\n");
    file.close();
    await(svc.importFile(path));
    ASSERT_EQ(m_seen->toasts.size(), 1);
    EXPECT_TRUE(m_seen->toasts.front().startsWith(QStringLiteral("error:"))) << m_seen->toasts.front().toStdString();
    EXPECT_TRUE(m_seen->toasts.front().contains(QStringLiteral("line 3, column")))
        << m_seen->toasts.front().toStdString();
    // The message must be put in the service's own words. The JSON library starts its exception
    // texts with this prefix.
    EXPECT_FALSE(m_seen->toasts.front().contains(QStringLiteral("[json.exception")));

    Reply missing = Reply::text("gone");
    missing.status = 404;
    Reply failing = Reply::text("down");
    failing.status = 500;
    site.server().route("/missing.json", missing);
    site.server().route("/failing.json", failing);
    // Answered with status 200, so the fetch succeeds and the fault lies in the body, on its
    // second line.
    site.server().route(
        "/damaged.json", Reply::text("[{\"bookSourceUrl\": \"http://a.test\",\n \"x\": ]", "application/json"));
    struct Row {
        const char *name;
        QString url;
        // A part of the message that must appear in the toast. It is compared without regard to
        // case because the wording can come from the network layer.
        QString says;
    };
    for (const Row &r : std::vector<Row> {
             { "refused port", site.closedUrl(QStringLiteral("/sources.json")), QStringLiteral("refused") },
             { "not found", site.url(QStringLiteral("/missing.json")), QStringLiteral("404") },
             { "server error", site.url(QStringLiteral("/failing.json")), QStringLiteral("500") },
             { "damaged body", site.url(QStringLiteral("/damaged.json")), QStringLiteral("line 2, column") },
         }) {
        m_seen->toasts.clear();
        await(svc.loadFromUrl(r.url));
        ASSERT_EQ(m_seen->toasts.size(), 1) << r.name;
        EXPECT_TRUE(m_seen->toasts.front().startsWith(QStringLiteral("error:"))) << r.name;
        EXPECT_TRUE(m_seen->toasts.front().contains(r.says, Qt::CaseInsensitive))
            << r.name << ": " << m_seen->toasts.front().toStdString();
    }
    EXPECT_EQ(await(Dbm::source()->count()), 0);
}

TEST_F(SourceServiceTest, ImportFromQrImageFetchesTheUrlItHolds)
{
    site.server().route("/single", Reply::text(site.sourceJson(QStringLiteral("xpath.json")).toUtf8()));
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .encode(site.url(QStringLiteral("/single")).toStdString(), 200, 200);
    // Drawn pixel by pixel at the size the writer returned: a set bit of the matrix is a dark
    // module, the rest is white.
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QString qr = QDir(FsEntities::tmp()).filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(image.save(qr));
    // An image that can be read but holds no code. The missing file below fails a step earlier,
    // and both must end in an error toast.
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString none = QDir(FsEntities::tmp()).filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(blank.save(none));

    SourceService &svc = service();
    await(svc.importQrImage(none));
    await(svc.importQrImage(QDir(FsEntities::tmp()).filePath(QStringLiteral("absent.png"))));
    EXPECT_EQ(toastKinds(), (QStringList { "error", "error" }));
    await(svc.importQrImage(qr));
    // The code holds an address and not the source itself, so a stored row shows that the address
    // was fetched after decoding.
    EXPECT_EQ(await(Dbm::source()->count()), 1);
    EXPECT_TRUE(fromDb(site.url()));
}

// --- list, filters, selection ---

TEST_F(SourceServiceTest, FiltersFollowTheEngineHealthCodesAndSortReplacesTheDefaultOrder)
{
    // The weight carries the health of a source: 1 comes out as normal, 2 as slow and -6 as
    // unresponsive in the cases below. The default order is by falling weight, hence b, a, c.
    stored("a", [](BookSource &s) {
        s.weight = 1;
        s.enabledExplore = true;
    });
    stored("b", [](BookSource &s) {
        s.weight = 2;
        s.enabledExplore = false;
    });
    stored("c", [](BookSource &s) {
        s.weight = -6;
        s.enabled = false;
        s.respondTime = 50;
    });
    SourceService &svc = service();
    EXPECT_EQ(urlsOf(svc.sources()), (QStringList { site.url("/src/b"), site.url("/src/a"), site.url("/src/c") }));

    // Turns a filter key into its position within the group, which is what setFilterChoice()
    // takes. An unknown key gives -1, which clears the filter, so the full list would then fail
    // the comparison.
    const auto itemOf = [](int group, const char *key) {
        const auto items = SourceService::filterItemsOf(group);
        for (int i = 0; i < int(items.size()); ++i)
            if (QLatin1String(sourceFilterItem(items.at(i)).key) == QLatin1String(key))
                return i;
        return -1;
    };
    struct Case {
        const char *key;
        QStringList ids;
    };
    const Case cases[] = {
        { "source_debugging_slow", { "b" } },
        { "source_debugging_statistic_normal", { "a" } },
        { "source_explore", { "a", "c" } },
        { "source_noExplore", { "b" } },
        { "source_unresponsive", { "c" } },
        { "source_disabled", { "c" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        svc.setFilterChoice(0, itemOf(0, c.key));
        await(svc.reloadElements());
        QStringList want;
        for (const QString &id : c.ids)
            want << site.url("/src/" + id);
        QStringList got = urlsOf(svc.sources());
        // Sorted because these cases ask which sources are shown, not in which order.
        got.sort();
        EXPECT_EQ(got, want);
    }
    // The filter is cleared first, so that the sort choice in group 2 works on the full list.
    svc.setFilterChoice(0, -1);
    svc.setFilterChoice(2, itemOf(2, "source_sortSpeed"));
    await(svc.reloadElements());
    // c leads with 50 ms. The other two tie at 100 and come as a, b, although their weights would
    // put b first.
    EXPECT_EQ(urlsOf(svc.sources()), (QStringList { site.url("/src/c"), site.url("/src/a"), site.url("/src/b") }));
}

TEST_F(SourceServiceTest, SelectionOutlivesTheFilterAndBulkActionsReachHiddenSources)
{
    stored("keep-1");
    stored("keep-2");
    stored("other");
    SourceService &svc = service();
    svc.toggleEdit();
    svc.toggleSelectAll();
    EXPECT_EQ(svc.selection().size(), 3);
    // The keyword hides "other" from the list while it stays selected. The rest of the test
    // depends on that difference.
    svc.setKeyword(QStringLiteral("keep"));
    await(svc.reloadElements());
    ASSERT_EQ(svc.sources().size(), 2u);
    EXPECT_EQ(svc.selection().size(), 3) << "a load does not touch the selection";

    // The export holds, and its name counts, what the list shows.
    QString exported;
    // Stands in for handing the file to the system. It notes the path and reports success, so the
    // test can open the export.
    SourceService::shareFile = [&exported](QString path) -> QCoro::Task<bool> {
        exported = path;
        co_return true;
    };
    await(svc.exportSelection());
    EXPECT_TRUE(QFileInfo(exported).fileName().startsWith(QStringLiteral("ShuYuan(2)-"))) << exported.toStdString();
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two entries although three sources are selected: the export leaves out what the keyword
    // hides.
    EXPECT_EQ(ordered_json::parse(file.readAll().toStdString()).size(), 2u);

    // Unlike the export, this reaches the hidden source too, so the loop below checks all rows of
    // the database.
    await(svc.toggleEnabledForSelection());
    for (const BookSource &s : await(Dbm::source()->gets()))
        EXPECT_FALSE(s.enabled) << s.bookSourceUrl.toStdString();
    await(svc.moveSelectionTo(QStringLiteral("moved")));
    EXPECT_EQ(await(Dbm::source()->getGroups()), QStringList { QStringLiteral("moved") });
    // Moving ends with an empty selection, so the next step has to select again.
    EXPECT_TRUE(svc.selection().isEmpty());

    svc.toggleSelectAll();
    // The keyword still hides "other", so it is selected by its URL. The call after it names a URL
    // that no source has, and the removal must cope with that.
    svc.check(site.url("/src/other"), true);
    svc.check(site.url("/src/absent"), std::nullopt);
    await(svc.removeSelection());
    EXPECT_EQ(await(Dbm::source()->count()), 0);
    EXPECT_TRUE(svc.sources().empty());

    // Nothing selected: the export only tells how to select.
    m_seen->toasts.clear();
    // The selection went with the removed sources, so this call finds nothing to export.
    await(svc.exportSelection());
    EXPECT_EQ(toastKinds(), QStringList { "toast" });
}

TEST_F(SourceServiceTest, TogglesWriteOnlyTheirFieldAndPinningRoundTripsToNormal)
{
    const BookSource s = stored("x", [](BookSource &b) { b.weight = 0; });
    SourceService &svc = service();
    // A detection writes a weight after the list was loaded.
    await(Dbm::source()->setWeight(s.bookSourceUrl, -3));
    // The list was loaded with weight 0 and the database now holds -3. A toggle that wrote the
    // whole listed source back would undo the -3.
    await(svc.toggleEnabled(s.bookSourceUrl));
    await(svc.toggleDiscovery(s.bookSourceUrl));
    auto row = fromDb(s.bookSourceUrl);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->weight, -3);
    EXPECT_FALSE(row->enabled);
    EXPECT_FALSE(row->enabledExplore);
    // The list has to take up the change as well, not just the database.
    EXPECT_FALSE(svc.find(s.bookSourceUrl)->enabled);

    await(svc.togglePin(s.bookSourceUrl));
    EXPECT_EQ(fromDb(s.bookSourceUrl)->weight, 9);
    await(svc.togglePin(s.bookSourceUrl));
    // Unpinning sets the normal weight. The -3 from before the pin is not restored.
    EXPECT_EQ(fromDb(s.bookSourceUrl)->weight, SourceService::kNormal);
    EXPECT_FALSE(fromDb(s.bookSourceUrl)->enabled) << "pinning does not write the enabled flag";
}

// --- detection and speed test ---

class SourceDetectionTest : public SourceServiceTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it sets up the directories, the preferences and the script
        // presets and connects the slots.
        SourceServiceTest::SetUp();
        // Above the slow site's 1.5 s, so its speed test answers in time.
        SourceAnalyze::speedTestTimeout = 3000ms;
        AnalyzeUrl::connectTimeout = 300ms;
        AnalyzeUrl::sendTimeout = 300ms;
        AnalyzeUrl::receiveTimeout = 300ms;
        // Task time-outs and the fake site's delays run on this clock.
        clock = new ManualTimerClock;
        // The context takes ownership. The fixture's pointer and the copy in the route below only
        // move the clock.
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        site.server().delayOn(clock);
        // The slow site's speed test takes 1.5 s on the context's clock. One source at a time,
        // so no other measurement spans the jump.
        PrefsNetwork::concurrency(1);
        ManualTimerClock *c = clock;
        // The handler moves the clock while the request is open, so the measurement sees 1500 ms
        // pass without any real waiting.
        site.server().route("HEAD", "/src/slow", [c](const testsupport::HttpRequest &) {
            c->advance(1500);
            return Reply::text("");
        });
        // A search and a site that are never answered (their answers are held on the clock).
        Reply never = Reply::text("[]", "application/json");
        // One hour on the clock, far beyond the 3000 ms of the speed test, so the time-out comes
        // first.
        never.delayMs = 3600 * 1000;
        site.server().route("/api/never", never);
        site.server().route("/src/silent", never);
    }
    void TearDown() override
    {
        // Detached from the clock first, as the base then drains events and nothing moves the
        // clock any more.
        site.server().delayOn(nullptr);
        SourceServiceTest::TearDown();
    }
    // Waits until the site holds its `count`th delayed answer, then moves the clock by `ms`.
    void advanceOnceHeld(int count, qint64 ms)
    {
        // Released answers stay in the count, so a second answer is waited for with 2. A failed
        // ASSERT leaves just this helper.
        ASSERT_TRUE(waitUntil([&] { return site.server().delayedOnClock() >= count; }));
        clock->advance(ms);
    }
    ManualTimerClock *clock = nullptr;
    // good; slow; failing at the chapter list; failing at the search; never answering.
    void storeFakeSources()
    {
        stored("good");
        stored("slow");
        // The search of this source works, but its chapter rule selects a key that the answers do
        // not have, so the detection fails at that later step.
        stored("toc", [](BookSource &s) { s.ruleToc.chapterList = QStringLiteral("$.nothing[*]"); });
        stored("search", [this](BookSource &s) {
            s.searchUrl = site.closedUrl(QStringLiteral("/api/search?q={{key}}"));
            // Without an explore URL there is no discovery to test, so the failed search alone
            // decides the outcome.
            s.exploreUrl.clear();
        });
        stored("silent", [this](BookSource &s) {
            s.searchUrl = site.url(QStringLiteral("/api/never?q={{key}}"));
            s.exploreUrl.clear();
        });
    }
    // Once the site holds an answer that never comes (the silent source's, the last one), time
    // passes on the clock while `running` holds, 50 ms at each turn of the loop, so it times out.
    void timePassesOnceHeld(std::function<bool()> running)
    {
        // The timer is a member, so the connection ends with the fixture. `running` is moved into
        // the slot, and what it refers to must last as long as the timer runs.
        QObject::connect(&ticks, &QTimer::timeout, [this, running = std::move(running)] {
            if (site.server().delayedOnClock() > 0 && running())
                clock->advance(50);
        });
        ticks.start(1);
    }
    QTimer ticks;
    // Runs a detection to its end.
    SourceStatistic detectAllAndWait(SourceService &svc)
    {
        // Started before the detection, as the silent source would otherwise hold the run for
        // good. The condition stops the clock once the run is over.
        timePassesOnceHeld([&svc] { return svc.detecting(); });
        await(svc.detectAll());
        // Waits for a result note and not for the end of detecting(). The notes are never cleared,
        // so this helper serves one finished run per test.
        EXPECT_TRUE(waitUntil([this] { return !m_seen->results.isEmpty(); }, 20s));
        // An empty statistic after a failed wait makes the comparisons fail instead of reading
        // from an empty vector.
        return m_seen->finalStatistics.empty() ? SourceStatistic() : m_seen->finalStatistics.back();
    }
    std::map<QString, BookSource> byId()
    {
        std::map<QString, BookSource> out;
        // The key is the last part of the URL: /src/toc becomes "toc".
        for (const BookSource &s : await(Dbm::source()->gets()))
            out[s.bookSourceUrl.section(QLatin1Char('/'), -1)] = s;
        return out;
    }
};

TEST_F(SourceDetectionTest, DetectionCountsEachOutcomeAndDisablesTheFailedOnes)
{
    storeFakeSources();
    SourceService &svc = service();
    // In the first field 0 disables failed sources and 1 deletes them. In the second 0 leaves slow
    // sources alone and 1 disables them.
    choice = DetectChoice { 0, 0 };
    const SourceStatistic st = detectAllAndWait(svc);
    EXPECT_EQ(st.total, 5);
    EXPECT_EQ(st.done, 5);
    EXPECT_EQ(st.normal, 1);
    EXPECT_EQ(st.slow, 1);
    // toc, search and silent. With one normal and one slow source this adds up to the total of 5.
    EXPECT_EQ(st.invalid, 3);
    EXPECT_EQ(st.unresponsive, 0) << "a failed search after a failed speed test marks the search";
    EXPECT_EQ(st.disabled, 3);
    EXPECT_EQ(st.deleted, 0);
    EXPECT_EQ(st.discoveryKept, 2);
    EXPECT_EQ(st.discoveryDisabled, 0);

    auto rows = byId();
    EXPECT_EQ(rows["good"].weight, 1);
    EXPECT_EQ(rows["slow"].weight, 2);
    // The weight records the step that failed: -3 for the chapter list and -5 for the search. Slow
    // sources get 2 and normal ones 1.
    EXPECT_EQ(rows["toc"].weight, -3);
    EXPECT_EQ(rows["search"].weight, -5);
    // The speed test fails for this source as well, and that alone gives -6. The failed search
    // that follows overwrites it with -5, which is why the unresponsive counter stays at 0.
    EXPECT_EQ(rows["silent"].weight, -5);
    EXPECT_EQ(rows["silent"].respondTime, 300000);
    for (const char *id : { "good", "slow" })
        EXPECT_TRUE(rows[id].enabled) << id;
    for (const char *id : { "toc", "search", "silent" })
        EXPECT_FALSE(rows[id].enabled) << id;
    EXPECT_FALSE(svc.detecting());
    EXPECT_EQ(svc.statistic().total, 0) << "counters restart after each run";
    EXPECT_EQ(m_seen->asked.size(), 1);
}

// The list takes up one source event in 21 while a run lasts; the writes of the run's last
// sources come before its end and would stay unseen without a load at the end.
TEST_F(SourceDetectionTest, TheShownListHoldsTheResultsOnceARunEnds)
{
    // Starts at 0, so that a detection changes even the healthy source and each row differs before
    // and after the run.
    stored("good", [](BookSource &s) { s.weight = 0; });
    stored("toc", [](BookSource &s) { s.ruleToc.chapterList = QStringLiteral("$.nothing[*]"); });
    stored("search", [this](BookSource &s) {
        s.searchUrl = site.closedUrl(QStringLiteral("/api/search?q={{key}}"));
        s.exploreUrl.clear();
    });
    SourceService &svc = service();
    // Puts the fields that a detection writes into one line per source, so that a comparison
    // covers order and content together.
    const auto shown = [](const std::vector<BookSource> &list) {
        QStringList out;
        for (const BookSource &s : list)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(s.bookSourceName)
                       .arg(s.weight)
                       .arg(s.enabled ? "on" : "off")
                       .arg(s.enabledExplore ? "explore" : "-");
        return out;
    };
    const QStringList before = shown(svc.sources());
    choice = DetectChoice { 0, 0 };
    detectAllAndWait(svc);
    const QStringList stored = shown(await(Dbm::source()->gets()));
    // Without a difference the wait below could succeed on the old list and prove nothing.
    ASSERT_NE(stored, before) << "the run changed the sources";
    // The load at the end of the run may finish after the result note, so the list is given time
    // to catch up.
    EXPECT_TRUE(waitUntil([&] { return shown(svc.sources()) == stored; }, 5s))
        << shown(svc.sources()).join(", ").toStdString() << "\n"
        << stored.join(", ").toStdString();
}

TEST_F(SourceDetectionTest, AWriteDuringASpeedTestIsShownOnceTheTestEnds)
{
    Reply held = Reply::text("");
    // Below the 3000 ms of the speed test, so the site answers in time and the run ends in the
    // normal way.
    held.delayMs = 1000;
    site.server().route("HEAD", "/src/held", [held](const testsupport::HttpRequest &) { return held; });
    stored("held");
    SourceService &svc = service();
    svc.measure(svc.sources());
    ASSERT_TRUE(svc.measuring());
    // Written to the database while the measurement is held open. The service learns of it just
    // through an event.
    await(Dbm::source()->toggleMulti(urlsOf(svc.sources()), false));
    testsupport::drainEvents(10);
    ASSERT_TRUE(svc.sources().front().enabled) << "while a run lasts, one event in 21 loads the list";
    advanceOnceHeld(1, 1000);
    ASSERT_TRUE(waitUntil([&svc] { return !svc.measuring(); }, 20s));
    // Nothing is written after the measurement ends here, so the change can become visible just by
    // a load at the end of the run.
    EXPECT_TRUE(waitUntil([&svc] { return !svc.sources().front().enabled; }, 5s));
}

TEST_F(SourceDetectionTest, SlowSourcesAreDisabledOnlyWhenAsked)
{
    stored("slow");
    SourceService &svc = service();
    choice = DetectChoice { 0, 1 };
    const SourceStatistic st = detectAllAndWait(svc);
    EXPECT_EQ(st.slow, 1);
    EXPECT_EQ(st.disabled, 1);
    const auto rows = byId();
    // ASSERT because the next lines read the first element.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows.begin()->second.enabled);
    EXPECT_EQ(rows.begin()->second.weight, SourceService::kSlow);
}

TEST_F(SourceDetectionTest, OfflineNothingIsDeletedOrDisabled)
{
    storeFakeSources();
    SourceService &svc = service();
    // Set after service(), which puts the service online. The choice below asks for the strictest
    // actions, so the untouched rows are due to the offline state.
    svc.setOffline(true);
    choice = DetectChoice { 1, 1 };
    const SourceStatistic st = detectAllAndWait(svc);
    // The sources are still gone through and counted. Just the deleting and disabling is left out.
    EXPECT_EQ(st.done, 5);
    EXPECT_EQ(st.deleted, 0);
    EXPECT_EQ(st.disabled, 0);
    const auto rows = byId();
    EXPECT_EQ(rows.size(), 5u);
    for (const auto &[id, s] : rows) {
        EXPECT_TRUE(s.enabled) << id.toStdString();
        // A weight below 1 marks a source that failed. Its discovery must stay on, because the
        // fault may lie with the connection.
        if (s.weight < 1) {
            EXPECT_TRUE(s.enabledExplore) << id.toStdString() << " keeps its discovery";
        }
    }
}

TEST_F(SourceDetectionTest, DeleteActionRemovesFailedSourcesAndACancelledDialogStartsNothing)
{
    stored("good");
    stored("search", [this](BookSource &s) {
        s.searchUrl = site.closedUrl(QStringLiteral("/api/search?q={{key}}"));
        s.exploreUrl.clear();
    });
    SourceService &svc = service();
    choice = std::nullopt;
    await(svc.detectAll());
    EXPECT_FALSE(svc.detecting());
    // Nothing was queued, so the cancelled dialog left no waiting task behind.
    EXPECT_EQ(svc.detectQueue().addedCount(), 0);

    choice = DetectChoice { 1, 0 };
    const SourceStatistic st = detectAllAndWait(svc);
    EXPECT_EQ(st.deleted, 1);
    EXPECT_EQ(st.invalid, 1);
    // The comparison names the remaining source, so deleting the wrong one would fail too.
    EXPECT_EQ(urlsOf(await(Dbm::source()->gets())), QStringList { site.url("/src/good") });
}

TEST_F(SourceDetectionTest, ARunThatEndsPastItsTimeOutIsDropped)
{
    PrefsNetwork::concurrency(8);
    stored("late", [](BookSource &s) { s.searchUrl = QStringLiteral("/multi/late/search?q=林远&delay=400"); });
    SourceService &svc = service();
    await(svc.detectAll());
    ASSERT_TRUE(svc.detecting());
    // The queue's time-out falls due before the held answer is read.
    advanceOnceHeld(1, 31000);
    // One jump of 31000 ms passes both the 400 ms of the answer and the time-out of the queue. The
    // result note still comes, although no source was finished.
    ASSERT_TRUE(waitUntil([this] { return !m_seen->results.isEmpty(); }, 20s));
    const SourceStatistic st = m_seen->finalStatistics.back();
    EXPECT_EQ(st.total, 1);
    // The source belongs to the total but is not done, and none of the counters for follow-up
    // actions has moved.
    EXPECT_EQ(st.done, 0);
    EXPECT_EQ(st.discoveryKept + st.discoveryDisabled + st.disabled, 0);
}

TEST_F(SourceDetectionTest, AddingDuringARunJoinsWithoutADialogAndWaitingSourcesAreNotAddedTwice)
{
    PrefsNetwork::concurrency(1);
    stored("a", [](BookSource &s) { s.searchUrl = QStringLiteral("/multi/a/search?q=林远&delay=200"); });
    stored("b");
    SourceService &svc = service();
    await(svc.detectAll());
    ASSERT_TRUE(svc.detecting());
    EXPECT_EQ(svc.statistic().total, 2);
    // "a" runs and may be added again; "b" still waits and is not added twice.
    await(svc.addToDetect(svc.sources()));
    EXPECT_EQ(m_seen->asked.size(), 1) << "no dialog while a detection runs";
    // 2 + 1: the running "a" is queued once more, while the waiting "b" is passed over.
    EXPECT_EQ(svc.statistic().total, 3);
    advanceOnceHeld(1, 200);
    // The second run of "a" sends its own search, which is held for another 200 ms.
    advanceOnceHeld(2, 200);
    ASSERT_TRUE(waitUntil([this] { return !m_seen->results.isEmpty(); }, 20s));
    EXPECT_EQ(m_seen->finalStatistics.back().done, 3);
}

TEST_F(SourceDetectionTest, TerminateKeepsTheCountersAndTheNextRunCountsOnlyItsTasks)
{
    PrefsNetwork::concurrency(1);
    stored("a", [](BookSource &s) { s.searchUrl = QStringLiteral("/multi/a/search?q=林远&delay=200"); });
    stored("b");
    SourceService &svc = service();
    await(svc.detectAll());
    svc.terminateDetection();
    EXPECT_FALSE(svc.detecting());
    EXPECT_EQ(svc.detectQueue().waitingCount(), 0u);
    // Terminating empties the queue but does not stop the task that is already running, so its
    // answer still has to be released.
    advanceOnceHeld(1, 200);
    ASSERT_TRUE(waitUntil([&svc] { return svc.statistic().done == 1; }, 20s)) << "the running task still counts";
    svc.detect({ svc.sources().back() });
    // The one task of the new run, not 2 + 1 on top of the terminated run.
    EXPECT_EQ(svc.statistic().total, 1);
    EXPECT_EQ(svc.statistic().done, 1);
    ASSERT_TRUE(waitUntil([this] { return !m_seen->results.isEmpty(); }, 20s));
}

TEST_F(SourceDetectionTest, SpeedTestStoresMeasuredTimesAndMarksSilentSites)
{
    // A time far above what the local site can take, so any real measurement has to lower it.
    const BookSource good = stored("good", [](BookSource &s) { s.respondTime = 77777; });
    const BookSource silent = stored("silent", [](BookSource &s) { s.weight = 1; });
    SourceService &svc = service();
    // Moves the clock while the measurement runs and the silent site holds its answer. Otherwise
    // the speed test would not reach its time-out.
    timePassesOnceHeld([&svc] { return svc.measuring(); });
    EXPECT_EQ(svc.progress(), 0);
    svc.measure(svc.sources());
    EXPECT_TRUE(svc.measuring());
    m_seen->toasts.clear();
    // A second call during a run is answered with a toast and does not start another one.
    svc.measure(svc.sources());
    EXPECT_EQ(toastKinds(), QStringList { "toast" });
    ASSERT_TRUE(waitUntil([&svc] { return !svc.measuring(); }, 20s));
    EXPECT_EQ(svc.progress(), 1);
    EXPECT_LT(fromDb(good.bookSourceUrl)->respondTime, 77777);
    // Stored in place of a measured time when the site does not answer, together with the weight
    // of -6 that the list filter shows as unresponsive.
    EXPECT_EQ(fromDb(silent.bookSourceUrl)->respondTime, 300000);
    EXPECT_EQ(fromDb(silent.bookSourceUrl)->weight, -6);
}

} // namespace
