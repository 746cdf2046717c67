/*
 * Tests how a TXT file becomes a book: decoding its bytes, splitting the text into chapters at
 * title lines, storing the chapter texts and cutting them again from the file by offset. Some
 * tests give a string straight to BookOnTxt::splitText; others write a file into the book folder,
 * make a Book from its name and load it with loadFromTxt or through BookOnRead. The fixture
 * prepares the shared services before each test. Preferences and database are reached through
 * shared objects, so tests that depend on a setting or a row write it themselves.
 */
#include "business/localbook/BookOnTxt.h"
#include "business/localbook/LocalBookCheck.h"

#include "business/book/BookOnRead.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/prefs/Prefs.h"
#include "core/StringExt.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// Chinese numeral for 0 to 99; from 100 on the tens digit would index past the ten digits. A
// leading one is dropped before the ten: 10 gives 十, 15 gives 十五, 20 gives 二十 and 42 gives 四十二.
QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (n < 10)
        return digits.at(n);
    QString out = n / 10 == 1 ? QString() : QString(digits.at(n / 10));
    out += QStringLiteral("十");
    if (n % 10)
        out += digits.at(n % 10);
    return out;
}

// A preface, then 99 chapters; every tenth body holds a hit of the title pattern that does not
// start with "第".
QString ninetyNineChapters()
{
    // The preface becomes a chapter of its own, so a split gives 100 chapters and chapter n sits
    // at index n. Tests rely on this when they look at chapters[5] or chapters[10].
    QString text = QStringLiteral("序言\n这是一本书的前言，写在第一章之前。\n");
    for (int i = 1; i <= 99; ++i) {
        text += QStringLiteral("第%1章 标题%2\n").arg(chineseNumber(i)).arg(i);
        text += QStringLiteral("他走了很远的路。\n");
        // Holds for 10, 20 and so on to 90. The line contains 十回, a numeral followed by a closing
        // word, so a search that took it for a title would raise the count above 100.
        if (i % 10 == 0)
            text += QStringLiteral("两人又战了三十回合\n");
        text += QStringLiteral("天黑了。\n");
    }
    return text;
}

QStringList titles(const ChapterList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->title;
    return out;
}

QStringList urls(const ChapterList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->url;
    return out;
}

// The default pattern is searched only in lines where a closing word follows a numeral; the
// same expression under another pattern text is searched everywhere. Both split alike.
void expectSameAsSearchedEverywhere(const Book &book, const QString &text)
{
    // The added group does not capture, so it changes the pattern's text but neither its matches
    // nor the numbers of its groups.
    const QRegularExpression everywhere(QStringLiteral("(?:") + BookExp::chapter().pattern() + u')');
    // If the two compared equal, both splits would take the same path and the comparison below
    // would prove nothing.
    ASSERT_NE(everywhere, BookExp::chapter());
    const ChapterList fast = BookOnTxt::splitText(book, text, BookExp::chapter(), 10000);
    const ChapterList full = BookOnTxt::splitText(book, text, everywhere, 10000);
    // Equal title lists also mean equal lengths, which makes indexing `full` by the positions of
    // `fast` valid in the loop.
    ASSERT_EQ(titles(fast), titles(full));
    for (qsizetype i = 0; i < fast.size(); ++i) {
        SCOPED_TRACE(fast[i]->title.toStdString());
        EXPECT_EQ(fast[i]->start, full[i]->start);
        EXPECT_EQ(fast[i]->end, full[i]->end);
        EXPECT_EQ(fast[i]->content, full[i]->content);
        EXPECT_EQ(fast[i]->url, full[i]->url);
    }
}

class TxtBookTest : public ::testing::Test
{
protected:
    void SetUp() override { localbooktest::setUpServices(); }

    // The file is written first and the Book is then made from its name alone; the chapters stay
    // unloaded until a test asks for them.
    std::shared_ptr<Book> book(const QString &fileName, const QByteArray &data)
    {
        localbooktest::writeBookFile(fileName, data);
        return std::make_shared<Book>(bookFromTxt(fileName));
    }
    // Splits without a file: the name serves just to make a Book. The limit is passed in, so the
    // stored chapterMaxLen does not affect these tests.
    ChapterList splitText(const QString &text, int maxLen = 10000)
    {
        return BookOnTxt::splitText(bookFromTxt(QStringLiteral("t.txt")), text, BookExp::chapter(), maxLen);
    }
};

