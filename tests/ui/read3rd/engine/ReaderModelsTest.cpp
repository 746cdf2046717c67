/*
 * Pins down the value behaviour of the reader's page and line models: progress text, equality and
 * hashing, copying, debug text and JSON. Lists held through shared pointers count as equal only
 * when they are the same object, so several tests copy a list's contents into a new allocation to
 * get an unequal value.
 */
#include "ui/read3rd/engine/ReaderModels.h"

#include <gtest/gtest.h>

namespace {

ReaderPageData page(int pageIdx, int pageTotal, qsizetype start, qsizetype total, int chIdx, int chTotal)
{
    ReaderPageData p;
    p.pageIdx = pageIdx;
    p.pageTotal = pageTotal;
    p.start = start;
    p.total = total;
    p.chIdx = chIdx;
    p.chTotal = chTotal;
    return p;
}

} // namespace

TEST(ReaderPageDataTest, ProgressTexts)
{
    struct Case {
        const char *name;
        ReaderPageData page;
        const char *expected;
    };
    // The percentage is (chIdx + start / total) / chTotal, so the first case gives (4 + 1500 /
    // 6000) / 100 = 4.25%. Zero totals must not divide: with chTotal 0, chapter 3 reads as 3 / 1 =
    // 300%. A chIdx of -1 stands for the cover and one equal to chTotal for the back cover, hence
    // -10% and 100%. The last case gives (9 + 5900 / 6000) / 10, or 99.83%.
    const Case cases[] = {
        { "worked example", page(2, 12, 1500, 6000, 4, 100), "3/12 4.25%" },
        { "all-zero page divides by nothing", page(0, 0, 0, 0, 3, 0), "1/1 300.00%" },
        { "cover is negative", page(0, 1, 0, 0, -1, 10), "1/1 -10.00%" },
        { "back cover", page(0, 1, 0, 0, 10, 10), "1/1 100.00%" },
        { "last page of the last chapter", page(4, 5, 5900, 6000, 9, 10), "5/5 99.83%" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.page.progress(), QString::fromUtf8(c.expected)) << c.name;
}

TEST(ReaderPageDataTest, EqualityComparesListsByIdentity)
{
    auto columns = std::make_shared<const ReaderColumns>(ReaderColumns { { ReaderLine { .text = "a" } } });
    ReaderPageData a = page(0, 2, 0, 10, 1, 3);
    a.columns = columns;
    ReaderPageData sameList = a;
    EXPECT_EQ(a, sameList);
    EXPECT_EQ(qHash(a), qHash(sameList));

    // Same numbers, but the columns of another layout.
    ReaderPageData otherLayout = a;
    // Copies the contents into a new allocation, so only the pointer differs.
    otherLayout.columns = std::make_shared<const ReaderColumns>(*columns);
    EXPECT_NE(a, otherLayout);

    ReaderPageData otherState = a;
    otherState.state = ReaderPageState::loading;
    EXPECT_NE(a, otherState);

    // copyWith replaces only the lists it is given.
    auto html = std::make_shared<const QStringList>(QStringList { "<p>x</p>" });
    const ReaderPageData withHtml = a.copyWith(html);
    EXPECT_EQ(withHtml.htmlColumns, html);
    EXPECT_EQ(withHtml.columns, columns);
    EXPECT_EQ(withHtml.imageColumns, nullptr);
    EXPECT_NE(withHtml, a);
    // With no arguments the copy keeps the same list pointers, so it stays equal.
    EXPECT_EQ(a.copyWith(), a);
}

TEST(ReaderPageDataTest, DebugTextKeepsPercentSignsOfUrls)
{
    ReaderPageData p = page(1, 3, 5, 9, 2, 4);
    // `%12`, `%20` and the title's `%1` look like QString::arg place markers; chained arg calls
    // would replace them inside text already inserted.
    p.chUrl = "https://example.org/%12%20x";
    p.chTitle = "%1 title";
    p.htmlColumns = std::make_shared<const QStringList>(QStringList { "a", "b" });
    EXPECT_EQ(p.toString(),
        "ReaderPageData{state: ReaderPageState.normal, chIdx: 2, pageIdx: 1, chTotal: 4, pageTotal: 3, "
        "start: 5, end: 0, total: 9, chTitle: %1 title, chUrl: https://example.org/%12%20x, columns: 0, "
        "htmlColumns: 2, imageColumns: 0}");
}

TEST(ReaderLineTest, JsonKeysInOrder)
{
    ReaderLine line;
    line.text = "“走”\n";
    line.range = { 7, 11 };
    line.scope = "content";
    line.indent = true;
    line.justifyLetter = 0.5;
    line.justifyWord = 0.75;
    line.height = 28;
    line.justifyLine = 1.25;
    line.talks = std::make_shared<const QList<TextRange>>(QList<TextRange> { { 7, 10 } });
    const auto json = line.toJson();
    // Compared as a dumped string, so key order counts as well as values. The whole-number height
    // prints as 28.0 because it is a floating-point value.
    EXPECT_EQ(json.dump(),
        R"({"text":"“走”\n","range":{"start":7,"end":11},"scope":"content","indent":true,)"
        R"("highlight":false,"justifyLetter":0.5,"justifyWord":0.75,"justifyLine":1.25,"height":28.0,)"
        R"("talks":[{"start":7,"end":10}]})");
    // A line whose talks were never set still writes an empty array, not null.
    ReaderLine bare;
    EXPECT_EQ(bare.toJson()["talks"], nlohmann::ordered_json::array());
}

TEST(ReaderLineTest, EqualityComparesTalksByIdentity)
{
    auto talks = std::make_shared<const QList<TextRange>>(QList<TextRange> { { 0, 3 } });
    ReaderLine a { .text = "abc\n", .range = { 0, 3 }, .scope = "content", .talks = talks };
    ReaderLine b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.talks = std::make_shared<const QList<TextRange>>(*talks);
    EXPECT_NE(a, b);
    // Walks the three justify fields through member pointers, resetting b each round so that
    // exactly one field differs from a.
    for (double ReaderLine::*field :
        { &ReaderLine::justifyLetter, &ReaderLine::justifyWord, &ReaderLine::justifyLine }) {
        b = a;
        b.*field = 1;
        EXPECT_NE(a, b);
        EXPECT_NE(qHash(a), qHash(b));
    }
    // The highlight flag is not part of the value.
    b = a;
    b.highlight = true;
    EXPECT_EQ(a, b);
    // Checks only the start of the text; the newline inside the line's text appears unescaped.
    EXPECT_TRUE(a.toString().startsWith("ReaderLine{text: abc\n, range: TextRange(start: 0, end: 3), scope: content"));
}
