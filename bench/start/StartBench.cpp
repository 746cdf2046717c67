// Time from process start to the first frame on screen, and the private memory and shared
// libraries of the process at that frame: the real app (showing the shelf; the time its first
// listing of the shelf's books comes in is reported too) next to a bare
// Material window of the same size, started in pairs, the order alternating. Then the app on a
// data folder of 1,000 books with covers, to the first frame that draws their tiles, against the
// bare window's first frame plus the shelf's query alone (opening the database and reading the
// shelf's books in this process), all three in each round. Run under a display for real figures
// (xvfb-run -a with QT_QPA_PLATFORM=xcb); the smoke run uses the offscreen platform. Without a
// session bus in the environment all start on a private one, as on a desktop (with none, the
// D-Bus library forks to look for one to launch).
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Start {
    double ms = 0;
    double listedMs = 0; // the app: when the shelf's first listing is in (its books, or none)
    double shownMs = 0; // the app on a shelf of books: the first frame that draws their tiles
    double privateMb = 0;
    double dirtyMb = 0; // Private_Dirty alone: clean pages count as private only while no other process maps them
    double uiCpuMs = 0; // the main thread's time on a CPU up to the first frame: load does not stretch it
    double uiWaitMs = 0; // the main thread's time runnable but waiting for a CPU: what load added
    int libraries = 0;
    bool webEngine = false;
};

std::vector<Start> g_app;
std::vector<Start> g_bare;
// The rounds on the shelf of books: the app, the bare window and the shelf's query alone (ms).
std::vector<Start> g_shelfApp;
std::vector<Start> g_shelfBare;
std::vector<double> g_shelfQuery;
QString g_emptyHome; // the data folder the app makes on its first start
QString g_shelfHome; // the data folder of the seeded shelf
int g_shelfBooks = 0;

// Private_Clean + Private_Dirty of the process, and Private_Dirty alone, in MB.
void readPrivateMemory(qint64 pid, Start &start)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return;
    double cleanKb = 0;
    double dirtyKb = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const double kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').constFirst().toDouble();
        if (line.startsWith("Private_Clean:"))
            cleanKb += kb;
        else if (line.startsWith("Private_Dirty:"))
            dirtyKb += kb;
    }
    start.privateMb = (cleanKb + dirtyKb) / 1024;
    start.dirtyMb = dirtyKb / 1024;
}

// The main thread's time on a CPU and its time waiting for one, from the scheduler's own counts (ns).
void readMainThreadTimes(qint64 pid, Start &start)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return;
    start.uiCpuMs = fields.at(0).toDouble() / 1e6;
    start.uiWaitMs = fields.at(1).toDouble() / 1e6;
}

void readLibraries(qint64 pid, Start &start)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QSet<QByteArray> paths;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            paths.insert(line.mid(slash));
    }
    start.libraries = int(paths.size());
    start.webEngine
        = std::any_of(paths.cbegin(), paths.cend(), [](const QByteArray &p) { return p.contains("libQt6WebEngine"); });
}

// How far a start is followed: its first frame, the shelf's first listing too, or the frame
// that draws the listed books too.
enum class Until { firstFrame, listed, shown };

// One start of `binary` on the data folder `home`.
std::optional<Start> startOnce(const QString &binary, Until until, const QString &home)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    benchsupport::pointHomeAt(env, home);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.brevan.reader.startup.info=true"));
    // Feeds of the app go to a refused loopback port.
    env.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:9"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(binary, {});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray output;
    std::optional<Start> start;
    while (timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        output += process.readAll();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        if (!start && output.contains("first frame")) {
            start = Start { now };
            readMainThreadTimes(process.processId(), *start);
            readPrivateMemory(process.processId(), *start);
            readLibraries(process.processId(), *start);
            if (until == Until::firstFrame)
                break;
        }
        if (start && start->listedMs == 0 && output.contains("books listed") && output.contains("(shelf)")) {
            start->listedMs = now;
            if (until == Until::listed)
                break;
        }
        if (start && output.contains("shelf shown")) {
            start->shownMs = now;
            break;
        }
        if (start && double(timer.elapsed()) > start->ms + 10000)
            break; // no listing or no shown shelf: reported as 0
    }
    process.kill();
    process.waitForFinished(10000);
    return start;
}

