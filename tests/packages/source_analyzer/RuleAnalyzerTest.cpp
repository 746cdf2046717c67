/*
 * Checks how a rule string is cut into pieces at a separator and how the inline parts in it are
 * replaced by a callback. Table cases give every rule to a fresh RuleAnalyzer, because an analyzer
 * keeps a reading position: where one object serves both splitRule and innerRule, reSetPos is
 * called in between. The expectations cover the pieces, the separator that was chosen, the
 * arguments handed to the callback, and the message of the RuleError that an unbalanced group
 * throws.
 */
#include "RuleAnalyzer.h"
#include "RuleError.h"

#include <gtest/gtest.h>

namespace {

// The order of this list does not decide the split. The candidate that stands first in the rule
// wins: a%%b&&c is cut at %%, although && is listed before it.
const QStringList kAll { QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") };

struct SplitCase {
    const char *name;
    QString rule;
    QStringList separators;
    // Only the winning separator cuts, so a&&b||c gives "a" and "b||c", and the second piece would
    // need a split of its own.
    QStringList pieces;
    // Empty when several candidates were offered and none stands outside a group. A single
    // candidate is reported even if the rule does not contain it.
    QString separator;
};

class SplitRuleTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitRuleTest, Splits)
{
    const SplitCase &c = GetParam();
    RuleAnalyzer analyzer(c.rule);
    EXPECT_EQ(analyzer.splitRule(c.separators), c.pieces);
    EXPECT_EQ(analyzer.separator(), c.separator);
}

// The last argument makes each case's name part of the test name, so names must be unique and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, SplitRuleTest,
    testing::Values(SplitCase { "FirstCombinatorWinsAnd", "a&&b||c", kAll, { "a", "b||c" }, "&&" },
        SplitCase { "FirstCombinatorWinsOr", "a||b&&c", kAll, { "a", "b&&c" }, "||" },
        SplitCase { "SeparatorAfterIndex", "class.x[0]&&tag.a", kAll, { "class.x[0]", "tag.a" }, "&&" },
        SplitCase { "SeparatorInsideGroupIsText", "tag.div[a&&b]", kAll, { "tag.div[a&&b]" }, "" },
        SplitCase { "GroupsBeforeAndBetween", "[a]&&b(c&&d)&&e", kAll, { "[a]", "b(c&&d)", "e" }, "&&" },
        SplitCase { "NoCandidate", "class.title@text", kAll, { "class.title@text" }, "" },
        SplitCase { "EmptyRule", "", kAll, { "" }, "" },
        SplitCase { "EmptyPiecesKept", "&&a&&", kAll, { "", "a", "" }, "&&" },
        SplitCase { "Steps", "div@a@text", { "@" }, { "div", "a", "text" }, "@" },
        SplitCase { "SingleSeparatorAbsentStillReported", "div", { "@" }, { "div" }, "@" },
        SplitCase { "PercentInterleave", "a%%b%%c", kAll, { "a", "b", "c" }, "%%" },
        SplitCase { "EarliestCandidateWins", "a%%b&&c", kAll, { "a", "b&&c" }, "%%" },
        SplitCase { "QuotedCloseDoesNotCount", "(a')')&&b", kAll, { "(a')')", "b" }, "&&" },
        SplitCase { "EscapedCloseDoesNotCount", "(a\\))&&b", kAll, { "(a\\))", "b" }, "&&" },
        SplitCase { "SeparatorOnlyInsideGroupThenOutside", "a[x&&y]b&&c", kAll, { "a[x&&y]b", "c" }, "&&" },
        SplitCase { "GroupAfterSeveralSeparators", "a&&b&&c[d&&e]&&f", kAll, { "a", "b", "c[d&&e]", "f" }, "&&" },
        SplitCase { "SeparatorRightAfterGroup", "x[1]&&y[2]", kAll, { "x[1]", "y[2]" }, "&&" },
        SplitCase { "StepsWithBrackets", "div[1]@a[href]@text", { "@" }, { "div[1]", "a[href]", "text" }, "@" },
        SplitCase { "AtInsideBracketStays", "a[x@y]@text", { "@" }, { "a[x@y]", "text" }, "@" }),
    [](const testing::TestParamInfo<SplitCase> &info) { return info.param.name; });

