/*
 * Checks regular-expression rules, the RegExp wrapper below them, and the string helpers that
 * classify and encode text. A rule is a chain of patterns: each one searches what the previous one
 * matched, and the last one supplies the groups. The RegExp tests pin script-style matching,
 * failure on invalid patterns, and use across threads, where compiled patterns pass through a list
 * guarded by a mutex.
 */
#include "AnalyzeByRegex.h"
#include "RegExp.h"
#include "RuleError.h"
#include "core/StringExt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const QString kLinks = QStringLiteral("<li><a href=/b/1>One</a></li><li><a href=/b/2>Two</a></li>");

TEST(AnalyzeByRegexTest, Elements)
{
    struct Case {
        const char *name;
        QString text;
        QStringList patterns;
        // One inner list per match, with the whole match at index 0 and the groups after it. A
        // group that took no part stays as an empty string, so later groups keep their index:
        // "(a)|(b)" on "b" gives "b", "", "b". In the chained case the first pattern's two <ul>
        // matches are joined before the second pattern runs, so the <li> lying between them is not
        // seen.
        QList<QStringList> items;
    } cases[] = {
        { "GroupsPerMatch", kLinks, { "<a href=(\\S+?)>(.+?)</a>" },
            { { "<a href=/b/1>One</a>", "/b/1", "One" }, { "<a href=/b/2>Two</a>", "/b/2", "Two" } } },
        { "OneGroup", "x1y2", { "\\d" }, { { "1" }, { "2" } } },
        { "OneCapture", "x1y2", { "(\\d)" }, { { "1", "1" }, { "2", "2" } } },
        { "NonParticipatingGroupIsEmpty", "b", { "(a)|(b)" }, { { "b", "", "b" } } },
        { "ChainRunsOverJoinedMatches", "<ul><li>a</li></ul>x<li>skip</li><ul><li>b</li></ul>",
            { "<ul>[\\s\\S]+?</ul>", "<li>(.+?)</li>" }, { { "<li>a</li>", "a" }, { "<li>b</li>", "b" } } },
        { "IgnoresCase", "<LI>q</LI>", { "<li>(.+?)</li>" }, { { "<LI>q</LI>", "q" } } },
        { "InvalidPatternMatchesNothing", "abc", { "(a" }, {} },
        { "NoMatch", "abc", { "z" }, {} },
        { "ScriptSemantics", QStringLiteral("价格: ¥12"),
            {
                "(?<=¥)(?<n>\\d+)",
            },
            { { "12", "12" } } },
        { "UnicodeEscape", QStringLiteral("第3章"), { "\\u7b2c(\\d)\\u7ae0" }, { { QStringLiteral("第3章"), "3" } } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnalyzeByRegex::getElements(c.text, c.patterns), c.items) << c.name;
}

TEST(AnalyzeByRegexTest, Element)
{
    EXPECT_EQ(AnalyzeByRegex::getElement(kLinks, { "<a href=(\\S+?)>(.+?)</a>" }),
        (QStringList { "<a href=/b/1>One</a>", "/b/1", "One" }));
    // getElement follows just the first match at each step, so the second <li> is not returned,
    // where getElements would list both.
    EXPECT_EQ(AnalyzeByRegex::getElement("<ul><li>a</li><li>b</li></ul>", { "<ul>.+</ul>", "<li>(.+?)</li>" }),
        (QStringList { "<li>a</li>", "a" }));
    EXPECT_EQ(AnalyzeByRegex::getElement("abc", { "x", "y" }), std::nullopt);
    // The first pattern matches, but the next one finds nothing in "a", so the chain as a whole
    // has no result.
    EXPECT_EQ(AnalyzeByRegex::getElement("abc", { "a", "y" }), std::nullopt);
    // An empty pattern list is an error in the rule and throws, unlike a pattern that does not
    // match.
    EXPECT_THROW(AnalyzeByRegex::getElements("abc", {}), RuleError);
    EXPECT_THROW(AnalyzeByRegex::getElement("abc", {}), RuleError);
}

// A chain as long as a rule can make it runs in a loop, not one call per pattern.
TEST(AnalyzeByRegexTest, LongChains)
{
    // Each pattern finds "aa" in the previous "aa", so the result stays the same through the whole
    // chain, and one nested call per pattern would risk exhausting the stack.
    const QStringList patterns(200000, QStringLiteral("a+"));
    EXPECT_EQ(AnalyzeByRegex::getElements(QStringLiteral("baab"), patterns), (QList<QStringList> { { "aa" } }));
    EXPECT_EQ(AnalyzeByRegex::getElement(QStringLiteral("baab"), patterns), QStringList { "aa" });
    // The third argument equals the number of patterns, one past the last valid index, and is
    // refused just like an empty list.
    EXPECT_THROW(AnalyzeByRegex::getElements(QStringLiteral("a"), patterns, 200000), RuleError);
}

TEST(RegExpTest, ScriptSemantics)
{
    auto re = RegExp::create(QStringLiteral("(?<year>\\d{4})-(?<month>\\d\\d)"));
    ASSERT_TRUE(re);
    // Names are looked up by group number, and number 0 is the whole match, so the first named
    // group is 1.
    EXPECT_EQ(re->groupNames().value(1), QStringLiteral("year"));
    const auto m = re->match(QStringLiteral("on 2023-05-01"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->captured(2), QStringLiteral("05"));
    // Positions are zero-based, and "on " takes up units 0 to 2.
    EXPECT_EQ(m->start(), 3);
    // Dot does not match a line break without dot-all; "$" is end of input without multi-line.
    EXPECT_FALSE(RegExp::create("a.b")->hasMatch("a\nb"));
    EXPECT_TRUE(RegExp::create("a.b", { .dotAll = true })->hasMatch("a\nb"));
    EXPECT_FALSE(RegExp::create("^b")->hasMatch("a\nb"));
    EXPECT_TRUE(RegExp::create("^b", { .multiLine = true })->hasMatch("a\nb"));
    // Empty matches advance by one unit.
    EXPECT_EQ(RegExp::create("x*")->allMatches("ab").size(), 3);
    // Surrogate pairs count as two units without the unicode flag.
    EXPECT_EQ(RegExp::create("^.$")->hasMatch(QStringLiteral("😀")), false);
    // The emoji is two UTF-16 units, so a single dot covers it only when the unicode flag makes
    // the pair count as one character.
    EXPECT_EQ(RegExp::create("^.$", { .unicode = true })->hasMatch(QStringLiteral("😀")), true);
    // A minimum above the maximum is a syntax error; create() then returns an empty result and
    // does not throw.
    EXPECT_FALSE(RegExp::create("a{2,1}"));
    EXPECT_FALSE(RegExpExt::from("[z-a]"));
    // from() ignores case without being asked to, whereas create() takes its flags from the
    // caller.
    EXPECT_TRUE(RegExpExt::from("ABC")->hasMatch("xabcx"));
}

TEST(RegExpTest, SharedRulePatterns)
{
    const QList<RegExp::Match> parts
        = RulePatterns::jsMatcher().allMatches(QStringLiteral("a<JS>x</js>b<js>y</js>@js:z<js>w</js>"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].captured(1), QStringLiteral("x"));
    EXPECT_EQ(parts[1].captured(1), QStringLiteral("y"));
    // captured() alone cannot tell an unused group from one that matched empty text, so
    // participated() is needed to know which form was found. The @js: form takes everything to the
    // end, including the later <js> block, which is why there are three parts and not four.
    EXPECT_FALSE(parts[2].participated(1));
    EXPECT_EQ(parts[2].captured(2), QStringLiteral("z<js>w</js>"));
    // The pattern and the helper must give the same answer for each text, so a change to one needs
    // the same change in the other.
    for (const QString &t : { QStringLiteral("a<b>c"), QStringLiteral("a < b"), QStringLiteral("1<>2") })
        EXPECT_EQ(RulePatterns::htmlMatcher().hasMatch(t), StringExt::maybeHtml(t)) << t.toStdString();
}

TEST(RegExpTest, DeepPatternsAndLongInputsDoNotCrash)
{
    const QString nested = QString(50000, u'(') + u'a' + QString(50000, u')');
    EXPECT_FALSE(RegExp::create(nested)); // refused by the parser's stack check
    const auto re = RegExp::create("(?:a|b)*c");
    ASSERT_TRUE(re);
    // The group repeats a million times before the final c, so a matcher that recursed for each
    // repetition could run out of stack.
    const QString longText = QString(1000000, u'a') + u'c';
    const auto m = re->match(longText);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->end(), longText.size());
}

// Patterns compiled on one thread are matched and destroyed on others, also after the compiling
// thread has ended, while that thread keeps compiling (a data race on the compiling thread's
// allocator before; ThreadSanitizer reports it).
TEST(RegExpTest, PatternsCrossThreads)
{
    // Guards handedOver, which the workers append to while the main thread empties it. Mismatches
    // are counted in an atomic instead, because they are added outside the lock.
    std::mutex mutex;
    std::vector<RegExp> handedOver;
    std::atomic<int> wrong { 0 };
    auto worker = [&](int seed) {
        for (int i = 0; i < 3000; ++i) {
            const QString word = QStringLiteral("w%1x%2").arg(seed).arg(i);
            // For seed 1 and i 7 the word is "w1x7" and the pattern "(\w+)x(7)". The greedy first
            // group backs off to "w1", which is the value expected below.
            std::optional<RegExp> re = RegExp::create(QStringLiteral("(\\w+)x(%1)").arg(i));
            if (!re || !re->match(word) || re->match(word)->captured(1) != QStringLiteral("w%1").arg(seed))
                ++wrong;
            // Taken only after compiling and matching, so that those run in parallel with the
            // other threads.
            std::lock_guard lock(mutex);
            handedOver.push_back(std::move(*re));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(worker, t);
    for (int round = 0; round < 200; ++round) {
        std::vector<RegExp> batch;
        {
            std::lock_guard lock(mutex);
            // Swapping keeps the lock short and moves the patterns into a local list, where they
            // are read and freed without blocking the workers.
            batch.swap(handedOver);
        }
        for (const RegExp &re : batch)
            if (re.captureCount() != 2)
                ++wrong;
        batch.clear(); // freed here, on the main thread, while the workers compile
        std::this_thread::yield();
    }
    // The workers hold references to local variables, so they must end before this function does.
    // Once they are joined, the late thread can use handedOver without the lock, and the patterns
    // left in it have outlived the threads that compiled them.
    for (std::thread &t : threads)
        t.join();
    std::thread late([&] {
        for (const RegExp &re : handedOver) {
            // Recovers the number from the pattern text: for "(\w+)x(7)" the part after the last
            // bracket is "7)", and dropping one character leaves "7", so "abx7" has to match.
            const QString digits = re.pattern().mid(re.pattern().lastIndexOf(u'(') + 1).chopped(1);
            if (!re.hasMatch(QStringLiteral("abx") + digits))
                ++wrong;
        }
        handedOver.clear();
    });
    late.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(StringExtensionsTest, MaybeJsonPath)
{
    // The pairs of lengths mark the limits: 128 Latin letters pass and 129 do not, while 20
    // Chinese characters pass and 21 do not. Empty text counts as a possible path.
    struct Case {
        QString text;
        bool expected;
    } cases[] = {
        { "$.data.list[0].name", true },
        { "class.name@text", true },
        { QStringLiteral("2020年"), false },
        { QString(129, u'a'), false },
        { QString(128, u'a'), true },
        { "{\"a\":1}", false },
        { "<div>", false },
        { QString(21, QChar(0x4e2d)), false },
        { QString(20, QChar(0x4e2d)), true },
        { "", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringExt::maybeJsonPath(c.text), c.expected) << c.text.toStdString();
}

TEST(StringExtensionsTest, ContentTests)
{
    EXPECT_TRUE(StringExt::isJson("  [1,2]  "));
    EXPECT_TRUE(StringExt::isJson("{}"));
    EXPECT_FALSE(StringExt::isJson("{a"));
    EXPECT_FALSE(StringExt::isJson(""));
    EXPECT_TRUE(StringExt::isXml("<a>x</a>"));
    EXPECT_FALSE(StringExt::isXml("a<b>"));
    EXPECT_TRUE(StringExt::maybeHtml("a<b>c"));
    EXPECT_FALSE(StringExt::maybeHtml("a < b"));
    EXPECT_FALSE(StringExt::maybeHtml("1<>2"));
    EXPECT_TRUE(StringExt::maybeHtml("1<>2<br>"));
    // At least one character is needed between "<" and ">", and a second "<" is enough, which is
    // why "<<>" passes and "1<>2" does not.
    EXPECT_TRUE(StringExt::maybeHtml("<<>"));
}

TEST(StringExtensionsTest, Encoders)
{
    EXPECT_EQ(StringExt::escape(QStringLiteral("a b/中")), QStringLiteral("a%20b%2f%u4e2d"));
    EXPECT_EQ(StringExt::escape(QStringLiteral("\t")), QStringLiteral("%09"));
    // Codes from 256 up use %u with hexadecimal digits that are not padded to four, while smaller
    // escaped ones use two digits, as the tab's %09 shows. A character outside the basic plane is
    // written as its two surrogates.
    EXPECT_EQ(StringExt::escape(QString(QChar(0x100))), QStringLiteral("%u100"));
    EXPECT_EQ(StringExt::escape(QStringLiteral("😀")), QStringLiteral("%ud83d%ude00"));
    // The explicit length is needed because the data starts with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(StringExt::toHexString(QByteArray("\x00\x0f\xff", 3)), QStringLiteral("000fff"));
}

} // namespace