// The app measured: READER_BENCH_APP when set (another build, for a before/after), else this build's.
QString appBinary()
{
    const QString other = qEnvironmentVariable("READER_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(READER_APP_BINARY) : other;
}

// A binary just linked stays dirty in the page cache until the kernel writes it back, and the pages
// a process maps from it count as its private dirty memory meanwhile (some 2.5 MB for the app).
// Written back first, both binaries are measured with their pages clean.
void writeBack(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        ::fdatasync(file.handle());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_FirstFrame(benchmark::State &state)
{
    // One pair first, unmeasured: the app's first start makes its databases.
    static const bool warmed = startOnce(appBinary(), Until::listed, g_emptyHome).has_value();
    if (!warmed) {
        state.SkipWithError("the app did not show a frame");
        return;
    }
    bool appFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool app = (side == 0) == appFirst;
            const std::optional<Start> s = app
                ? startOnce(appBinary(), Until::listed, g_emptyHome)
                : startOnce(QStringLiteral(BARE_WINDOW_BINARY), Until::firstFrame, g_emptyHome);
            if (!s) {
                state.SkipWithError(app ? "the app did not show a frame" : "the bare window did not show a frame");
                return;
            }
            (app ? g_app : g_bare).push_back(*s);
        }
        appFirst = !appFirst;
        state.SetIterationTime(g_app.back().ms / 1000);
    }
}
// Twenty pairs: a start takes some 50 ms, and a machine's speed moves by several ms from one start
// to the next; the medians of ten pairs moved by a tenth of the ratio between runs.
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(20));

// The cover of seeded book `i`: a picture of a cover's size and weight, each one its own.
void writeCover(const QString &path, int i)
{
    QImage image(300, 420, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv((i * 37) % 360, 140, 200);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int shade = ((x / 20 + y / 30 + i) % 5) * 12 + (x * y) % 7;
            line[x] = qRgb(std::clamp(base.red() - shade, 0, 255), std::clamp(base.green() - shade, 0, 255),
                std::clamp(base.blue() + shade - 30, 0, 255));
        }
    }
    image.save(path, "JPG", 85);
}

// A data folder of `count` shelf books in the grid, each with a cover file of its own.
void seedShelf(const QString &home, int count)
{
    benchsupport::pointHomeAt(home);
    {
        AppContext context;
        FsEntities::initDirsSync();
        Prefs::setupSync();
        PrefsOther::shelfGrid(true);
        Prefs::reset();
        const QDir images(Folder::image().directory());
        std::vector<Book> books;
        books.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Book b = shelfBook(i, QStringLiteral("Voyage %1").arg(i), 10 + i % 400);
            b.customCoverUrl = QStringLiteral("cover-%1.jpg").arg(i);
            writeCover(images.filePath(b.customCoverUrl), i);
            books.push_back(std::move(b));
        }
        testsupport::await(seedBooks(std::move(books)));
        Dbm::closeAll();
    }
    benchsupport::pointHomeAt(g_emptyHome);
}

// The shelf's query alone as a start runs it: the database opened, the hidden groups and the
// books on the shelf read (ms).
double shelfQueryMs(const QString &home)
{
    benchsupport::pointHomeAt(home);
    double ms = 0;
    {
        AppContext context;
        Prefs::setupSync();
        QElapsedTimer timer;
        timer.start();
        BookFetch fetch(1, std::numeric_limits<qint64>::max());
        fetch.collation = PrefsOther::collation();
        fetch.onShelf = true;
        for (const BookGroup &g : testsupport::await(Dbm::group()->gets(false)))
            fetch.hiddenGroups.push_back(g.groupId);
        const std::vector<Book> books = testsupport::await(Dbm::book()->gets(fetch));
        ms = double(timer.nsecsElapsed()) / 1e6;
        if (int(books.size()) != g_shelfBooks)
            ms = 0;
        Dbm::closeAll();
    }
    benchsupport::pointHomeAt(g_emptyHome);
    return ms;
}

// Rounds of three: the app on the seeded shelf to the frame that draws its books, the bare
// window to its first frame, and the shelf's query alone; the app's and the bare window's order
// alternating.
void BM_ShelfShown(benchmark::State &state)
{
    // One start first, unmeasured: the app's first start on a data folder makes what it lacks.
    static const bool warmed = startOnce(appBinary(), Until::shown, g_shelfHome).has_value();
    if (!warmed) {
        state.SkipWithError("the app did not show a frame on the seeded shelf");
        return;
    }
    bool appFirst = false;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool app = (side == 0) == appFirst;
            const std::optional<Start> s = app
                ? startOnce(appBinary(), Until::shown, g_shelfHome)
                : startOnce(QStringLiteral(BARE_WINDOW_BINARY), Until::firstFrame, g_shelfHome);
            if (!s || (app && s->shownMs <= 0)) {
                state.SkipWithError(app ? "the app did not show its shelf" : "the bare window did not show a frame");
                return;
            }
            (app ? g_shelfApp : g_shelfBare).push_back(*s);
        }
        const double query = shelfQueryMs(g_shelfHome);
        if (query <= 0) {
            state.SkipWithError("the shelf query did not read the seeded books");
            return;
        }
        g_shelfQuery.push_back(query);
        appFirst = !appFirst;
        state.SetIterationTime(g_shelfApp.back().shownMs / 1000);
    }
}
BENCHMARK(BM_ShelfShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(20));

