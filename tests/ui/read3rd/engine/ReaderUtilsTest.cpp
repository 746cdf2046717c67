/*
 * Checks how ReaderUtils turns a chapter into source lines, and those into styled spans or
 * justified columns. Text enters through generateLines; its lines go either to
 * lines2SpanAndDimensions, whose spans are compared directly, or to paginate, whose columns are
 * checked with the help of ReaderPainter's character edges. Offsets count QString characters in
 * the joined text of the source lines, newlines included. A source line's range covers its "\n",
 * while the range of a paginated line stops before it, and the helpers below depend on that
 * difference. Themes are edited in place through doc() before the call under test.
 */
#include "ui/read3rd/engine/ReaderUtils.h"
#include "common/ColorExt.h"
#include "tests/ui/read3rd/engine/ChapterSamples.h"
#include "tests/ui/read3rd/engine/EngineFixture.h"
#include "ui/read3rd/engine/ChapterTextLayout.h"
#include "ui/read3rd/engine/ReaderPainter.h"

#include <cmath>
#include <numeric>

using json = nlohmann::ordered_json;

namespace {

// No separator is needed, as generated lines carry their own "\n". The result is the text that
// line and talk ranges index: in the worked example it has 21 characters, and mid(10, 5) cuts out
// exactly the talk { 10, 15 }.
QString lineText(const QList<ReaderLine> &lines)
{
    QString text;
    for (const ReaderLine &line : lines)
        text += line.text;
    return text;
}

QList<TextRange> ranges(const std::initializer_list<TextRange> &list)
{
    return QList<TextRange>(list);
}

// Builds a source line by hand. The range covers the whole text with any "\n", so "abc\n" at 10
// gets { 10, 14 }. Talks are given in chapter offsets, not relative to `start`.
ReaderLine contentLine(const QString &text, qsizetype start, QList<TextRange> talks = {})
{
    ReaderLine line;
    line.text = text;
    line.range = { start, start + text.size() };
    line.scope = "content";
    line.indent = true;
    line.talks = std::make_shared<const QList<TextRange>>(std::move(talks));
    return line;
}

} // namespace

class ReaderUtilsTest : public EngineTest
{
protected:
    // Runs before each test, so a test that switches title splitting off does not change what the
    // next one starts with.
    void SetUp() override
    {
        EngineTest::SetUp();
        PrefsReadLayout::splitChTitle(true);
    }
};

TEST_F(ReaderUtilsTest, WorkedExample)
{
    const QList<ReaderLine> lines = ReaderUtils::generateLines(
        QString::fromUtf8("第一章 风起"), QString::fromUtf8("他说：“走吧。”\n\n她笑了。"), true);
    // Stops the test on a wrong count, because the loop below reads four lines by index.
    ASSERT_EQ(lines.size(), 4);
    struct Expected {
        const char *text, *scope;
        bool indent;
        TextRange range;
        QList<TextRange> talks;
    };
    // The offsets add up line by line: "第一章\n" takes 4 characters and "风起\n" 3, so the first
    // paragraph starts at 7. Three characters precede its opening mark, which puts the talk at 7 +
    // 3 = 10, and its five characters, marks included, end it at 15. Neither the space inside the
    // title nor the empty paragraph uses up an offset.
    const Expected expected[] = {
        { "第一章\n", "title", false, { 0, 4 }, {} },
        { "风起\n", "subTitle", false, { 4, 7 }, {} },
        { "他说：“走吧。”\n", "content", true, { 7, 16 }, ranges({ { 10, 15 } }) },
        { "她笑了。\n", "content", true, { 16, 21 }, {} },
    };
    for (int i = 0; i < 4; ++i) {
        const ReaderLine &line = lines.at(i);
        EXPECT_EQ(line.text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(line.scope, expected[i].scope) << i;
        EXPECT_EQ(line.indent, expected[i].indent) << i;
        EXPECT_EQ(line.range, expected[i].range) << i;
        EXPECT_EQ(line.talkRanges(), expected[i].talks) << i;
        // Height and justification are still zero at this stage; they get their values in
        // paginate.
        EXPECT_EQ(line.height, 0);
        EXPECT_EQ(line.justifyLetter, 0);
    }
    EXPECT_EQ(lineText(lines).mid(10, 5), QString::fromUtf8("“走吧。”"));

    // Without dialogue highlighting no line has talks.
    for (const ReaderLine &line :
        ReaderUtils::generateLines(QString::fromUtf8("第一章 风起"), QString::fromUtf8("他说：“走吧。”"), false))
        EXPECT_TRUE(line.talkRanges().isEmpty());
}

TEST_F(ReaderUtilsTest, TitleSplitting)
{
    struct Case {
        const char *title;
        bool split;
        const char *main;
        const char *sub; // nullptr: no subtitle line
    };
    // Where a title is cut, the separator goes to neither part, be it a space or a full-width
    // colon. "Chapter 3 江湖" is cut at its first space, so the number moves to the subtitle. With
    // splitting off the title stays whole but still loses its outer spaces.
    const Case cases[] = {
        { "第一章 风起", true, "第一章", "风起" },
        { "第十二回：大闹", true, "第十二回", "大闹" },
        // Latin titles stay whole: they break only where their line is full.
        { "Chapter 12 Storm", true, "Chapter 12 Storm", nullptr },
        { "Live Systems", true, "Live Systems", nullptr },
        { "Chapter 3 江湖", true, "Chapter", "3 江湖" },
        { "楔子 初见", true, "楔子", "初见" },
        { "序幕", true, "序幕", nullptr },
        { "第3节", true, "第3节", nullptr },
        { "第一章 风起", false, "第一章 风起", nullptr },
        { "  Prologue  ", false, "Prologue", nullptr },
    };
    for (const Case &c : cases) {
        PrefsReadLayout::splitChTitle(c.split);
        const QList<ReaderLine> lines = ReaderUtils::generateLines(QString::fromUtf8(c.title), QString(), false);
        // A null `sub` expects the title line alone. The count has to hold before at(1) is read
        // below.
        ASSERT_EQ(lines.size(), c.sub ? 2 : 1) << c.title;
        EXPECT_EQ(lines.at(0).text, QString::fromUtf8(c.main) + "\n") << c.title;
        EXPECT_EQ(lines.at(0).scope, "title");
        if (c.sub) {
            EXPECT_EQ(lines.at(1).text, QString::fromUtf8(c.sub) + "\n") << c.title;
            EXPECT_EQ(lines.at(1).scope, "subTitle");
        }
    }
}

TEST_F(ReaderUtilsTest, TitleRemovedLiterallyFromTheFirstFiveParagraphs)
{
    PrefsReadLayout::splitChTitle(false);
    struct Case {
        const char *name, *title, *content;
        QStringList paragraphs;
    };
    // The title is cut out of a paragraph, not the paragraph dropped: "1x2 and 1.2" leaves "1x2
    // and" once trimmed, and "A B A| C" keeps the spaces from both sides of the cut. Position
    // counts raw pieces, empty ones too, so the T after five newlines is the sixth piece and
    // stays. Two spaces in the content still match the title's single one.
    const Case cases[] = {
        { "repeated title", "第一章 风起", "第一章  风起\n正文", { "正文" } },
        { "sixth paragraph keeps it", "第一章 风起", "a\nb\nc\nd\ne\n第一章 风起",
            { "a", "b", "c", "d", "e", "第一章 风起" } },
        { "empty pieces count", "T", "\n\n\n\n\nT", { "T" } },
        { "dot is no wildcard", "1.2", "1x2 and 1.2", { "1x2 and" } },
        { "bar is no alternative", "A|", "A B A| C", { "A B  C" } },
        { "unmatched bracket", "第一章 (上", "第一章 (上 开始", { "开始" } },
        { "blank title removes nothing", "   ", "a b c", { "a b c" } },
    };
    for (const Case &c : cases) {
        const QList<ReaderLine> lines
            = ReaderUtils::generateLines(QString::fromUtf8(c.title), QString::fromUtf8(c.content), false);
        QStringList paragraphs;
        // Title lines are left out, and chopped(1) takes off the closing "\n", so the paragraphs
        // compare as plain text.
        for (const ReaderLine &line : lines)
            if (line.scope == "content")
                paragraphs.append(line.text.chopped(1));
        QStringList expected;
        for (const QString &p : c.paragraphs)
            expected.append(p);
        EXPECT_EQ(paragraphs, expected) << c.name;
    }
}

TEST_F(ReaderUtilsTest, EmptyParagraphsAddNothing)
{
    // An empty title gives no line, and full-width spaces count as blank, so only 甲 and 乙 remain.
    // Skipped paragraphs take no offsets: 甲 with its "\n" fills { 0, 2 } and 乙 follows directly at
    // 2, its trailing spaces gone.
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString(), QString::fromUtf8("\n  \n甲\n\n　　\n乙  \n"), true);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).range, (TextRange { 0, 2 }));
    EXPECT_EQ(lines.at(1).text, QString::fromUtf8("乙\n"));
    EXPECT_EQ(lines.at(1).range, (TextRange { 2, 4 }));
}