TEST_F(TxtBookTest, NinetyNineTitlesInEveryEncodingWithAPreface)
{
    const QString text = ninetyNineChapters();
    // The bytes FF FE mark little-endian UTF-16. They fit the units appended next on a
    // little-endian host, where text.utf16() has that order in memory.
    QByteArray utf16 = QByteArray::fromHex("fffe");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QList<std::pair<QString, QByteArray>> files { { QStringLiteral("utf8.txt"), text.toUtf8() },
        { QStringLiteral("gbk.txt"), QByteArray(gbk.encode(text)) }, { QStringLiteral("utf16.txt"), utf16 } };
    for (const auto &[name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        auto b = book(name, data);
        // Filled by the callback, to check that the listener hears of the same 100 chapters that
        // end up in the book.
        ChapterList heard;
        await(BookOnTxt::loadFromTxt(b, [&heard](ChapterList list) { heard = list; }));
        const QStringList t = titles(b->chapters);
        ASSERT_EQ(t.size(), 100);
        EXPECT_EQ(heard.size(), 100);
        EXPECT_EQ(t.front(), QStringLiteral("序言"));
        EXPECT_EQ(t[1], QStringLiteral("第一章 标题1"));
        EXPECT_EQ(t[99], QStringLiteral("第九十九章 标题99"));
        expectSameAsSearchedEverywhere(*b, *b->fileText);
        EXPECT_FALSE(t.join(u'|').contains(QStringLiteral("回合")));
        // Chapter 10 keeps the line that looks like a title in its body, and the line break after
        // the last line is gone.
        EXPECT_EQ(*b->chapters[10]->content, QStringLiteral("他走了很远的路。\n两人又战了三十回合\n天黑了。"));
        // The URL is made of the book's name, the chapter's place counted from 1 and the MD5 of
        // its title. The chapter at index 1 is therefore number 2.
        EXPECT_EQ(b->chapters[1]->url, b->name + QStringLiteral("_2_") + StringExt::md5Code(t[1]));
        // Every text is stored; the offsets cut the same text again from the file.
        const auto row = await(Dbm::_getContentDbm().content()->get(b->chapters[5]->url, b->bookUrl));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->content, QStringLiteral("他走了很远的路。\n天黑了。"));
        // The copy keeps `start` and `end` but loses its text, and the fresh Book has not been
        // loaded, so the text has to come from the file. The comparison trims it, as a cut by
        // offset may include the line breaks around the body.
        Chapter again = *b->chapters[5];
        again.content.reset();
        Book fresh = bookFromTxt(name);
        ChapterOnTxt::loadContentFromTxt(again, fresh);
        EXPECT_EQ(again.content->trimmed(), QStringLiteral("他走了很远的路。\n天黑了。"));
    }
}

