#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/AppDriver.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;
using testsupport::FakeBookSite;

namespace {

QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/desktop-pages-") + name + QStringLiteral(".png");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

std::string routes(AppDriver &app)
{
    return app.routeLog().join(QLatin1Char(' ')).toStdString();
}

// The lines the screens log once the app is told to ("com.brevan.reader.screen"), besides the
// routes and the lists the driver follows anyway.
void logScreens()
{
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true");
}

// A source of the fake site in the JSON form, named `name`, its search on /multi/ID/.
BookSource siteSource(FakeBookSite &site, const QString &id, const QString &name)
{
    auto s = BookSource::fromString(site.sourceJson(QStringLiteral("jsonpath.json")));
    EXPECT_TRUE(s);
    s->bookSourceUrl = site.url(QStringLiteral("/src/") + id);
    s->bookSourceName = name;
    s->searchUrl = QStringLiteral("/multi/%1/search?q={{key}}").arg(id);
    s->weight = 1;
    s->enabled = true;
    return *s;
}

// The data folder, the preferences, and the sources and books given, stored for the app.
void prepare(std::vector<BookSource> sources = {}, std::vector<Book> books = {})
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    if (!sources.empty())
        await(Dbm::source()->upsert(std::move(sources)));
    if (!books.empty())
        await(seedBooks(std::move(books)));
    Dbm::closeAll();
    // Written and closed: read afresh after the app has run.
    Prefs::reset();
}

// The text of the last line of the output that holds `marker`, from the marker on.
QString lastLine(AppDriver &app, const QByteArray &marker)
{
    const QByteArray out = app.output();
    const qsizetype at = out.lastIndexOf(marker);
    if (at < 0)
        return {};
    const qsizetype end = out.indexOf('\n', at);
    return QString::fromUtf8(out.mid(at, end < 0 ? -1 : end - at));
}

// Where the journeys click in a 1280 x 800 window.
constexpr QPoint kShelfAddSource(640, 490);
constexpr QPoint kShelfMore(1240, 28);
// The first row of the source list, and the delete entry of its menu from where it was opened.
constexpr QPoint kFirstSourceRow(150, 88);
constexpr QPoint kRowMenuDelete(30, 271);
// Where dialogs open in the middle of the window.
constexpr QRect kDialog(400, 358, 480, 144);

// From the empty shelf of a started app to the source list.
void openSourceList(AppDriver &app)
{
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 0 (shelf)")) << log(app);
    app.grabStill();
    app.click(kShelfAddSource);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/source"))) << routes(app);
}

} // namespace

namespace {

// Whether the radio button whose round mark is centred at `mark` is checked: a checked mark is
// filled in its middle, an unchecked one is a ring around the dialog's own colour.
bool radioChecked(const QImage &window, QPoint mark)
{
    const QColor middle = window.pixelColor(mark);
    const QColor around = window.pixelColor(mark - QPoint(28, 0));
    return std::abs(middle.red() - around.red()) + std::abs(middle.green() - around.green())
        + std::abs(middle.blue() - around.blue())
        > 90;
}

// The round marks of the layout dialog's radio buttons (list, grid, then the top bar's group,
// manage and none) in a 1280 x 800 window; the dialog is taller with the grid's size shown.
constexpr int kGridMarks[] = { 250, 303, 455, 508, 561 };
constexpr int kListMarks[] = { 288, 341, 417, 470, 523 };
constexpr int kMarkX = 421;

struct LayoutMarks {
    bool list, grid, barGroup, barManage, barNone;
};

LayoutMarks marksOf(const QImage &window, bool gridShown)
{
    const int *y = gridShown ? kGridMarks : kListMarks;
    const auto at = [&](int i) { return radioChecked(window, QPoint(kMarkX, y[i])); };
    return { at(0), at(1), at(2), at(3), at(4) };
}

std::string describe(const LayoutMarks &m)
{
    return "list " + std::to_string(m.list) + ", grid " + std::to_string(m.grid) + ", bar group "
        + std::to_string(m.barGroup) + ", manage " + std::to_string(m.barManage) + ", none "
        + std::to_string(m.barNone);
}

// Opens the shelf's layout dialog from its "+" menu; the window once it shows.
QImage openLayoutDialog(AppDriver &app)
{
    const QImage shelf = app.grabStill();
    app.click(kShelfMore);
    const QImage menu = app.changedFrom(shelf, 0.002);
    app.click(QPoint(1100, 200));
    app.changedFrom(menu, 0.01);
    return app.grabStill();
}

} // namespace