std::vector<double> field(const std::vector<Start> &starts, double Start::*member)
{
    std::vector<double> out;
    for (const Start &s : starts)
        out.push_back(s.*member);
    return out;
}

// A private session bus (a unix socket) for both sides when the environment names none.
class SessionBus
{
public:
    SessionBus()
    {
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(
            daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000))
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_process.readLine().trimmed());
    }
    ~SessionBus()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    QTemporaryDir shelfHome;
    g_emptyHome = home.path();
    g_shelfHome = shelfHome.path();
    benchsupport::usePrivateHome(home);
    QCoreApplication app(argc, argv);
    g_shelfBooks = benchsupport::smoke() ? 200 : 1000;
    seedShelf(g_shelfHome, g_shelfBooks);
    const SessionBus bus;
    writeBack(appBinary());
    writeBack(QStringLiteral(BARE_WINDOW_BINARY));
    benchsupport::TimesReporter reporter;
    const int result = benchsupport::runAll(argc, argv, reporter);
    if (g_app.empty() || g_bare.empty())
        return 1;
    const double appMs = median(field(g_app, &Start::ms));
    const double bareMs = median(field(g_bare, &Start::ms));
    std::printf("first frame: app %.0f ms (%d libraries%s), bare Material window %.0f ms (%d libraries)\n", appMs,
        g_app.back().libraries, g_app.back().webEngine ? ", web engine loaded" : "", bareMs, g_bare.back().libraries);
    benchsupport::printRatio("first frame, app / bare Material window (median)", appMs, bareMs, 1.3);
    const double appCpuMs = median(field(g_app, &Start::uiCpuMs));
    const double bareCpuMs = median(field(g_bare, &Start::uiCpuMs));
    std::printf("main thread on a CPU to the first frame: app %.0f ms, bare window %.0f ms (%.2fx); waiting for a CPU: "
                "app %.0f ms, bare window %.0f ms\n",
        appCpuMs, bareCpuMs, bareCpuMs > 0 ? appCpuMs / bareCpuMs : 0.0, median(field(g_app, &Start::uiWaitMs)),
        median(field(g_bare, &Start::uiWaitMs)));
    // The first frame shows the shelf loading; its books (or the empty shelf) come with the listing.
    std::printf("shelf listed: app %.0f ms after its start (median), %.2fx the bare window's first frame\n",
        median(field(g_app, &Start::listedMs)), median(field(g_app, &Start::listedMs)) / bareMs);
    benchsupport::printBound(
        "private memory of the app at its first frame", median(field(g_app, &Start::privateMb)), "MB", 40);
    std::printf(
        "private memory of the bare window at its first frame: %.1f MB\n", median(field(g_bare, &Start::privateMb)));
    std::printf("private dirty memory at the first frame: app %.1f MB, bare window %.1f MB\n",
        median(field(g_app, &Start::dirtyMb)), median(field(g_bare, &Start::dirtyMb)));
    if (g_shelfApp.empty() || g_shelfBare.empty() || g_shelfQuery.empty())
        return 1;
    const std::vector<double> shown = field(g_shelfApp, &Start::shownMs);
    const double shownMs = median(shown);
    const double shelfBareMs = median(field(g_shelfBare, &Start::ms));
    const double queryMs = median(g_shelfQuery);
    std::printf("shelf of %d books with covers: app first frame %.0f ms, listed %.0f ms, tiles drawn %.0f ms "
                "(min %.0f, max %.0f); bare window %.0f ms; shelf query alone %.1f ms (medians of %zu rounds)\n",
        g_shelfBooks, median(field(g_shelfApp, &Start::ms)), median(field(g_shelfApp, &Start::listedMs)), shownMs,
        *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()), shelfBareMs,
        queryMs, g_shelfQuery.size());
    benchsupport::printRatio("shown shelf / (bare first frame + shelf query)", shownMs, shelfBareMs + queryMs, 1.3);
    benchsupport::printBound("cold start to a shown shelf (median)", shownMs / 1000, "s", 0.5);
    return result;
}
