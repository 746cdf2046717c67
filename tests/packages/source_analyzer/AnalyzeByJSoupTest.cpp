/*
 * Runs rule strings against small pages and compares the text or elements that come back. Most
 * checks are tables of cases fed to one parameterised test body, so a new case needs only a row;
 * the rest cover thrown errors, fixture files and deep nesting. A rule passes through a parsed
 * tree and an analyzer bound to a root element, and can then be read as strings or as elements.
 * The CSS selector engine is also tested directly on its own page, because rules starting with
 * @CSS: depend on it.
 */
#include "AnalyzeByJSoup.h"
#include "CssSelector.h"
#include "RuleError.h"
#include "core/Charsets.h"
#include "tests/packages/source_analyzer/FixtureUtil.h"

#include <gtest/gtest.h>

namespace {

// Reads the rule as a string rule, where the last step names what to extract and the earlier steps
// select elements. The same text can therefore mean different things here and in elements():
// "class.a b" selects by class there, but here it is a lone attribute name and yields nothing.
QStringList strings(const QString &html, const QString &rule)
{
    return AnalyzeByJSoup(AnalyzeByJSoup::parse(html)).getStringList(rule);
}

// Each found element as its tag name and the text of its id attribute, or its text.
QStringList elements(const QString &html, const QString &rule)
{
    AnalyzeByJSoup analyzer(AnalyzeByJSoup::parse(html));
    QStringList out;
    for (const HtmlElement &e : analyzer.getElements(analyzer.root(), rule)) {
        const QString id = e.attribute(QStringLiteral("id"));
        // A missing id and an empty one both take the fallback, so a paragraph without an id would
        // be listed as "p:" followed by its text.
        out << (id.isEmpty() ? e.tagName() + u':' + e.text() : id);
    }
    return out;
}

const QString kList = QStringLiteral("<ul><li id=l0>a</li><li id=l1>b</li><li id=l2>c</li></ul>");
// Holds six items, l0 to l5, so index -1 is l5 and the range 0:-1 covers all six. The digit in
// each id equals the item's index, which lets expected values be read directly as positions.
const QString kFive = QStringLiteral(
    "<ul><li id=l0></li><li id=l1></li><li id=l2></li><li id=l3></li><li id=l4></li><li id=l5></li></ul>");

// One row of the element table. The name becomes part of the test's name, so GoogleTest needs it
// to be unique within the suite and made of letters, digits and underscores.
struct ElementCase {
    const char *name;
    QString html;
    QString rule;
    // Compared as an ordered list, so both the sequence and repeated entries count.
    QStringList expected;
};

class JSoupElementsTest : public testing::TestWithParam<ElementCase>
{
};

TEST_P(JSoupElementsTest, Selects)
{
    const ElementCase &c = GetParam();
    EXPECT_EQ(elements(c.html, c.rule), c.expected);
}

// Negative positions count from the end: with three items, -3 is index 0, while -4 falls before
// the start and is dropped. Ranges include both ends, so [1:3] gives l1, l2, l3, and [4:1] walks
// downwards. In [0:-1:2] the end resolves to 5 and the step gives 0, 2, 4. A list after "." or in
// brackets keeps the order of the rule, while "!" removes positions and leaves the rest in page
// order. Interleaving with %% stops after as many rounds as the first list has entries, so b2 is
// left out.
INSTANTIATE_TEST_SUITE_P(Cases, JSoupElementsTest,
    testing::Values(ElementCase { "FirstIndex", kList, "tag.li.0", { "l0" } },
        ElementCase { "LastIndex", kList, "tag.li.-1", { "l2" } },
        ElementCase { "ExcludeFirst", kList, "tag.li!0", { "l1", "l2" } },
        ElementCase { "IndexBeyondEnd", kList, "tag.li.5", {} },
        ElementCase { "NegativeIndexAtStart", kList, "tag.li.-3", { "l0" } },
        ElementCase { "NegativeIndexBeyondStart", kList, "tag.li.-4", {} },
        ElementCase { "PlainListKeepsRuleOrder", kList, "tag.li.2:0", { "l2", "l0" } },
        ElementCase { "PlainListExcluded", kList, "tag.li!2:0", { "l1" } },
        ElementCase { "PlainThreePositions", kFive, "tag.li.0:2:4", { "l0", "l2", "l4" } },
        ElementCase { "BracketList", kFive, "li[1,3]", { "l1", "l3" } },
        ElementCase { "BracketLastThenFirst", kFive, "li[-1,0]", { "l5", "l0" } },
        ElementCase { "BracketExclude", kList, "li[!0]", { "l1", "l2" } },
        ElementCase { "BracketRange", kFive, "li[1:3]", { "l1", "l2", "l3" } },
        ElementCase { "BracketRangeDown", kFive, "li[4:1]", { "l4", "l3", "l2", "l1" } },
        ElementCase { "BracketRangeStep", kFive, "li[0:-1:2]", { "l0", "l2", "l4" } },
        ElementCase { "BracketOpenStart", kFive, "li[:1]", { "l0", "l1" } },
        ElementCase { "BracketRangeClampedEnd", kList, "li[1:9]", { "l1", "l2" } },
        ElementCase { "BracketExcludeOverNothing", "<p>x</p>", "li[!1:3]", {} },
        ElementCase {
            "AttributeSelectorIsNoIndex", "<div class=a id=d1></div><div id=d2></div>", "div[class]", { "d1" } },
        ElementCase { "AttributeValueIsNoIndex", "<a id=a1 href=x></a><a id=a2 href=y></a>", "a[href=x]", { "a1" } },
        ElementCase { "DotIndexOnChildren", "<div id=d><p id=p1></p><p id=p2></p></div>", "id.d@.1", { "p2" } },
        ElementCase { "ClassWithTwoNames", "<p id=x class='a b'></p><p id=y class=a></p>", "class.a b", { "x" } },
        ElementCase { "ClassWithTwoNamesFallsBackToFirst", "<p id=x class='a'></p><p id=y class=a></p>", "class.a b",
            { "x", "y" } },
        ElementCase {
            "ClassWordsAfterSecondIgnored", "<p id=x class='a'></p><p id=y class=b></p>", "class.a.b", { "x" } },
        ElementCase { "TagFallsBackToItself", "<div id=d>x</div>", "tag.div@tag.div", { "d" } },
        ElementCase { "IdNeverItself", "<div id=x></div>", "id.x@id.x", {} },
        ElementCase { "TextFindsLeaves", "<div id=outer><p id=p1>abc</p><p id=p2>xyz</p><span id=s>zabcz</span></div>",
            "text.abc", { "p1", "s" } },
        ElementCase { "NestedDivsListInnerPTwice", "<div id=a><div id=b><p id=p>x</p></div></div>", "tag.div@tag.p",
            { "p", "p" } },
        ElementCase { "OrStopsAtFirstNonEmpty", "<a id=a></a><b id=b></b>", "tag.i||tag.b||tag.a", { "b" } },
        ElementCase { "AndConcatenates", "<a id=a></a><b id=b></b>", "tag.b&&tag.a", { "b", "a" } },
        ElementCase { "InterleaveFirstFixesRounds", "<a id=a0></a><a id=a1></a><b id=b0></b><b id=b1></b><b id=b2></b>",
            "tag.a%%tag.b", { "a0", "b0", "a1", "b1" } },
        ElementCase { "CssWholeSelector", "<ul><li id=x class=c></li><li id=y></li></ul>", "@css:ul > li.c", { "x" } },
        ElementCase { "CssUnsupportedPseudoRetriedBeforeColon", "<p id=x>a</p><p id=y>b</p>", "@CSS:p:contains(a)",
            { "x", "y" } },
        ElementCase { "CssBadSelectorFindsNothing", "<p id=x>a</p>", "@CSS:p[", {} },
        ElementCase {
            "ChildrenKeyword", "<div id=d><i id=i1></i><b id=b1></b></div>", "id.d@children", { "i1", "b1" } }),
    [](const testing::TestParamInfo<ElementCase> &info) { return info.param.name; });

// Has the same shape as ElementCase, but expected holds extracted text, and the row is run through
// strings().
struct StringCase {
    const char *name;
    QString html;
    QString rule;
    QStringList expected;
};

class JSoupStringsTest : public testing::TestWithParam<StringCase>
{
};

TEST_P(JSoupStringsTest, Extracts)
{
    const StringCase &c = GetParam();
    EXPECT_EQ(strings(c.html, c.rule), c.expected);
}

// Attribute values are deduplicated, so two href=u give one "u", while equal texts are both kept.
// Missing attributes leave no empty entry behind. For textNodes, the element's own text pieces are
// trimmed and joined with a line break: " A " and "\n C " become "A\nC", and the text inside <b>
// is left out. The html step gives the inner markup, but falls back to the outer markup when there
// is none, as for <img>. The all step joins the outer markup of the matches into a single string.
INSTANTIATE_TEST_SUITE_P(Cases, JSoupStringsTest,
    testing::Values(StringCase { "EmptyRule", "<p>x</p>", "", {} },
        StringCase { "CssAloneIsRootText", "<p>x</p><p>y</p>", "@CSS: ", { "xy" } },
        StringCase { "CssAttributeDeduplicated", "<div href=u>1</div><div href=u>2</div>", "@CSS:div@href", { "u" } },
        StringCase { "CssTextNotDeduplicated", "<div>t</div><div>t</div>", "@CSS:div@text", { "t", "t" } },
        StringCase { "ClassStepThenText", "<p class=t>A</p><p class=t>B</p>", "class.t@text", { "A", "B" } },
        StringCase { "TwoClassNamesAsStringRuleIsAttribute", "<p class='a b'>A</p>", "class.a b", {} },
        StringCase { "LeadingAtIsText", "<p>A</p>", "@text", { "A" } },
        StringCase { "OwnTextIsWholeText", "<p>A<b>B</b></p>", "tag.p@ownText", { "AB" } },
        StringCase { "TextNodes", "<p> A <b>B</b>\n C </p>", "tag.p@textNodes", { "A\nC" } },
        StringCase { "HtmlInner", "<div><b>x</b> &amp; y</div>", "tag.div@html", { "<b>x</b> &amp; y" } },
        StringCase { "HtmlOuterWhenEmpty", "<div><img src=a.png></div>", "tag.img@html", { "<img src=\"a.png\">" } },
        StringCase { "AllOverEmptyElement", "<div></div>", "tag.div@all", { "<div></div>" } },
        StringCase { "AllConcatenates", "<i>1</i><i>2</i>", "tag.i@all", { "<i>1</i><i>2</i>" } },
        StringCase { "MissingAttributeDropped", "<a href=1></a><a></a><a href=2></a>", "tag.a@href", { "1", "2" } },
        StringCase { "OrSkipsEmpty", "<a href=1>t</a>", "tag.a@title||tag.a@href", { "1" } },
        StringCase { "InterleaveStrings", "<a href=1 title=x></a><a href=2 title=y></a>", "tag.a@href%%tag.a@title",
            { "1", "x", "2", "y" } },
        StringCase {
            "TextEntitiesDecoded", "<p>a &amp; b&nbsp;c</p>", "tag.p@text", { QString::fromUtf8("a & b\u00a0c") } },
        StringCase { "NothingFoundIsEmpty", "<p>x</p>", "class.title@text", {} }),
    [](const testing::TestParamInfo<StringCase> &info) { return info.param.name; });

// A malformed rule must surface as RuleError instead of looking like a rule that found nothing,
// which returns an empty list.
TEST(AnalyzeByJSoupTest, MalformedRulesReachTheCaller)
{
    const QString html = QStringLiteral("<ul><li>a</li></ul>");
    const QString rules[] = {
        QStringLiteral("@CSS:li"), // CSS string rule without "@"
        QStringLiteral("li[1:5:]@text"), // range without a step
        QStringLiteral("li[!@text"), // unbalanced bracket group (splitter)
        QStringLiteral("1:2]@text"), // index reading reaches the start of the step
        QStringLiteral("li[99999999999]@text"), // number too long for an integer
    };
    // The rule is streamed into the assertion because the loop shares one source line, and a
    // failure would otherwise not tell which rule caused it.
    for (const QString &rule : rules)
        EXPECT_THROW(strings(html, rule), RuleError) << rule.toStdString();
}

TEST(AnalyzeByJSoupTest, SearchFixture)
{
    const QString html = QString::fromUtf8(readFixture(QStringLiteral("search.html")));
    AnalyzeByJSoup analyzer(AnalyzeByJSoup::parse(html));
    const QList<HtmlElement> items = analyzer.getElements(analyzer.root(), QStringLiteral("class.result-list@tag.li"));
    // Must be a fatal assertion: the code below calls last() and indexes [1], which need entries
    // to be present.
    ASSERT_EQ(items.size(), 4);
    QStringList names, links, intros;
    for (const HtmlElement &item : items) {
        // Binding a new analyzer to the item makes it the root, so the field rules search within
        // that one result and not the whole page.
        AnalyzeByJSoup field(item);
        names << field.getStringList(QStringLiteral("class.name@text"));
        links << field.getStringList(QStringLiteral("tag.a.0@href"));
        intros << field.getStringList(QStringLiteral("@CSS:p.intro@text"));
    }
    EXPECT_EQ(names, (QStringList { "剑来", "雪中悍刀行", "诡秘之主", "大奉打更人" }));
    EXPECT_EQ(links.last(), QStringLiteral("book/104/?from=search&page=1"));
    EXPECT_EQ(intros[1], QStringLiteral("江湖 & 庙堂"));
    // Index -1 applies to the class step before the next step runs, so just the last item's author
    // is read.
    EXPECT_EQ(analyzer.getStringList(QStringLiteral("class.item.-1@class.author@text")), QStringList { "卖报小郎君" });
    // Both ends of [1:2] are included, which gives the second and third results.
    EXPECT_EQ(analyzer.getStringList(QStringLiteral("id.results@tag.li[1:2]@tag.a@text")),
        (QStringList { "雪中悍刀行", "诡秘之主" }));
}

// One row of the selector table; ids lists the matches in the order in which querySelectorAll
// returns them.
struct SelectorCase {
    const char *name;
    QString selector;
    QStringList ids;
};

class CssSelectorTest : public testing::TestWithParam<SelectorCase>
{
};

// The position of each element matters to the cases. Under root the children are p1, p2, s1, p3
// and u, so p3 is the third paragraph but the fourth child, and a1 is a grandchild of root, which
// is why "#root > a" finds nothing.
const QString kSelectorPage
    = QStringLiteral("<div id=root class='box main'>"
                     "<p id=p1 class=first lang=en-US data-x='a b'>one</p>"
                     "<p id=p2 title=\"Hello World\">two</p>"
                     "<span id=s1></span>"
                     "<p id=p3><a id=a1 href='/x.html'>x</a></p>"
                     "<ul id=u><li id=i1>1</li><li id=i2>2</li><li id=i3>3</li><li id=i4>4</li></ul>"
                     "</div>");

TEST_P(CssSelectorTest, Matches)
{
    const SelectorCase &c = GetParam();
    // The tree is kept in a local variable so that it lives through the whole loop that reads its
    // elements.
    auto tree = HtmlTree::parseFragment(kSelectorPage);
    QStringList ids;
    for (const HtmlElement &e : CssSelector::querySelectorAll(tree->root(), c.selector))
        ids << e.attribute(QStringLiteral("id"));
    EXPECT_EQ(ids, c.ids);
}

// The formula -n+2 gives 2 for n=0, 1 for n=1 and then nothing positive, so i1 and i2 match. A
// group returns matches in page order, not in selector order, hence s1 before a1. "|=" accepts a
// value that continues with a hyphen, so en matches en-US. In "#p\31" the escape is the
// hexadecimal code of the character 1, so it names p1.
INSTANTIATE_TEST_SUITE_P(Cases, CssSelectorTest,
    testing::Values(SelectorCase { "Type", "p", { "p1", "p2", "p3" } },
        SelectorCase { "TypeIgnoresCase", "P", { "p1", "p2", "p3" } }, SelectorCase { "Id", "#s1", { "s1" } },
        SelectorCase { "TwoClasses", ".box.main", { "root" } }, SelectorCase { "Descendant", "div a", { "a1" } },
        SelectorCase { "Child", "#root > a", {} }, SelectorCase { "Adjacent", "#p1 + p", { "p2" } },
        SelectorCase { "Sibling", "#p2 ~ p", { "p3" } },
        SelectorCase { "GroupInDocumentOrder", "#a1, #s1", { "s1", "a1" } },
        SelectorCase { "Exists", "[title]", { "p2" } },
        SelectorCase { "QuotedEquals", "[title=\"Hello World\"]", { "p2" } },
        SelectorCase { "IncludesWord", "[data-x~=b]", { "p1" } }, SelectorCase { "DashMatch", "[lang|=en]", { "p1" } },
        SelectorCase { "Prefix", "a[href^='/x']", { "a1" } }, SelectorCase { "Suffix", "a[href$=html]", { "a1" } },
        SelectorCase { "Substring", "[title*=lo]", { "p2" } },
        SelectorCase { "CaseInsensitiveValue", "[title='hello world' i]", { "p2" } },
        SelectorCase { "NthChildOdd", "li:nth-child(odd)", { "i1", "i3" } },
        SelectorCase { "NthChildFormula", "li:nth-child(-n+2)", { "i1", "i2" } },
        SelectorCase { "NthLastChild", "li:nth-last-child(1)", { "i4" } },
        SelectorCase { "FirstAndLastChild", "li:first-child, li:last-child", { "i1", "i4" } },
        SelectorCase { "NthOfType", "p:nth-of-type(2)", { "p2" } },
        SelectorCase { "Not", "p:not(.first)", { "p2", "p3" } }, SelectorCase { "Empty", "span:empty", { "s1" } },
        SelectorCase { "Universal", "#u > *", { "i1", "i2", "i3", "i4" } },
        SelectorCase { "EscapedId", "#p\\31", { "p1" } }),
    [](const testing::TestParamInfo<SelectorCase> &info) { return info.param.name; });

// GoogleTest registers the table above as Cases/CssSelectorTest, so this plain test belongs to a
// separate suite, and a filter on CssSelectorTest.* does not select the table's cases.
TEST(CssSelectorTest, RejectsMalformedSelectors)
{
    // In order: nothing at all, an unclosed bracket, a combinator with no right side, an attribute
    // test without a name, an unknown pseudo-class, a class name starting with a digit, an empty
    // group member, and a bare hash.
    const QString bad[] = { "", "p[", "p >", "[=x]", "p:nope", ".1a", "p,", "#" };
    for (const QString &s : bad)
        EXPECT_THROW(CssSelector::parse(s), CssSelectorError) << s.toStdString();
    // Uses try and catch because the flag on the exception has to be read. The flag marks a
    // pseudo-class that is not supported, and the CssUnsupportedPseudoRetriedBeforeColon case
    // shows the result in a rule: "p:contains(a)" is retried as "p" and finds both paragraphs.
    try {
        CssSelector::parse(QStringLiteral("p:contains(a)"));
        // Reached only when parse() did not throw, so a silent success is reported as a failure.
        ADD_FAILURE();
    } catch (const CssSelectorError &e) {
        EXPECT_TRUE(e.unsupportedPseudo());
    }
}

} // namespace