TEST_F(ReaderUtilsTest, DialoguePieces)
{
    struct Case {
        const char *name;
        ReaderLine line;
        QList<TalkPiece> expected;
    };
    // Talks are mapped into the line by subtracting its start: { 12, 16 } in a line starting at 10
    // covers characters 2 to 5. Ends are exclusive, so for a line covering { 10, 14 } a talk { 2,
    // 10 } stops just before it and { 14, 20 } begins just after it, and neither yields a piece.
    const Case cases[] = {
        { "no talks", contentLine("abc\n", 10), { { "abc\n", false } } },
        { "one talk inside", contentLine("ab\"cd\"e\n", 10, ranges({ { 12, 16 } })),
            { { "ab", false }, { "\"cd\"", true }, { "e\n", false } } },
        { "talk from the previous line is cut", contentLine("xyz\n", 10, ranges({ { 8, 12 } })),
            { { "xy", true }, { "z\n", false } } },
        { "talk running past the end", contentLine("xyz", 10, ranges({ { 11, 30 } })),
            { { "x", false }, { "yz", true } } },
        { "talks outside are dropped", contentLine("xyz\n", 10, ranges({ { 2, 10 }, { 14, 20 } })),
            { { "xyz\n", false } } },
        { "two talks", contentLine("\"a\"b\"c\"", 0, ranges({ { 0, 3 }, { 4, 7 } })),
            { { "\"a\"", true }, { "b", false }, { "\"c\"", true } } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReaderUtils::matchesOfTalk(c.line), c.expected) << c.name;

    // The dialogue pattern: each mark pair, and no nested opening mark.
    const QString text = QString::fromUtf8("「不」『是』【这】〖样〗\"q\"“好”﹃竖﹄“未完");
    QStringList found;
    for (const HighlightPiece &p : StringExt::splitTextWithPattern(text, ReaderUtils::talkExp()))
        if (p.matched)
            found.append(p.text);
    // Matches come in text order with their marks included. 「不」 is not expected among them, nor is
    // “未完, which has no closing mark.
    EXPECT_EQ(found,
        QStringList({ QString::fromUtf8("『是』"), QString::fromUtf8("【这】"), QString::fromUtf8("〖样〗"), "\"q\"",
            QString::fromUtf8("“好”"), QString::fromUtf8("﹃竖﹄") }));
}

TEST_F(ReaderUtilsTest, SpansCarryPlaceholdersStylesAndDialogue)
{
    const ReaderTheme theme = heiTheme();
    // The theme object is const, but doc() still gives a writable document, so each edit in this
    // test shows in the calls that come after it.
    theme.doc()["talk"]["attributes"]["color"] = "#cc0000";
    theme.doc()["talk"]["attributes"]["fontFamily"] = "kai";
    const QList<ReaderLine> lines = ReaderUtils::generateLines(
        QString::fromUtf8("第一章 风起"), QString::fromUtf8("他说：“走吧。”\n她笑了。"), true);
    const ReaderSpans result = ReaderUtils::lines2SpanAndDimensions(lines, theme, 300);

    QStringList shape;
    // Flattens the spans into comparable strings. Text is trimmed, so the "\n" after the closing
    // dialogue mark appears as "": it lies outside the talk and therefore forms a span of its own.
    for (const ReaderSpan &span : result.spans) {
        if (span.isPlaceholder)
            shape.append(QStringLiteral("%1(%2x%3)")
                             .arg(span.role == PlaceholderRole::lead ? "lead" : "para")
                             .arg(span.size.width())
                             .arg(span.size.height()));
        else
            shape.append(span.text.trimmed());
    }
    // Title 36 high, subtitle 32, content 28; paragraph spacing 12; indent 2 x 20.
    EXPECT_EQ(shape,
        QStringList({ QString::fromUtf8("第一章"), "para(0x44)", QString::fromUtf8("风起"), "para(0x40)", "lead(40x0)",
            QString::fromUtf8("他说："), QString::fromUtf8("“走吧。”"), "", "para(0x40)", "lead(40x0)",
            QString::fromUtf8("她笑了。") }));
    // Two leads and three paragraph placeholders. A paragraph placeholder stands before each line
    // but the first and is as tall as the line it precedes plus the spacing: 32 + 12 = 44 for the
    // subtitle, 28 + 12 = 40 for a paragraph.
    ASSERT_EQ(result.dimensions.size(), 5);
    for (const PlaceholderDimensions &d : result.dimensions)
        EXPECT_EQ(d.alignment, PlaceholderAlignment::middle);
    for (const ReaderSpan &span : result.spans) {
        if (span.isPlaceholder) {
            EXPECT_EQ(span.alignment, PlaceholderAlignment::bottom);
        }
    }

    // The index counts placeholders too: title, para, subtitle, para, lead and the undressed "他说："
    // take 0 to 5, so the talk is 6.
    const ReaderSpan &talk = result.spans.at(6);
    EXPECT_EQ(talk.style.color, QColor("#cc0000"));
    EXPECT_EQ(talk.style.fontFamily, "kai");
    EXPECT_EQ(result.spans.at(5).style.fontFamily, "hei");
    EXPECT_EQ(result.spans.at(5).style.color, QColor("#222222"));

    // Without a talk colour anywhere, dialogue gets the stressed content colour.
    theme.doc()["talk"]["attributes"].erase("color");
    theme.doc()["global"]["attributes"].erase("color");
    theme.doc()["content"]["attributes"]["color"] = "#202020";
    const ReaderSpans stressed = ReaderUtils::lines2SpanAndDimensions(lines, theme, 300);
    const QColor expected = ColorExt::stress(Argb::fromQColor(QColor("#202020"))).toQColor();
    EXPECT_EQ(stressed.spans.at(6).style.color, expected);
    // Guards the check above: if stressing left this colour unchanged, that check would pass even
    // for dialogue in the plain content colour.
    EXPECT_NE(expected, QColor("#202020"));

    // No paragraph spacing: no paragraph placeholders.
    theme.doc()["global"]["attributes"]["paragraphSpacing"] = 0;
    // With the three paragraph placeholders gone, the two leads remain.
    EXPECT_EQ(ReaderUtils::lines2SpanAndDimensions(lines, theme, 300).dimensions.size(), 2);
}

TEST_F(ReaderUtilsTest, ShownSpansGetHighlightAndLiteralKeywordBackgrounds)
{
    const ReaderTheme theme = heiTheme();
    const ReaderLine plain = contentLine("x[A*y[a*z\n", 0);
    const ReaderLine other = contentLine("no hits\n", 10);
    SpanOptions options;
    options.isShow = true;
    // The keyword is full of pattern characters and must be found as plain text. Case is ignored,
    // so it also hits "[A*".
    options.keyword = "[a*";
    // Offset 12 lies in the second line, which covers { 10, 18 }; the first covers { 0, 10 }. The
    // highlight therefore colours the whole of "no hits\n" and nothing in the other line.
    options.highlight = 12;
    const ReaderSpans result = ReaderUtils::lines2SpanAndDimensions({ plain, other }, theme, 300, options);

    QList<std::pair<QString, double>> backgrounds; // text and background alpha (0: none)
    for (const ReaderSpan &span : result.spans)
        if (!span.isPlaceholder)
            backgrounds.append({ span.text, span.style.backgroundColor ? span.style.backgroundColor->alphaF() : 0 });
    const QList<std::pair<QString, double>> expected {
        { "x", 0 },
        { "[A*", 0.6 },
        { "y", 0 },
        { "[a*", 0.6 },
        { "z\n", 0 },
        { "no hits\n", 0.4 },
    };
    // Must hold first, since the loop indexes both lists by the expected size.
    ASSERT_EQ(backgrounds.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(backgrounds.at(i).first, expected.at(i).first) << i;
        EXPECT_NEAR(backgrounds.at(i).second, expected.at(i).second, 0.01) << i;
    }
    // The background is the text colour made translucent.
    EXPECT_EQ(result.spans.at(2).style.backgroundColor->rgb(), QColor("#222222").rgb());
    for (const ReaderSpan &span : result.spans) {
        if (span.isPlaceholder) {
            EXPECT_TRUE(span.selectable);
        }
    }

    // Only "\n" or nothing: skipped.
    const ReaderSpans skipped
        = ReaderUtils::lines2SpanAndDimensions({ contentLine("\n", 0), contentLine("", 1) }, theme, 300, options);
    EXPECT_TRUE(skipped.spans.isEmpty());
}

TEST_F(ReaderUtilsTest, ShownSpansAlignAndJustify)
{
    const ReaderTheme theme = heiTheme();
    ReaderLine title;
    title.text = QString::fromUtf8("第一章\n");
    // The range leaves out the "\n", as it does in a line that comes from paginate.
    title.range = { 0, 3 };
    title.scope = "title";
    SpanOptions shown;
    shown.isShow = true;
    // A width of 302 leaves 300 px for centring, so the placeholder in front of the title is (300
    // - 84) / 2 = 108 px wide.
    const ReaderSpans centred = ReaderUtils::lines2SpanAndDimensions({ title }, theme, 302, shown);
    ASSERT_TRUE(centred.spans.at(0).isPlaceholder);
    // Three 28 px characters centred in 300 px.
    EXPECT_NEAR(centred.spans.at(0).size.width(), (300 - 3 * 28) / 2.0, 0.5);
    // Layout ignores alignment.
    EXPECT_FALSE(ReaderUtils::lines2SpanAndDimensions({ title }, theme, 302).spans.at(0).isPlaceholder);

    ReaderLine stretched = contentLine(QString::fromUtf8("字字"), 0);
    // Without the indent no lead placeholder is made, so the whole line is one span at index 0.
    stretched.indent = false;
    stretched.justifyLetter = 1.5;
    stretched.justifyLine = 3;
    const ReaderSpans s = ReaderUtils::lines2SpanAndDimensions({ stretched }, theme, 300);
    ASSERT_EQ(s.spans.size(), 1);
    EXPECT_DOUBLE_EQ(*s.spans.at(0).style.letterSpacing, 1.5);
    // The natural content height of 28 plus the 3 px of justifyLine.
    EXPECT_DOUBLE_EQ(s.spans.at(0).style.lineHeight(), 31);
}

namespace {

// Properties every layout must have, whatever the text and the column.
void checkColumns(const ReaderColumns &columns, const QString &text, const QSizeF &size)
{
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_FALSE(columns.isEmpty());
    // Where the next line has to start. It runs on across columns, so text lost or repeated at a
    // column break shows up as well.
    qsizetype expectedStart = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QList<ReaderLine> &column = columns.at(c);
        ASSERT_FALSE(column.isEmpty()) << "column " << c;
        double filled = 0;
        for (const ReaderLine &line : column) {
            filled += line.height + line.justifyLine;
            // Lines follow each other; a hard break skips its "\n". The layout ends in a blank
            // line after the last one.
            EXPECT_EQ(line.range.start, expectedStart) << line.toString().toStdString();
            // The text keeps the "\n" of a hard break while the range does not, so the comparison
            // and the next start below each add one for it.
            const bool hard = line.text.endsWith('\n');
            // The closing blank line starts past the last character, where mid() would give an
            // empty string, so its "\n" is checked on its own.
            if (line.range.start == text.size()) {
                EXPECT_EQ(line.text, "\n");
            } else {
                EXPECT_EQ(line.text, text.mid(line.range.start, line.range.length() + (hard ? 1 : 0)));
            }
            expectedStart = line.range.end + (hard ? 1 : 0);
            ASSERT_TRUE(std::isfinite(line.justifyLetter)) << line.toString().toStdString();

            // Painted width up to the last visible character, its letter spacing included.
            const QList<double> edges = ReaderPainter::characterEdges(line);
            // There is one edge per character boundary, hence one more than there are characters.
            // Edge k is the right side of character k - 1, which makes edge `visible` the end of
            // the visible text.
            ASSERT_EQ(edges.size(), line.range.length() + 1);
            // Spaces at the end of a wrapped line may hang past the column, so the measured width
            // stops before them. A line of nothing but spaces gives 0.
            qsizetype visible = line.range.length();
            while (visible > 0 && line.text.at(visible - 1).isSpace())
                --visible;
            // Character edges start after the indent, so the lead has to be added to compare with
            // the column width.
            const double lead = line.layout->lines.at(line.layoutLine).lead;
            const double painted = lead + edges.at(visible);
            // Index 0 is left out because a gap needs a character on both sides. One widenable gap
            // is enough for the line to be justified.
            bool gaps = false;
            for (qsizetype k = 1; k < visible; ++k)
                gaps = gaps || ReaderUtils::justifyGapBefore(line.text, k, visible) != ReaderUtils::JustifyGap::none;
            // Soft-wrapped and overlong lines with gaps are stretched or squeezed to the width less
            // 1 px; hard-break lines that fit keep their width, and so does a line of one word
            // (nothing is spread inside a word), even one too long for the column.
            if (!gaps) {
                EXPECT_EQ(line.justifyLetter, 0) << line.toString().toStdString();
                EXPECT_EQ(line.justifyWord, 0) << line.toString().toStdString();
            } else if (!hard || line.justifyLetter != 0 || line.justifyWord != 0) {
                EXPECT_NEAR(painted, size.width() - 1, 0.5) << line.toString().toStdString();
            } else {
                EXPECT_LE(painted, size.width() + 0.01) << line.toString().toStdString();
            }
            // A hard-break line can be squeezed when it is slightly too wide, but it is never
            // stretched, so neither value may be positive.
            if (hard) {
                EXPECT_LE(line.justifyLetter, 0) << line.toString().toStdString();
                EXPECT_LE(line.justifyWord, 0) << line.toString().toStdString();
            }
        }
        // Columns before the last spread their leftover height over their lines through
        // justifyLine and so come out exactly full. The last one may end short but must not
        // overflow.
        if (c + 1 < columns.size())
            EXPECT_NEAR(filled, size.height(), 0.01) << "column " << c;
        else
            EXPECT_LE(filled, size.height() + 0.01);
    }
    // Ends at text.size() when the blank line was dropped, and one past it when it was kept, as
    // its "\n" is counted as well. For "A\n" that is 2 or 3.
    EXPECT_GE(expectedStart, text.size());
}

} // namespace