// The shelf's layout dialog: the view and the top bar are radio groups of their own, and the
// stored choices are checked when it opens.
TEST(DesktopJourneyPages, ShelfLayoutChoicesAreGroupsOfTheirOwn)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsOther::shelfGrid(true);
    PrefsSystem::shelfBar(PksShelfBar::manage);
    prepare();

    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_TRUE(app.waitForWindow()) << log(app);
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
    ASSERT_TRUE(app.waitForOutput("books listed: 0 (shelf)")) << log(app);

    QImage dialog = openLayoutDialog(app);
    app.grabTo(grabPath("layout-stored"));
    LayoutMarks m = marksOf(dialog, true);
    EXPECT_TRUE(!m.list && m.grid && !m.barGroup && m.barManage && !m.barNone) << describe(m);

    // A view chosen leaves the top bar's choice, and the reverse.
    app.click(QPoint(kMarkX, kGridMarks[0]));
    dialog = app.changedFrom(dialog, 0.0005);
    dialog = app.grabStill();
    app.grabTo(grabPath("layout-list"));
    m = marksOf(dialog, false);
    EXPECT_TRUE(m.list && !m.grid && !m.barGroup && m.barManage && !m.barNone) << describe(m);
    app.click(QPoint(kMarkX, kListMarks[4]));
    dialog = app.changedFrom(dialog, 0.0005);
    dialog = app.grabStill();
    app.grabTo(grabPath("layout-no-bar"));
    m = marksOf(dialog, false);
    EXPECT_TRUE(m.list && !m.grid && !m.barGroup && !m.barManage && m.barNone) << describe(m);

    // Closed and opened again, it shows what was chosen.
    app.key(QStringLiteral("Escape"));
    app.changedFrom(dialog, 0.01);
    dialog = openLayoutDialog(app);
    app.grabTo(grabPath("layout-reopened"));
    m = marksOf(dialog, false);
    EXPECT_TRUE(m.list && !m.grid && !m.barGroup && !m.barManage && m.barNone) << describe(m);
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);

    Prefs::setupSync();
    EXPECT_FALSE(PrefsOther::shelfGrid());
    EXPECT_EQ(PrefsSystem::shelfBar(), PksShelfBar::none);
}

// Deleting one source from its row's menu asks first: Esc keeps it, the confirm deletes it.
TEST(DesktopJourneyPages, DeletingOneSourceAsksFirst)
{
    logScreens();
    FakeBookSite site;
    prepare({ siteSource(site, QStringLiteral("a"), QStringLiteral("源 甲")),
        siteSource(site, QStringLiteral("b"), QStringLiteral("源 乙")) });

    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_NO_FATAL_FAILURE(openSourceList(app));
    ASSERT_TRUE(app.waitForOutput("--> sources listed: 2")) << log(app);
    const QImage list = app.grabStill();
    app.grabTo(grabPath("sources"));

    const auto deleteFirst = [&] {
        const QImage before = app.grabStill();
        app.rightClick(kFirstSourceRow);
        const QImage menu = app.changedFrom(before, 0.002);
        app.grabTo(grabPath("source-row-menu"));
        app.click(kFirstSourceRow + kRowMenuDelete);
        return app.changedFrom(menu, 0.005);
    };
    // Asked, and Esc keeps the source.
    QImage asked = deleteFirst();
    app.grabTo(grabPath("source-delete-asked"));
    EXPECT_GT(AppDriver::difference(asked, list), 0.01) << "no question shown";
    app.key(QStringLiteral("Escape"));
    const QImage kept = app.changedFrom(asked, 0.005);
    EXPECT_GT(AppDriver::difference(kept.copy(kDialog), asked.copy(kDialog)), 0.05) << "the question stays";
    EXPECT_FALSE(app.output().contains("--> sources listed: 1")) << log(app);

    // Asked again, Enter confirms.
    asked = deleteFirst();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForOutput("--> sources listed: 1", 10s)) << log(app);
    app.grabStill();
    app.grabTo(grabPath("source-deleted"));
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);

    FsEntities::initDirsSync();
    Prefs::setupSync();
    const std::vector<BookSource> stored = await(Dbm::source()->gets());
    ASSERT_EQ(stored.size(), 1u);
}

namespace {

// Opens the empty source list's local import and picks `path` in Qt's dialog (typed in its
// path field); whether the picker showed.
bool pickSourceFile(AppDriver &app, QPoint importButton, const QString &path)
{
    for (int attempt = 0; attempt < 3 && !app.output().contains("picker: sourceFilePicker shown"); ++attempt) {
        app.click(importButton);
        app.waitForOutput("picker: sourceFilePicker shown", 3s);
    }
    if (!app.output().contains("picker: sourceFilePicker shown"))
        return false;
    app.grabStill();
    app.key(QStringLiteral("ctrl+l"));
    app.type(path);
    app.grabStill();
    app.key(QStringLiteral("Return"));
    return true;
}

constexpr QPoint kLocalImport(563, 466);
constexpr QPoint kNetImport(640, 470);

} // namespace

// Imports that fail say why: a malformed file names the place of its fault, an address that
// refuses the connection gives the network's reason.
TEST(DesktopJourneyPages, SourceImportErrorsSayWhy)
{
    logScreens();
    FakeBookSite site;
    prepare();
    const QString broken = QDir::homePath() + QStringLiteral("/picks/broken.json");
    writeFile(broken, "[\n  {\"bookSourceUrl\": \"http://a.site\",\n    \"bookSourceName\" \"A\"}\n]\n");

    AppDriver app(QStringLiteral(READER_APP_BINARY));
    ASSERT_NO_FATAL_FAILURE(openSourceList(app));
    app.grabStill();

    // The malformed file: the toast names its line and column.
    ASSERT_TRUE(pickSourceFile(app, kLocalImport, broken)) << log(app);
    ASSERT_TRUE(app.waitForOutput("toast: error", 10s)) << log(app);
    const QString fileError = lastLine(app, "toast: error");
    EXPECT_TRUE(fileError.contains(QLatin1String("line 3, column 24"))) << fileError.toStdString();
    app.grabTo(grabPath("import-malformed"));

    // A refused address: the toast gives the network's reason.
    ASSERT_TRUE(app.clickChanging(kNetImport));
    app.type(site.closedUrl(QStringLiteral("/sources.json")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.output().count("toast: error") >= 2; }, 20s)) << log(app);
    const QString netError = lastLine(app, "toast: error");
    static const QRegularExpression refused(QStringLiteral("Connection refused|连接被拒绝"));
    EXPECT_TRUE(netError.contains(refused)) << netError.toStdString();
    app.grabTo(grabPath("import-refused"));
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close()) << log(app);
}
