// The managers against the same statements through the bare sqlite3 API, in one run: the
// shelf page of a 20,000-book shelf, an upsert of 1,000 books, a search-cache write of 500
// results, and the open (with its VACUUM) of a content file holding 100,000 chapter texts.
#include "bench/support/BenchMain.h"
#include "bench/support/WallTime.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/table/Tables.h"
#include "context/AppContext.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A smoke run seeds and writes far less: it only shows that every benchmark runs.
const int kBooks = benchsupport::smoke() ? 500 : 20000;
// Decides how much the VACUUM in the open benchmarks has to rewrite.
const int kTexts = benchsupport::smoke() ? 2000 : 100000;
const int kUpsert = benchsupport::smoke() ? 20 : 1000;
// Stays at 500 in a smoke run too.
constexpr int kResults = 500;

using testsupport::await;

QString g_mainPath;
QString g_contentPath;
// The keys come in pairs, such as "shelf.layer" and "shelf.bare", and report looks them up by the
// same strings.
std::map<std::string, double> g_ns; // mean wall time per iteration

// Times the loop and keeps the mean under `name`.
template <typename F> void timed(benchmark::State &state, const char *name, F &&body)
{
    g_ns[name] = benchsupport::meanWallNs(state, std::forward<F>(body));
}

// The address is what an upsert conflicts on. The upsert benchmarks pass their own prefix, so they
// leave the seeded books as they are.
Book bookAt(int i, const QString &prefix = QStringLiteral("https://books.example/"))
{
    Book b;
    b.bookUrl = prefix + QString::number(i);
    b.name = QStringLiteral("Book %1").arg(i);
    b.author = QStringLiteral("Author %1").arg(i % 300);
    b.intro = QStringLiteral("An introduction of moderate length for book %1.").arg(i);
    b.order = i % 3 == 0 ? 0 : i;
    b.group = i % 8;
    b.durChapterTime = (i * 7919) % 100000;
    // Computed as int, which holds up to i = 20505; the 20,000 books of a full run stay just below
    // that.
    b.lastCheckTime = (i * 104729) % 100000;
    return b;
}

// Address, origin and name repeat from round to round; the keyword is what sets the rows of one
// round apart from those of another.
SearchBook resultAt(int i, const QString &keyword)
{
    SearchBook s;
    s.bookUrl = QStringLiteral("https://books.example/%1").arg(i);
    s.origin = QStringLiteral("https://source.example");
    s.keyword = keyword;
    s.name = QStringLiteral("Result %1").arg(i);
    s.author = QStringLiteral("Author %1").arg(i % 50);
    s.intro = QStringLiteral("A short description of result %1.").arg(i);
    s.time = 1700000000000 + i;
    return s;
}

BookFetch shelfFetch()
{
    BookFetch f(3, 20);
    f.onShelf = true;
    f.hiddenGroups = { 3, 5 };
    return f;
}

// Opens without the create flag, so the file must already be there, which seed sees to. The caller
// closes the handle.
sqlite3 *openBare(const QString &path)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    return h;
}

void exec(sqlite3 *h, const char *sql)
{
    sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
}