TEST_F(ReaderUtilsTest, ChineseChapterFillsColumnsExactly)
{
    PrefsReadLayout::highlightTalk(true);
    const ReaderTheme theme = heiTheme();
    // Dialogue in a second font must not change the line heights checked below.
    theme.doc()["talk"]["attributes"]["fontFamily"] = "kai";
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString::fromUtf8("第七章 夜行"), samples::chineseChapter(60), true);
    const QString text = lineText(lines);
    const QSizeF size(330, 420);
    const ReaderColumns columns = ReaderUtils::paginate(lines, theme, size);
    checkColumns(columns, text, size);
    EXPECT_GT(columns.size(), 5);

    // Heights: title 36, subtitle 32 + 12, a paragraph's first line 28 + 12, others 28.
    const QList<ReaderLine> &first = columns.at(0);
    EXPECT_NEAR(first.at(0).height, 36, 0.01);
    EXPECT_EQ(first.at(0).scope, "title");
    EXPECT_NEAR(first.at(1).height, 44, 0.01);
    EXPECT_EQ(first.at(1).scope, "subTitle");
    // Counts soft-wrapped content lines, so that the final check can prove that the cases with no
    // indent were really exercised.
    int soft = 0;
    for (const QList<ReaderLine> &column : columns)
        for (const ReaderLine &line : column) {
            if (line.scope != "content" || line.text == "\n")
                continue;
            // A visual line opens a paragraph when it starts where a source line does; a wrapped
            // line starts somewhere inside one. Only an opening line gets the indent of 40 and the
            // paragraph spacing, 28 + 12 = 40 high.
            const bool opens = std::any_of(
                lines.cbegin(), lines.cend(), [&](const ReaderLine &s) { return s.range.start == line.range.start; });
            EXPECT_EQ(line.indent, opens);
            EXPECT_NEAR(line.height, opens ? 40 : 28, 0.01);
            EXPECT_NEAR(line.layout->lines.at(line.layoutLine).lead, opens ? 40 : 0, 0.01);
            if (!line.text.endsWith('\n'))
                ++soft;
            // Every visual line of a paragraph shares its source line's talks.
            const auto source = std::find_if(lines.cbegin(), lines.cend(), [&](const ReaderLine &s) {
                return s.range.start <= line.range.start && line.range.start < s.range.end;
            });
            ASSERT_NE(source, lines.cend());
            // Compares the shared pointers, so the line must refer to the very same list and not
            // to an equal copy.
            EXPECT_EQ(line.talks, source->talks);
        }
    EXPECT_GT(soft, 20);
}

