/*
 * Runs XPath rules over short HTML strings and saved pages and checks the strings, nodes and
 * errors that come back. Markup passes through AnalyzeByXPath::parse into an evaluator, which is
 * then asked for a joined string, a list of strings, or nodes. Nodes found by one query can be
 * parsed again into a new evaluator, and the tests pin down what such a node still sees of its
 * page. Later tests bound the work: malformed and very deep markup, huge attribute lists, and
 * nested predicates that exhaust a step budget. Tests share no mutable state, since each builds
 * its own evaluator.
 */
#include "AnalyzeByXPath.h"
#include "AnalyzeByJSoup.h"
#include "RuleError.h"
#include "core/Charsets.h"
#include "core/HtmlTree.h"
#include "tests/packages/source_analyzer/FixtureUtil.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

AnalyzeByXPath page(const QString &html)
{
    return AnalyzeByXPath(AnalyzeByXPath::parse(html));
}

// One row of the parameterized test below. The name becomes part of the generated test's name, so
// it has to be unique within the suite and made of characters GoogleTest accepts there.
struct XPathCase {
    const char *name;
    QString html;
    QString rule;
    // An empty list covers three outcomes: nothing matched, the expression gave a number rather
    // than nodes, or the expression did not compile. A list holding one empty string is different:
    // a node matched and had no text.
    QStringList expected;
};

class XPathStringListTest : public testing::TestWithParam<XPathCase>
{
};

TEST_P(XPathStringListTest, Reads)
{
    const XPathCase &c = GetParam();
    EXPECT_EQ(page(c.html).getStringList(c.rule), c.expected);
}

// Combining operators work on the result lists. For "//p%%//i" the lists 1,2 and a,b,c are taken
// in turns, giving 1,a,2,b, and c is dropped because it has no partner. "//x||//i||//p" skips the
// empty first list and stops at b, so the p is not added. "&&" keeps the order of the rule, not of
// the page, hence a before 1. In "//a/@href|//a", the single bar is XPath's own union: it follows
// document order, so the element's text precedes its attribute.
INSTANTIATE_TEST_SUITE_P(Cases, XPathStringListTest,
    testing::Values(XPathCase { "Text", "<p>a</p><p></p><p>c</p>", "//p", { "a", "", "c" } },
        XPathCase { "Attribute", "<a href='/x'>1</a><a href='/y'>2</a>", "//a/@href", { "/x", "/y" } },
        XPathCase { "AmpersandAndLessThanInText", "<div><a href='?a=1&b=2'>x &amp; y</a> 1 &lt; 2 <b>b</b></div>",
            "//a/@href|//a", { "x & y", "?a=1&b=2" } },
        XPathCase { "RawTextBesideElements", "<div>a &lt; b<i>i</i></div>", "//div/text()", { "a < b" } },
        XPathCase { "ScriptBodyDropped", "<div><script>var a = '<p>';</script><p>t</p></div>", "//script", { "" } },
        XPathCase { "StyleWithLessThan", "<style>a<b{}</style><p>ok</p>", "//p", { "ok" } },
        XPathCase { "AttributeWithQuote", "<p title='say \"hi\"'>x</p>", "//p/@title", { "say \"hi\"" } },
        XPathCase { "TemplateTagAttributeDropped", "<p title='<% x %>' id=k>x</p>", "//p/@title", {} },
        XPathCase { "TemplateTagRemovedFromText", "<div>a<% b %>c<i>i</i></div>", "//div/text()", { "ac" } },
        XPathCase { "BracketAttributeDropped", "<p [x]=1 y=2>t</p>", "//p/@*", { "2" } },
        XPathCase { "NumberIsNotANodeSet", "<p>a</p><p>b</p>", "count(//p)", {} },
        XPathCase { "BadExpression", "<p>a</p>", "//p[", {} },
        XPathCase { "OrFirstNonEmpty", "<p>a</p><i>b</i>", "//x||//i||//p", { "b" } },
        XPathCase { "Interleave", "<p>1</p><p>2</p><i>a</i><i>b</i><i>c</i>", "//p%%//i", { "1", "a", "2", "b" } },
        XPathCase { "AndConcatenates", "<p>1</p><i>a</i>", "//i&&//p", { "a", "1" } },
        XPathCase { "EmptyLeafHasNoChildren", "<div><img src=a.png></div>", "//img/@src", { "a.png" } }),
    [](const testing::TestParamInfo<XPathCase> &info) { return info.param.name; });