// Binds a value set's present entries in order, as the layer does.
void bindValues(sqlite3_stmt *stmt, const db::Companion &values)
{
    // Counts the present entries only, so an absent one takes up no parameter. insertSql writes
    // one mark per column, so the two line up only when every column has an entry.
    int n = 0;
    for (const auto &e : values.entries()) {
        if (!e)
            continue;
        ++n;
        if (const auto *i = std::get_if<qint64>(&*e))
            sqlite3_bind_int64(stmt, n, *i);
        else if (const auto *s = std::get_if<QString>(&*e)) {
            // The UTF-8 bytes live only to the end of this block, so SQLITE_TRANSIENT makes SQLite
            // take its own copy during the bind.
            const QByteArray utf8 = s->toUtf8();
            sqlite3_bind_text(stmt, n, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else
            sqlite3_bind_null(stmt, n);
    }
}

// For columns a (the key) and b this gives INSERT INTO "t" ("a", "b") VALUES (?, ?), and with the
// tail "upsert" also ON CONFLICT("book_url") DO UPDATE SET "b" = "excluded"."b". Any other tail
// leaves a plain insert.
QByteArray insertSql(const db::TableDef &def, const char *tail)
{
    QStringList cols, marks, sets;
    for (const db::Column &c : def.columns) {
        cols << db::quoted(c.name);
        marks << QStringLiteral("?");
        // Key columns stay out of the SET list: on a conflict over the key they already hold the
        // same value.
        if (!def.primaryKey.contains(c.name))
            sets << db::quoted(c.name) + QStringLiteral(" = \"excluded\".") + db::quoted(c.name);
    }
    QString sql = QStringLiteral("INSERT INTO ") + db::quoted(def.sqlName) + QStringLiteral(" (")
        + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QLatin1Char(')');
    // The conflict column is fixed, so this form fits only a table with a unique book_url.
    if (QByteArray(tail) == "upsert")
        sql += QStringLiteral(" ON CONFLICT(\"book_url\") DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    return (sql + QLatin1Char(';')).toUtf8();
}

void BM_ShelfPage_BookDbm(benchmark::State &state)
{
    // Made before the timing starts, and one manager serves all iterations.
    BookDbm dbm(std::make_shared<ReaderDatabase>(g_mainPath));
    const BookFetch f = shelfFetch();
    timed(state, "shelf.layer", [&] { benchmark::DoNotOptimize(await(dbm.gets(f))); });
}

void BM_ShelfPage_Bare(benchmark::State &state)
{
    // Built from the same fetch as in the manager's benchmark, so both sides run the same page
    // query.
    const db::Query q = tables::bookFetchQuery(shelfFetch());
    const QByteArray sql = db::selectSql(tables::book().def(), q).toUtf8();
    sqlite3 *h = openBare(g_mainPath);
    sqlite3_stmt *stmt = nullptr;
    // Prepared once; the loop only resets, binds and steps it.
    sqlite3_prepare_v2(h, sql.constData(), -1, &stmt, nullptr);
    timed(state, "shelf.bare", [&] {
        sqlite3_reset(stmt);
        const auto binds = db::selectBinds(q);
        for (int i = 0; i < int(binds.size()); ++i)
            sqlite3_bind_int64(stmt, i + 1, std::get<qint64>(binds[size_t(i)]));
        const int cols = sqlite3_column_count(stmt);
        // Reads every column as text, so SQLite also converts the integer ones.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
    });
    sqlite3_finalize(stmt);
    sqlite3_close(h);
}

// 1,000 books put on the shelf: one upsert statement each, as the manager writes them.
void BM_Upsert1000_BookDbm(benchmark::State &state)
{
    BookDbm dbm(std::make_shared<ReaderDatabase>(g_mainPath));
    timed(state, "upsert.layer", [&] {
        // The books are built inside the timing. The bare benchmark builds its own there as well,
        // so both sides carry that cost.
        std::vector<Book> books;
        // The addresses are the same in every iteration: once they are stored, a further pass
        // updates rows instead of adding them.
        for (int i = 0; i < kUpsert; ++i)
            books.push_back(bookAt(i, QStringLiteral("https://upsert.example/")));
        await(dbm.addAll(books, std::nullopt));
    });
}

void BM_Upsert1000_Bare(benchmark::State &state)
{
    sqlite3 *h = openBare(g_mainPath);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(h, insertSql(tables::book().def(), "upsert").constData(), -1, &stmt, nullptr);
    timed(state, "upsert.bare", [&] {
        // No transaction is opened around this loop, so each step commits by itself, 1,000 times
        // per iteration in a full run.
        for (int i = 0; i < kUpsert; ++i) {
            // The same stamps as putting a book on the shelf writes.
            Book b = bookAt(i, QStringLiteral("https://upsert.example/"));
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            BookDbm::setCreateTime(b, now);
            b.lastCheckTime = now;
            b.durChapterTime = now;
            // Books whose index divides by 3 come with order 0 and are raised to 1; book 4 keeps
            // its 4.
            b.order = std::max<qint64>(b.order, 1);
            sqlite3_reset(stmt);
            bindValues(stmt, tables::companion(b));
            // A failed write marks the benchmark as failed with SQLite's message, so its time does
            // not pass for a real one.
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(h));
        }
    });
    sqlite3_finalize(stmt);
    sqlite3_close(h);
}

// 500 results of one source and word, in one transaction.
void BM_SearchCache500_SearchBookDbm(benchmark::State &state)
{
    SearchBookDbm dbm(std::make_shared<ReaderDatabase>(g_mainPath));
    // Gives each iteration its own keyword, "layer 0", "layer 1" and so on, so that it writes new
    // rows and does not meet those of the round before.
    int round = 0;
    timed(state, "cache.layer", [&] {
        const QString keyword = QStringLiteral("layer %1").arg(round++);
        std::vector<SearchBook> results;
        for (int i = 0; i < kResults; ++i)
            results.push_back(resultAt(i, keyword));
        await(dbm.addAll(std::move(results)));
    });
}

void BM_SearchCache500_Bare(benchmark::State &state)
{
    sqlite3 *h = openBare(g_mainPath);
    sqlite3_stmt *stmt = nullptr;
    // The empty tail makes a plain insert, which has no way around a row whose key exists already.
    sqlite3_prepare_v2(h, insertSql(tables::searchBook().def(), "").constData(), -1, &stmt, nullptr);
    int round = 0;
    timed(state, "cache.bare", [&] {
        // A different word from the manager's benchmark, as both write to the same file.
        const QString keyword = QStringLiteral("bare %1").arg(round++);
        // Takes the write lock at once and holds all 500 inserts in one transaction, so an
        // iteration pays for a single commit.
        exec(h, "BEGIN IMMEDIATE;");
        for (int i = 0; i < kResults; ++i) {
            sqlite3_reset(stmt);
            bindValues(stmt, tables::companion(resultAt(i, keyword)));
            if (sqlite3_step(stmt) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(h));
        }
        exec(h, "COMMIT;");
    });
    sqlite3_finalize(stmt);
    sqlite3_close(h);
}

// Opening the content file: journal mode, VACUUM and the table checks, up to the first answer.
void BM_OpenContent_ReaderDatabase(benchmark::State &state)
{
    timed(state, "open.layer", [&] {
        // Local to the timed body, so every iteration opens the file afresh, and destroying the
        // object is timed too. Waiting for the count makes sure that the opening has really
        // finished.
        ReaderDatabase db(g_contentPath);
        benchmark::DoNotOptimize(await(db.countX(tables::chapterContent().def())));
    });
}

void BM_OpenContent_Bare(benchmark::State &state)
{
    timed(state, "open.bare", [&] {
        // Open and close are inside the timing here as well. VACUUM rewrites the whole file each
        // time, so the cost follows the amount of text and not the single count at the end.
        sqlite3 *h = openBare(g_contentPath);
        exec(h, "pragma journal_mode = DELETE;");
        exec(h, "VACUUM;");
        exec(h, "SELECT COUNT(*) FROM \"chapter_contents\";");
        sqlite3_close(h);
    });
}

BENCHMARK(BM_ShelfPage_BookDbm)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShelfPage_Bare)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Upsert1000_BookDbm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(2));
BENCHMARK(BM_Upsert1000_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(2));
BENCHMARK(BM_SearchCache500_SearchBookDbm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsupport::iterations(20));
// The fixed count matters: to find one by itself the library would run the function again and
// again, and round would start from 0 each time and write the same keywords twice.
BENCHMARK(BM_SearchCache500_Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsupport::iterations(20));
BENCHMARK(BM_OpenContent_ReaderDatabase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_OpenContent_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchsupport::iterations(3));