TEST_F(ReaderUtilsTest, EnglishChapterFillsColumnsExactly)
{
    const ReaderTheme theme = ReaderThemeExt::normal();
    theme.doc()["global"]["attributes"]["fontFamily"] = "puHui";
    // The theme's own spacing is part of the painted width but not of justifyLetter, which must
    // still be 0 for lines that cannot be justified.
    theme.doc()["global"]["attributes"]["letterSpacing"] = 0.5;
    const QList<ReaderLine> lines = ReaderUtils::generateLines("Chapter 3 The Inn", samples::englishChapter(40), true);
    const QSizeF size(360, 500);
    const ReaderColumns columns = ReaderUtils::paginate(lines, theme, size);
    checkColumns(columns, lineText(lines), size);
}

namespace {

// The visual lines of a chapter laid out in one tall column of `width`.
QList<ReaderLine> visualLines(const QString &title, const QString &content, const ReaderTheme &theme, double width)
{
    const QList<ReaderLine> lines = ReaderUtils::generateLines(title, content, false, true);
    QList<ReaderLine> out;
    // A column this tall never breaks, so the lines come out in text order from a single column.
    // The length check below drops the closing blank line.
    for (const QList<ReaderLine> &column : ReaderUtils::paginate(lines, theme, QSizeF(width, 1e6)))
        for (const ReaderLine &line : column)
            if (line.range.length() > 0)
                out.append(line);
    return out;
}

// How far justification moves each character of a line: its painted edges less its laid-out ones.
QList<double> shiftsOf(const ReaderLine &line)
{
    // characterEdges takes the justification from the line it is given, so a copy with both values
    // cleared yields the natural edges. Shifts add up along the line: painted edges 0, 12, 27
    // against natural 0, 10, 23 give 0, 2, 4. The step between two neighbouring shifts is
    // therefore the widening of the one gap between them.
    ReaderLine plain = line;
    plain.justifyLetter = 0;
    plain.justifyWord = 0;
    const QList<double> painted = ReaderPainter::characterEdges(line);
    const QList<double> laidOut = ReaderPainter::characterEdges(plain);
    QList<double> shifts;
    for (qsizetype k = 0; k < painted.size(); ++k)
        shifts.append(painted.at(k) - laidOut.at(k));
    return shifts;
}

qsizetype visibleOf(const ReaderLine &line)
{
    qsizetype visible = line.range.length();
    while (visible > 0 && line.text.at(visible - 1).isSpace())
        --visible;
    return visible;
}

// The script test narrows this to letters: ASCII digits belong to the common script, so they do
// not count although isLetterOrNumber accepts them.
bool isLatinLetter(QChar c)
{
    return c.isLetterOrNumber() && c.script() == QChar::Script_Latin;
}

// Kana and CJK punctuation are not of the Han script, so pairs that contain them are left out of
// the per-gap check below.
bool isIdeograph(QChar c)
{
    return c.script() == QChar::Script_Han;
}

} // namespace

