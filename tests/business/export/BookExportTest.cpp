/*
 * Checks how books are written out: as one text file, as an archive of several, and as a JSON list
 * with their sources. The helpers build books in memory and store chapter texts in the database,
 * which is where the export finds them. Chapters and texts are tied together by chapter URL and
 * book URL, so both helpers must be given the same pair. Expected files are compared whole, which
 * fixes the blank lines between chapters as well as the order.
 */
#include "business/export/BookExport.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/model/Records.h"
#include "fs/FsEntities.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using testsupport::await;
using testsupport::zipEntries;

namespace {

// A data folder in the test home.
class BookExportTest : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
};

// Leaves the chapter without text; the text comes from a row stored with the same two URLs. With
// isGain at 0 the chapter counts as not cached.
std::shared_ptr<Chapter> chapter(const QString &bookUrl, const QString &url, const QString &title, qint64 isGain = 1)
{
    auto c = std::make_shared<Chapter>();
    c->bookUrl = bookUrl;
    c->url = url;
    c->title = title;
    c->isGain = isGain;
    return c;
}

// The default cleaned forms are empty strings, for which the export falls back to the raw title
// and text.
void storeText(const QString &bookUrl, const QString &url, const QString &title, const QString &content,
    const QString &pureTitle = {}, const QString &pureContent = {})
{
    ChapterContent row;
    row.url = url;
    row.bookUrl = bookUrl;
    row.title = title;
    row.content = content;
    row.pureTitle = pureTitle;
    row.pureContent = pureContent;
    await(Dbm::_getContentDbm().content()->upsert(row));
}

// The third chapter has isGain 0 and no stored row, so it stands for a chapter not yet fetched.
// The chapter URLs 1 and 2 repeat from book to book; the book URL made from the name keeps the
// rows apart.
std::shared_ptr<Book> bookWithTexts(const QString &name)
{
    auto b = std::make_shared<Book>();
    b->name = name;
    b->bookUrl = name + QStringLiteral(".txt");
    b->origin = b->bookUrl;
    b->chapters = { chapter(b->bookUrl, QStringLiteral("1"), QStringLiteral("一")),
        chapter(b->bookUrl, QStringLiteral("2"), QStringLiteral("二")),
        chapter(b->bookUrl, QStringLiteral("3"), QStringLiteral("三"), 0) };
    storeText(b->bookUrl, QStringLiteral("1"), QStringLiteral("一"), QStringLiteral("raw one"));
    storeText(b->bookUrl, QStringLiteral("2"), QStringLiteral("二"), QStringLiteral("raw two"));
    return b;
}

// Returns a marker instead of an empty string on failure, so that a missing file cannot look like
// an empty export.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

TEST_F(BookExportTest, ChapterBlockPrefersTheCleanedForms)
{
    struct Case {
        const char *name;
        std::optional<QString> pureTitle, pureContent, content;
        QString expected;
    };
    // A block is the title, a blank line, the text and another blank line. An unset field and an
    // empty one both lead to the fallback, and a chapter without text still gives its title
    // followed by four line breaks.
    const std::vector<Case> cases {
        { "cleaned title and text", QStringLiteral("壹"), QStringLiteral("clean"), QStringLiteral("raw"),
            QStringLiteral("壹\n\nclean\n\n") },
        { "empty cleaned forms", QString(), QString(), QStringLiteral("raw"), QStringLiteral("一\n\nraw\n\n") },
        { "no text at all", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("一\n\n\n\n") },
    };
    for (const Case &c : cases) {
        Chapter ch;
        ch.title = QStringLiteral("一");
        ch.pureTitle = c.pureTitle;
        ch.pureContent = c.pureContent;
        ch.content = c.content;
        EXPECT_EQ(BookExport::chapterBlock(ch), c.expected) << c.name;
    }
}