TEST(AnalyzeByXPathTest, StringJoinsWithoutSeparator)
{
    const AnalyzeByXPath xp = page("<p>a</p><p>b</p><p>c</p>");
    EXPECT_EQ(xp.getString("//p"), QStringLiteral("abc"));
    // The optional tells two cases apart: a valid query without matches holds an empty string,
    // while an expression that yields a number holds nothing at all.
    EXPECT_EQ(xp.getString("//q"), QString());
    EXPECT_EQ(xp.getString("count(//p)"), std::nullopt);
    EXPECT_EQ(xp.getString("//q||//p[2]"), QStringLiteral("b"));
    // Two separators are at work. Nodes matched by one part run together, as in "abc" above, but
    // the parts of an "&&" rule are joined by a line break.
    EXPECT_EQ(xp.getString("//p[1]&&//p[3]"), QStringLiteral("a\nc"));
}

TEST(AnalyzeByXPathTest, ElementsAndAbsolutePathsFromAnElement)
{
    const AnalyzeByXPath xp = page("<ul><li><a>1</a></li><li><a>2</a></li></ul><p>end</p>");
    const auto items = xp.getElements("//li");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    // Starts a new evaluator at the second li. Relative paths such as "./a" begin at that element,
    // so they give 2 and not 1.
    AnalyzeByXPath item(AnalyzeByXPath::parse(items->at(1)));
    EXPECT_EQ(item.getString("./a"), QStringLiteral("2"));
    EXPECT_EQ(item.getString("//p"), QStringLiteral("end")); // absolute: the whole page
    EXPECT_EQ(xp.getElements(""), std::nullopt);
    // The bracket is still open where "&&" stands, and getElements reports that by throwing. This
    // differs from "//p[" in the table above, where getStringList turns a bad expression into an
    // empty list.
    EXPECT_THROW(xp.getElements("//li[1&&//p"), RuleError);
}

TEST(AnalyzeByXPathTest, FromHtmlElementAndToXmlText)
{
    auto root = AnalyzeByJSoup::parse(QStringLiteral("<div id=a><span>x</span></div>"));
    AnalyzeByJSoup soup(root);
    const QList<HtmlElement> divs = soup.getElements(root, QStringLiteral("id.a"));
    ASSERT_EQ(divs.size(), 1);
    // Hands an element found by the default selector mode to the XPath mode. A rule may change
    // modes between its steps, so both directions of the conversion are covered here.
    AnalyzeByXPath xp(AnalyzeByXPath::parse(divs.first()));
    const auto spans = xp.getElements("//span");
    // The presence check comes first in the condition, so the size is read only when the optional
    // holds a list.
    ASSERT_TRUE(spans && spans->size() == 1);
    EXPECT_EQ(spans->first().toXmlString(), QStringLiteral("<span>x</span>"));
    // An XML element read back by the default mode.
    const HtmlElement back = AnalyzeByJSoup::parseXmlText(spans->first().toXmlString());
    EXPECT_EQ(back.tagName(), QStringLiteral("span"));
    EXPECT_EQ(back.text(), QStringLiteral("x"));
}

TEST(AnalyzeByXPathTest, ChapterListFixtureInBig5)
{
    // The bytes have to be decoded with their charset before parsing, because the parser takes a
    // QString and has no bytes left to detect an encoding from.
    const QString html = Charsets::decodeBytes(readFixture("chapters.big5.html"), "big5");
    const AnalyzeByXPath xp = page(html);
    // following-sibling starts after the second dt, so any dd entries listed before that heading
    // are left out and only those after it, within the same dl, are read.
    EXPECT_EQ(xp.getStringList("//dl/dt[2]/following-sibling::dd/a"),
        (QStringList { "第一章 驚蟄", "第二章 開門", "第三章 日出", "第四章 賣藝" }));
    EXPECT_EQ(xp.getStringList("//dd/a/@href").first(), QStringLiteral("1003.html"));
}

