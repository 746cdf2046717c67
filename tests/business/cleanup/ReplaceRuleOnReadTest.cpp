/*
 * Tests how replace rules rewrite text, from a single rule up to the whole path that prepares text
 * for reading. Case tables go through runCases, which sends each row to both apply and applyAsync
 * and expects the same result from them. applyRules is then tested with a list whose first rules
 * run out of time. The DealText tests call _dealText, which converts the Chinese script, applies
 * the rules and folds line breaks, in that order as far as conversion and rules go. It takes the
 * conversion mode from the preferences, so these tests set the mode before they call it.
 */
#include "business/cleanup/ReplaceRuleOnRead.h"

#include "business/opencc/SimpleOpenCC.h"
#include "business/prefs/PrefsRead.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// The pattern doubles as the rule's name. The default limit of 3000 ms suits the ordinary cases;
// tests about time or size pass their own.
ReplaceRule rule(const QString &pattern, const QString &replacement, bool isRegex = true, qint64 timeoutMs = 3000)
{
    ReplaceRule r;
    r.name = pattern;
    r.pattern = pattern;
    r.replacement = replacement;
    r.isRegex = isRegex;
    r.timeoutMillisecond = timeoutMs;
    return r;
}

struct Case {
    const char *name;
    ReplaceRule rule;
    QString text;
    QString expected;
};

void runCases(const std::vector<Case> &cases)
{
    // A row holds for both entry points, so a difference between them fails here under the row's
    // name.
    for (const Case &c : cases) {
        EXPECT_EQ(ReplaceRuleOnRead::apply(c.rule, c.text), c.expected) << c.name;
        EXPECT_EQ(ReplaceRuleOnRead::applyAsync(c.rule, c.text), c.expected) << c.name;
    }
}

TEST(ReplaceRuleOnRead, RegexAndLiteralRules)
{
    // Eleven groups make $11 a real group number. On xabcdefghijkx the replacement $11|$1|$10
    // gives k|a|j; if $1 were filled in first, $11 would come out as a1.
    const QString eleven = QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)");
    // A group number that the pattern lacks, or whose group took no part in the match, stays as
    // written: $2-$1 with one group gives $2-7. A $ that ends the pattern matches at each line
    // end, while in (a$) it matches only at the end of the text. Empty matches are left alone, so
    // x* on abxxc replaces just xx. With isRegex off, both pattern and replacement are plain text,
    // so a.b does not hit axb and $1 is inserted as it stands.
    runCases({
        { "groupNumberIntoEveryTitle", rule(QStringLiteral("第(\\d+)章"), QStringLiteral("Chapter $1")),
            QStringLiteral("第12章 开始\n第3章"), QStringLiteral("Chapter 12 开始\nChapter 3") },
        { "missingGroupStaysLiteral", rule(QStringLiteral("第(\\d+)章"), QStringLiteral("$2-$1")),
            QStringLiteral("第7章"), QStringLiteral("$2-7") },
        { "twoDigitBeforeOneDigit", rule(eleven, QStringLiteral("$11|$1|$10")), QStringLiteral("xabcdefghijkx"),
            QStringLiteral("xk|a|jx") },
        { "groupNotTakingPartStaysLiteral", rule(QStringLiteral("(x)?y"), QStringLiteral("[$1]")),
            QStringLiteral("y xy"), QStringLiteral("[$1] [x]") },
        { "wholeMatchAsGroupZero", rule(QStringLiteral("\\d+"), QStringLiteral("<$0>")), QStringLiteral("a1b22"),
            QStringLiteral("a<1>b<22>") },
        { "dollarEndMatchesEveryLine", rule(QStringLiteral("[ \\t]+$"), QString()), QStringLiteral("a  \nb\t\nc "),
            QStringLiteral("a\nb\nc") },
        { "dollarInsideIsNotMultiLine", rule(QStringLiteral("(a$)"), QStringLiteral("X")), QStringLiteral("a\na"),
            QStringLiteral("a\nX") },
        { "emptyMatchesSkipped", rule(QStringLiteral("x*"), QStringLiteral("-")), QStringLiteral("abxxc"),
            QStringLiteral("ab-c") },
        { "onlyEmptyMatches", rule(QStringLiteral("(?=b)"), QStringLiteral("-")), QStringLiteral("abab"),
            QStringLiteral("abab") },
        { "notCompilingChangesNothing", rule(QStringLiteral("(unclosed"), QStringLiteral("-")),
            QStringLiteral("(unclosed"), QStringLiteral("(unclosed") },
        { "caseSensitive", rule(QStringLiteral("abc"), QStringLiteral("X")), QStringLiteral("ABC abc"),
            QStringLiteral("ABC X") },
        { "scriptSyntaxPattern", rule(QStringLiteral("\\u4e00+"), QStringLiteral("one")), QStringLiteral("一一二"),
            QStringLiteral("one二") },
        { "removeAd", rule(QStringLiteral("(?:请记住)?本站[^\\n]*"), QString()),
            QStringLiteral("正文\n请记住本站网址 www.x.com\n完"), QStringLiteral("正文\n\n完") },
        { "literalIsNotPattern", rule(QStringLiteral("a.b"), QStringLiteral("$1"), false), QStringLiteral("a.b axb"),
            QStringLiteral("$1 axb") },
        { "literalEmptyPattern", rule(QString(), QStringLiteral("-"), false), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "emptyText", rule(QStringLiteral(".*"), QStringLiteral("-")), QString(), QString() },
        // Millions of backtracking steps, well inside every limit.
        { "longSearch", rule(QStringLiteral("a+c|b"), QStringLiteral("X")), QString(3000, u'a') + u'b',
            QString(3000, u'a') + u'X' },
    });
}

