/*
 * Checks the per-book settings kept as JSON text in Book::readConfig, the mapping of a book url to
 * a file path, and the lookup of a book's source. The setters change the Book in memory at once,
 * and their database writes are not awaited, so a test that looks at the row first waits for the
 * shelf events. The source lookup is fed from three places: the source the book already holds, the
 * JSON in its customIntro, and the source table. Each test runs on the data folder and databases
 * that Fixture sets up.
 */
#include "business/bookprops/BookProps.h"
#include "business/dbm/BookSourceDbm.h"

#include "fs/Folder.h"
#include "tests/business/bookprops/BookPropsTestUtil.h"

#include <QDir>

using namespace bookpropstest;

namespace {

class BookPropsTest : public Fixture
{
};

TEST_F(BookPropsTest, GettersOfEmptyDamagedAndForeignConfigs)
{
    struct Case {
        const char *name;
        QString config;
    };
    // A config that can't be read counts as having no settings at all: tooDeep holds a plain
    // pin:true, yet the 100 nested arrays beside it make pin() answer false. Values of another
    // type are not converted, so in wrongTypes pin:1 is not true and theme:7 is no theme.
    const std::vector<Case> cases {
        { "empty", QString() },
        { "notJson", QStringLiteral("{pin: true") },
        { "notObject", QStringLiteral("[true]") },
        { "wrongTypes", QStringLiteral(R"({"pin":1,"visited":"yes","theme":7,"opencc":null,"replaceRuleIds":[1]})") },
        { "tooDeep", QStringLiteral("{\"pin\":true,\"x\":") + QString(100, u'[') + QString(100, u']') + u'}' },
    };
    for (const Case &c : cases) {
        Book b = book(QStringLiteral("a"));
        b.readConfig = c.config;
        EXPECT_FALSE(BookProps::pin(b)) << c.name;
        EXPECT_FALSE(BookProps::visited(b)) << c.name;
        EXPECT_FALSE(BookProps::renamed(b)) << c.name;
        EXPECT_TRUE(BookProps::theme(b).isEmpty()) << c.name;
        EXPECT_TRUE(BookProps::opencc(b).isEmpty()) << c.name;
        EXPECT_TRUE(BookProps::replaceRuleIds(b).isEmpty()) << c.name;
    }
}

TEST_F(BookPropsTest, SettersKeepOtherKeysAndWriteTheColumn)
{
    Book b = book(QStringLiteral("a"));
    b.readConfig = QStringLiteral(R"({"theme":"dark","createTime":5,"extra":{"k":[1,2]}})");
    store(b);
    ShelfEvents events;

    BookProps::setPin(b, true);
    BookProps::setOpencc(b, QStringLiteral("s2t"));
    BookProps::setReplaceRuleIds(b, QStringLiteral("[1, 3]"));
    BookProps::setVisited(b);
    BookProps::setRenamed(b);
    BookProps::setCreateTime(b, 42); // memory only
    EXPECT_TRUE(BookProps::pin(b));
    EXPECT_TRUE(BookProps::visited(b));
    EXPECT_TRUE(BookProps::renamed(b));
    EXPECT_TRUE(b.isRenamed());
    EXPECT_EQ(BookProps::theme(b), QStringLiteral("dark"));
    EXPECT_EQ(BookProps::opencc(b), QStringLiteral("s2t"));
    EXPECT_EQ(BookProps::replaceRuleIds(b), QStringLiteral("[1, 3]"));
    // The text is compared as a whole, so key order counts: a changed key keeps its place
    // (createTime goes from 5 to 42 where it stood), and new keys are appended in the order of the
    // calls.
    EXPECT_EQ(b.readConfig,
        QStringLiteral(R"({"theme":"dark","createTime":42,"extra":{"k":[1,2]},"pin":true,"opencc":"s2t",)"
                       R"("replaceRuleIds":"[1, 3]","visited":true,"renamed":true})"));

    // The writes are not awaited: they land in order, each with its event.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.seen.size() == 5; }));
    // Six setters ran but only five of them write, so the row is complete after five events. It
    // still holds createTime 5 while the copy in memory has 42.
    const Book row = stored(QStringLiteral("a"));
    EXPECT_TRUE(BookProps::pin(row));
    EXPECT_TRUE(BookProps::renamed(row));
    EXPECT_EQ(BookProps::replaceRuleIds(row), QStringLiteral("[1, 3]"));
    EXPECT_TRUE(row.readConfig.contains(QStringLiteral("\"createTime\":5")));

    BookProps::setPin(b, false);
    BookProps::setTheme(b, QString());
    EXPECT_FALSE(BookProps::pin(b));
    EXPECT_TRUE(BookProps::theme(b).isEmpty());
}

TEST_F(BookPropsTest, SetterOnDamagedConfigWritesAFreshObject)
{
    Book b = book(QStringLiteral("a"));
    b.readConfig = QStringLiteral("{broken");
    BookProps::setPin(b, true);
    EXPECT_EQ(b.readConfig, QStringLiteral(R"({"pin":true})"));
}

TEST_F(BookPropsTest, FileStaysInsideTheBooksFolder)
{
    const QString folder = QDir(Folder::book().directory()).absolutePath();
    Book b = book(QStringLiteral("story.txt"));
    EXPECT_EQ(BookProps::file(b), folder + QStringLiteral("/story.txt"));
    // A url that climbs out of the folder, is absolute or is empty gives no path at all, not a
    // corrected one inside the folder.
    for (const char *escaping : { "../outside.txt", "/etc/passwd", "" }) {
        b.bookUrl = QString::fromUtf8(escaping);
        EXPECT_TRUE(BookProps::file(b).isEmpty()) << escaping;
    }
}

TEST_F(BookPropsTest, BookSourceFromHeldThenIntroThenStored)
{
    BookSource stored;
    stored.bookSourceUrl = QStringLiteral("https://stored.example");
    stored.bookSourceName = QStringLiteral("Stored");
    stored.enabled = false;
    await(Dbm::source()->add(stored));

    // From the table by origin (a disabled source counts): held and written into the row.
    auto fromTable = std::make_shared<Book>(book(QStringLiteral("t")));
    fromTable->origin = stored.bookSourceUrl;
    store(*fromTable);
    auto s = await(BookProps::bookSource(fromTable));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bookSourceName, QStringLiteral("Stored"));
    // Compares pointers: the book must now hold the very object that was returned, not an equal
    // copy.
    EXPECT_EQ(fromTable->source, s);
    // Qualified because the local BookSource named stored hides the fixture's method.
    const Book row = Fixture::stored(QStringLiteral("t"));
    EXPECT_EQ(row.originName, QStringLiteral("Stored"));
    EXPECT_EQ(BookSource::fromString(row.customIntro)->bookSourceUrl, stored.bookSourceUrl);

    // A deleted source still comes from the JSON the book carries.
    auto fromIntro = std::make_shared<Book>(book(QStringLiteral("i")));
    fromIntro->origin = QStringLiteral("https://deleted.example");
    fromIntro->customIntro = QStringLiteral(R"({"bookSourceUrl":"https://deleted.example","bookSourceName":"Gone"})");
    auto fromJson = await(BookProps::bookSource(fromIntro));
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->bookSourceName, QStringLiteral("Gone"));
    EXPECT_EQ(await(BookProps::bookSource(fromIntro)), fromJson); // now held

    // Neither: none, and a damaged intro is no source.
    auto none = std::make_shared<Book>(book(QStringLiteral("n")));
    none->origin = QStringLiteral("https://nowhere.example");
    none->customIntro = QStringLiteral("{not json");
    EXPECT_FALSE(await(BookProps::bookSource(none)));
}

} // namespace