TEST(RuleAnalyzerTest, UnbalancedGroupThrowsWithTextBeforeSegment)
{
    struct Case {
        QString rule;
        QStringList separators;
        // The text in front of the piece with the open group, its separator included, then a fixed
        // ending. In x@y[1@z the piece y[1@z is open, so the message starts with "x@"; an open
        // first piece leaves only the ending.
        QString message;
    } cases[] = {
        { "tag.a[0&&b", kAll, QStringLiteral("后未平衡") }, { "(a&&b", kAll, QStringLiteral("后未平衡") },
        { "x@y[1@z", { "@" }, QStringLiteral("x@后未平衡") }, { "a&&b(c&&d", kAll, QStringLiteral("a&&后未平衡") },
        { "(a\\)&&b", kAll, QStringLiteral("后未平衡") }, // the escaped ")" does not close
    };
    for (const Case &c : cases) {
        RuleAnalyzer analyzer(c.rule);
        try {
            analyzer.splitRule(c.separators);
            // Reached only when splitRule returns. Without it a rule that stopped throwing would
            // pass its case.
            ADD_FAILURE() << c.rule.toStdString() << " did not throw";
        } catch (const RuleError &e) {
            EXPECT_EQ(e.message(), c.message) << c.rule.toStdString();
        }
    }
    // Without a separator after it, an open group is never looked at.
    RuleAnalyzer noSeparator(QStringLiteral("a(b\\"));
    EXPECT_EQ(noSeparator.splitRule(kAll), QStringList { QStringLiteral("a(b\\") });
}

TEST(RuleAnalyzerTest, TrimSkipsLeadingAtAndBlanks)
{
    RuleAnalyzer analyzer(QStringLiteral("@@ \t@div@text"));
    // Takes away the five characters before "div". A split at "@" would otherwise put empty and
    // blank pieces first.
    analyzer.trim();
    EXPECT_EQ(analyzer.splitRule({ QStringLiteral("@") }), (QStringList { "div", "text" }));
}

TEST(RuleAnalyzerTest, CodeFormBalancing)
{
    // Quoted or escaped closing braces are text: in {$.a['}']} the last brace ends the part, not
    // the quoted one. An empty expected value means innerRule replaced nothing; it does not hand
    // back the rule itself.
    struct Case {
        QString rule;
        QString expected;
    } cases[] = {
        { "{$.a[1]}", "<$.a[1]>" },
        { "{$.a['}']}", "<$.a['}']>" },
        { "x{$.a}y{$.b}z", "x<$.a>y<$.b>z" },
        { "{$.a[}", "" }, // never balances: nothing replaced
        { "plain text", "" }, // no inline part
        { "{$.a\\}}b", "<$.a\\}>b" },
    };
    for (const Case &c : cases) {
        RuleAnalyzer analyzer(c.rule, true);
        const QString out = analyzer.innerRule([](const QString &inner) -> QString { return u'<' + inner + u'>'; });
        EXPECT_EQ(out, c.expected) << c.rule.toStdString();
    }
}

TEST(RuleAnalyzerTest, InnerRuleReplacesOnlyNonEmptyValues)
{
    auto eval = [](const QString &inner) {
        if (inner == QLatin1String("$.a"))
            return QStringLiteral("A");
        if (inner == QLatin1String("$.b"))
            return QStringLiteral("B");
        // No value for a part leaves it in the text as written, braces included, while its
        // neighbours are still replaced. Only when no part has a value is the whole result empty.
        return QString();
    };
    RuleAnalyzer both(QStringLiteral("x{$.a}y{$.b}z"), true);
    EXPECT_EQ(both.innerRule(eval), QStringLiteral("xAyBz"));
    RuleAnalyzer oneEmpty(QStringLiteral("x{$.a}y{$.none}z"), true);
    EXPECT_EQ(oneEmpty.innerRule(eval), QStringLiteral("xAy{$.none}z"));
    RuleAnalyzer allEmpty(QStringLiteral("x{$.c}y{$.d}z"), true);
    EXPECT_EQ(allEmpty.innerRule(eval), QString());
}

TEST(RuleAnalyzerTest, ReSetPosAllowsInnerRuleAfterSplit)
{
    RuleAnalyzer analyzer(QStringLiteral("id:{$.id}"), true);
    EXPECT_EQ(analyzer.splitRule({ "&&", "||" }), QStringList { "id:{$.id}" });
    analyzer.reSetPos();
    EXPECT_EQ(analyzer.innerRule([](const QString &) { return QStringLiteral("7"); }), QStringLiteral("id:7"));
}

TEST(RuleAnalyzerTest, InnerRuleWithEnd)
{
    // A part runs from {{ to the first }} with no nesting, so x{{a{{b}}c}} passes "a{{b" on and
    // keeps "c}}" as text. Unlike innerRule, a text without a complete part comes back unchanged.
    struct Case {
        QString text;
        QString expected;
        QStringList inner;
    } cases[] = {
        { "p={{1+1}}&q=2", "p=[1+1]&q=2", { "1+1" } },
        { "p={{1+1&q=2", "p={{1+1&q=2", {} },
        { "{{a}}{{b}}", "[a][b]", { "a", "b" } },
        { "x{{a{{b}}c}}", "x[a{{b]c}}", { "a{{b" } },
        { "no parts", "no parts", {} },
    };
    for (const Case &c : cases) {
        QStringList seen;
        RuleAnalyzer analyzer(c.text);
        const QString out = analyzer.innerRuleWithEnd([&](const QString &inner) -> QString {
            seen << inner;
            return u'[' + inner + u']';
        });
        EXPECT_EQ(out, c.expected) << c.text.toStdString();
        EXPECT_EQ(seen, c.inner) << c.text.toStdString();
    }
}

} // namespace