TEST(AnalyzeByXPathTest, MalformedPagesNeverFail)
{
    // Covers empty input, a lone bracket, brackets and ampersands without names, unclosed tags, a
    // long run of "<" and control characters inside a tag. The check is only that a query does not
    // throw, not what it finds.
    const QString pages[] = { "", "<", "<<<>>>&&&", "<div><p>unclosed", QString(5000, u'<'), "\x01\x02<x\x03>" };
    for (const QString &html : pages) {
        const AnalyzeByXPath xp = page(html);
        EXPECT_NO_THROW(xp.getStringList("//p")) << html.left(20).toStdString();
    }
    // Twenty thousand open tags would overflow the call stack if the tree were built or walked by
    // plain recursion. The page must still end up with exactly one body.
    QString deep;
    for (int i = 0; i < 20000; ++i)
        deep += QStringLiteral("<div>");
    EXPECT_EQ(page(deep + "x").getStringList("//body").size(), 1);
}

} // namespace

namespace {

TEST(AnalyzeByXPathTest, FixturePages)
{
    const AnalyzeByXPath search = page(QString::fromUtf8(readFixture("search.html")));
    // Attribute values come back as the page wrote them. Root-relative, absolute and plain
    // relative addresses stay side by side, so resolving them against a base is left to the
    // caller.
    EXPECT_EQ(search.getStringList("//ul[@id='results']/li/a/@href"),
        (QStringList {
            "/book/101/", "/book/102/", "https://m.example.test/book/103/", "book/104/?from=search&page=1" }));
    EXPECT_EQ(search.getString("//li[2]/p[@class='intro']"), QStringLiteral("江湖 & 庙堂"));
    // contains() compares substrings, so it matches an li whose class attribute lists further
    // names next to "last". The equality test on the span needs the whole attribute to be
    // "author".
    EXPECT_EQ(
        search.getStringList("//li[contains(@class,'last')]/span[@class='author']"), QStringList { "卖报小郎君" });
    EXPECT_EQ(search.getString("//head/script"), QString()); // script body dropped

    // An XML file takes the same path through parse as the HTML pages do, and its elements and
    // attributes answer to ordinary queries.
    const AnalyzeByXPath catalog = page(QString::fromUtf8(readFixture("catalog.xml")));
    EXPECT_EQ(catalog.getStringList("//book/@id"), (QStringList { "101", "102" }));
    EXPECT_EQ(catalog.getStringList("//book/title"), (QStringList { "剑来", "雪中悍刀行" }));

    const AnalyzeByXPath book = page(Charsets::decodeBytes(readFixture("book.gbk.html"), "gbk"));
    EXPECT_EQ(book.getString("//meta[@property='og:novel:book_name']/@content"), QStringLiteral("剑来"));
    // The no-break spaces U+00A0 survive in the text. They are neither trimmed nor turned into
    // plain spaces, so a rule that wants them gone has to replace them.
    EXPECT_EQ(book.getString("//div[@id='info']/p[1]"), QStringLiteral("作\u00a0\u00a0者：烽火戏诸侯"));
}

} // namespace

// Regression: nodes found by a query belong to their page; a document made of them must
// hold copies rather than refuse them.
TEST(AnalyzeByXPathTest, DocumentFromFoundNodes)
{
    const AnalyzeByXPath xp = page("<ul><li><a href='/1'>one</a></li><li><a href='/2'>two</a></li></ul>");
    const auto items = xp.getElements("//li");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2);
    // This overload receives the whole list of nodes. Both li elements become part of one new
    // document, which is why "//a/@href" then finds the two links in their original order.
    const AnalyzeByXPath list(AnalyzeByXPath::parse(*items));
    EXPECT_EQ(list.getStringList("//a/@href"), (QStringList { "/1", "/2" }));
    EXPECT_EQ(list.getString("//a"), QStringLiteral("onetwo"));
    // The page itself is untouched.
    EXPECT_EQ(xp.getStringList("//li").size(), 2);
}

