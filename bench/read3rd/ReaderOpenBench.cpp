// Opening a book at a stored position (chapter list and text from the database, one chapter
// laid out, five slots filled) next to the layout of that chapter alone, and the refill of the
// slots after a settled turn. The ratio and the refill time are printed next to their aims.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "tests/packages/flipper/ManualFlipClock.h"
#include "tests/support/TestUtil.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/book/BookOnRead.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

const QSizeF kView(900, 1200);
std::shared_ptr<ManualFlipClock> g_clock;
constexpr int kChapter = 20;

struct Setup {
    Book book;
    QString title;
    QString content;
};
Setup g_setup;

// 40 chapters of about 45,000 characters each, split and stored once.
void prepare()
{
    const QString han = QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨");
    QString text;
    quint32 seed = 11;
    for (int c = 1; c <= 40; ++c) {
        text += QString::fromUtf8("第%1章 长路\n").arg(c);
        qsizetype length = 0;
        while (length < 45000) {
            QString paragraph;
            for (int i = 0; i < 120; ++i) {
                seed = seed * 1103515245u + 12345u;
                paragraph += han.at(qsizetype((seed >> 8) % quint32(han.size())));
            }
            text += paragraph + QString::fromUtf8("。\n");
            length += paragraph.size() + 2;
        }
    }
    QFile f(QDir(Folder::book().directory()).filePath(QStringLiteral("bench.txt")));
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    Book book = bookFromTxt(QStringLiteral("bench.txt"));
    BookProps::setVisited(book);
    testsupport::await(Dbm::book()->add(book));
    auto loaded = std::make_shared<Book>(book);
    const ChapterList list = testsupport::await(BookOnRead::api_getChapters(loaded));
    const auto chapter = testsupport::await(BookOnRead::api_getChapterContent(loaded, list[kChapter]));
    g_setup.title = chapter->showTitle();
    g_setup.content = chapter->showContent();
    // The book as the shelf holds it after that first reading (its rule and visit marks set).
    book = *testsupport::await(Dbm::book()->get(book.bookUrl));
    book.durChapterIndex = kChapter;
    book.durChapterPos = 3;
    g_setup.book = book;
}

// Runs the event loop until `done`, sleeping while no event is due, as the app's UI thread does
// while a chapter is laid out. A spinning wait takes a core from the layout worker it waits for
// and, on a loaded machine, makes that layout up to twice as slow. Throws when `timeout` passes.
void waitIdle(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(timeout);
    QTimer wake; // the deadline is seen even when nothing else happens
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the reader did not open in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::unique_ptr<Reader3rdLogic> openReader()
{
    auto reader = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(g_setup.book));
    reader->ready();
    waitIdle([&] { return reader->started(); });
    reader->flip().setSize(kView);
    waitIdle([&] {
        const auto page = reader->pageAt(0);
        return page && page->state == ReaderPageState::normal && reader->pageAt(2) && reader->pageAt(-2);
    });
    return reader;
}

void BM_OpenAtStoredPosition(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<Reader3rdLogic> reader = openReader();
        state.PauseTiming();
        reader.reset();
        testsupport::drainEvents();
        // The closed reader's writes (position, read record) end before the next open.
        testsupport::await(Dbm::book()->get(g_setup.book.bookUrl));
        testsupport::await(Dbm::_getContentDbm().content()->get(QString(), g_setup.book.bookUrl));
        testsupport::drainEvents();
        // The read record's file is written on the shared thread pool. Waiting for it also ends
        // the pool's threads, as half a minute without work does in the app.
        QThreadPool::globalInstance()->waitForDone();
        testsupport::drainEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAtStoredPosition)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

// The layout of that chapter alone, with the reader's theme and text size.
void BM_LayoutOfThatChapter(benchmark::State &state)
{
    std::unique_ptr<Reader3rdLogic> reader = openReader();
    const ReaderTheme theme = reader->theme();
    const QSizeF column = ReaderThemeExt::getColumnSize(theme, reader->calcContentSize());
    for (auto _ : state) {
        const QList<ReaderLine> lines = ReaderUtils::generateLines(g_setup.title, g_setup.content, false);
        const ReaderColumns columns = ReaderUtils::paginate(lines, theme, column);
        benchmark::DoNotOptimize(columns.constData());
    }
}
BENCHMARK(BM_LayoutOfThatChapter)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

// A settled turn and its refill, as the UI thread runs them: the turn's animation ends on the
// reader's clock, the position settles, the five slots are refilled and the events that work
// posted (the replaced tiles' deletion) are handled. Turns alternate forward and back, so every
// one stays inside the laid-out chapter. The position write each turn starts runs to its end
// outside the timed part, before the next turn.
void BM_SettledTurnRefill(benchmark::State &state)
{
    std::unique_ptr<Reader3rdLogic> reader = openReader();
    FlipController &flip = reader->flip();
    bool forward = true;
    const auto turned = [&](int page) {
        const auto cur = reader->pageAt(0);
        const auto next = reader->pageAt(forward ? 2 : -2);
        return cur && cur->pageIdx == page && next && next->state == ReaderPageState::normal;
    };
    int page = reader->pageAt(0)->pageIdx;
    for (auto _ : state) {
        if (forward)
            flip.next();
        else
            flip.prev();
        g_clock->advance(FlipController::kTurnMs + 40);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page += forward ? 1 : -1;
        state.PauseTiming();
        if (!turned(page))
            throw std::runtime_error("the turn did not settle on the next page");
        // The position write ends before the next turn.
        waitIdle([&] { return !reader->storingPosition(); });
        testsupport::drainEvents();
        forward = !forward;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettledTurnRefill)->Unit(benchmark::kMicrosecond)->MinTime(benchsupport::minTime(1));

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times; // milliseconds
    std::map<std::string, double> cpuTimes; // milliseconds on the benchmark's (the UI) thread
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            const double scale = run.time_unit == benchmark::kMicrosecond ? 1000.0 : 1.0;
            times[name] = run.GetAdjustedRealTime() / scale;
            cpuTimes[name] = run.GetAdjustedCPUTime() / scale;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    g_clock = std::make_shared<ManualFlipClock>();
    ReaderTimers::clock = g_clock;
    PrefsReadControl::setAreaShown();
    PrefsReadLayout::flip(FlipMode::cover);
    PrefsReadControl::chapterMaxLen(50000);
    prepare();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.times["BM_OpenAtStoredPosition"];
    const double layout = reporter.times["BM_LayoutOfThatChapter"];
    if (layout > 0)
        std::printf("open at stored position / layout of that chapter: %.2f (aim <= 1.30; %.2f ms on the UI "
                    "thread)\n",
            open / layout, reporter.cpuTimes["BM_OpenAtStoredPosition"]);
    if (reporter.times.contains("BM_SettledTurnRefill"))
        std::printf("settled turn with its refill: %.3f ms, %.3f ms on the UI thread (aim < 2 ms; no layout in it, "
                    "the chapter's layout alone: %.2f ms)\n",
            reporter.times["BM_SettledTurnRefill"], reporter.cpuTimes["BM_SettledTurnRefill"], layout);
    benchmark::Shutdown();
    return 0;
}
