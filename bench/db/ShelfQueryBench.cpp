// The shelf page query on 20,000 books through ReaderDatabase (worker thread, awaited unit,
// row mapping into Book records) against the same SQL through the bare sqlite3 API.
#include "bench/support/BenchMain.h"
#include "business/db/ReaderDatabase.h"
#include "context/AppContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kBooks = 20000;

// Runs a task to its end on this thread's event loop (also when it never suspends).
template <typename T> T awaitTask(QCoro::Task<T> &&task)
{
    // The runner starts at once, so a task that never suspends has filled result before the loop
    // is reached. Otherwise the loop sleeps until events arrive and looks again. The lambda has a
    // name because its coroutine reads the captures through it and needs it alive until the end.
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> { result.emplace(co_await std::move(task)); };
    auto running = runner();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}
void awaitTask(QCoro::Task<void> &&task)
{
    // With no value to store, a flag marks the end of the task.
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = runner();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
// Set in main before the benchmarks run; both of them open this file.
QString g_path;
// Mean nanoseconds per query. Zero means that the benchmark did not run, and main then leaves out
// the line with both times.
double g_layerNs = 0;
double g_bareNs = 0;

// Both benchmarks take their query from here, so they ask for the same page.
BookFetch shelfFetch()
{
    BookFetch f(3, 20);
    f.onShelf = true;
    f.hiddenGroups = { 3, 5 };
    return f;
}

void seed(ReaderDatabase &db)
{
    // All inserts share one transaction; separate ones would mean 20,000 commits.
    awaitTask(db.transaction<void>([](db::Connection &c) {
        for (int i = 0; i < kBooks; ++i) {
            Book b;
            b.bookUrl = QStringLiteral("https://books.example/%1").arg(i);
            b.name = QStringLiteral("Book %1").arg(i);
            b.author = QStringLiteral("Author %1").arg(i % 300);
            b.intro = QStringLiteral("An introduction of moderate length for book %1.").arg(i);
            // Every third book has order 0 and the others their index (0, 1, 2, 0, 4, 5), so the
            // sort meets many equal values.
            b.order = i % 3 == 0 ? 0 : i;
            // Groups run from 0 to 7 in turn, so 5,000 of the 20,000 books carry group 3 or 5, the
            // two that shelfFetch hides.
            b.group = i % 8;
            // Scatters the times so that they do not follow the insert order: book 1 gets 7919,
            // book 13 gets 102947 % 100000 = 2947.
            b.durChapterTime = (i * 7919) % 100000;
            // The product is computed as int. At i = 19999 it is 2,094,475,271, just under the
            // limit of 2,147,483,647; from i = 20506 on it would overflow, so a larger kBooks
            // needs a wider type here.
            b.lastCheckTime = (i * 104729) % 100000;
            db::insertRow(c, tables::companion(b));
        }
    }));
}

void BM_ShelfPage_ReaderDatabase(benchmark::State &state)
{
    ReaderDatabase db(g_path);
    const BookFetch f = shelfFetch();
    // Rows over all iterations. Divided by their number it becomes the "rows" counter, which lets
    // a reader see that both benchmarks return pages of the same length.
    size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto books = awaitTask(db.books(f));
        rows += books.size();
        benchmark::DoNotOptimize(books);
    }
    g_layerNs
        = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count())
        / double(state.iterations());
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_ShelfPage_BareSqlite(benchmark::State &state)
{
    const db::Query q = tables::bookFetchQuery(shelfFetch());
    // The SQL text comes from the same table definition and query builder as the layer's, so the
    // difference in time is not one of statements.
    const QByteArray sql = db::selectSql(tables::book().def(), q).toUtf8();
    sqlite3 *h = nullptr;
    sqlite3_open_v2(g_path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(h));
        return;
    }
    size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
        // before the binds.
        sqlite3_reset(stmt);
        const auto binds = db::selectBinds(q);
        // Parameters count from 1, the vector from 0. std::get throws on any other type, so the
        // fetch must yield integer binds only.
        for (int i = 0; i < int(binds.size()); ++i)
            sqlite3_bind_int64(stmt, i + 1, std::get<qint64>(binds[size_t(i)]));
        const int cols = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                // Every column is read, as text or as an integer, so the bare side also pays for
                // fetching the values and not just for stepping.
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
            }
            ++rows;
        }
    }
    g_bareNs
        = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count())
        / double(state.iterations());
    state.counters["rows"] = double(rows) / double(state.iterations());
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(h);
}

BENCHMARK(BM_ShelfPage_ReaderDatabase)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShelfPage_BareSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    QTemporaryDir dir;
    g_path = dir.filePath(QStringLiteral("reader.sqlite"));
    {
        // The seeding connection is closed and gone before a benchmark opens the file.
        ReaderDatabase db(g_path);
        seed(db);
        awaitTask(db.close());
    }
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    if (g_layerNs > 0 && g_bareNs > 0)
        std::printf("shelf page, %d books: ReaderDatabase %.1f us, bare sqlite3 %.1f us\n", kBooks, g_layerNs / 1000.0,
            g_bareNs / 1000.0);
    benchsupport::printRatio("shelf page / bare sqlite3", g_layerNs, g_bareNs, 1.3);
    return status;
}