// Justified text fills its soft-wrapped lines: Latin by widening the spaces between words (never
// the room between two letters of a word), CJK by the gaps between characters, a mixed line by
// its spaces first (up to half a font size each) and its CJK gaps with the rest. The last line of
// a paragraph and a line of one word keep their natural width.
TEST_F(ReaderUtilsTest, LinesAreJustifiedByWordSpacesForLatinAndByCharacterGapsForCjk)
{
    enum class Kind { latin, cjk, mixed, oneWord };
    struct Case {
        const char *name;
        QString text;
        double width;
        Kind kind;
    };
    // Joining the lines makes one paragraph, so only its very last line ends in a hard break and
    // the others are justified.
    const QString english = samples::englishChapter(3).replace('\n', ' ');
    const QString chinese = QString::fromUtf8(
        "夜色渐深，山道上只剩下马蹄声。他勒住缰绳，回头望了一眼来路，前面就是青石镇了，今晚在那里歇脚。少年点了点头，"
        "没有说话，只是把怀里的包袱又抱紧了些。");
    const QString mixed = QString::fromUtf8(
        "他打开 Live Systems 的控制台，输入 restart all services 之后等了很久，屏幕上只出现了一行 waiting for "
        "reply 的提示，窗外的雨还在下。");
    const Case cases[] = {
        { "latin", english, 360, Kind::latin },
        { "latin narrow", english, 190, Kind::latin },
        { "cjk", chinese, 330, Kind::cjk },
        { "mixed", mixed, 330, Kind::mixed },
        { "one long word", QString(90, QLatin1Char('w')) + QStringLiteral("ordsworth"), 300, Kind::oneWord },
    };
    const ReaderTheme theme = heiTheme();
    // Has to equal the content font size of the theme, as the limit for widening a space is
    // kWordStretchEm times this value.
    const double fontSize = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty title adds no line, so each line returned is content.
        const QList<ReaderLine> lines = visualLines(QString(), c.text, theme, c.width);
        // Ensures that there are soft-wrapped lines to examine; with a single line only the branch
        // for the last one would run.
        ASSERT_GE(lines.size(), 3);
        for (const ReaderLine &line : lines) {
            SCOPED_TRACE(line.toString().toStdString());
            const qsizetype visible = visibleOf(line);
            const QList<double> shifts = shiftsOf(line);
            ASSERT_EQ(shifts.size(), line.range.length() + 1);
            const bool last = line.text.endsWith('\n');
            // The end of the paragraph must paint exactly where it was laid out, and none of the
            // filling rules below apply to it.
            if (last) {
                EXPECT_EQ(line.justifyWord, 0);
                EXPECT_EQ(line.justifyLetter, 0);
                EXPECT_EQ(shifts.at(visible), 0);
                continue;
            }
            // Nothing moves apart inside a Latin word.
            for (qsizetype k = 1; k < visible; ++k)
                if (isLatinLetter(line.text.at(k - 1)) && isLatinLetter(line.text.at(k)))
                    EXPECT_NEAR(shifts.at(k), shifts.at(k - 1), 1e-9) << "inside a word at " << k;
            const double painted
                = line.layout->lines.at(line.layoutLine).lead + ReaderPainter::characterEdges(line).at(visible);
            switch (c.kind) {
            case Kind::latin:
                // A line that fits within the slack is squeezed a hair.
                EXPECT_GT(line.justifyWord, -ReaderUtils::kJustifySlack);
                // Zero would mean that the line was left as laid out, although it wrapped and has
                // spaces to adjust.
                EXPECT_NE(line.justifyWord, 0);
                EXPECT_EQ(line.justifyLetter, 0);
                // The widening sits before the first character after a space, so a run of several
                // spaces is widened once and not per space.
                for (qsizetype k = 1; k < visible; ++k)
                    if (line.text.at(k - 1) == ' ' && line.text.at(k) != ' ')
                        EXPECT_NEAR(shifts.at(k) - shifts.at(k - 1), line.justifyWord, 1e-9) << k;
                EXPECT_NEAR(painted, c.width - 1, 0.5);
                break;
            case Kind::cjk:
                EXPECT_EQ(line.justifyWord, 0);
                // Each pair of neighbouring ideographs must move apart by the same amount, which
                // shows that the leftover is spread evenly.
                for (qsizetype k = 1; k < visible; ++k)
                    if (isIdeograph(line.text.at(k - 1)) && isIdeograph(line.text.at(k)))
                        EXPECT_NEAR(shifts.at(k) - shifts.at(k - 1), line.justifyLetter, 1e-9) << k;
                EXPECT_NEAR(painted, c.width - 1, 0.5);
                break;
            case Kind::mixed:
                // A wrapped line of the mixed text may happen to hold no space inside its visible
                // part. The CJK gaps then do all the filling and the word share stays 0.
                if (line.text.left(visible).contains(' ')) {
                    EXPECT_GT(line.justifyWord, -ReaderUtils::kJustifySlack);
                    EXPECT_NE(line.justifyWord, 0);
                    EXPECT_LE(line.justifyWord, ReaderUtils::kWordStretchEm * fontSize + 1e-9);
                    // The CJK gaps take a share only once the spaces have grown all they may.
                    if (line.justifyLetter > 0)
                        EXPECT_DOUBLE_EQ(line.justifyWord, ReaderUtils::kWordStretchEm * fontSize);
                } else {
                    EXPECT_EQ(line.justifyWord, 0);
                }
                EXPECT_NEAR(painted, c.width - 1, 0.5);
                break;
            case Kind::oneWord:
                EXPECT_EQ(line.justifyWord, 0);
                EXPECT_EQ(line.justifyLetter, 0);
                EXPECT_EQ(shifts.at(visible), 0);
                // The overlong word has to be broken between letters, and each piece must still
                // fit the column without being squeezed.
                EXPECT_LE(painted, c.width + 0.01);
                break;
            }
        }
    }
}

