/*
 * Checks how text is cut into fragments for speech and how quotes get a speaker from role rules.
 * The helpers build rules and reduce fragments to their texts or sizes, so the cases can compare
 * plain lists. The tests go from cutting by length, through merging paragraphs and matching quotes
 * with the narration beside them, to the choice of a rule and the built-in set. The last argument
 * of splitIntoRoleFragments() selects which speaker of a rule is used: the custom one when true,
 * the system one when false.
 */
#include "business/tts/TextSplitting.h"
#include "business/model/RoleRule.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

// The group is derived from the id, so a test can tell which rule supplied a fragment's gender:
// "he" gives "g-he".
RoleRule rule(const char *id, const char *regex, const char *speaker = "v1", const char *customSpeaker = "c1")
{
    RoleRule r;
    r.id = QString::fromUtf8(id);
    r.regex = QString::fromUtf8(regex);
    r.group = QStringLiteral("g-") + r.id;
    r.speakerId = QString::fromUtf8(speaker);
    r.customSpeakerId = QString::fromUtf8(customSpeaker);
    return r;
}

QStringList texts(const QList<TextFragment> &fragments)
{
    QStringList out;
    for (const auto &f : fragments)
        out << f.text;
    return out;
}

QList<int> sizes(const QStringList &pieces)
{
    QList<int> out;
    for (const auto &p : pieces)
        out << int(p.size());
    return out;
}

// Fragments must join up to the input with no gap or overlap. The end is exclusive, so each start
// equals the end before it, beginning at 0.
void expectCovers(const QString &text, const QList<TextFragment> &fragments)
{
    EXPECT_EQ(texts(fragments).join(QString()), text);
    qsizetype at = 0;
    for (const auto &f : fragments) {
        EXPECT_EQ(f.start, at);
        EXPECT_EQ(f.end, f.start + f.text.size());
        at = f.end;
    }
}

TEST(TextSplittingTest, CutByLengthGivesEvenPiecesOfAtMost101)
{
    const struct {
        int length;
        // Empty text still gives one piece, an empty one. The other sizes fit length / n + 1 with
        // n = length / 100 rounded up, the last piece taking the rest: 250 gives n = 3, so 84, 84
        // and 82. For 200 this is 200 / 2 + 1 = 101, which is why a piece can exceed 100.
        QList<int> pieces;
    } cases[] = { { 0, { 0 } }, { 100, { 100 } }, { 101, { 51, 50 } }, { 150, { 76, 74 } }, { 200, { 101, 99 } },
        { 250, { 84, 84, 82 } } };
    for (const auto &c : cases)
        EXPECT_EQ(sizes(TextCutting::splitByLength(QString(c.length, QLatin1Char('x')))), c.pieces) << c.length;
}

TEST(TextSplittingTest, ParagraphsMergeUpTo100AndTheTextComesBackWhole)
{
    EXPECT_TRUE(TextSplitting::splitIntoRoleFragments(QString(), {}, false).isEmpty());
    EXPECT_TRUE(TextSplitting::splitIntoRoleFragments(QString(), { rule("a", "他") }, true).isEmpty());

    // The newline counts towards the length: 59 + 1 + 50 = 110 stays two fragments, while 59 + 1 +
    // 40 = 100 just fits into one.
    const QString a60 = QString(59, QChar(0x4e00)) + QLatin1Char('\n');
    const QString b50 = QString(50, QChar(0x4e01));
    const QString b40 = QString(40, QChar(0x4e01));
    EXPECT_EQ(TextSplitting::splitIntoRoleFragments(a60 + b50, {}, false).size(), 2);
    EXPECT_EQ(TextSplitting::splitIntoRoleFragments(a60 + b40, {}, false).size(), 1);

    // 200 letters without separators: with rules cut 101 + 99; without rules the 101 piece is
    // cut again after the non-letters and merged back up to 100
    const QString words = QString(QStringLiteral("一二三四五六七八九,")).repeated(20);
    const auto plain = TextSplitting::splitIntoRoleFragments(words, {}, false);
    for (const auto &f : plain)
        EXPECT_LE(f.text.size(), 100);
    expectCovers(words, plain);
    // The rule matches nothing in this text. Its mere presence in the list is what changes the
    // cutting.
    EXPECT_EQ(sizes(texts(TextSplitting::splitIntoRoleFragments(words, { rule("a", "无") }, false))),
        (QList<int> { 101, 99 }));
}