namespace {

TEST(AnalyzeByJSoupTest, ParseMakesHeadAndBody)
{
    const HtmlElement root = AnalyzeByJSoup::parse(QStringLiteral("<p>x</p>"));
    EXPECT_EQ(root.tagName(), QStringLiteral("html"));
    QStringList tags;
    for (const HtmlElement &c : root.children())
        tags << c.tagName();
    EXPECT_EQ(tags, (QStringList { "head", "body" }));
    // Broken markup still parses the way a browser would.
    EXPECT_EQ(
        strings(QStringLiteral("<table><td>a<p>b</table><i>c"), QStringLiteral("tag.td@text")), QStringList { "ab" });
    // A second <p> closes the open one, so the result is two siblings with their own text and not
    // one paragraph holding "ab".
    EXPECT_EQ(strings(QStringLiteral("<p>a<p>b"), QStringLiteral("tag.p@text")), (QStringList { "a", "b" }));
}

TEST(AnalyzeByJSoupTest, BookPageInGbkAndChapterText)
{
    // The parser takes a QString, so the GBK bytes must be decoded first; reading them as UTF-8
    // would garble the Chinese text compared below.
    const QString book = Charsets::decodeBytes(readFixture("book.gbk.html"), QStringLiteral("gbk"));
    AnalyzeByJSoup page(AnalyzeByJSoup::parse(book));
    // The colons inside the quoted attribute value belong to the value and must not be taken as
    // the start of a pseudo-class.
    EXPECT_EQ(page.getStringList(QStringLiteral("@CSS:meta[property=\"og:novel:author\"]@content")),
        QStringList { "烽火戏诸侯" });
    EXPECT_EQ(page.getStringList(QStringLiteral("id.info@tag.h1@text")), QStringList { "剑来" });
    EXPECT_EQ(page.getStringList(QStringLiteral("id.intro@tag.p@text")),
        (QStringList { "大千世界，无奇不有。", "我陈平安，唯有一剑，可搬山。" }));
    EXPECT_EQ(page.getStringList(QStringLiteral("id.fmimg@img@src")), QStringList { "/cover/101.jpg" });
    EXPECT_EQ(page.getStringList(QStringLiteral("id.info@tag.p.-1@tag.a@href")), QStringList { "/book/101/1003.html" });

    AnalyzeByJSoup chapter(AnalyzeByJSoup::parse(QString::fromUtf8(readFixture("chapter.html"))));
    const QStringList lines = chapter.getStringList(QStringLiteral("id.content@textNodes"));
    // The text nodes of one element come back as a single string with line breaks in it, so the
    // list has one entry and the three lines are found by splitting it.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().split(u'\n').size(), 3);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("a<b & c。")));
    EXPECT_TRUE(chapter.getStringList(QStringLiteral("id.content@html")).first().contains(QStringLiteral("<br><br>")));
    // Index 1 is the second link within the matched element.
    EXPECT_EQ(chapter.getStringList(QStringLiteral("class.bottem@tag.a.1@href")), QStringList { "2.html" });
}

TEST(CssSelectorTest, LongDescendantChainsStayFast)
{
    QString html;
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<div>");
    // The 200 divs are never closed, so the parser nests them, each inside the one before.
    auto tree = HtmlTree::parseFragment(html);
    QString selector;
    for (int i = 0; i < 250; ++i)
        selector += QStringLiteral("div ");
    selector += QStringLiteral("span");
    // The selector asks for a span below 250 nested divs. The page has no span and is only 200
    // divs deep, so the result must be empty.
    EXPECT_TRUE(CssSelector::querySelectorAll(tree->root(), selector).isEmpty());
    // A match needs at least two div ancestors, which rules out the two outermost divs: 200 - 2 =
    // 198.
    EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("div div div")).size(), 198);
}

} // namespace
