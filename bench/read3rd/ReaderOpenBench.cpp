// Opening a book at a stored position (chapter list and text from the database, one chapter
// laid out, five slots filled) next to the layout of that chapter alone, and the refill of the
// slots after a settled turn. The ratio and the refill time are printed next to their aims, with
// the memory that reading on and opening and closing the book again add.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "bench/support/PrivateMemory.h"
#include "bench/support/WaitIdle.h"
#include "tests/packages/flipper/ManualFlipClock.h"
#include "tests/support/TestUtil.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/ReaderWait.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/book/BookOnRead.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "common/Version.h"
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

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <latch>
#include <stdexcept>
#include <vector>

namespace {

const QSizeF kView(900, 1200);
std::shared_ptr<ManualFlipClock> g_clock;
constexpr int kChapter = 20;
// What "adds nothing" allows of the live heap measured twice: caches that fill as they are used.
constexpr double kReopenNoiseMb = 0.5;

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

std::unique_ptr<Reader3rdLogic> openReader()
{
    auto reader = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(g_setup.book));
    // As in the app, the reading view has its size before the reader starts.
    reader->flip().setSize(kView);
    reader->ready();
    benchsupport::waitIdle([&] { return reader->started(); });
    benchsupport::waitIdle([&] {
        const auto page = reader->pageAt(0);
        return page && page->state == ReaderPageState::normal && reader->pageAt(2) && reader->pageAt(-2);
    });
    return reader;
}

// Closes the reader and lets what closing starts end: the position and read-record writes.
void closeReader(std::unique_ptr<Reader3rdLogic> &reader)
{
    reader.reset();
    testsupport::drainEvents();
    testsupport::await(Dbm::book()->get(g_setup.book.bookUrl));
    testsupport::await(Dbm::_getContentDbm().content()->get(QString(), g_setup.book.bookUrl));
    testsupport::drainEvents();
    // The read record's file is written on the shared thread pool. Waiting for it also ends the
    // pool's threads, as half a minute without work does in the app.
    QThreadPool::globalInstance()->waitForDone();
    testsupport::drainEvents();
    // The reader's clock runs past the waits a closed reader leaves (its chapter-list refresh's
    // delay), as time does in the app; their coroutines then end.
    g_clock->advance(Reader3rdLogic::upgradeDelayMs.get());
    testsupport::drainEvents();
}

// The reader's theme and the column its chapter is laid out into.
struct LayoutFrame {
    ReaderTheme theme;
    QSizeF column;
};
LayoutFrame layoutFrameOf(Reader3rdLogic &reader)
{
    const ReaderTheme theme = reader.themes()->theme();
    return { theme, ReaderThemeExt::getColumnSize(theme, reader.layout()->calcContentSize()) };
}

// The layout of that chapter with the reader's theme and text size, on this thread.
ReaderColumns layOut(const LayoutFrame &frame)
{
    const QList<ReaderLine> lines = ReaderUtils::generateLines(g_setup.title, g_setup.content, false);
    return ReaderUtils::paginate(lines, frame.theme, frame.column);
}

// Throws unless the opened page is the stored page of `columns`: the open and the layout alone
// lay the same lines out alike.
void checkSameLayout(Reader3rdLogic &reader, const ReaderColumns &columns)
{
    const std::optional<ReaderPageData> page = reader.pageAt(0);
    if (!page || page->chIdx != kChapter || page->pageIdx != g_setup.book.durChapterPos || !page->columns
        || page->columns->isEmpty())
        throw std::runtime_error("the reader did not open at the stored position");
    const qsizetype first = page->pageIdx * page->columns->size();
    for (qsizetype i = 0; i < page->columns->size(); ++i) {
        const QList<ReaderLine> &shown = page->columns->at(i);
        const QList<ReaderLine> alone = columns.value(first + i);
        bool same = !shown.isEmpty() && shown.size() == alone.size();
        for (qsizetype j = 0; same && j < shown.size(); ++j)
            same = shown[j].text == alone[j].text && shown[j].range.start == alone[j].range.start
                && shown[j].range.end == alone[j].range.end && shown[j].height == alone[j].height;
        if (!same)
            throw std::runtime_error("the opened page is not the stored page of the layout alone");
    }
}

