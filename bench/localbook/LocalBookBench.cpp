// Splitting a large TXT book next to grep with the same title pattern over the same file, and
// opening a 300-chapter EPUB.

#include "bench/support/BenchMain.h"
#include "business/encoding/Encoding.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "context/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The book is generated with this many titles, and both TXT benchmarks report an error when they
// count another number, so a faster but wrong result cannot pass.
constexpr int kChapters = 5000;
// 50 x 2^20 is 52,428,800 bytes, which leaves 10,485 bytes for each of the 5,000 chapters.
constexpr qsizetype kFileBytes = 50LL << 20;

// The default title pattern in the form grep -P takes.
const char *kGrepPattern
    = "[^\\n\\r]{0,10}第?[ 　]{0,5}[0-9〇零一壹二两贰三叁四肆五伍六陆七柒八捌九玖十拾百佰千仟万萬亿億]+"
      "[ 　]{0,5}[卷章回节節][ 　]{0,5}[^\\n\\r]{0,30}";

QTemporaryDir &workDir()
{
    // Created at the first call and removed at exit, so the paths handed out stay valid through
    // the report in main.
    static QTemporaryDir dir;
    return dir;
}

// About 50 MB of UTF-8 Chinese text: 5,000 titled chapters of short paragraphs.
const QString &bookPath()
{
    // The lambda runs once, at the first call. The TXT benchmarks call this before their loops, so
    // writing the book is not timed.
    static const QString path = [] {
        const QString file = QDir(workDir().path()).filePath(QStringLiteral("big.txt"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        const QByteArray paragraph
            = QStringLiteral("　　天色渐渐暗了下来，他沿着山路慢慢地走着，心里想着许多事情。\n").toUtf8();
        const qsizetype perChapter = kFileBytes / kChapters;
        for (int i = 1; i <= kChapters; ++i) {
            QByteArray chapter = QStringLiteral("第%1章 风起云涌\n").arg(i).toUtf8();
            // Only whole paragraphs are added. Chapter 1 has a title of 21 bytes and takes 111
            // paragraphs of 94 bytes, 10,455 in all; one more would pass 10,485. The paragraph
            // holds no numeral from the title pattern, so only title lines match.
            while (chapter.size() + paragraph.size() <= perChapter)
                chapter += paragraph;
            f.write(chapter);
        }
        return file;
    }();
    return path;
}

void BM_GrepTitles(benchmark::State &state)
{
    const QString path = bookPath();
    for (auto _ : state) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With a UTF-8 locale grep -P matches characters; in a plain C locale the Chinese
        // character classes would be read as single bytes.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        grep.setProcessEnvironment(env);
        // -c prints just the number of matching lines, so output costs next to nothing.
        grep.start(QStringLiteral("grep"), { QStringLiteral("-cP"), QString::fromUtf8(kGrepPattern), path });
        // -1 lifts the default limit of 30 seconds.
        grep.waitForFinished(-1);
        // If grep cannot start, the output is empty and the count is 0, which ends up in the error
        // below.
        const int count = grep.readAllStandardOutput().trimmed().toInt();
        if (count != kChapters)
            state.SkipWithError("grep counted another number of titles");
    }
}

// Reading, decoding and splitting, as a chapter-list load does.
void BM_SplitTxt(benchmark::State &state)
{
    const QString path = bookPath();
    Book book = bookFromTxt(QStringLiteral("big.txt"));
    for (auto _ : state) {
        QFile f(path);
        // The file is read again in each round because grep reads it too.
        f.open(QIODevice::ReadOnly);
        const QString text = encodeBytes(f.readAll(), QStringLiteral("utf-8"));
        const ChapterList list = BookOnTxt::splitText(book, text, BookExp::chapter(), 10000);
        if (list.size() != kChapters)
            state.SkipWithError("split gave another number of chapters");
        benchmark::DoNotOptimize(list);
    }
}

// libarchive hands over each finished block here, with the pointer given to archive_write_open as
// `out`. Returning the full length tells it that everything was taken.
la_ssize_t appendTo(archive *, void *out, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

QByteArray epubOf300Chapters()
{
    // Declared before the archive handle, so it is destroyed after it and the handle never writes
    // into a dead buffer.
    QByteArray out;
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    // Without this the last block would be padded with zero bytes to the full block size.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    archive_write_open(a.get(), &out, nullptr, appendTo, nullptr);
    auto add = [&a](const QString &name, const QByteArray &data) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), name.toUtf8().constData());
        archive_entry_set_size(e.get(), data.size());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        // Size and type must be set before the header is written; the data then follows its
        // header.
        archive_entry_set_perm(e.get(), 0644);
        archive_write_header(a.get(), e.get());
        archive_write_data(a.get(), data.constData(), size_t(data.size()));
    };
    // EPUB wants this entry first in the archive.
    add(QStringLiteral("mimetype"), "application/epub+zip");
    add(QStringLiteral("META-INF/container.xml"),
        "<container><rootfiles><rootfile full-path=\"OPS/book.opf\"/></rootfiles></container>");
    // Filled while the chapters are written and added after the loop, when all 300 entries are in
    // them.
    QString manifest, spine, nav;
    const QString paragraph = QStringLiteral("<p>天色渐渐暗了下来，他沿着山路慢慢地走着，心里想着许多事情。</p>\n");
    for (int i = 1; i <= 300; ++i) {
        const QString file = QStringLiteral("c%1.xhtml").arg(i);
        // The href has no folder because it is relative to book.opf, which lies in OPS beside the
        // chapters.
        manifest
            += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(i).arg(file);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
        nav += QStringLiteral("<li><a href=\"%1\">第%2章</a></li>").arg(file).arg(i);
        add(QStringLiteral("OPS/") + file,
            (QStringLiteral("<html><body><h1>第%1章</h1>").arg(i) + paragraph.repeated(100)
                + QStringLiteral("</body></html>"))
                .toUtf8());
    }
    add(QStringLiteral("OPS/nav.xhtml"),
        (QStringLiteral("<html><body><nav epub:type=\"toc\"><ol>") + nav + QStringLiteral("</ol></nav></body></html>"))
            .toUtf8());
    add(QStringLiteral("OPS/book.opf"),
        (QStringLiteral("<package><metadata/><manifest><item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\"/>")
            + manifest + QStringLiteral("</manifest><spine>") + spine + QStringLiteral("</spine></package>"))
            .toUtf8());
    // Closing writes the zip's central directory into `out`, so it has to come before the return.
    archive_write_close(a.get());
    return out;
}