TEST(ReplaceRuleOnRead, ScriptReplacements)
{
    // Holds what could end or change a JavaScript string or template: a backtick, an
    // interpolation, both quotes, backslashes, line breaks and a closing script tag. The script
    // must still see it unchanged in result.
    const QString tricky = QStringLiteral("`${x}`'\"\\n\\\n\u2028</script>");
    // The script runs once per match, and only a non-empty string replaces the match: an
    // exception, a syntax error, an empty string and the number 42 all leave b in place. typeof on
    // an undeclared name gives undefined instead of throwing, so three missing names print it
    // three times. If matches shared a scope, the second let n would be a redeclaration and 2
    // would stay 2; if globals lived on, 1-2 would become 1-12.
    runCases({
        { "upperCase", rule(QStringLiteral("[a-z]+"), QStringLiteral("@js:result.toUpperCase()")),
            QStringLiteral("ab 12 cd"), QStringLiteral("AB 12 CD") },
        { "matchReachesScriptUnchanged", rule(QStringLiteral("[^|]+"), QStringLiteral("@js:'<' + result + '>'")),
            tricky + QStringLiteral("|x"), QStringLiteral("<") + tricky + QStringLiteral(">|<x>") },
        { "failureKeepsMatch", rule(QStringLiteral("b"), QStringLiteral("@js:throw new Error('no')")),
            QStringLiteral("abc"), QStringLiteral("abc") },
        { "syntaxErrorKeepsMatch", rule(QStringLiteral("b"), QStringLiteral("@js:)(")), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "emptyResultKeepsMatch", rule(QStringLiteral("b"), QStringLiteral("@js:''")), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "numberIsNoText", rule(QStringLiteral("b"), QStringLiteral("@js:42")), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "noHostChannels",
            rule(QStringLiteral("b"), QStringLiteral("@js:typeof sendMessage + typeof java + typeof std")),
            QStringLiteral("abc"), QStringLiteral("aundefinedundefinedundefinedc") },
        { "freshScopePerMatch", rule(QStringLiteral("\\d"), QStringLiteral("@js:let n = result * 2; String(n)")),
            QStringLiteral("1-2-3"), QStringLiteral("2-4-6") },
        { "globalsDoNotLeak",
            rule(QStringLiteral("\\d"), QStringLiteral("@js:globalThis.seen = (globalThis.seen || '') + result; seen")),
            QStringLiteral("1-2"), QStringLiteral("1-2") },
    });
}

