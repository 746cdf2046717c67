/*
 * Pins down the helpers that split, strip, compare and shorten text and complete links, then the
 * JSON list helpers, the reporting of errors from detached coroutines and the depth limit of the
 * JSON parser. Most tests feed a table of inputs to one function and compare exact results, with
 * the case's name or input in the failure message. Text positions are QString offsets, that is
 * UTF-16 code units, so one emoji counts as two. The coroutine test alone waits on the event loop;
 * the others check values as soon as the call returns.
 */
#include "common/ListExt.h"
#include "core/StringExt.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace StringExt;

TEST(StringExt, SplitIntoParagraphs)
{
    const struct {
        const char *name;
        QString text;
        bool splitLong;
        bool mergeShort;
        // Ranges are half-open and leave no gaps, with a separator counted in the range before it:
        // 120 letters and a two-unit "\r\n" give 0 to 122, and the 100 letters after them end at
        // 222. In the merging case two lines of 60 letters and a break, 61 units each, join into
        // one range of 122, and the 150 letters that follow end at 272.
        QList<TextRange> expected;
    } cases[] = {
        { "empty text", QString(), false, false, {} },
        { "short last range joins the one before", QStringLiteral("a\n\nb"), false, false, { { 0, 4 } } },
        { "separator stays with its paragraph",
            QString(120, QLatin1Char('x')) + QStringLiteral("\r\n") + QString(100, QLatin1Char('y')), false, false,
            { { 0, 122 }, { 122, 222 } } },
        { "no separator", QStringLiteral("abc"), false, false, { { 0, 3 } } },
        { "short ranges merge past 100 units",
            QString(60, QLatin1Char('a')) + QLatin1Char('\n') + QString(60, QLatin1Char('b')) + QLatin1Char('\n')
                + QString(150, QLatin1Char('c')),
            false, true, { { 0, 122 }, { 122, 272 } } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitIntoParagraphs(c.text, c.splitLong, c.mergeShort), c.expected) << c.name;
}

TEST(StringExt, SplitLongParagraphAtSentenceEnds)
{
    // Each sentence is 90 characters and a full stop, 91 units, so eight of them make the 728.
    QString sentence = QString(90, QChar(0x5b57)) + QStringLiteral("。");
    QString text;
    for (int i = 0; i < 8; ++i)
        text += sentence; // 728 units, no line break
    const auto ranges = splitIntoParagraphs(text, true);
    // Stops the test unless the text was really cut; with a single range the loop over neighbours
    // would have nothing to check.
    ASSERT_GT(ranges.size(), 1);
    EXPECT_EQ(ranges.first().start, 0);
    EXPECT_EQ(ranges.last().end, text.size());
    // Each range starts where the one before ended, so together with the checks on both ends no
    // character is lost or covered twice.
    for (qsizetype i = 1; i < ranges.size(); ++i)
        EXPECT_EQ(ranges[i].start, ranges[i - 1].end);
    // The last unit of each range must be the full stop: a cut falls after a sentence, not inside
    // one.
    for (const auto &r : ranges)
        EXPECT_TRUE(text.at(r.end - 1) == QStringLiteral("。").at(0)) << r.start << "-" << r.end;
}

TEST(StringExt, PureContent)
{
    // Both paragraphs are short, so they join, and as the markup holds no line break between them
    // the words meet without one.
    EXPECT_EQ(pureContent(QStringLiteral("<p>One</p><p>Two</p>")), QStringLiteral("OneTwo"));
    EXPECT_EQ(pureContent(QStringLiteral("  first\n\n\nsecond\r\n\r\nthird ")), QStringLiteral("first\nsecond\nthird"));
    // The short last paragraph joins the one before; line breaks inside it collapse to one.
    EXPECT_EQ(pureContent(QStringLiteral("second  \r\n\r\nthird")), QStringLiteral("second  \nthird"));
    // Character references are decoded in markup, unlike in pureText(), where "&amp;" stays as
    // written.
    EXPECT_EQ(pureContent(QStringLiteral("<div>a &amp; b</div>")), QStringLiteral("a & b"));
    EXPECT_EQ(pureContent(QString()), QString());
}

// Plain text keeps every character the author wrote: angle brackets and ampersands are text.
TEST(StringExt, PureTextReadsNoMarkup)
{
    const struct {
        const char *name;
        QString text;
        // What may change is white space only: paragraphs are trimmed, runs of breaks shrink to
        // one "\n", and text of nothing but white space, the ideographic space included, becomes
        // empty.
        QString expected;
    } cases[] = {
        { "include line", QStringLiteral("#include <stdio.h>\nint main();"),
            QStringLiteral("#include <stdio.h>\nint main();") },
        { "address in brackets", QStringLiteral("写信到 <list@example.org>"),
            QStringLiteral("写信到 <list@example.org>") },
        { "comparisons", QStringLiteral("a<b 且 c>d"), QStringLiteral("a<b 且 c>d") },
        { "references stay as written", QStringLiteral("AT&T &amp; &lt;p&gt;"),
            QStringLiteral("AT&T &amp; &lt;p&gt;") },
        { "tag-like text", QStringLiteral("  <p>not a paragraph</p>\r\n\r\n\r\n<b>"),
            QStringLiteral("<p>not a paragraph</p>\n<b>") },
        { "paragraphs trimmed, blank lines dropped", QStringLiteral("  first\n\n\nsecond\r\n\r\nthird "),
            QStringLiteral("first\nsecond\nthird") },
        { "only white space", QStringLiteral(" \r\n\t\n　"), QString() },
        { "empty", QString(), QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pureText(c.text), c.expected);
    }
    // Long paragraphs are cut at sentence ends as before.
    const QString longLine = QStringLiteral("这是一个很长的句子，里面有<尖括号>和&符号。").repeated(40);
    // One sentence is 23 units, so the line has 920 and no break of its own; every "\n" counted
    // below was put in by the split.
    const QString cut = pureText(longLine);
    EXPECT_GT(cut.count(QLatin1Char('\n')), 0);
    // Taking the added breaks out must give back the input exactly. The copy is needed because
    // remove() changes the string it is called on and cut is const.
    EXPECT_EQ(QString(cut).remove(QLatin1Char('\n')), longLine);
}

// Markup goes through the bounded parse: a hostile nesting depth costs the parse of a flat page.
TEST(StringExt, PureContentOfDeeplyNestedMarkup)
{
    for (const int depth : { 20000, 60000 }) {
        SCOPED_TRACE(depth);
        // The escaped brackets sit at the innermost level, which shows both that the text survives
        // the depth and that decoded brackets are not then stripped as a tag.
        const QString html = QStringLiteral("<div>").repeated(depth) + QStringLiteral("deep &lt;text&gt;")
            + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p>after</p>");
        EXPECT_EQ(pureContent(html), QStringLiteral("deep <text>after"));
    }
}

TEST(StringExt, CompleteLink)
{
    // A link is not simply resolved against its base. In the first case the base ends in "book/12"
    // and the link starts with the same text, so the two are joined at the overlap; plain
    // resolution would repeat the folder as "book/book/125.html". A file link loses its scheme and
    // is placed under the base's origin, and a base that is not http leaves the link as it is.
    const struct {
        const char *name;
        const char *link;
        const char *base;
        // Compared as text, not as QUrl, so a change in the encoding shows up: "%2F" must not turn
        // into a slash, and Chinese path parts must not become percent escapes.
        const char *expected;
    } cases[] = {
        { "tail of the base overlaps the link", "book/125.html", "https://s.com/book/12",
            "https://s.com/book/125.html" },
        { "root link takes the origin", "/x.jpg", "https://s.com/b/c", "https://s.com/x.jpg" },
        { "empty base", "abc", "", "https://abc" },
        { "absolute link unchanged", "http://o.com/a", "https://s.com/b", "http://o.com/a" },
        { "upper-case scheme unchanged", "HTTPS://o.com/a", "https://s.com/b", "HTTPS://o.com/a" },
        { "protocol-relative link", "//cdn.s.com/a.png", "https://s.com/b/c", "https://cdn.s.com/a.png" },
        { "file scheme dropped", "file:///a/b", "https://s.com/x/y", "https://s.com/a/b" },
        { "non-http base", "a/b", "ftp://s.com/x", "a/b" },
        { "empty link", "", "https://s.com/x", "" },
        { "relative to a page", "c.html", "https://s.com/a/b.html", "https://s.com/a/c.html" },
        { "relative to a folder", "c.html", "https://s.com/a/", "https://s.com/a/c.html" },
        { "relative to an extensionless page", "c", "https://s.com/a/b", "https://s.com/a/c" },
        { "dot segments", "../c/d.html", "https://s.com/a/b/e.html", "https://s.com/a/c/d.html" },
        { "query only", "?page=2", "https://s.com/list?page=1", "https://s.com/list?page=2" },
        { "port kept", "/x", "http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/x" },
        { "encoded characters kept", "a%2Fb.html", "https://s.com/d/", "https://s.com/d/a%2Fb.html" },
        { "non-ASCII kept", "章节/1.html", "https://s.com/书/", "https://s.com/书/章节/1.html" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(completeLink(QString::fromUtf8(c.link), QString::fromUtf8(c.base)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(StringExt, UrlForms)
{
    // The scheme's default port is dropped, so 443 goes with https, while 8080 below stays part of
    // the base.
    EXPECT_EQ(baseUrl(QStringLiteral("https://s.com:443/a?b")), QStringLiteral("https://s.com"));
    EXPECT_EQ(baseUrl(QStringLiteral("http://s.com:8080/a")), QStringLiteral("http://s.com:8080"));
    // Anything but an http or https address has no base and gives an empty string.
    EXPECT_EQ(baseUrl(QStringLiteral("ftp://s.com/a")), QString());
    EXPECT_EQ(baseUrl(QStringLiteral("not a url")), QString());
    // A plus sign stays a plus, since form encoding is not assumed; the three escaped bytes are
    // the UTF-8 form of one character.
    EXPECT_EQ(urlDecoded(QStringLiteral("a%20b+c%E4%B8%AD")), QStringLiteral("a b+c中"));
    // Text that is no valid escape comes back unchanged instead of being dropped or failing the
    // call.
    EXPECT_EQ(urlDecoded(QStringLiteral("100%")), QStringLiteral("100%"));
    EXPECT_EQ(urlDecoded(QStringLiteral("%ZZ")), QStringLiteral("%ZZ"));
    // Only one slash is removed per call, so a double slash leaves one behind.
    EXPECT_EQ(StringExt::uriRemoveTrailingSlash(QStringLiteral("https://s.com//")), QStringLiteral("https://s.com/"));
    EXPECT_EQ(StringExt::uriRemoveTrailingSlash(QStringLiteral("abc")), QStringLiteral("abc"));
    // The stored form is decoded as well as freed of its last slash.
    EXPECT_EQ(persistURL(QStringLiteral("https://s.com/a%20b/")), QStringLiteral("https://s.com/a b"));
}

TEST(StringExt, CleanAndDigest)
{
    // A run of unsuitable characters becomes one underscore, as ": " does here, and those at
    // either end vanish without leaving one.
    EXPECT_EQ(clean(QStringLiteral(" my book: vol.1 ")), QStringLiteral("my_book_vol_1"));
    EXPECT_EQ(clean(QStringLiteral("斗破·苍穹")), QStringLiteral("斗破_苍穹"));
    EXPECT_EQ(md5Code(QStringLiteral("hello")), QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
    // The digest of a non-ASCII text depends on how it is turned into bytes, so this value holds
    // that encoding fixed; a change would alter any digest of such text.
    EXPECT_EQ(md5Code(QStringLiteral("中")), QStringLiteral("aed1dfbc31703955e64806b799b67645"));
}

TEST(StringExt, Similarity)
{
    const struct {
        const char *a;
        const char *b;
        double score;
        // The score times 100 with the fraction cut off, not rounded: "kitten" and "sitting" are 3
        // edits apart over 7 letters, so 1 - 3/7 halved is 0.2857, which gives 28 and not 29.
        int percent;
    } cases[] = {
        { "abc", "abc", 1.0, 100 },
        { "xabc", "abc", 0.5625, 56 },
        { "ab", "abc", 1.0 / 3.0, 33 },
        { "kitten", "sitting", (1.0 - 3.0 / 7.0) / 2.0, 28 },
        { "", "", 1.0, 100 },
        { "", "abc", 0.0, 0 },
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(matchScore(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.score, 1e-9) << c.a << "/" << c.b;
        EXPECT_EQ(similar(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.percent) << c.a << "/" << c.b;
    }
    // Two replacements, k by s and e by i, and a g added at the end.
    EXPECT_EQ(levenshteinDistance(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(levenshteinDistance(QString(), QStringLiteral("abc")), 3);
}

TEST(StringExt, Highlight)
{
    // Words are found whatever their case, but each piece keeps the spelling of the text, hence
    // "CAT" in the result.
    const auto pieces = splitTextWithHighlightWords(QStringLiteral("The cat sat. CAT!"), { QStringLiteral("cat") });
    const QList<HighlightPiece> expected { { QStringLiteral("The "), false }, { QStringLiteral("cat"), true },
        { QStringLiteral(" sat. "), false }, { QStringLiteral("CAT"), true }, { QStringLiteral("!"), false } };
    EXPECT_EQ(pieces, expected);
    // Special characters are taken literally.
    EXPECT_EQ(splitTextWithHighlightWords(QStringLiteral("a.b axb"), { QStringLiteral("a.b") }).size(), 2);
    // Matches and the text between them must all be handed out, in order, so that joining the
    // pieces rebuilds the input.
    QString joined;
    for (const auto &p : splitTextWithPattern(QStringLiteral("x1y22z"), QRegularExpression(QStringLiteral("\\d+"))))
        joined += p.text;
    EXPECT_EQ(joined, QStringLiteral("x1y22z"));
}

TEST(StringExt, TitlesAndCuts)
{
    // What follows the first " - " is dropped and the space left in the title becomes a hyphen; an
    // underscore, as in the next case, is kept.
    EXPECT_EQ(suitableTitle(QStringLiteral("My Book - Chapter 1 - Site")), QStringLiteral("My-Book"));
    EXPECT_EQ(suitableTitle(QStringLiteral("Alpha_Beta")), QStringLiteral("Alpha_Beta"));
    EXPECT_EQ(suitableTitle(QStringLiteral("Alpha, Beta")), QStringLiteral("Alpha-Beta"));
    EXPECT_EQ(findLongestCommonPrefix(QStringLiteral("abcdef"), QStringLiteral("abcxyz")), QStringLiteral("abc"));
    EXPECT_EQ(findLongestCommonPrefix(QStringLiteral("ab"), QStringLiteral("abc")), QStringLiteral("ab"));

    const QString emoji = QStringLiteral("😀😀😀😀😀"); // five emoji, ten code units
    const struct {
        const char *name;
        QString text;
        // The limit is compared with the length in code units, but the cut takes whole characters.
        // Five emoji are 10 units, above 6, so the text counts as too long; the cut then asks for
        // 6 characters, finds 5, and the dots follow the full text.
        int count;
        QString expected;
    } cases[] = {
        { "cut with dots", QStringLiteral("abc\ndef"), 2, QStringLiteral("ab...") },
        { "breaks become one space", QStringLiteral("a\r\nb"), 10, QStringLiteral("a b") },
        { "length counts units, cut counts characters", emoji, 6, emoji + QStringLiteral("...") },
        { "short text unchanged", QStringLiteral("abc"), 3, QStringLiteral("abc") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ellipsis(c.text, c.count), c.expected) << c.name;
    // Counts characters, so two whole emoji come back; two code units would hold just one.
    EXPECT_EQ(safeSubstring(emoji, 2), QStringLiteral("😀😀"));
    EXPECT_EQ(firstLetterCapitalized(QStringLiteral("hello")), QStringLiteral("Hello"));
    EXPECT_EQ(firstLetterCapitalized(QString()), QString());
}

TEST(StringExt, ImageUrls)
{
    // The second src carries request options as JSON after a comma. Its quotes are the same as
    // those around the attribute, so the value cannot be read as ending at the next quote.
    const auto refs = extractImageUrls(QStringLiteral(
        R"(<p><img src="https://s.com/a.png"></p><img class="x" src="/b.jpg,{"headers":{"Referer":"https://s.com"}}">)"));
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[0].url, QStringLiteral("https://s.com/a.png"));
    EXPECT_TRUE(refs[0].headers.isEmpty());
    EXPECT_EQ(refs[1].url, QStringLiteral("/b.jpg"));
    EXPECT_EQ(refs[1].headers.value(QStringLiteral("Referer")), QStringLiteral("https://s.com"));
}

TEST(TextRangeExt, RemoveNextNearRange)
{
    // A later hit goes when it is close to the one before and its text is part of that one's: "bc"
    // lies in "abc". Starts 10 apart count as close and 30 apart do not; "xy" at 5 is close but
    // stays because its text differs.
    const QList<RangedHit> near { { { 0, 3 }, QStringLiteral("abc") }, { { 10, 12 }, QStringLiteral("bc") } };
    EXPECT_EQ(TextRangeExt::removeNextNearRange(near).size(), 1);
    const QList<RangedHit> far { { { 0, 3 }, QStringLiteral("abc") }, { { 30, 32 }, QStringLiteral("bc") } };
    EXPECT_EQ(TextRangeExt::removeNextNearRange(far).size(), 2);
    const QList<RangedHit> unrelated { { { 0, 3 }, QStringLiteral("abc") }, { { 5, 7 }, QStringLiteral("xy") } };
    EXPECT_EQ(TextRangeExt::removeNextNearRange(unrelated).size(), 2);
}

TEST(ListExt, FormAnyAndFields)
{
    using json = ListExt::json;
    // A list is returned as it is, a single object is wrapped in a list, and a bare number or
    // unreadable text gives an empty list, so the caller gets an array in all these cases.
    EXPECT_EQ(ListExt::formAny(QStringLiteral("[1,2]")), json::parse("[1,2]"));
    EXPECT_EQ(ListExt::formAny(QStringLiteral("x")), json::array());
    EXPECT_EQ(ListExt::formAny(QStringLiteral("{\"a\":1}")), json::parse("[{\"a\":1}]"));
    // Text nested past the bound reads as no list, never as a value copied recursively.
    EXPECT_EQ(ListExt::formAny(QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']'))), json::array());
    EXPECT_EQ(ListExt::formAny(json::parse("{\"a\":1}")), json::parse("[{\"a\":1}]"));
    EXPECT_EQ(ListExt::formAny(json(5)), json::array());
    // Only the first element is judged: "a" passes though the second lacks it, and "c" fails
    // though the second has it. A null value counts as absent, and an empty list fails even when
    // no field is asked for.
    const json list = json::parse(R"([{"a":1,"b":null},{"c":2}])");
    EXPECT_TRUE(ListExt::hasFields(list, { QStringLiteral("a") }));
    EXPECT_FALSE(ListExt::hasFields(list, { QStringLiteral("b") }));
    EXPECT_FALSE(ListExt::hasFields(list, { QStringLiteral("c") }));
    EXPECT_FALSE(ListExt::hasFields(json::array(), {}));
    const QVariantList mixed { 1, QStringLiteral("a"), 2.5, QStringLiteral("b") };
    // Values of another type are left out, not converted: 1 does not become "1".
    EXPECT_EQ(ListExt::castType<QString>(mixed), (QList<QString> { QStringLiteral("a"), QStringLiteral("b") }));
}

#include "common/Async.h"
#include "tests/support/TestUtil.h"

TEST(Async, DetachedErrorsAreReportedAndHandled)
{
    QStringList reported;
    Async::reportUncaught = [&](const QString &e) { reported.append(e); };
    bool ran = false;
    // The flag is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, a temporary that is gone once this
    // statement ends.
    Async::detach([](bool *ran) -> QCoro::Task<void> {
        *ran = true;
        throw std::runtime_error("lost connection");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself and detach() would not get a task to watch.
        co_return;
    }(&ran));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(reported, QStringList { QStringLiteral("lost connection") });
}

#include "core/BoundedJson.h"

// Every JSON reader of files and peers goes through the bounded parse.
TEST(BoundedJson, DepthIsBoundedAndStringsDoNotCount)
{
    const struct {
        const char *name;
        // Built as std::string so that the cases can sit one level either side of the limit: 512
        // nested arrays parse and 513 do not. An escaped quote inside a string does not end it, so
        // the brackets after it are still text.
        std::string text;
        bool parses;
    } cases[] = {
        { "flat object", R"({"a":[1,2,{"b":null}]})", true },
        { "brackets inside strings", R"({"a":"[[[[[[[[[[{{{{{{{\"]]]"})", true },
        { "at the bound", std::string(512, '[') + std::string(512, ']'), true },
        { "past the bound", std::string(513, '[') + std::string(513, ']'), false },
        { "300,000 levels", std::string(300000, '[') + std::string(300000, ']'), false },
        { "damaged", R"({"a":)", false },
        { "empty", "", false },
        { "huge number", "1e999999", false },
    };
    for (const auto &c : cases) {
        QString error;
        const auto parsed = BoundedJson::parse(std::string_view(c.text), &error);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
        // The message is empty exactly when a value came back, so a caller may test either.
        EXPECT_EQ(error.isEmpty(), c.parses) << c.name << ": " << error.toStdString();
    }
    QString error;
    // The third argument replaces the default limit: three nested arrays against 2, and the
    // message names the limit in force.
    EXPECT_FALSE(BoundedJson::parse(std::string_view("[[[]]]"), &error, 2));
    EXPECT_TRUE(error.contains(QStringLiteral("deeper than 2"))) << error.toStdString();
}
