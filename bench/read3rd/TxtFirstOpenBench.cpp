// The first open of a 20 MB TXT book (1,805 chapters, made at run time; a tenth of it in a smoke
// run) in the reader, to its first page, next to grep counting the lines of the same file that
// hold a hit of the title pattern (grep -cE, its default engine) and to the split alone (read,
// decode, split). Every round opens a book never opened before and times the three in turn, so a
// change of the machine's load touches them alike; min, median and max of the rounds and the
// ratios of the medians are printed beside their aims, with the private memory the open book
// holds against the file's size.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "bench/support/PrivateMemory.h"
#include "bench/support/WaitIdle.h"
#include "tests/support/TestUtil.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include "JsEngine.h"
#include "business/book/BookOnRead.h"
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/encoding/Encoding.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A tenth of the book in a smoke run.
const int kChapters = benchsupport::smoke() ? 181 : 1805;
const qsizetype kFileBytes = (benchsupport::smoke() ? 2LL : 20LL) << 20;
const QSizeF kView(900, 1200);
constexpr std::chrono::seconds kOpenTimeout(120);

// The default title pattern in the form grep -E takes.
const char *kGrepPattern = ".{0,10}第?[ 　]{0,5}[0-9〇零一壹二两贰三叁四肆五伍六陆七柒八捌九玖十拾百佰千仟万萬亿億]+"
                           "[ 　]{0,5}[卷章回节節][ 　]{0,5}.{0,30}";

QString g_source; // the made file, outside the book folder
qsizetype g_sourceBytes = 0;

// About 20 MB of UTF-8 Chinese text: 1,805 titled chapters of paragraphs of 60 to 240
// characters. As in novels, bodies hold the title pattern's closing words (回来, 情节, 文章) and
// numerals, now and then one before the other: hits of the pattern that are no titles.
void makeBook(const QString &path)
{
    const QString han = QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨"
                                          "他说这是我们的事情一三");
    const QStringList words { QStringLiteral("回来"), QStringLiteral("情节"), QStringLiteral("文章") };
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the book file");
    quint32 seed = 7;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const qsizetype perChapter = kFileBytes / kChapters;
    for (int c = 1; c <= kChapters; ++c) {
        QByteArray chapter = QStringLiteral("第%1章 风起云涌\n").arg(c).toUtf8();
        while (chapter.size() < perChapter) {
            QString paragraph = QStringLiteral("　　");
            const quint32 length = 60 + next(180);
            const quint32 word = next(3) == 0 ? next(length) : length;
            for (quint32 i = 0; i < length; ++i) {
                paragraph += han.at(qsizetype(next(quint32(han.size()))));
                if (i == word)
                    paragraph += words.at(qsizetype(next(quint32(words.size()))));
            }
            if (next(4) == 0)
                paragraph += QStringLiteral("，第%1天").arg(next(300));
            paragraph += QStringLiteral("。\n");
            chapter += paragraph.toUtf8();
        }
        f.write(chapter);
    }
}

// What the writes started by an open leave to do, done: the content database and the workers.
void settle(const QString &bookUrl)
{
    testsupport::drainEvents();
    testsupport::await(Dbm::book()->get(bookUrl));
    testsupport::await(Dbm::_getContentDbm().content()->get(QString(), bookUrl));
    QThreadPool::globalInstance()->waitForDone();
    testsupport::drainEvents();
}

// A book of the shelf never opened: a hard link to the made file under a new name.
Book freshBook(int round)
{
    const QString name = QStringLiteral("open-%1.txt").arg(round);
    const QString path = QDir(Folder::book().directory()).filePath(name);
    QFile::remove(path);
    if (::link(QFile::encodeName(g_source).constData(), QFile::encodeName(path).constData()) != 0
        && !QFile::copy(g_source, path))
        throw std::runtime_error("cannot place the book file");
    Book book = bookFromTxt(name);
    BookProps::setVisited(book);
    testsupport::await(Dbm::book()->add(book));
    return book;
}

void forget(const Book &book)
{
    testsupport::await(Dbm::_getContentDbm().content()->removeBook(book.bookUrl));
    testsupport::await(Dbm::chapter()->remove(book.bookUrl));
    QFile::remove(QDir(Folder::book().directory()).filePath(book.bookUrl));
}