TEST_F(BookExportTest, TextOfABookFromStoredTextsOnly)
{
    auto b = bookWithTexts(QStringLiteral("书"));
    EXPECT_EQ(BookExport::uncachedCount(*b), 1);
    const QString path = QDir(testsupport::homeDir()).filePath(QStringLiteral("out.txt"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The old content is longer than the export, so any of it left behind would show up after the
    // last chapter.
    stale.write(QByteArray(5000, 'x'));
    stale.close();
    EXPECT_TRUE(await(BookExport::saveTo(b, path)));
    // The uncached chapter keeps its place with its title and an empty text.
    EXPECT_EQ(readAll(path), QStringLiteral("一\n\nraw one\n\n二\n\nraw two\n\n三\n\n\n\n"));

    // Without chapters in memory the stored list is read.
    await(Dbm::chapter()->upsertAll({ *b->chapters[1] }));
    // Has the book URL but no chapters. Since only the second chapter was put in the stored list,
    // the first is missing from the output although its text is stored.
    auto bare = std::make_shared<Book>();
    bare->bookUrl = b->bookUrl;
    EXPECT_TRUE(await(BookExport::saveTo(bare, path)));
    EXPECT_EQ(readAll(path), QStringLiteral("二\n\nraw two\n\n"));

    // A folder that does not exist is reported as false, not as an exception.
    EXPECT_FALSE(
        await(BookExport::saveTo(b, QDir(testsupport::homeDir()).filePath(QStringLiteral("no/such/dir.txt")))));

    // One book's file is named after the book, cleaned.
    b->name = QStringLiteral("a/../书");
    // The rename does not lose the texts, since they are found by the unchanged book URL. Each
    // slash and the pair of dots becomes one underscore, so a/../书 gives a___书.
    const auto exported = await(BookExport::exportText(b, testsupport::homeDir()));
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(*exported, QDir(testsupport::homeDir()).filePath(QStringLiteral("a___书.txt")));
    EXPECT_EQ(readAll(*exported), QStringLiteral("一\n\nraw one\n\n二\n\nraw two\n\n三\n\n\n\n"));
}

TEST_F(BookExportTest, FileNamesAreCleanedAndUnique)
{
    // Shared by the calls below, each of which adds the name it hands out. The order of the cases
    // therefore matters: the second 书 becomes 书 (2) because the first is taken.
    QSet<QString> taken;
    const std::vector<std::pair<QString, QString>> cases {
        { QStringLiteral("书"), QStringLiteral("书.txt") }, { QStringLiteral("书"), QStringLiteral("书 (2).txt") },
        { QStringLiteral("书"), QStringLiteral("书 (3).txt") },
        { QStringLiteral("../../evil"), QStringLiteral("____evil.txt") },
        { QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d.txt") },
        { QStringLiteral(".."), QStringLiteral("_.txt") }, { QString(), QStringLiteral("book.txt") },
        { QStringLiteral("Book"), QStringLiteral("Book (2).txt") }, // "book.txt" is taken, whatever the case
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(BookExport::exportFileName(name, taken), expected) << name.toStdString();
}

TEST_F(BookExportTest, TwoBooksOfTheSameNameGiveTwoEntries)
{
    auto first = bookWithTexts(QStringLiteral("同名"));
    auto second = std::make_shared<Book>();
    second->name = QStringLiteral("同名");
    second->bookUrl = QStringLiteral("other.txt");
    second->chapters = { chapter(second->bookUrl, QStringLiteral("x"), QStringLiteral("只一章")) };
    storeText(second->bookUrl, QStringLiteral("x"), QStringLiteral("只一章"), QStringLiteral("正文"));
    // The copy keeps the book URL and the chapters, so its text is found without storing another
    // row.
    auto escaping = std::make_shared<Book>(*second);
    escaping->name = QStringLiteral("../逃出");

    const QString work = QDir(testsupport::homeDir()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The same folder is given for both paths, so the listing further down would show a text file
    // left behind in either role. The time is passed in to make the archive name predictable.
    const auto result = await(BookExport::exports({ first, second, escaping }, work, work, time));
    EXPECT_EQ(result.archivePath, QDir(work).filePath(QStringLiteral("books-20260304050607.zip")));
    // The names are given without the extension, in the order of the books.
    EXPECT_EQ(result.names, (QStringList { "同名", "同名 (2)", "__逃出" }));
    const auto entries = zipEntries(result.archivePath);
    // Stops here on a wrong count, because the lookups by name below would throw on a missing
    // entry.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at(QStringLiteral("同名.txt")), QStringLiteral("一\n\nraw one\n\n二\n\nraw two\n\n三\n\n\n\n"));
    EXPECT_EQ(entries.at(QStringLiteral("同名 (2).txt")), QStringLiteral("只一章\n\n正文\n\n"));
    EXPECT_TRUE(entries.count(QStringLiteral("__逃出.txt")));
    // Only the archive is left behind.
    EXPECT_EQ(QDir(work).entryList(QDir::Files), (QStringList { "books-20260304050607.zip" }));

    // Nothing written: no archive.
    const auto none = await(BookExport::exports({ first }, QDir(work).filePath(QStringLiteral("missing")), work, time));
    EXPECT_TRUE(none.archivePath.isEmpty());
    EXPECT_TRUE(none.names.isEmpty());
}

TEST_F(BookExportTest, BookListHoldsEachBookWithItsSource)
{
    BookSource source;
    source.bookSourceUrl = QStringLiteral("https://shelf.example.test");
    source.bookSourceName = QStringLiteral("Shelf test");
    await(Dbm::source()->add(source));
    auto web = std::make_shared<Book>();
    web->name = QStringLiteral("Web");
    web->bookUrl = QStringLiteral("https://shelf.example.test/b/1");
    // The origin equal to the source's URL is what links a book to its source. The local book's
    // origin is its own file name, so its source comes out as null.
    web->origin = source.bookSourceUrl;
    auto local = std::make_shared<Book>();
    local->name = QStringLiteral("Local");
    local->bookUrl = local->origin = QStringLiteral("local.txt");
    local->originName = QStringLiteral("TXT");

    const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5));
    const auto path = await(BookExport::shareList({ web, local }, testsupport::homeDir(), time));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->endsWith(QStringLiteral("/ShuDan-20260102030405.json")));
    const QString text = readAll(*path);
    // The list is written as compact JSON on a single line.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    const ojson doc = ojson::parse(text.toStdString());
    ASSERT_EQ(doc.size(), 1u);
    const ojson &list = doc.at("bookList");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["source"]["bookSourceName"], "Shelf test");
    EXPECT_EQ(list[0]["book"]["bookUrl"], "https://shelf.example.test/b/1");
    EXPECT_TRUE(list[1]["source"].is_null());
    std::vector<std::string> keys;
    for (const auto &item : list[1]["book"].items())
        keys.push_back(item.key());
    // The order of the keys is checked too; sorted keys would begin with author instead of
    // bookUrl.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "bookUrl", "tocUrl", "origin", "originName", "name", "author", "kind", "customTag",
            "coverUrl", "intro", "charset", "type" }));
}

} // namespace