// Reading the archive, its navigation and every chapter's text.
void BM_OpenEpub300(benchmark::State &state)
{
    const QByteArray bytes = epubOf300Chapters();
    const Book book = bookFromEpub(QStringLiteral("big.epub"));
    for (auto _ : state) {
        // The archive is parsed from memory, so no disk time is included.
        const ChapterList list = BookOnEpub::chaptersOf(book, EpubReader::read(bytes));
        if (list.size() != 300)
            state.SkipWithError("another number of chapters");
        benchmark::DoNotOptimize(list);
    }
    state.counters["file_kb"] = double(bytes.size()) / 1024;
}

// Wall time is needed here: grep works in a child process, whose CPU time would not show up in
// this one's.
BENCHMARK(BM_GrepTitles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_SplitTxt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(benchsupport::minTime(2));
BENCHMARK(BM_OpenEpub300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    AppContext context;
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    // The shift rounds down, and chapters end a little short of their share, so this prints 49 MB.
    // If no TXT benchmark ran, bookPath() writes the book now.
    std::printf("\nTXT: %lld MB, %d chapters\n", static_cast<long long>(QFileInfo(bookPath()).size() >> 20), kChapters);
    // The times are looked up by benchmark name, so renaming a function means changing it here as
    // well.
    benchsupport::printRatio("TXT split / grep -cP", reporter.ns("BM_SplitTxt"), reporter.ns("BM_GrepTitles"), 1.5);
    return status;
}