TEST(TextSplittingTest, QuotesTakeTheSpeakerNamedNextToThem)
{
    // The second rule has no custom speaker, which the case with a synthesized main voice below
    // relies on.
    const QList<RoleRule> rules { rule("he", "张三", "sys-he", "custom-he"), rule("she", "李四", "sys-she", "") };

    // a quote at the very start: from the narration after it
    auto f = TextSplitting::splitIntoRoleFragments(QStringLiteral("“走吧。”张三说。"), rules, true);
    ASSERT_EQ(f.size(), 2);
    EXPECT_TRUE(f[0].isTalk);
    EXPECT_EQ(f[0].role, QStringLiteral("张三"));
    EXPECT_EQ(f[0].speakerId, QStringLiteral("custom-he"));
    EXPECT_EQ(f[0].gender, QStringLiteral("g-he"));

    // quote, narration naming the speaker, quote: the second quote may not reuse that narration,
    // finds no role and joins it as narration
    const QString qnq = QStringLiteral("“走吧。”张三说，“快点。”");
    f = TextSplitting::splitIntoRoleFragments(qnq, rules, true);
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].role, QStringLiteral("张三"));
    EXPECT_EQ(f[1].text, QStringLiteral("张三说，“快点。”"));
    EXPECT_FALSE(f[1].isTalk);
    expectCovers(qnq, f);

    // two quotes in a row: the second keeps its fragment and inherits the first's speaker
    f = TextSplitting::splitIntoRoleFragments(QStringLiteral("李四道：“好。” “再来。”"), rules, false);
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[1].speakerId, QStringLiteral("sys-she"));
    EXPECT_EQ(f[2].speakerId, QStringLiteral("sys-she"));
    EXPECT_EQ(f[2].role, QStringLiteral("李四"));

    // a synthesized main voice and a rule with only the system speaker: no speaker
    f = TextSplitting::splitIntoRoleFragments(QStringLiteral("李四道：“好。”"), rules, true);
    // The system speaker is not used as a substitute: with true, an empty custom speaker stays
    // empty.
    EXPECT_EQ(f.last().speakerId, QString());

    // mixed marks count as a quote
    f = TextSplitting::splitIntoRoleFragments(QStringLiteral("张三：【看这里”"), rules, false);
    EXPECT_TRUE(f.last().isTalk);
    EXPECT_EQ(f.last().speakerId, QStringLiteral("sys-he"));
}

TEST(TextSplittingTest, EarliestMatchWinsAndTheEarlierRuleOnATie)
{
    const QList<RoleRule> rules { rule("first", "王", "a"), rule("second", "王五", "b"), rule("third", "五", "c") };
    // Both 王 and 王五 match at index 3 and 五 at index 4. The tie goes to the rule listed first, even
    // though the second one matches more text.
    EXPECT_EQ(TextSplitting::getRole(QStringLiteral("他看着王五"), rules)->roleId, QStringLiteral("first"));
    // Here 五 is at index 0 and 王 at index 1, so position outweighs the order of the list.
    EXPECT_EQ(TextSplitting::getRole(QStringLiteral("五王"), rules)->roleId, QStringLiteral("third"));
    EXPECT_FALSE(TextSplitting::getRole(QStringLiteral("无人"), rules));
}

TEST(TextSplittingTest, BrokenAndRunawayPatternsAreSkippedWithALogLine)
{
    testsupport::LogCapture log;
    const QList<RoleRule> rules { rule("broken", "(unclosed"), rule("slow", "(a+)+$"), rule("good", "张三", "ok") };
    // Forty letters followed by a "b" make the nested repeat of the slow rule try a huge number of
    // splits before it can fail. Both bad rules stand before the good one, so the search must go
    // on past them.
    const QString text = QStringLiteral("“走。”张三") + QString(40, QLatin1Char('a')) + QStringLiteral("b");
    const auto f = TextSplitting::splitIntoRoleFragments(text, rules, false);
    ASSERT_FALSE(f.isEmpty());
    EXPECT_EQ(f[0].speakerId, QStringLiteral("ok"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("does not compile: broken")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ran too long: slow")));
}

TEST(TextSplittingTest, BuiltInRulesNameTheRoles)
{
    const QList<RoleRule> &all = RoleRule::defaults();
    auto roleId = [&](const char *narration) {
        const auto r = TextSplitting::getRole(QString::fromUtf8(narration), all);
        return r ? r->roleId : QString();
    };
    // Tries one rule alone, so no other rule can supply the match. An unknown id gives an empty
    // list, which finds no role and would satisfy a negative check; the ids used for those are
    // also matched positively in this test.
    auto only = [&](const char *id) {
        for (const auto &r : all)
            if (r.id == QLatin1String(id))
                return QList<RoleRule> { r };
        return QList<RoleRule> {};
    };
    EXPECT_EQ(roleId("她说"), QStringLiteral("femaleYouth"));
    EXPECT_TRUE(TextSplitting::getRole(QStringLiteral("她的声音"), only("femaleYouth")));
    // The possessive by itself names nobody, while the same words followed by 声音 (voice) do.
    EXPECT_FALSE(TextSplitting::getRole(QStringLiteral("她的"), only("femaleYouth")));
    EXPECT_FALSE(TextSplitting::getRole(QStringLiteral("他的"), only("maleYouth")));
    EXPECT_EQ(roleId("老先生"), QStringLiteral("maleOld"));
    EXPECT_EQ(roleId("小姑娘"), QStringLiteral("femaleTeenager"));
    // 老板 (boss) contains 老 (old) but must not be taken for an old man.
    EXPECT_EQ(TextSplitting::getRole(QStringLiteral("老板"), all)->roleId, QStringLiteral("maleYouth"));
    EXPECT_FALSE(TextSplitting::getRole(QStringLiteral("老板"), only("maleOld")));
}

} // namespace