TEST(ReplaceRuleOnRead, SlowRulesAreSkippedAndTheNextOnesStillApply)
{
    // Catastrophic backtracking and an endless script, each under a short limit.
    const QString text = QString(40, QLatin1Char('a')) + QStringLiteral("!") + QStringLiteral(" keep");
    // The forty letters can be split between the inner and outer repeat in exponentially many
    // ways, and each split fails at the exclamation mark, so the search cannot end within 50 ms.
    const ReplaceRule backtracking = rule(QStringLiteral("(a+)+$"), QStringLiteral("X"), true, 50);
    const ReplaceRule endless = rule(QStringLiteral("keep"), QStringLiteral("@js:while (true) {}"), true, 50);
    EXPECT_EQ(ReplaceRuleOnRead::applyAsync(backtracking, text), text);
    EXPECT_EQ(ReplaceRuleOnRead::applyAsync(endless, text), text);
    const ReplaceRule after = rule(QStringLiteral("keep"), QStringLiteral("kept"), false);
    // A rule that runs out of time hands on the text it was given, so the literal rule still finds
    // keep after two failures.
    const QString out = await(ReplaceRuleOnRead::applyRules({ backtracking, endless, after }, text));
    EXPECT_EQ(out, QString(40, QLatin1Char('a')) + QStringLiteral("! kept"));
}

class DealText : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
};

TEST_F(DealText, ConvertsThenAppliesRulesThenFoldsLineBreaks)
{
    // The first rule looks for the traditional form. In s2t mode the text holds it only after
    // conversion, so the mixed result 漢字发展 shows that rules run second; in the other modes the
    // rule finds nothing.
    const std::vector<ReplaceRule> rules { rule(QStringLiteral("發展"), QStringLiteral("发展"), false),
        rule(QStringLiteral("第(\\d+)章"), QStringLiteral("Chapter $1")) };
    // Mixes CRLF, lone CR and LF. A run of breaks counts as one, so the five characters after the
    // first line become a single line feed.
    const QString text = QStringLiteral("第1章 汉字发展\r\n\r\n\n中国\r银行\n");
    struct ModeCase {
        const char *mode;
        QString expected;
    };
    const std::vector<ModeCase> modes {
        // The rules see the converted text.
        { "s2t", QStringLiteral("Chapter 1 漢字发展\n中國\n銀行\n") },
        { "t2s", QStringLiteral("Chapter 1 汉字发展\n中国\n银行\n") },
        { "t2tw", QStringLiteral("Chapter 1 汉字发展\n中国\n银行\n") },
        { "none", QStringLiteral("Chapter 1 汉字发展\n中国\n银行\n") },
    };
    for (const ModeCase &m : modes) {
        PrefsReadControl::openCC(QString::fromUtf8(m.mode));
        EXPECT_EQ(await(_dealText(rules, text)), m.expected) << m.mode;
    }
    // With no rules at all, conversion and folding still take place, and two lone CRs become one
    // line feed.
    PrefsReadControl::openCC(QStringLiteral("tw2s"));
    EXPECT_EQ(await(_dealText({}, QStringLiteral("漢字\r\r"))), QStringLiteral("汉字\n"));
}

TEST_F(DealText, WithoutTableTheTextStillGetsItsRules)
{
    // No table can be loaded from this path, so 汉 stays as it is although the mode asks for
    // conversion.
    SimpleOpenCC::assetPath = QStringLiteral("/nonexistent/table.txt");
    PrefsReadControl::openCC(QStringLiteral("s2t"));
    // Must exist before the call, since it is the call that logs the message.
    testsupport::LogCapture log;
    EXPECT_EQ(await(_dealText({ rule(QStringLiteral("a"), QStringLiteral("b"), false) }, QStringLiteral("汉a"))),
        QStringLiteral("汉b"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("no Chinese conversion")));
}

TEST_F(DealText, HugeText)
{
    PrefsReadControl::openCC(QStringLiteral("s2t"));
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("第%1章 汉字\r\n").arg(i);
    // A limit no build or load reaches (a sanitized build on a busy machine takes seconds): the
    // result is what this checks, the rule's time limit has tests of its own.
    const QString out
        = await(_dealText({ rule(QStringLiteral("第(\\d+)章"), QStringLiteral("<$1>"), true, 120000) }, text));
    // The first and last lines show that conversion, rule and folding reached both ends of the
    // text. The count shows that each CRLF became exactly one line feed.
    EXPECT_TRUE(out.startsWith(QStringLiteral("<0> 漢字\n<1> 漢字\n")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("<99999> 漢字\n")));
    EXPECT_EQ(out.count(QLatin1Char('\n')), 100000);
}

} // namespace
