// The record forms in bulk: book sources and books read from and written to JSON, and book rows
// mapped both ways, without a database (the mapping alone).
#include "bench/support/BenchMain.h"
#include "business/model/Records.h"
#include "business/table/Tables.h"
#include "tests/support/Fixtures.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

ojson sourceJson()
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/sources/css.json"));
    f.open(QIODevice::ReadOnly);
    return ojson::parse(f.readAll().toStdString());
}

// Fields not set here keep the defaults of Book. The intro of 300 characters gives the mapping one
// longer string to carry.
Book sampleBook()
{
    Book b;
    b.bookUrl = QStringLiteral("https://books.example/book/123456");
    b.tocUrl = b.bookUrl + QStringLiteral("/toc");
    b.origin = QStringLiteral("https://books.example");
    b.name = QStringLiteral("山海经");
    b.author = QStringLiteral("佚名");
    b.intro = QString(300, QLatin1Char('x'));
    b.durChapterIndex = 42;
    b.latestChapterTime = 1700000000000;
    return b;
}

void BM_SourceFromJson(benchmark::State &state)
{
    // Reading and parsing the file happen once, before the loop, so only the step from parsed JSON
    // to record is measured.
    const ojson v = sourceJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(BookSource::fromJson(v));
}

void BM_SourceToJson(benchmark::State &state)
{
    const BookSource s = BookSource::fromJson(sourceJson());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.toJson());
}

void BM_BookFromJson(benchmark::State &state)
{
    // The input is what toJson writes for the sample, so fromJson meets the keys and value forms
    // of its own counterpart.
    const ojson v = sampleBook().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(Book::fromJson(v));
}

void BM_BookToJson(benchmark::State &state)
{
    const Book b = sampleBook();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.toJson());
}

void BM_BookRowMapping(benchmark::State &state)
{
    const auto &table = tables::book();
    const db::Companion values = tables::companion(sampleBook());
    // Builds a database row by hand: entry i of the companion is paired with column i of the
    // table. This needs the entries in column order and every one of them present, as each is
    // dereferenced.
    db::SqlRow row;
    for (size_t i = 0; i < values.entries().size(); ++i) {
        row.names << table.def().columns[i].name;
        row.values.push_back(*values.entries()[i]);
    }
    for (auto _ : state) {
        // One iteration maps both ways, from row to Book and back to column values, so the
        // reported time is the sum of the two.
        Book b = table.map(row);
        benchmark::DoNotOptimize(tables::companion(b));
    }
}

} // namespace

BENCHMARK(BM_SourceFromJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SourceToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BookFromJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BookToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BookRowMapping)->Unit(benchmark::kMicrosecond);
int main(int argc, char **argv)
{
    benchsupport::TimesReporter reporter;
    return benchsupport::runAll(argc, argv, reporter);
}
