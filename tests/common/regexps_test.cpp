#include "core/RegExps.h"

#include <gtest/gtest.h>

TEST(RegExps, JsStyleEscapesCompile)
{
    for (auto *re :
        { &RegExps::htmlTag(), &RegExps::noWords(), &RegExps::htmlWhiteSpace(), &RegExps::url(), &RegExps::engineUrl(),
            &RegExps::innerUrl(), &RegExps::newline(), &RegExps::noLetters(), &RegExps::talkNewline() })
        EXPECT_TRUE(re->isValid()) << re->pattern().toStdString() << ": " << re->errorString().toStdString();
    EXPECT_EQ(jsPattern(QStringLiteral("a\\u4e00b")), QStringLiteral("a\\x{4e00}b"));
    EXPECT_EQ(jsPattern(QStringLiteral("\\\\u4e00")), QStringLiteral("\\\\u4e00")); // an escaped backslash
    EXPECT_EQ(jsPattern(QStringLiteral("\\u12")), QStringLiteral("\\u12"));
}

TEST(RegExps, Matches)
{
    const struct {
        const char *name;
        const QRegularExpression *re;
        const char *text;
        // hasMatch() is true for a match anywhere in the text, so a pattern that must cover all of
        // it, as url() does when it refuses a trailing {key}, has to anchor itself.
        bool matches;
    } cases[] = {
        { "url with scheme", &RegExps::url(), "https://www.example.com/a?b=1", true },
        { "url without scheme", &RegExps::url(), "example.com", true },
        { "not a url", &RegExps::url(), "hello world", false },
        { "engine url with placeholder", &RegExps::engineUrl(), "https://s.com/search?q={key}", true },
        { "plain url rejects braces at the end", &RegExps::url(), "https://s.com/search?q={key}", false },
        { "html tag", &RegExps::htmlTag(), "a <b>c", true },
        { "no html", &RegExps::htmlTag(), "a < b", false },
        { "cjk is a word", &RegExps::noWords(), "中文", false },
        { "punctuation", &RegExps::noWords(), "，。", true },
        { "no-break space", &RegExps::htmlWhiteSpace(),
            "a\xC2\xA0"
            "b",
            true },
        { "quoted talk", &RegExps::talkNewline(), "他说：“你好。”然后", true },
        { "cyrillic is a letter", &RegExps::noLetters(), "привет", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.re->match(QString::fromUtf8(c.text)).hasMatch(), c.matches) << c.name;
    // Group 1 is the talk without its quotes; the comma and line break after them stay outside it.
    EXPECT_EQ(RegExps::talkNewline().match(QStringLiteral("“你好”，\n下一句")).captured(1), QStringLiteral("你好"));
}
