// A 100,000-character Chinese chapter laid out into pages for a 1280 x 800 page, next to a bare
// QTextLayout of the same text at the same width. At the end the ratio of the two is printed.
#include "bench/support/BenchMain.h"
#include "bench/support/PrivateHome.h"
#include "business/prefs/PrefsRead.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"
#include "ui/read3rd/engine/ReaderTheme.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {

// The whole page; the theme's padding is taken off in Setup before anything is laid out.
const QSizeF kPage(1280, 800);

// Paragraphs of 40 to 300 characters with some dialogue, about 100,000 characters in all.
QString chapterText()
{
    const QString han = QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨"
                                          "露结为霜金生丽水玉出昆冈剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔");
    QString text;
    // A fixed seed gives the same text in each run, so times can be compared between runs.
    quint32 seed = 7;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so 8 are dropped. From seed 7 the first
        // step gives 3429651764, then 13397077 after the shift, and 57 for a bound of 260: the
        // first paragraph gets 97 characters before commas.
        return (seed >> 8) % bound;
    };
    // Checked before each paragraph, so the text ends up to one paragraph over 100,000.
    while (text.size() < 100000) {
        const quint32 length = 40 + next(260);
        QString paragraph;
        for (quint32 i = 0; i < length; ++i) {
            paragraph += han.at(qsizetype(next(quint32(han.size()))));
            if (next(23) == 0)
                paragraph += QString::fromUtf8("，");
        }
        // About one paragraph in three gets a quote of its own first 20 characters, which exist
        // because the shortest paragraph has 40.
        if (next(3) == 0)
            paragraph += QString::fromUtf8("他说：“") + paragraph.left(20) + QString::fromUtf8("。”");
        text += paragraph + QString::fromUtf8("。\n");
    }
    return text;
}

// Both benchmarks take theme, text and column width from this one object, which keeps them
// comparable.
struct Setup {
    ReaderTheme theme = ReaderThemeExt::normal();
    QString content = chapterText();
    QSizeF column;
    int columnsPerPage = 1;

    Setup()
    {
        theme.doc()["global"]["attributes"]["fontFamily"] = "hei";
        const QMarginsF padding = ReaderThemeExt::getGlobalPadding(theme);
        // The area left inside the padding; it may be split into several columns, and the text is
        // broken at the width of one column.
        const QSizeF inner(
            kPage.width() - padding.left() - padding.right(), kPage.height() - padding.top() - padding.bottom());
        columnsPerPage = ReaderThemeExt::getColumns(theme, inner);
        column = ReaderThemeExt::getColumnSize(theme, inner);
    }
};

Setup &setup()
{
    // Built at the first benchmark, after main has set up the application and preferences. It is
    // fetched before the loops, so making the text is not timed.
    static Setup s;
    return s;
}

void BM_ChapterIntoPages(benchmark::State &state)
{
    const Setup &s = setup();
    qsizetype pages = 0;
    for (auto _ : state) {
        const QList<ReaderLine> lines = ReaderUtils::generateLines(QString::fromUtf8("第一章 风起"), s.content, true);
        const ReaderColumns columns = ReaderUtils::paginate(lines, s.theme, s.column);
        // Rounds up, since a partly filled page counts: 7 columns at 2 per page give (7 + 1) / 2 =
        // 4 pages.
        pages = (columns.size() + s.columnsPerPage - 1) / s.columnsPerPage;
        benchmark::DoNotOptimize(columns.constData());
    }
    state.counters["pages"] = double(pages);
    // Rate and invert together give time per page: 50 pages in 10 rounds taking 2 s come to 2 /
    // 500 s, or 4 ms.
    state.counters["per_page"] = benchmark::Counter(
        double(pages) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChapterIntoPages)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3));

// Baseline: the same text, one QTextLayout in the content font, broken at the column width.
void BM_BareTextLayout(benchmark::State &state)
{
    const Setup &s = setup();
    QString text = s.content;
    // QTextLayout does not break at a newline, but it does at the line separator; without this the
    // paragraphs would run together.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = ReaderThemeExt::getTextStyle(s.theme, QStringLiteral("content")).font();
    int lines = 0;
    for (auto _ : state) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how many characters the line takes, so it must be set before the
            // height is read or the next line is created. createLine gives an invalid line once
            // the text is used up.
            line.setLineWidth(s.column.width());
            line.setPosition({ 0, y });
            y += line.height();
        }
        layout.endLayout();
        lines = layout.lineCount();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_BareTextLayout)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3));

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that the temporary folder is removed after the application and context are
    // gone.
    QTemporaryDir home;
    benchsupport::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    AppContext context;
    FsEntities::initDirsSync();
    // Set before the benchmarks run, so each round is laid out under the same preference.
    PrefsReadLayout::splitChTitle(true);

    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    benchsupport::printRatio("chapter into pages / bare QTextLayout", reporter.ns("BM_ChapterIntoPages"),
        reporter.ns("BM_BareTextLayout"), 1.3);
    return status;
}