void BM_OpenAtStoredPosition(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<Reader3rdLogic> reader = openReader();
        state.PauseTiming();
        closeReader(reader);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAtStoredPosition)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

// The layout of that chapter alone, with the reader's theme and text size.
void BM_LayoutOfThatChapter(benchmark::State &state)
{
    std::unique_ptr<Reader3rdLogic> reader = openReader();
    const LayoutFrame frame = layoutFrameOf(*reader);
    checkSameLayout(*reader, layOut(frame));
    closeReader(reader);
    for (auto _ : state) {
        const ReaderColumns columns = layOut(frame);
        benchmark::DoNotOptimize(columns.constData());
    }
}
BENCHMARK(BM_LayoutOfThatChapter)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2));

// A layout of that chapter and an open in turn, each timed alone: a change of the machine's load
// touches both sides of a pair alike. The layout comes first, while the process is idle (after an
// open the reader lays out the neighbouring chapters). The aim is checked on the median of the
// pairs' ratios.
double g_pairedRatio = 0;
void BM_LayoutThenOpenPaired(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::unique_ptr<Reader3rdLogic> first = openReader();
    const LayoutFrame frame = layoutFrameOf(*first);
    closeReader(first);
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point layingOut = Clock::now();
        const ReaderColumns columns = layOut(frame);
        benchmark::DoNotOptimize(columns.constData());
        const double layout = ms(Clock::now() - layingOut);
        const Clock::time_point opening = Clock::now();
        std::unique_ptr<Reader3rdLogic> reader = openReader();
        const double open = ms(Clock::now() - opening);
        state.PauseTiming();
        ratios.push_back(open / layout);
        closeReader(reader);
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    g_pairedRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio"] = g_pairedRatio;
}
BENCHMARK(BM_LayoutThenOpenPaired)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3));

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
        benchsupport::waitIdle([&] { return !reader->storingPosition(); });
        testsupport::drainEvents();
        forward = !forward;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettledTurnRefill)->Unit(benchmark::kMicrosecond)->MinTime(benchsupport::minTime(1));

// What the process holds, in MB, once the deferred deletes have run: the heap's live allocations
// (every allocator arena's), on which the aims are checked, and its anonymous memory once the
// allocator has given back the free memory it can. The second still holds free memory in pages
// shared with live allocations, which varies from run to run by where the worker threads' arenas
// placed what stays (by up to a megabyte), so it is printed for reading only. Mapped files are
// left out of both: a font's pages count as private or shared by whether another process maps
// that font at the moment.
struct Held {
    double anonymousMb = 0;
    double liveMb = 0;
    Held operator-(const Held &other) const { return { anonymousMb - other.anonymousMb, liveMb - other.liveMb }; }
};
Held trimmedHeld()
{
    testsupport::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    return { benchsupport::anonymousBytes() / (1024.0 * 1024.0),
        double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0) };
}

// The text engine keeps caches per thread (fonts' shaping tables and glyphs): lays the chapter
// out once on each of the reader's workers at the same time, so each has them.
void warmWorkers(const LayoutFrame &frame)
{
    // As the reader does there: a copy of the theme and the dark flag, so no preference is read.
    const QList<ReaderLine> lines = ReaderUtils::generateLines(g_setup.title, g_setup.content, false);
    const ReaderTheme theme = ReaderTheme::fromJson(frame.theme.doc());
    const bool dark = GetExt::isDarkMode();
    QThreadPool &workers = ReaderWait::workers();
    const int count = workers.maxThreadCount();
    std::latch started(count);
    std::latch done(count);
    for (int i = 0; i < count; ++i)
        workers.start([&] {
            started.arrive_and_wait();
            {
                const ReaderColumns columns = ReaderUtils::paginate(lines, theme, frame.column, dark);
                benchmark::DoNotOptimize(columns.constData());
            }
            done.count_down();
        });
    done.wait();
}

// Turns one page forward once the next page is laid out, as a reader does, and waits until the
// turn has settled on it and its position is stored.
void readOn(Reader3rdLogic &reader)
{
    benchsupport::waitIdle([&] {
        const auto next = reader.pageAt(1);
        return next && next->state == ReaderPageState::normal;
    });
    const ReaderPageData next = *reader.pageAt(1);
    reader.flip().next();
    g_clock->advance(FlipController::kTurnMs + 40);
    benchsupport::waitIdle([&] {
        const auto cur = reader.pageAt(0);
        return cur && cur->chIdx == next.chIdx && cur->pageIdx == next.pageIdx && !reader.storingPosition();
    });
}

