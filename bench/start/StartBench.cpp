// Time from process start to the first frame on screen, and the private memory and shared
// libraries of the process at that frame: the real app (showing the shelf; the time its first
// listing of the shelf's books comes in is reported too) next to a bare
// Material window of the same size, started in pairs, the order alternating. Run under a display
// for real figures (xvfb-run -a with QT_QPA_PLATFORM=xcb); the smoke run uses the offscreen
// platform. Without a session bus in the environment both start on a private one, as on a desktop
// (with none, the D-Bus library forks to look for one to launch).
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
    double privateMb = 0;
    double dirtyMb = 0; // Private_Dirty alone: clean pages count as private only while no other process maps them
    double uiCpuMs = 0; // the main thread's time on a CPU up to the first frame: load does not stretch it
    double uiWaitMs = 0; // the main thread's time runnable but waiting for a CPU: what load added
    int libraries = 0;
    bool webEngine = false;
};

std::vector<Start> g_app;
std::vector<Start> g_bare;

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

// `app`: after the first frame, waits on for the shelf's first listing too.
std::optional<Start> startOnce(const QString &binary, bool app, const QStringList &arguments = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.brevan.reader.startup.info=true"));
    // Feeds of the app go to a refused loopback port.
    env.insert(QStringLiteral("READER_SITE_HOST"), QStringLiteral("127.0.0.1:9"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(binary, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray output;
    std::optional<Start> start;
    while (timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        output += process.readAll();
        if (!start && output.contains("first frame")) {
            start = Start { double(timer.nsecsElapsed()) / 1e6 };
            readMainThreadTimes(process.processId(), *start);
            readPrivateMemory(process.processId(), *start);
            readLibraries(process.processId(), *start);
            if (!app)
                break;
        }
        if (start && output.contains("books listed") && output.contains("(shelf)")) {
            start->listedMs = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        if (start && double(timer.elapsed()) > start->ms + 10000)
            break; // no listing: reported as 0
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
    static const bool warmed = startOnce(appBinary(), true).has_value();
    if (!warmed) {
        state.SkipWithError("the app did not show a frame");
        return;
    }
    bool appFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool app = (side == 0) == appFirst;
            const std::optional<Start> s = startOnce(app ? appBinary() : QStringLiteral(BARE_WINDOW_BINARY), app);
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
    benchsupport::usePrivateHome(home);
    QCoreApplication app(argc, argv);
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
    return result;
}