// The gaps justification may widen, character by character.
TEST_F(ReaderUtilsTest, JustificationGapsLieBetweenWordsAndBesideCjk)
{
    using Gap = ReaderUtils::JustifyGap;
    struct Case {
        const char *name;
        QString text;
        QList<Gap> gaps; // before characters 1 .. visible - 1
    };
    const Gap n = Gap::none;
    const Gap w = Gap::word;
    const Gap l = Gap::letter;
    // Entry k - 1 describes the gap before character k. For "ab cd" the only widenable one is
    // before "c" at index 3, which gives n, n, w, n. Indexes count UTF-16 units, so the two halves
    // of a surrogate pair have a place between them, and it must stay closed just like the one
    // before a combining mark.
    const Case cases[] = {
        { "words", QStringLiteral("ab cd"), { n, n, w, n } },
        { "a run of spaces opens one gap", QStringLiteral("a  b"), { n, n, w } },
        { "trailing spaces hang", QStringLiteral("a b  "), { n, w } },
        { "ideographs", QString::fromUtf8("天地玄"), { l, l } },
        { "ideographic space is CJK", QString::fromUtf8("天\u3000地"), { l, l } },
        { "latin beside ideographs", QString::fromUtf8("天Qt地"), { l, n, l } },
        { "kana and punctuation", QString::fromUtf8("かな。"), { l, l } },
        { "no-break space", QString::fromUtf8("a\u00a0b"), { n, w } },
        { "combining mark stays", QString::fromUtf8("天e\u0301"), { l, n } },
        { "surrogate pair", QString::fromUtf8("天\U00020000地"), { l, n, l } },
    };
    for (const Case &c : cases) {
        QList<Gap> got;
        // Trailing spaces are cut off as in the layout checks, so "a b  " has 3 visible characters
        // and yields two entries.
        qsizetype visible = c.text.size();
        while (visible > 0 && c.text.at(visible - 1).isSpace())
            --visible;
        for (qsizetype k = 1; k < visible; ++k)
            got.append(ReaderUtils::justifyGapBefore(c.text, k, visible));
        EXPECT_EQ(got, c.gaps) << c.name;
        // Neither end of the visible text is a gap: nothing precedes character 0, and only hanging
        // spaces can follow at `visible`.
        EXPECT_EQ(ReaderUtils::justifyGapBefore(c.text, 0, visible), Gap::none) << c.name;
        EXPECT_EQ(ReaderUtils::justifyGapBefore(c.text, visible, visible), Gap::none) << c.name;
    }
}

