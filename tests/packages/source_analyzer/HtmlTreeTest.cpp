#include "core/HtmlTree.h"
#include "AnalyzeByJSoup.h"
#include "AnalyzeByXPath.h"
#include "CssSelector.h"

#include <gtest/gtest.h>

namespace {

int depthOf(const HtmlNode *top)
{
    int deepest = 0;
    std::vector<std::pair<const HtmlNode *, int>> stack { { top, 0 } };
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const HtmlNode *c : n->children)
            stack.push_back({ c, depth + 1 });
    }
    return deepest;
}

QString repeated(const char *open, int times, const char *inner = "x")
{
    return QString::fromLatin1(open).repeated(times) + QLatin1String(inner);
}

// Pages nested hundreds of thousands of levels deep once crashed inside the parser (which frees its
// tree recursively) and took seconds per 50,000 levels. Nesting now stops at the bound, the text
// stays, and every rule mode still works on the page.
TEST(HtmlTreeTest, DeepPagesAreCutAtTheBound)
{
    // Distinct formatting elements closed by a block's end are opened again inside the next one:
    // 300 levels more per round, with no deep nesting written in the page.
    QString formattingRounds;
    for (int round = 0; round < 40; ++round) {
        formattingRounds += QStringLiteral("<div>");
        for (int i = 0; i < 300; ++i)
            formattingRounds += QStringLiteral("<b id=%1>").arg(i);
        formattingRounds += QStringLiteral("</div>x");
    }
    const struct {
        const char *name;
        QString page;
    } cases[] = {
        { "divs", repeated("<div>", 300000) },
        { "unknownTags", repeated("<x-a>", 30000) },
        { "upperCase", repeated("<DIV>", 30000) },
        { "formatting", repeated("<b>", 30000) },
        { "tables", repeated("<table><td>", 20000) },
        { "lists", repeated("<ul><li>", 20000) },
        { "foreign", QStringLiteral("<svg>") + repeated("<g>", 30000) },
        { "quotedAttributes", repeated("<div title='>'>", 30000) },
        { "unmatchedEndTags", repeated("<div></span>", 30000) },
        { "endTagsOutOfScope", QStringLiteral("<div>") + repeated("<table><td><div></div></div>", 20000) },
        { "reopenedFormatting", formattingRounds },
    };
    for (const auto &c : cases) {
        const auto tree = HtmlTree::parseDocument(c.page);
        EXPECT_TRUE(tree->nestingCut()) << c.name;
        EXPECT_LE(depthOf(tree->document()), HtmlTree::kMaxDepth + 8) << c.name;
        EXPECT_TRUE(tree->root().text().endsWith(u'x')) << c.name;
    }
    // Deeper elements stay (empty), so no element and no text is lost.
    const QString page = repeated("<div class=a>", 50000, "<p id=deep>end</p>");
    AnalyzeByJSoup soup(AnalyzeByJSoup::parse(page));
    EXPECT_EQ(soup.getStringList(QStringLiteral("@CSS:div.a > #deep@id")), QStringList { "deep" });
    EXPECT_EQ(CssSelector::querySelectorAll(soup.root(), QStringLiteral("div")).size(), 50000);
    EXPECT_TRUE(soup.root().text().endsWith(QStringLiteral("end")));
    EXPECT_EQ(AnalyzeByXPath(AnalyzeByXPath::parse(page)).getStringList(QStringLiteral("//p[@id='deep']/@id")),
        QStringList { "deep" });
}

// An element deep in a page keeps what it holds, however deep the wrappers around it go: the
// outer half of the bound keeps its elements, the wrappers beyond stay (empty), and an element
// whose content fits within the bound keeps it. No text is lost and the tree stays within it.
TEST(HtmlTreeTest, AnElementDeepInThePageKeepsWhatItHolds)
{
    for (const int wrappers : { 509, 510, 1000, 20000 }) {
        SCOPED_TRACE(wrappers);
        const QString page = QStringLiteral("<div id=outer>") + repeated("<div class=w>", wrappers, "")
            + QStringLiteral("<div id=content><p>one</p><p>two <b>three</b></p>four</div>")
            + QStringLiteral("</div>").repeated(wrappers) + QStringLiteral("after</div>");
        const auto tree = HtmlTree::parseDocument(page);
        EXPECT_TRUE(tree->nestingCut());
        EXPECT_LE(depthOf(tree->document()), HtmlTree::kMaxDepth + 8);
        AnalyzeByJSoup soup(tree->root());
        EXPECT_EQ(soup.getStringList(QStringLiteral("id.content@text")), QStringList { "onetwo threefour" });
        EXPECT_EQ(soup.getStringList(QStringLiteral("id.content@html")),
            QStringList { "<p>one</p><p>two <b>three</b></p>four" });
        EXPECT_EQ(soup.getStringList(QStringLiteral("@CSS:#outer #content > p > b@text")), QStringList { "three" });
        EXPECT_EQ(soup.getStringList(QStringLiteral("id.outer@text")), QStringList { "onetwo threefourafter" });
        EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("div.w")).size(), wrappers);
        EXPECT_EQ(AnalyzeByXPath(AnalyzeByXPath::parse(page)).getStringList(QStringLiteral("//div[@id='content']")),
            QStringList { "onetwo threefour" });
    }
}