// Fills both files and closes each one, so no seeding connection is open when the benchmarks
// start.
void seed()
{
    {
        ReaderDatabase db(g_mainPath);
        // One transaction for all books, so the seeding does not commit 20,000 times.
        await(db.transaction<void>([](db::Connection &c) {
            for (int i = 0; i < kBooks; ++i)
                db::insertRow(c, tables::companion(bookAt(i)));
        }));
        await(db.close());
    }
    ReaderDatabase db(g_contentPath);
    // 35 characters 18 times make 630 per chapter, about 63 million characters for the 100,000
    // texts of a full run.
    const QString body = QString(QStringLiteral("Chapter text line with some words. ")).repeated(18);
    await(db.transaction<void>([body](db::Connection &c) {
        for (int i = 0; i < kTexts; ++i) {
            // Remainder and quotient together are unique for each i: 2345 gives chapter address
            // 345 under book 2. A full run thus has 100 books of 1,000 chapters, a smoke run 2.
            ChapterContent t { QStringLiteral("https://c.example/%1").arg(i % 1000),
                QStringLiteral("https://books.example/%1").arg(i / 1000), QStringLiteral("Chapter %1").arg(i), body, {},
                {} };
            db::insertRow(c, tables::companion(t));
        }
    }));
    await(db.close());
}

// Both keys must be spelled as in the calls of timed. When one side did not run, the line with the
// times is left out and the ratio gets 0 for it.
void report(const char *what, const char *layer, const char *bare, double aim)
{
    if (g_ns.count(layer) && g_ns.count(bare))
        std::printf(
            "%-34s manager %10.1f us   bare sqlite3 %10.1f us\n", what, g_ns[layer] / 1000.0, g_ns[bare] / 1000.0);
    benchsupport::printRatio(what, g_ns.count(layer) ? g_ns[layer] : 0, g_ns.count(bare) ? g_ns[bare] : 0, aim);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context;
    QTemporaryDir dir;
    // Both paths have to be set before seed, which creates the files there.
    g_mainPath = dir.filePath(QStringLiteral("reader.sqlite"));
    g_contentPath = dir.filePath(QStringLiteral("content.sqlite"));
    seed();
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    report("shelf page (20,000 books)", "shelf.layer", "shelf.bare", 1.3);
    report("upsert of 1,000 books", "upsert.layer", "upsert.bare", 1.3);
    report("search-cache write of 500", "cache.layer", "cache.bare", 1.3);
    report("content open + VACUUM (100,000)", "open.layer", "open.bare", 1.3);
    // The ratios are only printed; the exit status is that of the benchmark run.
    return status;
}