// A Latin title that fits stays on one line; a longer one breaks at a space, and only where the
// next word would not fit, with no letter or word spread (titles are centred, not justified).
TEST_F(ReaderUtilsTest, LatinTitleBreaksAtASpaceOnlyWhenItMust)
{
    const ReaderTheme theme = heiTheme();
    // Uses the font of the title style, so the widths measured below are comparable with the ones
    // the layout broke on.
    const QFontMetricsF metrics(ReaderThemeExt::getTextStyle(theme, QStringLiteral("title")).font());
    const double width = 330;
    struct Case {
        const char *name;
        QString title;
        int lines;
    };
    const Case cases[] = {
        { "short", QStringLiteral("Live Systems"), 1 },
        { "chapter", QStringLiteral("Chapter 12 Storm"), 1 },
        { "long", QStringLiteral("The Lighthouse Keeper and the Road to the Northern Sea"), 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ReaderLine> titleLines;
        for (const ReaderLine &line : visualLines(c.title, QStringLiteral("Body."), theme, width))
            if (line.scope == QLatin1String("title"))
                titleLines.append(line);
        ASSERT_EQ(titleLines.size(), c.lines);
        QString joined;
        for (qsizetype i = 0; i < titleLines.size(); ++i) {
            const ReaderLine &line = titleLines.at(i);
            EXPECT_EQ(line.justifyWord, 0);
            EXPECT_EQ(line.justifyLetter, 0);
            // Cutting at the range length removes a hard break's "\n" but keeps the space at which
            // the line was broken, so the joined pieces must equal the title exactly.
            const QString text = line.text.left(line.range.length());
            joined += text;
            // The last line has no following word to test for overflow.
            if (i + 1 == titleLines.size())
                break;
            // Broken after a space, and the next word would have overflowed the line.
            EXPECT_TRUE(text.endsWith(' ')) << text.toStdString();
            // The first word of the next line is the one that was moved down. If it had fitted
            // after `text`, the break came too early.
            const QString next = titleLines.at(i + 1).text.section(' ', 0, 0);
            EXPECT_GT(metrics.horizontalAdvance(text + next), width) << text.toStdString();
        }
        EXPECT_EQ(joined, c.title);

        // Shown centred: the ink of each line has as much room on its left as on its right.
        const QList<ReaderLineBox> boxes = ReaderPainter::lineBoxes(titleLines, theme, QPointF(0, 0), width);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            // The right side is taken at the last visible character. Counting the space left at
            // the break would make a wrapped line look off centre.
            const double right = boxes.at(i).left + boxes.at(i).edges.at(visibleOf(titleLines.at(i)));
            EXPECT_NEAR(boxes.at(i).left, width - ReaderUtils::kDrawInset - right, 1) << i;
        }
    }
}

TEST_F(ReaderUtilsTest, SameChapterTwiceGivesTheSameOffsetsAndEveryCharacterOnePage)
{
    const ReaderTheme theme = heiTheme();
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString::fromUtf8("第二章"), samples::chineseChapter(40), true);
    const QSizeF size(300, 360);
    const ReaderColumns a = ReaderUtils::paginate(lines, theme, size);
    // Asked before each visual line whether to stop, a layout never told to lays out alike.
    qsizetype asked = 0;
    const ReaderColumns b = ReaderUtils::paginate(lines, theme, size, std::nullopt, [&] {
        ++asked;
        return false;
    });
    // The callback is asked once per visual line, so its count must equal the lines of all columns
    // together.
    qsizetype visualLines = 0;
    for (const QList<ReaderLine> &column : a)
        visualLines += column.size();
    EXPECT_EQ(asked, visualLines);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype c = 0; c < a.size(); ++c) {
        ASSERT_EQ(a.at(c).size(), b.at(c).size());
        for (qsizetype i = 0; i < a.at(c).size(); ++i) {
            // Compared exactly, not within a tolerance: the same input must give bit-identical
            // results, so that an offset finds the same page again.
            EXPECT_EQ(a.at(c).at(i).range, b.at(c).at(i).range);
            EXPECT_EQ(a.at(c).at(i).justifyLetter, b.at(c).at(i).justifyLetter);
            EXPECT_EQ(a.at(c).at(i).justifyLine, b.at(c).at(i).justifyLine);
        }
    }

    // Pages of two columns, cut the way the reader groups them.
    struct Page {
        qsizetype start, end;
    };
    QList<Page> pages;
    for (qsizetype c = 0; c < a.size(); c += 2) {
        // With an odd number of columns the last page has only one. Five columns give pages
        // starting at 0, 2 and 4, and the third ends at column 4 as well.
        const qsizetype last = std::min(c + 1, a.size() - 1);
        pages.append({ a.at(c).constFirst().range.start, a.at(last).constLast().range.end });
    }
    const QString text = lineText(lines);
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        // A page ends where the range of its last line ends, before a hard break's "\n", so a
        // newline between two pages belongs to neither.
        if (text.at(offset) == '\n')
            continue;
        // Pages are half-open, so the offset at which one ends and the next starts counts for the
        // next only. Zero would mean lost text and two an overlap.
        const auto holding = std::count_if(
            pages.cbegin(), pages.cend(), [&](const Page &p) { return p.start <= offset && offset < p.end; });
        ASSERT_EQ(holding, 1) << "offset " << offset;
    }
}

// A layout told to stop ends at once, at any line, with no columns and no further question.
TEST_F(ReaderUtilsTest, LayoutStopsAtTheFirstLineAfterItIsToldTo)
{
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString::fromUtf8("第二章"), samples::chineseChapter(40), true);
    const ReaderColumns whole = ReaderUtils::paginate(lines, heiTheme(), QSizeF(300, 360));
    // The typed start value sets the type of the sum; a plain 0 would add up in int.
    const qsizetype visualLines = std::accumulate(whole.cbegin(), whole.cend(), qsizetype(0),
        [](qsizetype n, const QList<ReaderLine> &column) { return n + column.size(); });
    // Keeps the four stopping points below apart and puts the middle one well inside the chapter.
    ASSERT_GT(visualLines, 50);
    for (const qsizetype stopAt : { qsizetype(1), qsizetype(2), visualLines / 2, visualLines }) {
        qsizetype asked = 0;
        // Counts before comparing, so it answers true on question number `stopAt`. Even when that
        // is the last line, the columns finished by then must not be returned.
        const ReaderColumns columns = ReaderUtils::paginate(
            lines, heiTheme(), QSizeF(300, 360), std::nullopt, [&] { return ++asked >= stopAt; });
        EXPECT_TRUE(columns.isEmpty()) << "stopped at line " << stopAt;
        EXPECT_EQ(asked, stopAt);
    }
}

