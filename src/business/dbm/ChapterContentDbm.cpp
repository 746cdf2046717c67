/*
 * Keeps chapter texts, addressed by chapter URL together with book URL, and searches them within
 * one book. Writes go through companions built from the records, and conditions through column
 * handles, while search sends its own SQL with the real column names. Deletes, the clearing of
 * cleaned texts and the search return early on an empty argument, without sending a statement.
 */
#include "business/dbm/ChapterContentDbm.h"

#include "business/table/Tables.h"

namespace {
const db::Table<ChapterContent> &table()
{
    return tables::chapterContent();
}
// Takes the handle, such as "bookUrl", not the column name "book_url" that the SQL in search uses.
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}
} // namespace

QCoro::Task<qint64> ChapterContentDbm::upsert(ChapterContent content)
{
    co_return co_await db().insert(tables::companion(content), db::InsertMode::insertOrReplace);
}

QCoro::Task<void> ChapterContentDbm::upsertAll(std::vector<ChapterContent> contents)
{
    if (contents.empty())
        co_return;
    std::vector<db::Companion> rows;
    rows.reserve(contents.size());
    for (const ChapterContent &ch : contents)
        rows.push_back(tables::companion(ch));
    // Two steps, as the texts of a split local book are written: the book's old texts go first.
    co_await removeBook(contents.front().bookUrl);
    co_await insertAll(std::move(rows), db::InsertMode::insertOrReplace);
}

QCoro::Task<std::optional<ChapterContent>> ChapterContentDbm::get(QString url, QString bookUrl)
{
    co_return co_await db().run<std::optional<ChapterContent>>(
        [url = std::move(url), bookUrl = std::move(bookUrl)](db::Connection &c) { return get(c, url, bookUrl); });
}

std::optional<ChapterContent> ChapterContentDbm::get(db::Connection &c, const QString &url, const QString &bookUrl)
{
    auto rows = table().select(c, dbm::query(col("url").eq(url) && col("bookUrl").eq(bookUrl), {}, 1));
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

QCoro::Task<qint64> ChapterContentDbm::remove(QString url, QString bookUrl)
{
    if (url.isEmpty() || bookUrl.isEmpty())
        co_return 0;
    co_return co_await db().remove(table().def(), col("bookUrl").eq(bookUrl) && col("url").eq(url));
}

QCoro::Task<qint64> ChapterContentDbm::removeBook(QString bookUrl)
{
    if (bookUrl.isEmpty())
        co_return 0;
    co_return co_await db().remove(table().def(), col("bookUrl").eq(bookUrl));
}

QCoro::Task<qint64> ChapterContentDbm::removePure(QString bookUrl)
{
    if (bookUrl.isEmpty())
        co_return 0;
    // Only the columns set here are written, so the original title and content stay as they are.
    db::Companion set = table().empty();
    set.set(QStringLiteral("pureTitle"), QString());
    set.set(QStringLiteral("pureContent"), QString());
    co_return co_await db().update(std::move(set), col("bookUrl").eq(bookUrl));
}

QCoro::Task<std::vector<db::SqlRow>> ChapterContentDbm::search(QString bookUrl, QString text)
{
    if (bookUrl.isEmpty() || text.isEmpty())
        co_return std::vector<db::SqlRow> {};
    // A snippet starts 10 characters before the first occurrence (at the start when fewer
    // precede it) and is 30 + the text's length long.
    // "%" and "_" of the text match themselves.
    QString escaped = text;
    // The backslash goes first; later it would double the ones added for "%" and "_". For example,
    // "50%" becomes "50\%" and the pattern "%50\%%".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const QString pattern = QLatin1Char('%') + escaped + QLatin1Char('%');
    // Binds follow the order of the question marks: six times the raw text for INSTR and LENGTH,
    // then the book URL, then the pattern for each LIKE. INSTR knows no wildcards, so it gets the
    // unescaped text. A match at 25 starts its snippet at 15; one at 4 gives -6, which MAX raises
    // to 1.
    std::vector<db::SqlValue> binds(6, text);
    binds.emplace_back(bookUrl);
    binds.emplace_back(pattern);
    binds.emplace_back(pattern);
    co_return co_await db().customSelect(
        QStringLiteral("SELECT \"url\", \"title\", \"pure_title\", \"book_url\", "
                       "INSTR(\"content\", ?) AS \"pos\", INSTR(\"pure_content\", ?) AS \"pure_pos\", "
                       "SUBSTR(\"content\", MAX(INSTR(\"content\", ?) - 10, 1), 30 + LENGTH(?)) AS \"content\", "
                       "SUBSTR(\"pure_content\", MAX(INSTR(\"pure_content\", ?) - 10, 1), 30 + LENGTH(?)) AS "
                       "\"pure_content\" "
                       "FROM \"chapter_contents\" WHERE \"book_url\" = ? AND (\"pure_content\" LIKE ? ESCAPE '\\' OR "
                       "\"content\" LIKE ? ESCAPE '\\');"),
        std::move(binds));
}