// Ordinary pages are left as they are: implied end tags and raw text do not count as nesting.
TEST(HtmlTreeTest, ShallowPagesAreNotCut)
{
    const QString pages[] = {
        repeated("<p>para", 5000),
        repeated("<li>item", 5000).prepend(QStringLiteral("<ul>")),
        repeated("<tr><td>cell", 5000).prepend(QStringLiteral("<table>")),
        repeated("<option>o", 5000).prepend(QStringLiteral("<select>")),
        repeated("<dt>t<dd>d", 5000).prepend(QStringLiteral("<dl>")),
        repeated("<br><img src=x><input>", 5000),
        QStringLiteral("<script>") + repeated("<div>", 5000) + QStringLiteral("</script><p>x"),
        QStringLiteral("<!--") + repeated("<div>", 5000) + QStringLiteral("--><p>x"),
        repeated("<div>", 400) + repeated("</div>", 400) + repeated("<span>", 400),
        // Tag names match whatever their case, known or not.
        repeated("<X-Tag>x</x-TAG>", 5000) + repeated("<Li>item", 5000).prepend(QStringLiteral("<UL>")),
        QStringLiteral("<SCRIPT>") + repeated("<div>", 5000) + QStringLiteral("</Script><p>x"),
    };
    // Formatting left open across blocks is opened again by the parser, but only a few alike.
    QString links = QStringLiteral("<ul>"), bold;
    for (int i = 0; i < 3000; ++i) {
        links += QStringLiteral("<li><a href=/%1>x</li>").arg(i);
        bold += QStringLiteral("<p><b class=k><i>t</p><table><td><font color=c%1>cell</table>").arg(i);
    }
    for (const QString &page : { pages[0], pages[1], pages[2], pages[3], pages[4], pages[5], pages[6], pages[7],
             pages[8], pages[9], pages[10], links, bold }) {
        const auto tree = HtmlTree::parseDocument(page);
        EXPECT_FALSE(tree->nestingCut()) << page.left(40).toStdString();
    }
    // The bound itself is kept.
    const auto atBound = HtmlTree::parseDocument(repeated("<div>", HtmlTree::kMaxDepth - 2));
    EXPECT_FALSE(atBound->nestingCut());
    EXPECT_EQ(CssSelector::querySelectorAll(atBound->root(), QStringLiteral("div")).size(), HtmlTree::kMaxDepth - 2);
}

// Texts the parser leaves as written are copied from the page, the others decoded from the
// parser's output: both give the text the page means, in the tree's order.
TEST(HtmlTreeTest, TextsMatchThePage)
{
    struct Case {
        const char *name;
        QString html;
        QString text; // of the whole fragment
    };
    const Case cases[] = {
        { "plain", QStringLiteral("<p>第1部</p><p>少年</p>"), QStringLiteral("第1部少年") },
        { "entities", QStringLiteral("<p>a&amp;b&lt;</p><p>é&nbsp;</p>"), QStringLiteral("a&b<é\u00A0") },
        { "line ends", QStringLiteral("<p>a\r\nb\rc</p><p>d</p>"), QStringLiteral("a\nb\ncd") },
        { "four-byte characters before a text", QStringLiteral("<p>a\U0001F600b</p><p>c\U00020000</p><p>d</p>"),
            QStringLiteral("a\U0001F600bc\U00020000d") },
        { "lone surrogates", QStringView(u"<p>a\xD800</p><p>\xDC00z</p><p>é</p>").toString(), QStringLiteral("a??zé") },
        { "leading newline of pre", QStringLiteral("<pre>\nx</pre><p>y</p>"), QStringLiteral("xy") },
        { "text joined across an ignored tag", QStringLiteral("<p>a</x>b</p><p>c</p>"), QStringLiteral("abc") },
        // Text in a table goes before the table: the tree has it ahead of text written earlier.
        { "text moved out of a table", QStringLiteral("<table><tr><td>一</td></tr>二</table>三"),
            QStringLiteral("二一三") },
        { "comments and raw text", QStringLiteral("<!--注--><script>if (a<b) x();</script><p>é</p>"),
            QStringLiteral("if (a<b) x();é") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlTree::parseFragment(c.html)->root().text(), c.text) << c.name;
    // A page cut at the nesting bound is decoded, as its bytes are no longer the page's own.
    const auto cut
        = HtmlTree::parseDocument(repeated("<div>", HtmlTree::kMaxDepth + 10, "") + QStringLiteral("é&amp;\U0001F600"));
    EXPECT_TRUE(cut->nestingCut());
    EXPECT_EQ(cut->root().text(), QStringLiteral("é&\U0001F600"));
}

// Positions among siblings of the same tag count tags by name, whichever way the parser knows them.
TEST(HtmlTreeTest, SiblingsOfTheSameTag)
{
    const auto tree = HtmlTree::parseFragment(
        QStringLiteral("<div><x-a></x-a><X-B></X-B><X-A></X-A><p></p><svg><foreignObject/><foreignobject/>"
                       "<title/><Title/></svg><x-b></x-b></div>"));
    const auto count = [&tree](const char *css) {
        return CssSelector::querySelectorAll(tree->root(), QString::fromLatin1(css)).size();
    };
    EXPECT_EQ(count("x-a:nth-of-type(2)"), 1);
    EXPECT_EQ(count("x-b:nth-of-type(2)"), 1);
    EXPECT_EQ(count("x-a:last-of-type"), 1);
    EXPECT_EQ(count("p:only-of-type"), 1);
    EXPECT_EQ(count("svg :only-of-type"), 0);
    EXPECT_EQ(count("div > :only-of-type"), 2); // p and svg
}

} // namespace