TEST_F(TxtBookTest, SearchingOnlyLinesWithAClosingWordSplitsAlike)
{
    // Titles sit in the middle of the line here, so this covers the restricted search where one
    // line is as large as a whole book.
    QString longLine; // one line of 300,000 characters with titles inside
    for (int i = 1; i <= 30; ++i)
        longLine += QStringLiteral("第%1章 长行").arg(i) + QString(10000, u'字');
    // The seven forms take turns by i % 7, and each third line ends in a lone carriage return. The
    // body line holds 三回 and 十章, closing words after numerals in running text.
    QString mixed; // titles with and without closing words, their spacing and line breaks
    for (int i = 1; i <= 40; ++i) {
        const QStringList heads { QStringLiteral("第%1章 标题").arg(i), QStringLiteral("第 %1 回　回目").arg(i),
            QStringLiteral("卷%1 没有结尾字").arg(i), QStringLiteral("第%1　　　　　节").arg(i),
            QStringLiteral("第%1      章 六个空格").arg(i), QStringLiteral("Chapter %1").arg(i),
            QStringLiteral("　　他回来了，第%1天。").arg(i) };
        mixed += heads[i % heads.size()] + (i % 3 == 0 ? QStringLiteral("\r") : QStringLiteral("\r\n"));
        mixed += QStringLiteral("正文，说了三回，写了十章，情节曲折。\n");
    }
    // A count of -1 leaves the number of chapters unchecked and just compares the two searches.
    // The text without titles has 3,000 lines of 7 characters, so its 21,000 characters are cut
    // into 3 pieces at a limit of 10,000. In the last case the title ends the text and starts no
    // chapter, which leaves 1.
    const struct {
        const char *name;
        QString text;
        qsizetype chapters;
    } cases[] = {
        { "titles and hits in bodies", ninetyNineChapters(), 100 },
        { "titles with and without closing words", mixed, -1 },
        { "no titles", QStringLiteral("开头一句话。\n").repeated(3000), 3 },
        { "closing words without numerals", QStringLiteral("他回来了。\n章法与情节。\n").repeated(50), 1 },
        { "one huge line", longLine, -1 },
        { "a title ending the text without a break", QStringLiteral("序\n正文\n第二十章 终"), 1 },
    };
    const Book book = bookFromTxt(QStringLiteral("alike.txt"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsSearchedEverywhere(book, c.text);
        if (c.chapters >= 0)
            EXPECT_EQ(splitText(c.text).size(), c.chapters);
    }
    // i = 8 picks the form at index 1, with spaces around the number and an ideographic space
    // after the closing word.
    EXPECT_TRUE(titles(splitText(mixed)).contains(QStringLiteral("第 8 回　回目")));
    // Six spaces between the number and 章 are too many for the pattern, so such a line stays part
    // of a body.
    EXPECT_FALSE(titles(splitText(mixed)).join(u'|').contains(QStringLiteral("六个空格")));
}

TEST_F(TxtBookTest, AReloadOfAnUnchangedFileKeepsTheUrls)
{
    auto b = book(QStringLiteral("same.txt"), ninetyNineChapters().toUtf8());
    await(BookOnTxt::loadFromTxt(b));
    // Stored texts are looked up by chapter URL and book URL, so a URL that changed on reload
    // would no longer find its row.
    const QStringList first = urls(b->chapters);
    auto other = std::make_shared<Book>(bookFromTxt(QStringLiteral("same.txt")));
    await(BookOnTxt::loadFromTxt(other));
    EXPECT_EQ(urls(other->chapters), first);
    // A set drops duplicates; equal sizes show that no two chapters of the book share a URL.
    EXPECT_EQ(QSet<QString>(first.cbegin(), first.cend()).size(), first.size());
}

TEST_F(TxtBookTest, TitlesDerivedWhereNoneMatches)
{
    struct Case {
        const char *name;
        QString text;
        QStringList titles;
    };
    // Text before the first matched title is named after its own first line: trimmed and cut at
    // punctuation, or cut to ten characters where a long line has none. A repeated title is merged
    // into the chapter before it when 300 characters lie between the two, but starts a new chapter
    // at 600.
    const std::vector<Case> cases {
        { "first line up to its punctuation", QStringLiteral("  Hello world. More words\nand a line"),
            { QStringLiteral("Hello world") } },
        { "first line without punctuation", QStringLiteral("短短一行\n正文。"), { QStringLiteral("短短一行") } },
        { "long first line: ten characters",
            QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三\n"),
            { QStringLiteral("一二三四五六七八九十") } },
        { "last title ends the file", QStringLiteral("第一章 开始\n正文。\n第二章 结束"),
            { QStringLiteral("第一章 开始") } },
        { "same title 300 characters apart",
            QStringLiteral("第一章 开始\n") + QString(300, u'字')
                + QStringLiteral("\n第一章 开始\n后文。\n第二章 下一\n文。"),
            { QStringLiteral("第一章 开始"), QStringLiteral("第二章 下一") } },
        { "same title 600 characters apart",
            QStringLiteral("第一章 开始\n") + QString(600, u'字')
                + QStringLiteral("\n第一章 开始\n后文。\n第二章 下一\n文。"),
            { QStringLiteral("第一章 开始"), QStringLiteral("第一章 开始"), QStringLiteral("第二章 下一") } },
        { "empty text", QString(), { QString() } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(titles(splitText(c.text)), c.titles) << c.name;

    // Index 4 is the case with 300 characters between equal titles, so a case added before it must
    // move this index. The text after the repeated title has to remain in the merged chapter.
    const ChapterList merged = splitText(cases[4].text);
    EXPECT_TRUE(merged.front()->content->endsWith(QStringLiteral("后文。"))) << merged.front()->content->toStdString();
    // Empty text still gives one chapter, with an empty title and this filler as content.
    EXPECT_EQ(*splitText(QString()).front()->content, QStringLiteral("-----"));
}

TEST_F(TxtBookTest, LongChaptersAreCutIntoNumberedPieces)
{
    // 25,000 characters of 49-character lines.
    QString body;
    // Stops at the first multiple of 49 that reaches 25,000: 511 lines, 25,039 characters.
    while (body.size() < 25000)
        body += QString(48, u'文') + u'\n';
    const QString title = QStringLiteral("第一章 长");
    const QString text = title + u'\n' + body;
    const ChapterList pieces = splitText(text);
    ASSERT_EQ(titles(pieces),
        (QStringList {
            title + QStringLiteral("-(1)"), title + QStringLiteral("-(2)"), title + QStringLiteral("-(3)") }));
    // The first piece starts right behind the title, at its line break. The title has 5
    // characters, so the pieces run from 5 to 9,022, from there to 18,038 and on to the end at
    // 25,045.
    qsizetype expectedStart = title.size();
    for (const auto &p : pieces) {
        EXPECT_EQ(p->start, expectedStart);
        // Each piece has to start where the one before ended, so no character is lost or repeated
        // between them.
        expectedStart = p->end;
        if (p != pieces.back()) {
            // Cut right after the first line break found from 9,000 characters into the piece.
            const qsizetype from = p->start + 9000;
            // In the first piece the search starts at 9,005 and finds the break at 9,021. The end
            // lies one past it, so the break belongs to the piece it closes.
            EXPECT_EQ(p->end, text.indexOf(u'\n', from) + 1);
        }
    }
    EXPECT_EQ(pieces.back()->end, text.size());

    // A stretch without line breaks or sentence ends is cut at the limit; every cut moves on.
    const QString flat = title + u'\n' + QString(25000, u'字');
    const ChapterList flatPieces = splitText(flat);
    ASSERT_EQ(flatPieces.size(), 3);
    // With no better place to cut, a piece takes the full limit. The third one gets what is left,
    // 5,001 characters counting the line break after the title.
    EXPECT_EQ(flatPieces[0]->end - flatPieces[0]->start, 10000);
    EXPECT_EQ(flatPieces[1]->end - flatPieces[1]->start, 10000);
    EXPECT_EQ(flatPieces[2]->end, flat.size());
}

TEST_F(TxtBookTest, StoredLengthLimitIsClampedToItsRange)
{
    // Values below the range are raised to 5,000 and values above it lowered to 50,000 when read;
    // writing them is not refused.
    Prefs::instance().writeInt("chapterMaxLen", 100);
    EXPECT_EQ(BookOnTxt::chapterMaxLen(), 5000);
    Prefs::instance().writeInt("chapterMaxLen", 900000);
    EXPECT_EQ(BookOnTxt::chapterMaxLen(), 50000);
    // Back to the low value, so that the load below has to split by the clamped 5,000 and not by
    // 100.
    Prefs::instance().writeInt("chapterMaxLen", 100);
    auto b = book(QStringLiteral("limit.txt"), (QStringLiteral("第一章 甲\n") + QString(12000, u'字')).toUtf8());
    await(BookOnTxt::loadFromTxt(b));
    EXPECT_EQ(b->chapters.size(), 3); // 5,000 + 5,000 + 2,000
}

TEST_F(TxtBookTest, ChosenRuleOrTheDefaultPattern)
{
    TxtTocRule rule;
    rule.name = QStringLiteral("English");
    // Anchored at both ends, yet expected to find "Chapter 2" in the middle of the text, so the
    // rule has to be applied with ^ and $ matching at line breaks.
    rule.rule = QStringLiteral("^Chapter \\d+$");
    const qint64 id = await(Dbm::txtTocRule()->add(rule));
    TxtTocRule broken;
    broken.name = QStringLiteral("broken");
    // The group is left open, so this is no valid expression; a book that chose it has to fall
    // back to the default pattern.
    broken.rule = QStringLiteral("(第");
    const qint64 brokenId = await(Dbm::txtTocRule()->add(broken));

    const QByteArray text = QStringLiteral("Chapter 1\nIt begins.\nChapter 2\nIt goes on.\n第三章 尾\n完。").toUtf8();
    struct Case {
        QString tocUrl;
        QStringList titles;
    };
    // tocUrl carries the id of the chosen rule as text. The first rule finds both English titles
    // and leaves 第三章 in a body. A broken rule, an id not added here and an empty value lead to the
    // default pattern; it finds just 第三章, and the "Chapter 1" before it is the derived name of the
    // text in front.
    const std::vector<Case> cases {
        { QString::number(id), { QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2") } },
        { QString::number(brokenId), { QStringLiteral("Chapter 1"), QStringLiteral("第三章 尾") } },
        { QStringLiteral("999"), { QStringLiteral("Chapter 1"), QStringLiteral("第三章 尾") } },
        { QString(), { QStringLiteral("Chapter 1"), QStringLiteral("第三章 尾") } },
    };
    // Must exist before the loop, as the message about the broken rule is logged while its book
    // loads.
    testsupport::LogCapture log;
    for (const Case &c : cases) {
        auto b = book(QStringLiteral("rule.txt"), text);
        b->tocUrl = c.tocUrl;
        await(BookOnTxt::loadFromTxt(b));
        EXPECT_EQ(titles(b->chapters), c.titles) << c.tocUrl.toStdString();
    }
    EXPECT_TRUE(log.text().contains(QLatin1String("manualExp error: ")));
}

// A missing file loads without an error, unlike a file that exists but is empty, which is refused
// with LocalFault::empty.
TEST_F(TxtBookTest, MissingFileGivesOneEmptyChapter)
{
    auto b = std::make_shared<Book>(bookFromTxt(QStringLiteral("gone.txt")));
    await(BookOnTxt::loadFromTxt(b));
    ASSERT_EQ(b->chapters.size(), 1);
    EXPECT_EQ(*b->chapters.front()->content, QStringLiteral("-----"));

    // A book URL that leaves the book folder reads nothing.
    auto outside = std::make_shared<Book>(bookFromTxt(QStringLiteral("../../etc/hosts")));
    await(BookOnTxt::loadFromTxt(outside));
    // The load sets fileText even though nothing was read, so it can be dereferenced here.
    EXPECT_EQ(*outside->fileText, QString());
}

// A binary file (a NUL and random bytes after it made 547 chapters titled with control
// characters) is refused with a clear error, and nothing is stored or listed.
TEST_F(TxtBookTest, AFileThatIsNoTextIsRefused)
{
    QByteArray random("GIF89a", 6);
    random.append('\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(25);
    for (int i = 0; i < 64 * 1024; ++i)
        random.append(char(generator.bounded(256)));
    // Holds no NUL and fifty proper titles: 3,000 control bytes against 1,200 bytes of text. The
    // share of control characters alone has to be enough for the refusal.
    const QByteArray controls = QByteArray(3000, '\x01') + QByteArray("第一章 标题\n正文\n").repeated(50);
    for (const auto &[name, data] : { std::pair { QStringLiteral("random.txt"), random },
             std::pair { QStringLiteral("controls.txt"), controls } }) {
        SCOPED_TRACE(name.toStdString());
        auto b = book(name, data);
        bool heard = false;
        try {
            await(BookOnTxt::loadFromTxt(b, [&heard](ChapterList) { heard = true; }));
            // Reached just when the load did not throw; without it a file accepted by mistake
            // would be noticed less directly.
            ADD_FAILURE() << "loaded";
        } catch (const TxtError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("not a text file"))) << e.what();
        }
        EXPECT_FALSE(heard);
        EXPECT_TRUE(b->chapters.isEmpty());
        // removeBook gives the number of rows it removed, so 0 shows that no chapter text had been
        // stored.
        EXPECT_EQ(await(Dbm::_getContentDbm().content()->removeBook(b->bookUrl)), 0);
        EXPECT_EQ(BookOnTxt::getTxtContent(*b), QString());

        // Through the chapter road the load fails, says why and the shelf book keeps no chapters.
        await(Dbm::book()->add(*b));
        testsupport::LogCapture log(true);
        // Here the error does not reach the caller: the list comes back empty and the reason has
        // to be looked for in the log.
        EXPECT_TRUE(await(BookOnRead::api_getChapters(b)).isEmpty());
        EXPECT_TRUE(log.text().contains(QLatin1String("not a text file"))) << log.text().toStdString();
        EXPECT_TRUE(await(Dbm::chapter()->gets(b->bookUrl)).empty());
    }
}

// UTF-16 holds a NUL in every other byte of Latin text: without a byte-order mark its order is
// read from them, and the file is text.
TEST_F(TxtBookTest, UnmarkedUtf16IsText)
{
    // The Latin part is 40 times 41 characters, 1,640 in all, too short to be cut. "Chapter 1" is
    // no title to the default pattern, so this part becomes one chapter and 第一章 the second.
    const QString text = QStringLiteral("Chapter 1 The start\nIt was a dark night.\n").repeated(40)
        + QStringLiteral("第一章 标题\n他走了很远的路。\n");
    QByteArray little(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The same units with the two bytes of each swapped, which gives the opposite byte order. The
    // size is even, so the loop leaves no byte over.
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2)
        std::swap(big[i], big[i + 1]);
    for (const auto &[name, data] :
        { std::pair { QStringLiteral("le.txt"), little }, std::pair { QStringLiteral("be.txt"), big } }) {
        SCOPED_TRACE(name.toStdString());
        auto b = book(name, data);
        await(BookOnTxt::loadFromTxt(b));
        ASSERT_EQ(b->chapters.size(), 2);
        EXPECT_EQ(b->chapters[1]->title, QStringLiteral("第一章 标题"));
        EXPECT_EQ(*b->chapters[1]->content, QStringLiteral("他走了很远的路。"));
    }
}

// Chinese UTF-16 without a byte-order mark holds too few NULs for their share to tell its order
// (they are only in its line breaks): it is read by trial decoding, not refused as binary.
TEST_F(TxtBookTest, UnmarkedChineseUtf16IsText)
{
    const QString text = ninetyNineChapters();
    for (const bool little : { true, false }) {
        SCOPED_TRACE(little ? "LE" : "BE");
        QByteArray data;
        for (const QChar c : text) {
            // Taking the halves by shift and mask gives the same bytes on a host of either byte
            // order.
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            data.append(little ? low : high).append(little ? high : low);
        }
        const QString name = little ? QStringLiteral("le.txt") : QStringLiteral("be.txt");
        // The check made before a file goes on the shelf and the load itself have to agree, so
        // both are asked about the same bytes.
        EXPECT_EQ(await(LocalBookCheck::check(localbooktest::writeBookFile(name, data))), std::nullopt);
        auto b = book(name, data);
        await(BookOnTxt::loadFromTxt(b));
        ASSERT_EQ(b->chapters.size(), 100);
        EXPECT_EQ(b->chapters[5]->title, QStringLiteral("第五章 标题5"));
    }
}

// A TXT file that cannot be a book is refused before it goes on the shelf, with the reason; one
// already on the shelf fails to open with the same reason (an empty one no longer opens blank).
TEST_F(TxtBookTest, FilesThatAreNoBookAreRefusedWithTheReason)
{
    // The literal is split because a hex escape takes in the hex digits that follow it, and the E
    // would become part of \x7F. The explicit length covers the 7 bytes of the two parts.
    QByteArray binary("\x7F"
                      "ELF\x02\x01\x01",
        7);
    QRandomGenerator generator(3);
    for (int i = 0; i < 8192; ++i)
        binary.append(i % 7 ? char(generator.bounded(256)) : '\0');
    // A file with nothing but spaces, tabs and line breaks counts as empty, just like one of 0
    // bytes. No fault means that the check has to accept the file.
    const struct {
        const char *name;
        QByteArray data;
        std::optional<LocalFault> fault;
    } cases[] = {
        { "empty.txt", {}, LocalFault::empty },
        { "blank.txt", " \r\n\t\n", LocalFault::empty },
        { "binary.txt", binary, LocalFault::notText },
        { "book.txt", ninetyNineChapters().toUtf8(), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = localbooktest::writeBookFile(QString::fromLatin1(c.name), c.data);
        const std::optional<LocalBookError> fault = await(LocalBookCheck::check(path));
        // Reduced to the fault itself, so that an accepted file compares as nullopt and the
        // message is used just to explain a failure.
        EXPECT_EQ(fault ? std::optional(fault->fault) : std::nullopt, c.fault) << (fault ? fault->what() : "");
        if (!c.fault)
            continue;
        auto b = std::make_shared<Book>(bookFromTxt(QString::fromLatin1(c.name)));
        try {
            await(BookOnTxt::loadFromTxt(b));
            ADD_FAILURE() << "loaded";
        } catch (const TxtError &e) {
            // TxtError carries the same kind of fault as the check, so the reason given for a book
            // already on the shelf matches the one given before adding it.
            EXPECT_EQ(e.fault, *c.fault) << e.what();
        }
        EXPECT_TRUE(b->chapters.isEmpty());
    }

    // Larger than a TXT book is read (a sparse file).
    QFile large(localbooktest::writeBookFile(QStringLiteral("large.txt"), "第一章\n"));
    // ReadWrite keeps what is in the file, and resize() then extends it to one byte over the
    // limit, the smallest size that has to be refused.
    ASSERT_TRUE(large.open(QIODevice::ReadWrite));
    ASSERT_TRUE(large.resize(BookOnTxt::kMaxFileSize + 1));
    large.close();
    const std::optional<LocalBookError> tooLarge = await(LocalBookCheck::check(large.fileName()));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->fault, LocalFault::tooLarge);
}

TEST_F(TxtBookTest, ThroughTheChapterRoad)
{
    auto b = book(QStringLiteral("road.txt"), ninetyNineChapters().toUtf8());
    await(Dbm::book()->add(*b));
    const ChapterList list = await(BookOnRead::api_getChapters(b));
    ASSERT_EQ(list.size(), 100);
    // The list is also written to the database on the way, so the rows have to match the 100
    // chapters returned.
    EXPECT_EQ(await(Dbm::chapter()->gets(b->bookUrl)).size(), 100u);
    // Index 5 is the fifth chapter, as the preface comes first; 5 is no multiple of ten, so its
    // body has just the two common lines.
    const auto text = await(BookOnRead::api_getChapterContent(b, list[5]));
    EXPECT_EQ(text->content, QStringLiteral("他走了很远的路。\n天黑了。"));
}

// A TXT file is plain text: angle brackets and ampersands are kept in the stored text and in
// the text loaded again from the file.
TEST_F(TxtBookTest, AngleBracketsAndAmpersandsAreText)
{
    // Mixes things that look like tags with entities already written out; both have to come back
    // unchanged, so "&amp;" must not turn into "&".
    const QString body
        = QStringLiteral("#include <stdio.h>\n写信到 <list@example.org>\na<b 且 c>d\nAT&T &amp; &lt;b&gt;");
    const QString text = QStringLiteral("第一章 开始\n") + body + QStringLiteral("\n第二章 继续\n<p>第二段</p>\n");
    auto b = book(QStringLiteral("code.txt"), text.toUtf8());
    await(Dbm::book()->add(*b));
    const ChapterList list = await(BookOnRead::api_getChapters(b));
    // The text begins with a title, so no chapter is derived for a part in front of it and list[0]
    // is 第一章.
    ASSERT_EQ(titles(list), (QStringList { "第一章 开始", "第二章 继续" }));
    // This has to be read before the content is asked for through the chapter road, since that
    // removes the row.
    EXPECT_EQ(await(Dbm::_getContentDbm().content()->get(list[0]->url, b->bookUrl))->content, body);
    // The chapter road deletes the stored row and cuts the text from the file again.
    const auto first = await(BookOnRead::api_getChapterContent(b, list[0]));
    EXPECT_EQ(first->content, body);
    // The text prepared for display has to keep the brackets and entities too, not just the stored
    // one.
    EXPECT_EQ(first->showContent(), body);
    EXPECT_EQ(await(BookOnRead::api_getChapterContent(b, list[1]))->content, QStringLiteral("<p>第二段</p>"));
}

} // namespace
