#include "CssSelector.h"
#include "AnalyzeByJSoup.h"

#include <gtest/gtest.h>

namespace {

// The ids (or tag names) of what a selector finds in a page, in document order.
QStringList found(const std::shared_ptr<HtmlTree> &tree, const QString &selector)
{
    QStringList out;
    for (const HtmlElement &e : CssSelector::querySelectorAll(tree->root(), selector)) {
        const QString id = e.attribute(QStringLiteral("id"));
        out << (id.isEmpty() ? e.tagName() : id);
    }
    return out;
}

struct Case {
    const char *name;
    QString page;
    QString selector;
    QStringList ids;
};

class CssBrowserParityTest : public testing::TestWithParam<Case>
{
};

TEST_P(CssBrowserParityTest, Finds)
{
    const Case &c = GetParam();
    EXPECT_EQ(found(HtmlTree::parseDocument(c.page), c.selector), c.ids) << c.selector.toStdString();
}

const QString kItems = QStringLiteral("<!DOCTYPE html><ul><li id=i1><li id=i2 class=x><li id=i3><li id=i4 class=x>"
                                      "<li id=i5 class=x></ul>");
const QString kForm = QStringLiteral(
    "<!DOCTYPE html><form method=POST id=f>"
    "<fieldset disabled id=fs><legend id=lg><input id=inLegend></legend><input id=inSet>"
    "<fieldset id=nested><button id=deep></button></fieldset><legend><input id=secondLegend></legend></fieldset>"
    "<input id=free type=TEXT><textarea id=area disabled></textarea>"
    "<select id=s1><option id=o1>a<option id=o2>b</select>"
    "<select id=s2><option id=o3 disabled>a<optgroup id=og disabled><option id=o4>b</optgroup><option id=o5>c"
    "</select>"
    "<select id=s3><option id=o6 selected>a<option id=o7 selected>b</select>"
    "<select id=s4 multiple><option id=o8>a</select><select id=s5 size=3><option id=o9>a</select>"
    "<input type=radio name=r id=r1 checked><input type=radio name=r id=r2 checked>"
    "<input type=Checkbox id=c1 checked><input type=text id=t1 checked><a href=x id=link>x</a></form>");
const QString kSvgLinks
    = QStringLiteral("<!DOCTYPE html><svg><a id=sa xlink:href='#x'><use id=use xlink:href='#y'/></a>"
                     "</svg><a id=plain href='#z'></a>");
const QString kMixed
    = QStringLiteral("<!DOCTYPE html><div id=d lang=en-US><h1 id=h>t</h1><p id=p1 class=x>a</p><span id=sp></span>"
                     "<div id=inner><p id=p2 lang=fr>b</p></div></div>"
                     "<template id=tpl><p id=hidden>c</p><div id=hiddenDiv><p id=hidden2></p></div></template>"
                     "<svg id=svg viewBox='0 0 1 1'><rect id=rect type=Big></rect></svg>"
                     "<a id=a1 href='x' TITLE=Hello></a><input id=in type=text>");

INSTANTIATE_TEST_SUITE_P(Cases, CssBrowserParityTest,
    testing::Values(
        // An+B arithmetic never overflows and takes any integer, saturating beyond 64 bits.
        Case { "NthNegativeNearIntMin", kItems, "li:nth-child(-n-2147483647)", {} },
        Case { "NthNegativeIntMin", kItems, "li:nth-child(-n-2147483648)", {} },
        Case { "NthLastNegativeIntMin", kItems, "li:nth-last-child(-n-2147483648)", {} },
        Case { "NthOfTypeNegative", kItems, "li:nth-of-type(-n-9223372036854775808)", {} },
        Case { "NthHugeStep", kItems, "li:nth-child(99999999999n+1)", { "i1" } },
        Case { "NthBeyond64Bits", kItems, "li:nth-child(99999999999999999999999n+2)", { "i2" } },
        Case { "NthHugeNegativeStep", kItems, "li:nth-child(-99999999999n+3)", { "i3" } },
        Case { "NthHugeNegativeOffset", kItems, "li:nth-child(2n-99999999999)", { "i1", "i3", "i5" } },
        Case { "NthHugeOffset", kItems, "li:nth-child(n+99999999999)", {} },
        Case { "NthZero", kItems, "li:nth-child(0n+0)", {} },
        Case { "NthOfSelector", kItems, "li:nth-child(2 of .x)", { "i4" } },
        Case { "NthLastOfSelector", kItems, "li:nth-last-child(odd of .x)", { "i2", "i5" } },
        Case { "NthOfSelectorList", kItems, "li:nth-child(-n+2 of #i3, .x)", { "i2", "i3" } },
        Case { "NthSpacesAroundTheSign", kItems, "li:nth-child( 2n + 1 )", { "i1", "i3", "i5" } },
        Case { "NthSpaceAfterTheSign", kItems, "li:nth-child(-n+ 2)", { "i1", "i2" } },
        Case { "NthSignedOffset", kItems, "li:nth-child(2n -1)", { "i1", "i3", "i5" } },
        // Template contents are a separate fragment.
        Case { "TemplateContentsNotMatched", kMixed, "p", { "p1", "p2" } },
        Case { "TemplateItselfMatched", kMixed, "template", { "tpl" } },
        Case { "TemplateDescendants", kMixed, "template p, template > div", {} },
        Case { "TemplateIsEmpty", kMixed, "template:empty", { "tpl" } },
        Case { "TemplateHasNoChildren", kMixed, "template:has(p), template:has(> div)", {} },
        // Attribute names and the values HTML lists as case-insensitive.
        Case { "ForeignAttributeName", kMixed, "svg[viewBox]", { "svg" } },
        Case { "ForeignAttributeNameCase", kMixed, "svg[viewbox]", {} },
        Case { "HtmlAttributeNameCase", kMixed, "a[title], A[TITLE=Hello]", { "a1" } },
        Case { "ListedValueIgnoresCase", kForm, "form[method=post], input[type=text]", { "f", "free", "t1" } },
        Case { "ListedValueForcedSensitive", kForm, "input[type=text s]", { "t1" } },
        Case { "UnlistedValueKeepsCase", kMixed, "a[title=hello]", {} },
        Case { "ForeignValueKeepsCase", kMixed, "rect[type=big]", {} },
        // Form states.
        Case { "Disabled", kForm, ":disabled",
            { "fs", "inSet", "nested", "deep", "secondLegend", "area", "o3", "og", "o4" } },
        Case { "Enabled", kForm, "input:enabled, button:enabled, a:enabled",
            { "inLegend", "free", "r1", "r2", "c1", "t1" } },
        Case { "Checked", kForm, ":checked", { "o1", "o5", "o7", "r2", "c1" } },
        // Relative, language, namespace and never-matching selectors.
        Case { "HasChild", kMixed, "div:has(> p)", { "d", "inner" } },
        Case { "HasDescendantClass", kMixed, "div:has(p.x)", { "d" } },
        Case { "HasSibling", kMixed, "h1:has(+ p), h1:has(~ div)", { "h" } },
        Case { "HasNothing", kMixed, "div:has(> p > span)", {} },
        Case { "HasInNot", kMixed, "div:not(:has(span))", { "inner" } },
        Case { "HasAdjacentOnly", kItems, "li:has(+ .x)", { "i1", "i3", "i4" } },
        Case { "HasLaterSibling", kItems, "li:has(~ #i3), li:has(~ li ~ li ~ li ~ li)", { "i1", "i2" } },
        Case { "HasSiblingThenChild", kMixed, "h1:has(~ div > p), h1:has(+ p > span)", { "h" } },
        Case { "HasSiblingThenDescendant", kMixed, "p:has(~ div p[lang])", { "p1" } },
        Case { "Lang", kMixed, "p:lang(en)", { "p1" } }, Case { "LangList", kMixed, ":lang(fr, \"de\")", { "p2" } },
        Case { "LangPrefixOnly", kMixed, "p:lang(en-GB)", {} },
        Case { "AnyNamespace", kMixed, "*|rect, *|p", { "p1", "p2", "rect" } },
        Case { "NoNamespace", kMixed, "|p", {} }, Case { "AnyNamespaceAttribute", kMixed, "[*|title]", { "a1" } },
        Case { "XlinkHrefIsNoHref", kSvgLinks, "[href], a[href^='#']", { "plain" } },
        Case { "XlinkHrefInAnyNamespace", kSvgLinks, "[*|href]", { "sa", "use", "plain" } },
        Case { "XlinkHrefByItsLocalNameOnly", kSvgLinks, "[xlink\\:href]", {} },
        Case { "Hover", kMixed, "a:hover, :focus, a:visited", {} },
        Case { "PseudoElements", kMixed, "p::before, p:after, ::first-line", {} },
        Case { "NotHover", kMixed, "p:not(:hover)", { "p1", "p2" } },
        // An unterminated string or block at the very end closes there.
        Case { "UnterminatedString", kMixed, "a[href='x", { "a1" } },
        Case { "UnterminatedAttribute", kMixed, "a[href", { "a1" } },
        Case { "UnterminatedPseudo", kMixed, "p:not(.x", { "p2" } },
        Case { "UnterminatedNth", kItems, "li:nth-child(2", { "i2" } },
        Case { "UnterminatedNested", kMixed, "div:has(> p[lang=\"fr", { "inner" } }),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(CssSelectorTest, RefusedSelectors)
{
    const QString bad[] = { "p[", "ns|p", "[ns|title]", "p:nth-child(2 of)", "p:nth-child(n-)", "a[href='x\n']",
        "div:has()", "p::nope", ":lang()", "p:not(",
        // :has() never stands inside :has(), however deep.
        ":has(:has(p))", "div:has(p:has(span))", "div:has(:is(:has(p)))", "div:has(:not(:has(p)))",
        "li:nth-child(1 of :has(p)):has(:nth-child(1 of :has(p)))",
        // White space inside the numbers of An+B.
        "li:nth-child(2 n)", "li:nth-child(+ 2n)", "li:nth-child(- n+1)", "li:nth-child(2n + + 1)", "li:nth-child(1 0)",
        "li:nth-child(2n+1 0)", "li:nth-child(2 n of p)" };
    for (const QString &s : bad)
        EXPECT_THROW(CssSelector::parse(s), CssSelectorError) << s.toStdString();
}

// Old novel sites often have no doctype: class and id selectors then ignore case, as in browsers.
TEST(CssSelectorTest, QuirksModeClassAndId)
{
    const QString body = QStringLiteral("<div id=Main class='Title Big'><p class=x>t</p></div>");
    const auto quirks = HtmlTree::parseDocument(body);
    const auto standard = HtmlTree::parseDocument(QStringLiteral("<!DOCTYPE html>") + body);
    EXPECT_EQ(found(quirks, QStringLiteral("#main.title.BIG")), QStringList { "Main" });
    EXPECT_EQ(found(standard, QStringLiteral("#main, .title")), QStringList {});
    EXPECT_EQ(found(standard, QStringLiteral("#Main.Title")), QStringList { "Main" });
    // Attribute selectors keep their own rules in both modes.
    EXPECT_EQ(found(quirks, QStringLiteral("[class~=title]")), QStringList {});

    // The rule modes read pages as fragments: the page's doctype still decides.
    const std::pair<QString, qsizetype> pages[] = { { body, 1 }, { QStringLiteral("<!doctype html>") + body, 0 },
        { QStringLiteral("\n<!-- c --> <!DOCTYPE html>") + body, 0 } };
    for (const auto &[page, hits] : pages) {
        const HtmlElement root = AnalyzeByJSoup::parse(page);
        EXPECT_EQ(CssSelector::querySelectorAll(root, QStringLiteral(".TITLE")).size(), hits)
            << page.left(60).toStdString();
    }
}

// A template's contents are a fragment of their own: no text of it or of what holds it.
TEST(CssSelectorTest, TemplateContentsAreNoText)
{
    AnalyzeByJSoup page(AnalyzeByJSoup::parse(
        QStringLiteral("<div id=a>x<template><p>hidden</p></template>y</div><template id=t>z</template>")));
    EXPECT_EQ(page.getStringList(QStringLiteral("@CSS:#a@text")), QStringList { "xy" });
    EXPECT_EQ(page.getStringList(QStringLiteral("@CSS:template@text")), QStringList {});
    // The markup still holds them.
    EXPECT_TRUE(
        page.getStringList(QStringLiteral("@CSS:#a@html")).join(QString()).contains(QLatin1String("<p>hidden</p>")));
}

// Namespaced attributes of foreign elements keep their prefix, as written.
TEST(CssSelectorTest, ForeignAttributesKeepTheirPrefix)
{
    const auto tree = HtmlTree::parseDocument(kSvgLinks);
    const QList<HtmlElement> links = CssSelector::querySelectorAll(tree->root(), QStringLiteral("svg a"));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.front().attribute(QStringLiteral("xlink:href")), QStringLiteral("#x"));
    EXPECT_FALSE(links.front().hasAttribute(QStringLiteral("href")));
    EXPECT_TRUE(links.front().outerHtml().startsWith(QLatin1String("<a id=\"sa\" xlink:href=\"#x\">")));
}

// ":has(> p)" is a selector of its own now, not cut back to "div" (which found every div).
TEST(CssSelectorTest, HasIsNotRetriedAtColon)
{
    AnalyzeByJSoup page(AnalyzeByJSoup::parse(QStringLiteral("<div id=a><p>x</p></div><div id=b><span></span></div>")));
    EXPECT_EQ(page.getStringList(QStringLiteral("@CSS:div:has(> p)@id")), QStringList { "a" });
}

// Sibling positions come from the parse, so these selectors are linear in the list: with the old
// per-element sibling scans a list this long took minutes.
// A list element holding `count` siblings: `marked` at the positions (from 0) that `shift` makes a
// multiple of `every`, `plain` elsewhere.
std::shared_ptr<HtmlTree> siblings(
    const QString &list, int count, int every, int shift, const QString &marked, const QString &plain)
{
    QString html = QStringLiteral("<!DOCTYPE html><") + list + u'>';
    for (int i = 0; i < count; ++i)
        html += (i + shift) % every == 0 ? marked : plain;
    return HtmlTree::parseDocument(html + QStringLiteral("</") + list + u'>');
}

TEST(CssSelectorTest, LongSiblingListsStayLinear)
{
    constexpr int kItemsCount = 20000;
    const auto tree = siblings(
        QStringLiteral("dl"), kItemsCount, 100, 0, QStringLiteral("<dt>t</dt>"), QStringLiteral("<dd>d</dd>"));
    EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("dt ~ dd")).size(), kItemsCount - 200);
    EXPECT_EQ(
        CssSelector::querySelectorAll(tree->root(), QStringLiteral("dd ~ dt ~ dd")).size(), kItemsCount - 200 - 99);
    EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("dd:nth-last-of-type(2)")).size(), 1);
    EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("dl :only-of-type")).size(), 0);
    EXPECT_EQ(CssSelector::querySelectorAll(tree->root(), QStringLiteral("dt:nth-last-child(-n+101)")).size(), 1);
}

