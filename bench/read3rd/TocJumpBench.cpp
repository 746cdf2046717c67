// A jump from the chapter list of a 200-chapter English EPUB: from the click on a row (a part that
// has chapters under it, or one of those chapters) to the reader showing that chapter's first
// page laid out, with nothing moving. The reader runs on the real clock, so whatever the jump
// animates counts. The mean jump is printed against its aim of 300 ms.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/TestUtil.h"

#include "ui/components-shared/TocLogic.h"
#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/panels/ReaderPanelsLogic.h"

#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnEpub.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kParts = 20;
constexpr int kPerPart = 9; // chapters under each part; with the parts, 200 chapters
constexpr double kAimMs = 300;
const QSizeF kView(1280, 760);

Book g_book;

// 20 parts, each a chapter of its own with 9 chapters under it, of about 6,000 characters each.
void prepare()
{
    const QString sentence = QStringLiteral(
        "The road went on past the river and the old mill, and the travellers spoke of home while the light "
        "fell slowly over the fields. ");
    QList<localbooktest::EpubChapter> chapters;
    for (int part = 1; part <= kParts; ++part) {
        chapters.append({ QStringLiteral("Part %1: The Long Road North").arg(part),
            QStringLiteral("<h1>Part %1</h1><p>%2</p>").arg(part).arg(sentence.repeated(6)), 0 });
        for (int c = 1; c <= kPerPart; ++c) {
            QString body = QStringLiteral("<h2>Chapter %1.%2</h2>").arg(part).arg(c);
            for (int p = 0; p < 12; ++p)
                body += QStringLiteral("<p>") + sentence.repeated(4) + QStringLiteral("</p>");
            chapters.append({ QStringLiteral("Chapter %1.%2: Rain over the Fields").arg(part).arg(c), body, 1 });
        }
    }
    localbooktest::writeBookFile(
        QStringLiteral("road.epub"), localbooktest::epub(QStringLiteral("The Long Road"), chapters));
    g_book = bookFromEpub(QStringLiteral("road.epub"));
    testsupport::await(Dbm::book()->add(g_book));
}

// Runs the event loop, sleeping while nothing is due, until `done`; throws after 10 s.
void waitIdle(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(std::chrono::seconds(10));
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the reader did not get there in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Whether the reader shows the first page of chapter `index`, laid out and still.
bool shows(Reader3rdLogic &reader, int index)
{
    const auto page = reader.pageAt(0);
    FlipController &flip = reader.flip();
    return page && page->chIdx == index && page->pageIdx == 0 && page->state == ReaderPageState::normal
        && !flip.turning() && !flip.pageController().isAnimating() && !reader.layoutsRunning();
}

double g_meanMs = 0;

void BM_TocJump(benchmark::State &state)
{
    Reader3rdLogic reader(BookExtra::routeArgument(g_book));
    reader.flip().setSize(kView);
    reader.ready();
    waitIdle([&] { return reader.started() && shows(reader, 0); });
    TocLogic &toc = ReaderPanelMemory::of(reader).toc;
    // Far apart, alternating forwards and backwards, parts and chapters under them.
    const int targets[] = { 150, 20, 199, 71, 110, 3, 180, 40 };
    int next = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const int index = targets[next++ % std::size(targets)];
        toc.rebuild();
        const int row = toc.model()->rowOfChapter(index);
        if (row < 0)
            throw std::runtime_error("the chapter has no row");
        const auto start = std::chrono::steady_clock::now();
        toc.activateRow(row);
        waitIdle([&] { return shows(reader, index); });
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // The neighbours the jump laid out ahead, and the position write, end outside the timing.
        waitIdle([&] { return !reader.layoutsRunning() && !reader.storingPosition(); });
        testsupport::drainEvents();
        state.ResumeTiming();
    }
    g_meanMs = state.iterations() > 0 ? totalMs / double(state.iterations()) : 0;
}
BENCHMARK(BM_TocJump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(16));

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    localbooktest::setUpServices();
    PrefsReadControl::setAreaShown();
    PrefsReadLayout::flip(FlipMode::cover);
    prepare();

    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    std::printf("\n");
    benchsupport::printRatio("jump from the chapter list / 300 ms", g_meanMs, kAimMs, 1.0);
    return status;
}