// One element with 100,000 attributes took minutes to become the XPath tree: the parser compares
// each attribute with all before it, and adding them one by one walked the element's list each
// time. A tag keeps its first kMaxAttributes, which join the tree in one pass.
TEST(AnalyzeByXPathTest, ElementWithVeryManyAttributes)
{
    QString html = QStringLiteral("<div id=first");
    for (int i = 0; i < 100000; ++i)
        html += QStringLiteral(" a%1=%1").arg(i);
    html += QStringLiteral(" title=last>x</div><p a=1 b=2/>y");
    const AnalyzeByXPath xp = page(html);
    const QStringList all = xp.getStringList("//div/@*");
    ASSERT_EQ(all.size(), HtmlTree::kMaxAttributes);
    EXPECT_EQ(all.front(), QStringLiteral("first"));
    EXPECT_EQ(all[1], QStringLiteral("0"));
    // The id takes index 0, a0 takes index 1, and so a(n) sits at index n+1. The last index kept
    // is kMaxAttributes - 1, which holds the attribute numbered kMaxAttributes - 2. The title at
    // the end of the tag falls beyond the bound.
    EXPECT_EQ(all.back(), QString::number(HtmlTree::kMaxAttributes - 2));
    EXPECT_EQ(xp.getStringList("//div"), QStringList { "x" });
    // An unquoted attribute value runs up to white space or ">", so the slash belongs to the value
    // and does not close the element.
    EXPECT_EQ(xp.getStringList("//p/@b"), QStringList { "2/" });
}

// A namespaced attribute of a foreign element keeps its prefix: "@href" does not find it.
TEST(AnalyzeByXPathTest, ForeignAttributesKeepTheirPrefix)
{
    const AnalyzeByXPath xp = page("<svg><a xlink:href='#x'></a></svg><a href='#y'></a>");
    EXPECT_EQ(xp.getStringList("//@href"), QStringList { "#y" });
    // name() returns the qualified name with its prefix, so comparing it as a string reaches the
    // attribute without declaring a namespace.
    EXPECT_EQ(xp.getStringList("//@*[name()='xlink:href']"), QStringList { "#x" });
}

// Nested predicates cost a power of their depth ("//a[//a[//a]]" over 2,000 elements took 17 s at
// 20 levels): an expression has the step budget of a JSONPath rule, and past it finds nothing
// and the log says why. Ordinary rules over the same page stay within it.
TEST(AnalyzeByXPathTest, NestedPredicatesStopAtTheStepBudget)
{
    QString html;
    for (int i = 0; i < 2000; ++i)
        html += QStringLiteral("<a>%1</a>").arg(i);
    const AnalyzeByXPath xp = page(html);
    // Each turn wraps the rule once more: "//a", "//a[//a]", "//a[//a[//a]]", up to twenty
    // predicates inside one another.
    QString rule = QStringLiteral("//a");
    for (int i = 0; i < 20; ++i)
        rule = QStringLiteral("//a[%1]").arg(rule);
    testsupport::LogCapture log;
    EXPECT_EQ(xp.getResult(rule), std::nullopt);
    EXPECT_EQ(xp.getStringList(rule), QStringList {});
    EXPECT_EQ(xp.getString(rule), std::nullopt);
    // The three getters above each evaluate the rule afresh and log one line, hence 3. The capture
    // has to exist before the first of them, or its line would be lost.
    EXPECT_EQ(log.lines().filter(QStringLiteral("evaluation stopped after 2000000 steps")).size(), 3)
        << log.text().toStdString();

    const std::optional<QList<XmlNode>> ordinary = xp.getResult(QStringLiteral("//a[text()='1999']"));
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(ordinary->size(), 1);
    // The inner path is absolute, so it holds for every a of the page and all 2,000 are returned.
    // One level of nesting therefore still fits the budget.
    EXPECT_EQ(xp.getStringList(QStringLiteral("//a[//a]")).size(), 2000);
}