// A selector list or an :is()/:not() argument list of 20,000 items over a page of 4,000 elements
// took 20 to 40 s and 3 GB: every selector kept what it learnt of every element. An element is
// now tested only against the items that can match it, and what is kept has a bound.
TEST(CssSelectorTest, LongSelectorListsCostThePage)
{
    QString html = QStringLiteral("<!DOCTYPE html><body>");
    for (int i = 0; i < 1000; ++i)
        html += QStringLiteral("<div class=c%1><p>t</p></div>").arg(i % 7);
    const auto tree = HtmlTree::parseDocument(html);
    const auto count
        = [&](const QString &selector) { return CssSelector::querySelectorAll(tree->root(), selector).size(); };
    const auto list = [](const QString &item, int items = 20000) {
        QStringList out;
        for (int i = 0; i < items; ++i)
            out << item.arg(i);
        return out.join(QStringLiteral(", "));
    };
    EXPECT_EQ(count(list(QStringLiteral("p"))), 1000);
    EXPECT_EQ(count(QStringLiteral(":is(") + list(QStringLiteral("p")) + u')'), 1000);
    EXPECT_EQ(count(QStringLiteral("body > :not(") + list(QStringLiteral("p")) + u')'), 1000);
    EXPECT_EQ(count(list(QStringLiteral(".c%1 > p"))), 1000);
    EXPECT_EQ(count(QStringLiteral("div:is(") + list(QStringLiteral("#i%1, .c%1")) + u')'), 1000);
    // Items no index can file (no type, class or id in their last compound) and chains whose
    // every step is kept: the cost is the list times the page, the memory bounded.
    EXPECT_EQ(count(list(QStringLiteral(":nth-child(%1 of p)"), 200)), 1000);
    EXPECT_EQ(count(list(QStringLiteral("body div:nth-child(%1) p"), 200)), 199);
}

// Nested :has() is refused (it cost minutes on deep pages); "+" looks at one sibling and "~"
// along the siblings once for the whole list (80,000 siblings took seconds).
TEST(CssSelectorTest, HasOverLongSiblingListsIsLinear)
{
    constexpr int kItemsCount = 80000;
    const auto tree
        = siblings(QStringLiteral("ul"), kItemsCount, 1000, 1, QStringLiteral("<li class=x>"), QStringLiteral("<li>"));
    const auto count
        = [&](const QString &selector) { return CssSelector::querySelectorAll(tree->root(), selector).size(); };
    EXPECT_EQ(count(QStringLiteral("li:has(+ li)")), kItemsCount - 1);
    EXPECT_EQ(count(QStringLiteral("li:has(~ li)")), kItemsCount - 1);
    EXPECT_EQ(count(QStringLiteral("li:has(~ .x)")), kItemsCount - 1);
    EXPECT_EQ(count(QStringLiteral("li:has(+ .x)")), kItemsCount / 1000);
    EXPECT_EQ(count(QStringLiteral("li:has(~ li.x ~ li.x)")), kItemsCount - 1001);
    EXPECT_EQ(count(QStringLiteral("li:has(~ p)")), 0);
}

} // namespace
