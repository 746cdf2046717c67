/*
 * Checks the chapter list of a book, the making of a stored text from a chapter, and the saved
 * texts with their search. Chapters and texts are found by book URL and chapter URL together, so
 * the tests let two books share a chapter URL or keep a second book beside the first to show that
 * it stays untouched. The chapter manager's flag writes change the object passed in as well as the
 * row, and announce themselves with a ReadEvent. The texts live in the content database and are
 * read through its own manager.
 */
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

using namespace dbmtest;

namespace {

class ChapterDbmTest : public DbmFixture
{
};

Chapter chapter(const QString &bookUrl, const QString &url, qint64 index)
{
    Chapter c;
    c.bookUrl = bookUrl;
    c.url = url;
    c.index = index;
    c.title = QStringLiteral("T") + url;
    return c;
}

TEST_F(ChapterDbmTest, ListsAndFlagWritesOfOneBook)
{
    Recorder events;
    auto dbm = Dbm::chapter();
    // The chapters go in out of order, so the list below is right only if it is sorted by index.
    // The URL c1 occurs in both books on purpose.
    await(dbm->upsertAll({ chapter("b1", "c2", 2), chapter("b1", "c1", 1), chapter("b2", "c1", 0) }));
    QStringList order;
    for (const Chapter &c : await(dbm->gets(QStringLiteral("b1"))))
        order << c.url;
    EXPECT_EQ(order, (QStringList { "c1", "c2" }));
    EXPECT_TRUE(await(dbm->get(QStringLiteral("b2"), QStringLiteral("c1"))).has_value());
    EXPECT_FALSE(await(dbm->get(QStringLiteral("b2"), QStringLiteral("c2"))).has_value());

    // The flags change the chapter of that book only, though another book shares its URL.
    Chapter c = chapter("b1", "c1", 1);
    EXPECT_TRUE(await(dbm->gain(c)));
    EXPECT_EQ(c.isGain, 1);
    EXPECT_EQ(await(dbm->get(QStringLiteral("b1"), QStringLiteral("c1")))->isGain, 1);
    EXPECT_EQ(await(dbm->get(QStringLiteral("b2"), QStringLiteral("c1")))->isGain, 0);
    c.isRead = 1;
    // Writes the flags as they stand in the object; the event therefore carries both, read and
    // gain, as true.
    EXPECT_TRUE(await(dbm->updateStatus(c)));
    EXPECT_EQ(await(dbm->get(QStringLiteral("b1"), QStringLiteral("c1")))->isRead, 1);
    // Clears the read flag along with the gain flag, in the object and in the row.
    EXPECT_TRUE(await(dbm->removeGain(c)));
    EXPECT_EQ(c.isRead, 0);
    const auto cleared = await(dbm->get(QStringLiteral("b1"), QStringLiteral("c1")));
    EXPECT_EQ(cleared->isRead, 0);
    EXPECT_EQ(cleared->isGain, 0);
    Chapter missing = chapter("b9", "c9", 0);
    // No row matches, so the result is false, but the object has already been changed and the
    // event is fired all the same. Callers must look at the result to know whether anything was
    // stored.
    EXPECT_FALSE(await(dbm->gain(missing)));
    EXPECT_EQ(missing.isGain, 1);
    EXPECT_EQ(events.take(),
        (QStringList { "ReadEvent{boolUrl: b1, chapterUrls: [c1], read: null, gain: true}",
            "ReadEvent{boolUrl: b1, chapterUrls: [c1], read: true, gain: true}",
            "ReadEvent{boolUrl: b1, chapterUrls: [c1], read: false, gain: false}",
            "ReadEvent{boolUrl: b9, chapterUrls: [c9], read: null, gain: true}" }));

    // An empty book URL deletes nothing.
    EXPECT_EQ(await(dbm->remove(QString())), 0);
    EXPECT_EQ(await(dbm->remove(QStringLiteral("b1"))), 2);
    EXPECT_EQ(await(dbm->gets(QStringLiteral("b2"))).size(), 1u);
}

TEST(FormChapter, RemovesTheTitleFromTheStartOnly)
{
    struct Case {
        const char *name;
        const char *title;
        const char *content;
        const char *expected;
    };
    // Each case covers one rule. " chapter ONE " still matches "Chapter One" because the title is
    // trimmed and letter case ignored; "1.2" does not match "1x2" because the title is taken
    // literally; and of the two "Rain" at a line start or later, only the leading one is removed.
    // What remains is trimmed, as the empty title shows.
    const Case cases[] = {
        { "titleLine", "Chapter 1", "  Chapter 1\n\nText of one.\n", "Text of one." },
        { "anyLetterCase", " chapter ONE ", "Chapter One\nbody", "body" },
        { "repeatInsideKept", "Rain", "Rain\nThe rain fell. Rain again.", "The rain fell. Rain again." },
        { "regexCharactersLiteral", "1.2 (part", "1.2 (part\nbody 1x2 (part", "body 1x2 (part" },
        { "dotIsNoWildcard", "1.2", "1x2 body", "1x2 body" },
        { "titleNotAtStart", "End", "body\nEnd", "body\nEnd" },
        { "emptyTitle", "", "  body  ", "body" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Chapter ch;
        ch.url = QStringLiteral("u");
        ch.bookUrl = QStringLiteral("b");
        ch.title = QString::fromUtf8(c.title);
        ch.content = QString::fromUtf8(c.content);
        const ChapterContent stored = ChapterContent::formChapter(ch);
        EXPECT_EQ(stored.content, QString::fromUtf8(c.expected));
        // The chapter passed in is rewritten as well, so its text and the stored one agree
        // afterwards.
        EXPECT_EQ(ch.content, stored.content);
        EXPECT_EQ(stored.title, ch.title);
    }
    Chapter bare;
    bare.title = QStringLiteral("T");
    // Without content the stored text is empty, but the chapter's own content stays unset and does
    // not become an empty string.
    const ChapterContent empty = ChapterContent::formChapter(bare);
    EXPECT_EQ(empty.content, QString());
    EXPECT_FALSE(bare.content.has_value());
    EXPECT_EQ(empty.toString(),
        QStringLiteral(R"({"url":"","bookUrl":"","title":"T","content":"","pureTitle":"","pureContent":""})"));
}

TEST_F(ChapterDbmTest, StoredTextsAndTheirSearch)
{
    auto texts = Dbm::_getContentDbm().content();
    auto item = [](const char *url, const char *book, const char *content, const char *pure = "") {
        return ChapterContent { QString::fromUtf8(url), QString::fromUtf8(book), QStringLiteral("Title"),
            QString::fromUtf8(content), QString(), QString::fromUtf8(pure) };
    };
    await(texts->upsertAll({}));
    await(texts->upsert(item("old", "b1", "stale")));
    await(texts->upsert(item("keep", "b2", "other book")));
    // Storing a list replaces the texts of the book it belongs to: "old" of b1 is gone afterwards,
    // while "keep" of b2 stays.
    await(texts->upsertAll({ item("c1", "b1", "Needle at the start and more text after it"),
        item("c2", "b1", "0123456789abcdefghij needle in the middle of a long line of text", "Pure NEEDLE"),
        item("c3", "b1", "nothing here") }));
    EXPECT_FALSE(await(texts->get(QStringLiteral("old"), QStringLiteral("b1"))).has_value());
    EXPECT_TRUE(await(texts->get(QStringLiteral("keep"), QStringLiteral("b2"))).has_value());

    // An empty book URL or an empty keyword finds nothing, where a bare LIKE pattern would match
    // every text.
    EXPECT_TRUE(await(texts->search(QString(), QStringLiteral("x"))).empty());
    EXPECT_TRUE(await(texts->search(QStringLiteral("b1"), QString())).empty());
    const auto hits = await(texts->search(QStringLiteral("b1"), QStringLiteral("needle")));
    ASSERT_EQ(hits.size(), 2u);
    // LIKE ignores ASCII case, INSTR does not.
    EXPECT_EQ(hits[0].text(QStringLiteral("url")), QStringLiteral("c1"));
    EXPECT_EQ(hits[0].integer(QStringLiteral("pos")), 0);
    // Positions count from 1, and 0 means no match in the same letter case. Twenty characters and
    // a space precede the word, hence 22; the excerpt begins ten characters earlier, at the "b" in
    // position 12, and is 36 characters long.
    EXPECT_EQ(hits[1].integer(QStringLiteral("pos")), 22);
    EXPECT_EQ(hits[1].text(QStringLiteral("content")), QStringLiteral("bcdefghij needle in the middle of a "));
    // The text holds "NEEDLE", which differs in case from the keyword, so its position is 0 too.
    EXPECT_EQ(hits[1].integer(QStringLiteral("pure_pos")), 0);
    const auto first = await(texts->search(QStringLiteral("b1"), QStringLiteral("Needle")));
    // With the letter case of the text the position is 1. Nothing precedes the word, so the
    // excerpt starts at the word itself and is again 36 characters long.
    EXPECT_EQ(first[0].integer(QStringLiteral("pos")), 1);
    EXPECT_EQ(first[0].text(QStringLiteral("content")), QStringLiteral("Needle at the start and more text af"));
    // "_" and "%" in a keyword match themselves, not any character.
    EXPECT_TRUE(await(texts->search(QStringLiteral("b1"), QStringLiteral("n_thing"))).empty());
    EXPECT_TRUE(await(texts->search(QStringLiteral("b1"), QStringLiteral("%"))).empty());

    // The count takes in all three texts of the book, though only c2 had a pure text to clear.
    EXPECT_EQ(await(texts->removePure(QStringLiteral("b1"))), 3);
    EXPECT_EQ(await(texts->get(QStringLiteral("c2"), QStringLiteral("b1")))->pureContent, QString());
    // Both URLs must match; with an empty book URL the text stays.
    EXPECT_EQ(await(texts->remove(QStringLiteral("c1"), QString())), 0);
    EXPECT_EQ(await(texts->remove(QStringLiteral("c1"), QStringLiteral("b1"))), 1);
    EXPECT_EQ(await(texts->removeBook(QString())), 0);
    // Two are left of the three, since c1 was removed just before.
    EXPECT_EQ(await(texts->removeBook(QStringLiteral("b1"))), 2);
}

} // namespace
