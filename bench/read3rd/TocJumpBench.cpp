// A jump from the chapter list of a 200-chapter English EPUB: from the click on a row (a part that
// has chapters under it, or one of those chapters) to the reader showing that chapter's first
// page laid out, with nothing moving. The reader runs on the real clock, so whatever the jump
// animates counts. Every jump goes to a chapter not laid out yet. Before each jump the layout of
// that chapter alone is timed (its text split into lines and laid out with the reader's theme at
// its column), so a change of the machine's load touches both sides of a pair alike. The mean
// jump is printed against its aim of 300 ms and the median of the pairs' ratios against 1.5.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/TestUtil.h"

#include "ui/components-shared/TocLogic.h"
#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"
#include "ui/read3rd/panels/ReaderPanelsLogic.h"

#include "business/book/BookOnRead.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnEpub.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "router/BookExtra.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kParts = 20;
constexpr int kPerPart = 9; // chapters under each part; with the parts, 200 chapters
constexpr double kAimMs = 300;
constexpr double kAimRatio = 1.5;
const QSizeF kView(1280, 760);

Book g_book;

// The title and text each chapter shows, by index, as the reader splits them.
struct ChapterText {
    QString title;
    QString content;
};
QHash<int, ChapterText> g_texts;

// Every eighth chapter from the fifth on (a part every fifth one), in an order that goes far
// forwards and back; none of them is a neighbour of another or of the first chapter.
std::vector<int> jumpTargets()
{
    std::vector<int> targets;
    for (int k = 0; k < 25; ++k)
        targets.push_back((k * 7) % 25 * 8 + 4);
    return targets;
}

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
    // The texts as a reader of the book gets them; reading them stores the chapter list and texts
    // the reader opens with.
    auto loaded = std::make_shared<Book>(g_book);
    const ChapterList list = testsupport::await(BookOnRead::api_getChapters(loaded));
    for (const int index : jumpTargets()) {
        const auto chapter = testsupport::await(BookOnRead::api_getChapterContent(loaded, list.at(index)));
        g_texts.insert(index, { chapter->showTitle(), chapter->showContent() });
    }
}

// The layout of a chapter alone with the reader's theme, at its column: what a jump to it cannot
// do without.
ReaderColumns layOut(Reader3rdLogic &reader, int index)
{
    const ChapterText &text = g_texts[index];
    const ReaderTheme theme = reader.themes()->theme();
    const QSizeF column = ReaderThemeExt::getColumnSize(theme, reader.layout()->calcContentSize());
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(text.title, text.content, PrefsReadLayout::highlightTalk());
    return ReaderUtils::paginate(lines, theme, column);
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

// Whether the reader shows the first page of chapter `index`, laid out and still. The layouts of
// its neighbours, which run on the reader's workers once the page is there, hold up no frame.
bool shows(Reader3rdLogic &reader, int index)
{
    const auto page = reader.pageAt(0);
    FlipController &flip = reader.flip();
    return page && page->chIdx == index && page->pageIdx == 0 && page->state == ReaderPageState::normal
        && !flip.turning() && !flip.pageController().isAnimating();
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double g_meanMs = 0;
double g_pairedRatio = 0;

void BM_TocJump(benchmark::State &state)
{
    Reader3rdLogic reader(BookExtra::routeArgument(g_book));
    reader.flip().setSize(kView);
    reader.ready();
    waitIdle([&] { return reader.started() && shows(reader, 0) && !reader.layoutsRunning(); });
    TocLogic &toc = ReaderPanelMemory::of(reader).toc;
    const std::vector<int> targets = jumpTargets();
    if (state.max_iterations > benchmark::IterationCount(targets.size()))
        throw std::runtime_error("more jumps than chapters to jump to");
    std::size_t next = 0;
    double totalMs = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        const int index = targets.at(next++);
        const QString url = reader.chapterAt(index)->url;
        if (reader.layout()->cachedPages(url))
            throw std::runtime_error("the chapter was laid out before the jump");
        toc.rebuild();
        const int row = toc.model()->rowOfChapter(index);
        if (row < 0)
            throw std::runtime_error("the chapter has no row");
        const Clock::time_point layingOut = Clock::now();
        const ReaderColumns alone = layOut(reader, index);
        const double layoutMs = msSince(layingOut);
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        toc.activateRow(row);
        waitIdle([&] { return shows(reader, index); });
        const double jumpMs = msSince(start);

        state.PauseTiming();
        totalMs += jumpMs;
        ratios.push_back(jumpMs / layoutMs);
        const ReaderPages pages = reader.layout()->cachedPages(url);
        const int perPage = ReaderThemeExt::getColumns(reader.themes()->theme(), reader.layout()->calcContentSize());
        if (!pages || pages->size() != (alone.size() + perPage - 1) / perPage)
            throw std::runtime_error("the jump laid the chapter out unlike the layout alone");
        // The neighbours the jump laid out ahead, and the position write, end outside the timing.
        waitIdle([&] { return !reader.layoutsRunning() && !reader.storingPosition(); });
        testsupport::drainEvents();
        state.ResumeTiming();
    }
    g_meanMs = state.iterations() > 0 ? totalMs / double(state.iterations()) : 0;
    std::sort(ratios.begin(), ratios.end());
    g_pairedRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio"] = g_pairedRatio;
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
    std::printf("\nmean jump %.2f ms\n", g_meanMs);
    benchsupport::printRatio("jump from the chapter list / 300 ms", g_meanMs, kAimMs, 1.0);
    benchsupport::printRatio("jump / layout of that chapter, median of pairs", g_pairedRatio, 1.0, kAimRatio);
    return status;
}