double grepTitles()
{
    QProcess grep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    grep.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    grep.start(QStringLiteral("grep"), { QStringLiteral("-cE"), QString::fromUtf8(kGrepPattern), g_source });
    grep.waitForFinished(-1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (grep.readAllStandardOutput().trimmed().toInt() < kChapters)
        throw std::runtime_error("grep counted fewer lines than titles");
    return ms;
}

double splitAlone()
{
    const auto start = std::chrono::steady_clock::now();
    QFile f(g_source);
    f.open(QIODevice::ReadOnly);
    const QString text = encodeBytes(f.readAll(), QStringLiteral("utf-8"));
    const ChapterList list = BookOnTxt::splitText(
        bookFromTxt(QStringLiteral("alone.txt")), text, BookExp::chapter(), BookOnTxt::chapterMaxLen());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (list.size() != kChapters)
        throw std::runtime_error("the split gave another number of chapters");
    return ms;
}

struct Open {
    double firstPageMs = 0;
    double listMs = 0;
    double privateBytes = 0;
    double peakBytes = 0; // the highest resident memory during the open over the one before
};

// The reader opened on a fresh book until its first page shows; the chapter list is ready when
// the book holds as many chapters as the file has titles.
Open firstOpen(int round)
{
    const Book book = freshBook(round);
    settle(book.bookUrl);
    const double before = benchsupport::privateBytes();
    const bool peakKnown = benchsupport::resetPeakResident();
    const double residentBefore = benchsupport::residentBytes();
    Open out;
    const auto start = std::chrono::steady_clock::now();
    auto reader = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(book));
    reader->flip().setSize(kView);
    reader->ready();
    benchsupport::waitIdle(
        [&] {
            if (out.listMs == 0 && reader->book() && reader->book()->chapters.size() == kChapters)
                out.listMs
                    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const auto page = reader->pageAt(0);
            return page && page->state == ReaderPageState::normal;
        },
        kOpenTimeout);
    out.firstPageMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (reader->pageAt(0)->chIdx != 0 || reader->book()->chapters.size() != kChapters)
        throw std::runtime_error("the reader opened another chapter list");
    if (out.listMs == 0)
        out.listMs = out.firstPageMs;
    if (peakKnown)
        out.peakBytes = benchsupport::residentBytes("VmHWM") - residentBefore;
    // The open book's memory once what the open started is done.
    benchsupport::waitIdle(
        [&] { return reader->pageAt(2) && reader->pageAt(2)->state == ReaderPageState::normal; }, kOpenTimeout);
    settle(book.bookUrl);
    out.privateBytes = benchsupport::privateBytes() - before;
    reader.reset();
    settle(book.bookUrl);
    forget(book);
    return out;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};
Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return { values.front(), values[values.size() / 2], values.back() };
}

std::vector<double> g_grep, g_split, g_list, g_open, g_memory, g_peak;

void BM_TxtFirstOpenRounds(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        g_grep.push_back(grepTitles());
        g_split.push_back(splitAlone());
        const Open open = firstOpen(++round);
        g_open.push_back(open.firstPageMs);
        g_list.push_back(open.listMs);
        g_memory.push_back(double(open.privateBytes));
        if (open.peakBytes > 0)
            g_peak.push_back(open.peakBytes);
    }
}
BENCHMARK(BM_TxtFirstOpenRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(7));

void printSpread(const char *what, const std::vector<double> &values)
{
    const Spread s = spreadOf(values);
    std::printf("%-40s min %8.1f  median %8.1f  max %8.1f ms\n", what, s.min, s.median, s.max);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    g_source = QDir(home.path()).filePath(QStringLiteral("big.txt"));
    makeBook(g_source);
    g_sourceBytes = QFileInfo(g_source).size();
    // The charset detector as the app has it when a book is opened: set up by the check that put
    // the file on the shelf.
    JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    QFile head(g_source);
    head.open(QIODevice::ReadOnly);
    const QString charset = detectFileCharset(head.read(4096));
    if (charset != QLatin1String("utf-8"))
        throw std::runtime_error("the made file is not detected as UTF-8");

    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    std::printf(
        "\nTXT: %.1f MB, %d chapters, %zu rounds\n", double(g_sourceBytes) / (1 << 20), kChapters, g_open.size());
    printSpread("grep -cE of the titles", g_grep);
    printSpread("split alone (read, decode, split)", g_split);
    printSpread("first open: chapter list ready", g_list);
    printSpread("first open: first page", g_open);
    const Spread memory = spreadOf(g_memory);
    std::printf("%-40s min %8.1f  median %8.1f  max %8.1f MB\n", "private memory of the open book", memory.min / 1e6,
        memory.median / 1e6, memory.max / 1e6);
    if (!g_peak.empty()) {
        const Spread peak = spreadOf(g_peak);
        std::printf("%-40s min %8.1f  median %8.1f  max %8.1f MB\n", "peak resident rise to the first page",
            peak.min / 1e6, peak.median / 1e6, peak.max / 1e6);
    }
    benchsupport::printRatio("first page / grep -cE (medians)", spreadOf(g_open).median, spreadOf(g_grep).median, 10);
    benchsupport::printRatio(
        "chapter list / split alone (medians)", spreadOf(g_list).median, spreadOf(g_split).median, 3);
    benchsupport::printRatio("private memory / file size (median)", memory.median, double(g_sourceBytes), 1.5);
    return status;
}