const int kReadPages = benchsupport::smoke() ? 30 : 200;
const int kReopens = benchsupport::smoke() ? 3 : 20;
Held g_readingAdded;
Held g_reopeningAdded;

// Waits until the reader lays nothing out and no refresh of its chapter list (which the reader
// starts 10 s into the reading, on its clock) runs: what they hold while they run is no growth.
void waitQuiet(Reader3rdLogic &reader)
{
    benchsupport::waitIdle([&] { return !reader.layoutsRunning() && !reader.book()->updating; });
    QThreadPool::globalInstance()->waitForDone();
}

// Reading on from the stored position: what the pages after the first ten add.
void BM_ReadingMemory(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<Reader3rdLogic> reader = openReader();
        for (int i = 0; i < 10; ++i)
            readOn(*reader);
        waitQuiet(*reader);
        const Held before = trimmedHeld();
        for (int i = 10; i < kReadPages; ++i)
            readOn(*reader);
        waitQuiet(*reader);
        const Held added = trimmedHeld() - before;
        g_readingAdded = added;
        state.counters["anon_mb"] = added.anonymousMb;
        state.counters["live_mb"] = added.liveMb;
        closeReader(reader);
    }
}
BENCHMARK(BM_ReadingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening and closing the book again and again, after a first open and close and a layout on
// each of the reader's workers have made what stays for the process's life (fonts, the text
// engine's caches of every worker, the databases' statements).
void BM_ReopeningMemory(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<Reader3rdLogic> first = openReader();
        const LayoutFrame frame = layoutFrameOf(*first);
        closeReader(first);
        warmWorkers(frame);
        const Held before = trimmedHeld();
        for (int i = 0; i < kReopens; ++i) {
            std::unique_ptr<Reader3rdLogic> reader = openReader();
            closeReader(reader);
        }
        const Held added = trimmedHeld() - before;
        g_reopeningAdded = added;
        state.counters["anon_mb"] = added.anonymousMb;
        state.counters["live_mb"] = added.liveMb;
    }
}
BENCHMARK(BM_ReopeningMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The growth of the live heap against its aim, and that of the anonymous memory for reading.
void printAdded(const char *what, const Held &added, double aim)
{
    benchsupport::printBound(what, std::max(added.liveMb, 0.001), "MB", aim);
    std::printf("  anonymous memory after a trim: %+.2f MB (for reading)\n", added.anonymousMb);
}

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

    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    const double open = reporter.ns("BM_OpenAtStoredPosition") / 1e6;
    const double layout = reporter.ns("BM_LayoutOfThatChapter") / 1e6;
    std::printf("\nopen at stored position %.2f ms (%.2f ms on the UI thread), layout of that chapter alone %.2f ms\n",
        open, reporter.cpuNs("BM_OpenAtStoredPosition") / 1e6, layout);
    // The separate runs compare an open that follows the idle waits of the previous close with a
    // layout run back to back, hot; the paired runs put both in the same conditions.
    benchsupport::printRatioForReading("open / layout, separate runs", open, layout);
    // The median of the pairs' ratios, given against 1.
    benchsupport::printRatio("open / layout, median of paired runs", g_pairedRatio, 1.0, 1.3);
    benchsupport::printBound(
        "settled turn with its refill, UI thread", reporter.cpuNs("BM_SettledTurnRefill") / 1e6, "ms", 2);
    std::printf(
        "settled turn with its refill, wall: %.3f ms (no layout in it)\n", reporter.ns("BM_SettledTurnRefill") / 1e6);
    char what[96];
    std::snprintf(what, sizeof what, "reading %d pages after the first ten, added", kReadPages - 10);
    if (reporter.ns("BM_ReadingMemory") > 0)
        printAdded(what, g_readingAdded, 5);
    std::snprintf(what, sizeof what, "opening and closing the book %d times, added", kReopens);
    if (reporter.ns("BM_ReopeningMemory") > 0)
        printAdded(what, g_reopeningAdded, kReopenNoiseMb);
    return status;
}