TEST_F(ReaderUtilsTest, EmptyThemeOrEmptyChapterGivesNoColumns)
{
    const QList<ReaderLine> lines = ReaderUtils::generateLines("T", "body", false);
    EXPECT_TRUE(ReaderUtils::paginate(lines, ReaderThemeExt::empty(), { 300, 400 }).isEmpty());
    EXPECT_TRUE(ReaderUtils::paginate({}, heiTheme(), { 300, 400 }).isEmpty());
    // The same lines with a usable theme do give columns, so the empty result above comes from the
    // theme and not from the text.
    EXPECT_FALSE(ReaderUtils::paginate(lines, heiTheme(), { 300, 400 }).isEmpty());
}

TEST_F(ReaderUtilsTest, TallFirstLineGoesIntoTheFirstColumn)
{
    const ReaderTheme theme = heiTheme();
    // At this size the title line alone is taller than the 100 px column.
    theme.doc()["title"]["attributes"]["fontSize"] = 120;
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString::fromUtf8("巨"), QString::fromUtf8("正文"), false);
    const ReaderColumns columns = ReaderUtils::paginate(lines, theme, { 300, 100 });
    // The oversized line must neither leave an empty column in front of it nor be lost. It fills
    // the first column alone, and the body text starts the second.
    ASSERT_EQ(columns.size(), 2);
    ASSERT_EQ(columns.at(0).size(), 1);
    EXPECT_EQ(columns.at(0).at(0).text, QString::fromUtf8("巨\n"));
    EXPECT_GT(columns.at(0).at(0).height, 100);
    EXPECT_EQ(columns.at(1).at(0).text, QString::fromUtf8("正文\n"));
}

TEST_F(ReaderUtilsTest, TrailingBlankLineMakesNoExtraColumn)
{
    const ReaderTheme theme = heiTheme();
    const QList<ReaderLine> lines
        = ReaderUtils::generateLines(QString::fromUtf8("第一章"), samples::chineseChapter(3), false);
    const ReaderColumns roomy = ReaderUtils::paginate(lines, theme, { 300, 5000 });
    ASSERT_EQ(roomy.size(), 1);
    // The layout ends in one blank line after the last hard break, which carries no justification.
    const ReaderLine &blank = roomy.at(0).constLast();
    EXPECT_EQ(blank.text, "\n");
    EXPECT_EQ(blank.range.length(), 0);
    EXPECT_EQ(blank.justifyLetter, 0);

    // A column exactly as tall as the text: the blank line would start a column of its own.
    double textHeight = 0;
    for (const ReaderLine &line : roomy.at(0))
        if (&line != &blank)
            textHeight += line.height;
    const ReaderColumns exact = ReaderUtils::paginate(lines, theme, { 300, textHeight });
    // The blank line no longer fits here and is dropped, so the column ends with the last real
    // line.
    ASSERT_EQ(exact.size(), 1);
    EXPECT_NE(exact.at(0).constLast().text, "\n");
}

TEST_F(ReaderUtilsTest, LineSeparatorsInTheTextDoNotBreakLines)
{
    const ReaderTheme theme = heiTheme();
    // Qt's text layout takes U+2028 as a forced line break, while here only "\n" separates
    // paragraphs. The character has to stay in the text, or the offsets after it would shift.
    const QString content
        = QString::fromUtf8("第一段") + QChar::LineSeparator + QString::fromUtf8("还是第一段\n第二段");
    const QList<ReaderLine> lines = ReaderUtils::generateLines(QString::fromUtf8("章"), content, false);
    const QSizeF size(300, 400);
    const ReaderColumns columns = ReaderUtils::paginate(lines, theme, size);
    checkColumns(columns, lineText(lines), size);
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns.at(0).at(1).text,
        QString::fromUtf8("第一段") + QChar::LineSeparator + QString::fromUtf8("还是第一段\n"));
    // Index 0 is the title and 1 the first paragraph, so the indent at 2 shows that the second
    // paragraph starts right there, with no extra line in between.
    EXPECT_TRUE(columns.at(0).at(2).indent);
}

TEST_F(ReaderUtilsTest, ExtremeThemeNumbersLayOutWithoutFailing)
{
    const ReaderTheme theme = heiTheme();
    // A reference into the theme's document, so each size set in the loop reaches the next
    // paginate call. Only entries of this object are written, which keeps the reference valid.
    auto &attrs = theme.doc()["content"]["attributes"];
    const QList<ReaderLine> lines = ReaderUtils::generateLines("A", samples::englishChapter(3), false);
    // Covers a huge, a negative, a zero and a tiny size. Only the presence of columns is required,
    // not their number or measurements.
    for (const double size : { 1e308, -5.0, 0.0, 0.001 }) {
        attrs["fontSize"] = size;
        const ReaderColumns columns = ReaderUtils::paginate(lines, theme, { 300, 400 });
        EXPECT_FALSE(columns.isEmpty()) << size;
    }
}

TEST_F(ReaderUtilsTest, NarrowColumnsStayFinite)
{
    const ReaderTheme theme = heiTheme();
    const QList<ReaderLine> lines = ReaderUtils::generateLines("A", "Supercalifragilistic 字字字", false);
    // The indent (40) is wider than the column.
    const ReaderColumns columns = ReaderUtils::paginate(lines, theme, { 30, 200 });
    checkColumns(columns, lineText(lines), { 30, 200 });
    for (const QList<ReaderLine> &column : columns)
        for (const ReaderLine &line : column) {
            EXPECT_TRUE(std::isfinite(line.justifyLetter)) << line.toString().toStdString();
            // checkColumns tests justifyLine only as part of a column's summed height, so here it
            // is checked for each line.
            EXPECT_TRUE(std::isfinite(line.justifyLine));
        }
}
