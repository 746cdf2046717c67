/*
 * Checks how a source rule string is taken apart and run over HTML, JSON, plain text or the result
 * of an earlier rule. A test sets the content on the source's AnalyzeRule, and then getString,
 * getStringList or getElements picks the mode from the rule's prefix or from the content, runs
 * scripts and applies replacements. The evaluator keeps state between calls, namely its content,
 * the regex mode, the attached book and stored variables, so the order of setContent and
 * setRuleData matters. Further tests cover what scripts can see of the source and the book, and
 * the decoding of HTML entities.
 */
#include "AnalyzeRule.h"
#include "JsEngine.h"
#include "core/HtmlEntities.h"
#include "models/Book.h"
#include "tests/packages/source_analyzer/FixtureUtil.h"
#include "tests/packages/source_analyzer/RunSource.h"

#include <gtest/gtest.h>

namespace {

// Bundles a source, its evaluator and a book for one test. The evaluator is reached through the
// source, so a change a test makes to the source's fields is what the next script sees.
struct Rules : RunSource {
    Rules() { book.name = QStringLiteral("剑来"); }
    AnalyzeRule &rule() { return source.analyzeRule(); }
    Book book;
};

// Both pages are read once, during static initialization, and stay constant. Tests can share them
// because the evaluator receives them as content and does not write to them.
const QString kHtml = QString::fromUtf8(readFixture(QStringLiteral("search.html")));
const QString kJson = QString::fromUtf8(readFixture(QStringLiteral("search.json")));

struct StringCase {
    const char *name;
    QString content;
    QString rule;
    QString expected;
};

} // namespace

TEST(AnalyzeRule, GetStringInEveryMode)
{
    const QString item = QStringLiteral(R"({"id":"7","name":"N","n":3,"list":["a","b"]})");
    // Some rows traced: "class.name.{{1+1}}@text" becomes "class.name.2@text", whose index counts
    // from 0, so it names the third match. A script that throws inserts nothing, so "{{throw 1}}0"
    // leaves the index 0. "##\\s+##_" replaces each run of spaces in place. When the replacement
    // names a group, the result is only the expanded replacement: "abc 12 def" becomes "第12章"
    // without the text around the match. A replacement that would leave nothing, like "##.+", is
    // refused and the text stays.
    const StringCase cases[] = {
        { "css text", kHtml, QStringLiteral("class.name.0@text"), QStringLiteral("剑来") },
        { "@css prefix", kHtml, QStringLiteral("@CSS:li.first > a@text"), QStringLiteral("剑来") },
        { "no match on HTML", kHtml, QStringLiteral("class.title@text"), QString() },
        { "entities decoded", kHtml, QStringLiteral("class.intro.1@html"), QStringLiteral("江湖 & 庙堂") },
        { "xpath", kHtml, QStringLiteral("//li[2]/span[@class='author']/text()"), QStringLiteral("烽火戏诸侯") },
        { "@XPath: prefix", kHtml, QStringLiteral("@XPath://li[last()]/a/text()"), QStringLiteral("大奉打更人") },
        { "jsonpath", kJson, QStringLiteral("$.data.list[0].name"), QStringLiteral("剑来") },
        { "@Json: prefix", kJson, QStringLiteral("@Json:$.msg"), QStringLiteral("ok") },
        { "json retry of default rule", kJson, QStringLiteral("data.total"), QStringLiteral("3") },
        { "{{}} template over JSON", kJson, QStringLiteral("{{$.msg}}-{{$.data.list[0].author}}"),
            QStringLiteral("ok-烽火戏诸侯") },
        { "template over HTML gives nothing", kHtml, QStringLiteral("{{1+1}}本"), QString() },
        { "{{}} script", kHtml, QStringLiteral("class.name.{{1+1}}@text"), QStringLiteral("诡秘之主") },
        { "failing {{}} script in a selector", kHtml, QStringLiteral("class.name.{{throw 1}}0@text"),
            QStringLiteral("剑来") },
        { "failing {{}} script inserts nothing", kJson, QStringLiteral("a{{throw 1}}b"), QStringLiteral("ab") },
        { "&& joins", kHtml, QStringLiteral("class.author.0@text&&class.kind.0@text"),
            QStringLiteral("烽火戏诸侯\n仙侠") },
        { "|| first that yields", kHtml, QStringLiteral("class.none@text||class.kind.1@text"), QStringLiteral("武侠") },
        { "replace all", QStringLiteral("a  b   c"), QStringLiteral("##\\s+##_"), QStringLiteral("a_b_c") },
        { "replace first with groups", QStringLiteral("abc 12 def"), QStringLiteral("##(\\d+)##第$1章"),
            QStringLiteral("第12章") },
        { "empty outcome refused", QStringLiteral("abc"), QStringLiteral("##.+"), QStringLiteral("abc") },
        { "css then replace", kHtml, QStringLiteral("class.name.3@href##\\?.*"), QStringLiteral("book/104/") },
        { "js segment with result", kHtml, QStringLiteral("class.name.0@text<js>result + '!'</js>"),
            QStringLiteral("剑来!") },
        { "@js: with baseUrl", kHtml, QStringLiteral("class.name.0@text@js:baseUrl + '/' + result"),
            QStringLiteral("https://base.example.test/剑来") },
        { "@js: then replacement", kHtml, QStringLiteral("@js:'a-b'##-##+"), QStringLiteral("a+b") },
        { "lone - segment dropped", kHtml, QStringLiteral("-<js>'x'</js>"), QStringLiteral("x") },
        { "failing script over HTML gives nothing", kHtml, QStringLiteral("<js>throw 1</js>"), QString() },
        { "source binding", kHtml, QStringLiteral("<js>source.bookSourceName + book.name</js>"),
            QStringLiteral("Src剑来") },
        { "map entry", item, QStringLiteral("name"), QStringLiteral("N") },
        { "map missing key falls back", item, QStringLiteral("$.n"), QStringLiteral("3") },
        { "map with list value", item, QStringLiteral("list"), QStringLiteral("[a, b]") },
    };
    for (const StringCase &c : cases) {
        // A new source and evaluator for each row, so that variables, cached rules or a mode left
        // by one row cannot decide the next.
        Rules r;
        r.rule().setRuleData(&r.book);
        r.rule().baseUrl = QStringLiteral("https://base.example.test");
        // The start of the row's name selects how its content is passed. Rows named "map..." get
        // decoded JSON, whose keys are looked up directly, and the others get the raw text. A
        // renamed row would silently test something else.
        if (c.content.startsWith(u'{') && QString::fromUtf8(c.name).startsWith(QLatin1String("map")))
            r.rule().setContent(RuleValue(*JsonValue::tryJsonDecode(c.content)));
        else
            r.rule().setContent(c.content);
        // In the map rows, "$.n" is no key of the object, so it is tried as a JSONPath and gives
        // 3. The list entry is written as "[a, b]", without quotes, when a single string is asked
        // for.
        EXPECT_EQ(r.rule().getString(c.rule), c.expected) << c.name;
    }
}

// A rule that names its mode is a query: matching nothing gives nothing, also as a URL, after a
// replacement or as the input of a script; a rule without a prefix keeps its literal fallback.
TEST(AnalyzeRule, NamedModeRulesThatMatchNothingAreEmpty)
{
    const QString noLink = QStringLiteral("<div class=\"book\"><p>no link</p></div>");
    // The two script rows differ only in the prefix. With "@XPath:" the script receives an empty
    // result and returns "[]", while without it the unmatched rule text itself is passed on and
    // comes back inside the brackets.
    const StringCase cases[] = {
        { "@XPath: text", noLink, QStringLiteral("@XPath:.//a/text()"), QString() },
        { "@XPath: attribute", noLink, QStringLiteral("@XPath://a/@href"), QString() },
        { "@Json:", kJson, QStringLiteral("@Json:$.data.missing"), QString() },
        { "@CSS: with a replacement", noLink, QStringLiteral("@CSS:a@href##x##y"), QString() },
        { "@XPath: into a script", noLink, QStringLiteral("@XPath://a/text()<js>'[' + result + ']'</js>"),
            QStringLiteral("[]") },
        { "literal without a prefix", noLink, QStringLiteral("//a/text()<js>'[' + result + ']'</js>"),
            QStringLiteral("[//a/text()]") },
    };
    for (const StringCase &c : cases) {
        Rules r;
        r.rule().setContent(c.content);
        EXPECT_EQ(r.rule().getString(c.rule), c.expected) << c.name;
        if (c.expected.isEmpty()) {
            // The last argument asks for the value as a URL. That path must also stay empty here,
            // or a field without a match would look like a usable address.
            EXPECT_EQ(r.rule().getString(c.rule, std::nullopt, true), QString()) << c.name << " as a URL";
        }
    }
    // A chapter element of a list page: the fields read through the rule cache.
    Rules r;
    r.rule().setContent(kHtml);
    // The current content has links that this rule would match, but the call below passes its own
    // content. An empty answer therefore also proves that the given content was read and not the
    // page set before.
    SourceRules &rules = r.rule().splitSourceRuleCacheString(QStringLiteral("@XPath:.//a/text()"));
    EXPECT_EQ(r.rule().getStringFromRules(rules, RuleValue(noLink)), QString());
}

TEST(AnalyzeRule, ReplacementOnlyRuleOverGivenContentRunsOnTheEmptyRule)
{
    Rules r;
    r.rule().setContent(QStringLiteral("a  b"));
    EXPECT_EQ(r.rule().getString(QStringLiteral("##\\s+##_")), QStringLiteral("a_b"));
    // The same rule gives two answers. Over the content set earlier, the replacement works on that
    // text and gives a_b. With content passed as an argument, the empty selector part yields
    // nothing, so there is no text left to replace.
    EXPECT_EQ(r.rule().getString(QStringLiteral("##\\s+##_"), RuleValue(QStringLiteral("a  b"))), QString());
    // "##p###" sets the replacement "#".
    SourceRule sr(&r.rule(), QStringLiteral("x##p###"));
    // makeUpRule runs before the parts are read. Splitting "x##p###" at "##" from the left gives
    // x, p and the remaining "#", so the third mark is text and no switch.
    sr.makeUpRule(QString(), QString());
    EXPECT_EQ(sr.rule, QStringLiteral("x"));
    EXPECT_EQ(sr.replacePattern, QStringLiteral("p"));
    EXPECT_EQ(sr.replacement, QStringLiteral("#"));
}

TEST(AnalyzeRule, VariablesPutAndGet)
{
    Rules r;
    r.rule().setRuleData(&r.book);
    r.rule().setContent(kHtml);
    // The "@put" part is cut out of the rule and its own selector runs over the same content. Its
    // value is stored under the given name, and only the rest of the rule decides the returned
    // string.
    EXPECT_EQ(r.rule().getString(QStringLiteral("@put:{first:class.author.0@text}class.name.0@text")),
        QStringLiteral("剑来"));
    EXPECT_EQ(r.book.getVariable(QStringLiteral("first")), QStringLiteral("烽火戏诸侯"));
    // "@get:{first}" is replaced in the script's source before the script runs, which is why it
    // can stand inside a string literal. The script's result is the whole page, whose length in
    // JavaScript counts UTF-16 units just as QString::size does.
    EXPECT_EQ(r.rule().getString(QStringLiteral("<js>'@get:{first}/' + result.length</js>")),
        QStringLiteral("烽火戏诸侯/") + QString::number(kHtml.size()));
    // "@get:{bookName}" over an HTML page: the made-up text is no selector, the page gives nothing.
    EXPECT_EQ(r.rule().getString(QStringLiteral("@get:{bookName}")), QString());
    // Nothing was put under "bookName", so the value comes from the attached book's name.
    EXPECT_EQ(r.rule().getString(QStringLiteral("<js>'@get:{bookName}'</js>")), QStringLiteral("剑来"));
    // The JSON form of put rules, and a put without rule data lands on the source.
    r.rule().clearRuleData();
    // With no book attached, the source is the place where the variable is kept. The two lines
    // after this one read it back, first from the source's map and then through the evaluator.
    r.rule().getString(QStringLiteral("@put:{\"k\":\"class.kind.2@text\"}class.name.0@text"));
    EXPECT_EQ(r.source.variableMap.value(QStringLiteral("k")), QStringLiteral("玄幻"));
    EXPECT_EQ(r.rule().get(QStringLiteral("k")), QStringLiteral("玄幻"));
    EXPECT_EQ(r.rule().get(QStringLiteral("missing")), QString());
}

TEST(AnalyzeRule, AllInOneRegexListFieldsTakeTheirGroupsAndTheModeEndsWithTheList)
{
    Rules r;
    r.rule().setContent(QStringLiteral("<ul><li>a1|b1</li><li>a2|b2</li></ul>"));
    // The leading colon selects regex mode. Each match becomes one item that carries its groups,
    // and the fields are then read from an item by group number.
    const QList<RuleValue> items = r.rule().getElements(QStringLiteral(":<li>(\\w+)\\|(\\w+)</li>"));
    ASSERT_EQ(items.size(), 2);
    r.rule().setContent(items[1]);
    EXPECT_TRUE(r.rule().isRegex());
    EXPECT_EQ(r.rule().getString(QStringLiteral("$2")), QStringLiteral("b2"));
    EXPECT_EQ(r.rule().getString(QStringLiteral("$1-$2")), QStringLiteral("a2-b2"));
    // A group number the pattern does not have gives an empty string, and so does a selector while
    // the mode is on. Neither is returned as literal text.
    EXPECT_EQ(r.rule().getString(QStringLiteral("$9")), QString());
    EXPECT_EQ(r.rule().getString(QStringLiteral("class.x@text")), QString());
    // A later page of the same source is read in the default mode again.
    r.rule().setContent(kHtml);
    EXPECT_FALSE(r.rule().isRegex());
    EXPECT_EQ(r.rule().getString(QStringLiteral("class.name.0@text")), QStringLiteral("剑来"));
}

// A bounded list is the start of the whole one in every mode and rule form: queries without an
// index part stop at the bound, those with one (or a combination) still see every candidate.
TEST(AnalyzeRule, BoundedElementListsAreTheStartOfTheWholeList)
{
    Rules r;
    // Builds 12 paragraphs with two links each, followed by an i, so "tag.a" has 24 candidates and
    // "class.item" has 12. The numbers in the texts make a wrong order or a wrong start visible.
    QString page = QStringLiteral("<div id=all>");
    for (int i = 0; i < 12; ++i)
        page += QStringLiteral("<p class=item><a>%1</a><a>x%1</a></p><i>%1</i>").arg(i);
    page += QStringLiteral("</div>");
    const auto texts = [](const QList<RuleValue> &items) {
        QStringList out;
        for (const RuleValue &v : items)
            out << v.toText();
        return out;
    };
    for (const char *rule : { "class.item", "tag.a", "class.item@tag.a", "id.all@tag.p@tag.a", "@css:p.item > a",
             "class.item.-1", "class.item!0:2", "tag.a[-1:0:1]", "class.item&&tag.i", "class.item%%tag.i",
             "class.none||tag.i", "text.x1", "//p/a", ":<a>(x\\d+)</a>", "<js>'a,b,c,d,e'</js>" }) {
        SCOPED_TRACE(rule);
        // The page is set again for each rule because the rule starting with a colon switches to
        // regex mode, and setting a fresh page ends that mode before the script rule runs.
        r.rule().setContent(page);
        const QStringList whole = texts(r.rule().getElements(QString::fromUtf8(rule)));
        // An empty whole list would make the comparisons below hold trivially, so a rule that
        // finds nothing has to fail here.
        ASSERT_FALSE(whole.isEmpty());
        // The limits cover nothing, one, a few, and more than there are items. A limit of 0 means
        // an empty list, not an unbounded one, and mid(0, 100) gives the whole list when it is
        // shorter.
        for (const qsizetype limit : { 0, 1, 3, 100 })
            EXPECT_EQ(texts(r.rule().getElements(QString::fromUtf8(rule), limit)), whole.mid(0, limit)) << limit;
    }
}

TEST(AnalyzeRule, ElementListsInEveryModeKeepTheirDocument)
{
    Rules r;
    r.rule().setContent(kHtml);
    QList<RuleValue> items = r.rule().getElements(QStringLiteral("class.result-list@tag.li"));
    ASSERT_EQ(items.size(), 4);
    // Replaces the evaluator's content while the items are still held. An item has to keep its own
    // document alive, or reading items[2] on the next lines would use a tree that is gone.
    r.rule().setContent(QStringLiteral("other page"));
    r.rule().setContent(items[2]);
    EXPECT_EQ(r.rule().getString(QStringLiteral("class.name@text")), QStringLiteral("诡秘之主"));
    EXPECT_EQ(r.rule().getString(QStringLiteral("class.name@href"), std::nullopt, true),
        QStringLiteral("https://m.example.test/book/103/"));

    r.rule().setContent(kHtml);
    items = r.rule().getElements(QStringLiteral("//li"));
    ASSERT_EQ(items.size(), 4);
    r.rule().setContent(items[0]);
    // The leading dot ties the path to the li that was set as content, so the answer is this
    // item's kind and not one from another entry of the page.
    EXPECT_EQ(r.rule().getString(QStringLiteral("@XPath:.//span[@class='kind']/text()")), QStringLiteral("仙侠"));

    r.rule().setContent(kJson);
    items = r.rule().getElements(QStringLiteral("$.data.list[*]"));
    ASSERT_EQ(items.size(), 3);
    r.rule().setContent(items[1]);
    EXPECT_EQ(r.rule().getString(QStringLiteral("name")), QStringLiteral("雪中悍刀行"));
    // A single string may still be found by JSONPath inside a map, whereas the list getter below
    // treats the same kind of rule as a key and gives nothing.
    EXPECT_EQ(r.rule().getString(QStringLiteral("$.tags[0]")), QStringLiteral("武侠"));
    // Over a map, a list rule is looked up as a key only.
    EXPECT_TRUE(r.rule().getStringList(QStringLiteral("$.tags[*]")).isEmpty());
    EXPECT_EQ(r.rule().getStringList(QStringLiteral("tags")), QStringList { QStringLiteral("武侠") });

    r.rule().setContent(kHtml);
    // A script that returns the text of a JSON array is decoded into its elements, and non-string
    // entries are allowed. Other text is split instead, so 'x,y' below gives two items.
    items = r.rule().getElements(QStringLiteral("<js>'[1, \"b\"]'</js>"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].toText(), QStringLiteral("b"));
    items = r.rule().getElements(QStringLiteral("<js>'x,y'</js>"));
    EXPECT_EQ(items.size(), 2);
    EXPECT_TRUE(r.rule().getElements(QString()).isEmpty());

    // getElement returns a single value that can serve as content. The links are then counted
    // inside that area only.
    const RuleValue area = r.rule().getElement(QStringLiteral("id.results"));
    r.rule().setContent(area);
    EXPECT_EQ(r.rule().getStringList(QStringLiteral("tag.a@text")).size(), 4);
}

TEST(AnalyzeRule, StringLists)
{
    Rules r;
    r.rule().setContent(kHtml);
    // The replacement is applied to each entry separately. An entry without a match stays as it
    // is, and equal results are kept, so "仙X" appears twice.
    EXPECT_EQ(r.rule().getStringList(QStringLiteral("class.kind@text##侠##X")),
        (QStringList { "仙X", "武X", "玄幻", "仙X" }));
    // The script returns one string with a line break in it, and a list getter splits that string
    // into lines.
    EXPECT_EQ(r.rule().getStringList(QStringLiteral("<js>'a\\nb'</js>")), (QStringList { "a", "b" }));
    EXPECT_TRUE(r.rule().getStringList(QString()).isEmpty());
    r.rule().setContent(RuleValue(*JsonValue::tryJsonDecode(QStringLiteral(R"({"a":["x","y"]})"))));
    EXPECT_EQ(r.rule().getStringList(QStringLiteral("a")), (QStringList { "x", "y" }));
    EXPECT_TRUE(r.rule().getStringList(QStringLiteral("missing")).isEmpty());
}

TEST(AnalyzeRule, ScriptResultBound)
{
    Rules r;
    // Tests both sides of the bound: one unit below it the text is handed over whole, and at the
    // bound itself the script sees undefined. The text is withheld, not cut short.
    for (const qsizetype length : { AnalyzeRule::kMaxScriptResult - 1, AnalyzeRule::kMaxScriptResult }) {
        const RuleValue v = r.rule().evalJS(
            QStringLiteral("typeof result == 'string' ? result.length : 'undefined'"), QString(length, u'x'));
        if (length < AnalyzeRule::kMaxScriptResult)
            EXPECT_EQ(v.toText(), QString::number(length));
        else
            EXPECT_EQ(v.toText(), QStringLiteral("undefined"));
    }
    // Lists and maps never reach scripts.
    EXPECT_EQ(r.rule().evalJS(QStringLiteral("typeof result"), RuleValue::List { QStringLiteral("a") }).toText(),
        QStringLiteral("undefined"));
}

// Source and book are converted for scripts only when they change: every call still sees the
// records as they are now, and a script's writes to its copies end with the call.
TEST(AnalyzeRule, ScriptsSeeTheRecordsAsTheyAreAtEachCall)
{
    Rules r;
    AnalyzeRule &rule = r.rule();
    rule.setRuleData(&r.book);
    // Runs a script with an empty result through the one evaluator of this test, so whatever an
    // earlier script left in the engine would show up in the next call.
    const auto js = [&](const char *script) { return rule.evalJS(QString::fromUtf8(script), QString()).toText(); };
    const char *view = "book.name + '|' + source.bookSourceName + '|' + source.ruleSearch.bookList";
    EXPECT_EQ(js(view), QStringLiteral("剑来|Src|"));
    // The script writes to a top field and to a nested one and sees its own writes. The repeated
    // view afterwards proves that neither reached the C++ records nor the next call.
    EXPECT_EQ(js("book.name = 'x'; source.ruleSearch.bookList = 'y'; book.name + source.ruleSearch.bookList"),
        QStringLiteral("xy"));
    EXPECT_EQ(js(view), QStringLiteral("剑来|Src|"));
    // Here the globals themselves are overwritten, not just their fields. They have to be bound
    // again for the next call, even though the records behind them have not changed.
    EXPECT_EQ(js("book = 1; source = undefined; book + '|' + typeof source"), QStringLiteral("1|undefined"));
    EXPECT_EQ(
        js("JSON.stringify(book) == JSON.stringify(book) && book !== null ? book.name : ''"), QStringLiteral("剑来"));
    EXPECT_EQ(js(view), QStringLiteral("剑来|Src|"));

    // Changes by the app between calls, at the top and in a nested rule.
    r.book.name = QStringLiteral("雪中");
    EXPECT_EQ(js(view), QStringLiteral("雪中|Src|"));
    r.source.bookSourceName = QStringLiteral("Src2");
    r.source.ruleSearch.bookList = QStringLiteral(".list");
    EXPECT_EQ(js(view), QStringLiteral("雪中|Src2|.list"));

    // An empty intro stands for the text of the book's own source, which may change by itself.
    auto own = std::make_shared<BookSource>(BookSource::empty());
    own->bookSourceName = QStringLiteral("Own");
    r.book.source = own;
    EXPECT_EQ(js("JSON.parse(book.customIntro).bookSourceName"), QStringLiteral("Own"));
    own->bookSourceName = QStringLiteral("Own2");
    EXPECT_EQ(js("JSON.parse(book.customIntro).bookSourceName"), QStringLiteral("Own2"));
    r.book.customIntro = QStringLiteral("intro");
    EXPECT_EQ(js("book.customIntro"), QStringLiteral("intro"));
    r.book.customIntro.clear();
    EXPECT_EQ(js("JSON.parse(book.customIntro).bookSourceName"), QStringLiteral("Own2"));

    // A variable a script puts reaches the source, and the next script reads the current one.
    EXPECT_EQ(js("java.put('token', 'abc')"), QStringLiteral("abc"));
    EXPECT_EQ(r.source.getVariable(QStringLiteral("token")), QStringLiteral("abc"));
    r.source.putVariable(QStringLiteral("token"), QStringLiteral("def"));
    EXPECT_EQ(js("java.get('token')"), QStringLiteral("def"));
    r.book.variable = QStringLiteral("{\"v\":1}");
    EXPECT_EQ(js("book.variable"), QStringLiteral("{\"v\":1}"));

    // Another book, then none.
    Book other;
    other.name = QStringLiteral("另一本");
    rule.setRuleData(&other);
    EXPECT_EQ(js("book.name"), QStringLiteral("另一本"));
    rule.clearRuleData();
    EXPECT_EQ(js("typeof book"), QStringLiteral("undefined"));
    EXPECT_EQ(js("source.bookSourceName"), QStringLiteral("Src2"));

    // A global a script fixed still gets each call's value.
    js("Object.defineProperty(globalThis, 'source', { value: 1, writable: true, configurable: false })");
    EXPECT_EQ(js("source.bookSourceName"), QStringLiteral("Src2"));
}

TEST(AnalyzeRule, PageTextRunsOnlyInTheSourcesEngine)
{
    // Without an engine of the run the evaluator uses one of its own, never the app-wide one.
    BookSource source = BookSource::empty();
    // The preset script is loaded only when it is not there yet, since an earlier test in the same
    // process may have done it.
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    source.analyzeRule().setContent(QStringLiteral("var leaked = 1; 2"));
    // The page text is run as code through eval and returns 2, while its var creates a variable
    // named leaked. The last check looks for that name in the shared engine and must not find it.
    EXPECT_EQ(source.analyzeRule().getString(QStringLiteral("<js>eval(result)</js>")), QStringLiteral("2"));
    EXPECT_NE(&source.analyzeRule().jsEngine(), &JsEngine::shared());
    EXPECT_TRUE(JsEngine::shared().evaluate(QStringLiteral("typeof leaked")) == JsEngine::Value("undefined"));
}

TEST(AnalyzeRule, ReplaceRegexErrorsKeepTheText)
{
    Rules r;
    // The pattern has two alternatives, so only one group takes part in a match. For "b", group 2
    // is set and gives "[b]". For "a" it is not, and the text is returned unchanged rather than
    // with an empty group.
    SourceRule sr(&r.rule(), QStringLiteral("x##(a)|(b)##[$2]"));
    sr.makeUpRule(QString(), QString());
    EXPECT_EQ(AnalyzeRule::replaceRegex(QStringLiteral("a"), sr), QStringLiteral("a")); // group 2 took no part
    EXPECT_EQ(AnalyzeRule::replaceRegex(QStringLiteral("b"), sr), QStringLiteral("[b]"));
    // A lone "(" is no valid pattern. The text comes back as it was, and the error does not reach
    // the caller.
    SourceRule bad(&r.rule(), QStringLiteral("x##(##y"));
    bad.makeUpRule(QString(), QString());
    EXPECT_EQ(AnalyzeRule::replaceRegex(QStringLiteral("t(t"), bad), QStringLiteral("t(t"));
    SourceRule beyond(&r.rule(), QStringLiteral("x##(a)##<$1$3>"));
    beyond.makeUpRule(QString(), QString());
    // The pattern has one group, so "$1" is expanded to a and "$3" stays as written. The z on
    // either side is gone because a replacement with groups returns only the expanded text.
    EXPECT_EQ(AnalyzeRule::replaceRegex(QStringLiteral("zaz"), beyond), QStringLiteral("<a$3>"));
}

TEST(HtmlEntities, FullHtml5Table)
{
    EXPECT_EQ(HtmlEntities::namedCount(), 2231);
    // Some rows traced: "&notit;" is no name, so the longest known start "&not" is decoded and
    // "it;" stays, while "&notin;" is a name of its own. "&#128;" becomes the euro sign, and zero,
    // a surrogate and a number too large become U+FFFD. Names may stand for two characters, as
    // "&fjlig;" does, or for one outside the basic plane. What cannot be decoded is kept as text.
    const struct {
        const char *in;
        const char16_t *out;
    } cases[] = {
        { "a &amp; b", u"a & b" },
        { "&lt;&gt;&quot;&apos;", u"<>\"'" },
        { "&notit; &notin;", u"\u00acit; \u2209" },
        { "&ampx &amp", u"&x &" },
        { "&#65;&#x42;&#X43", u"ABC" },
        { "&#128; &#0; &#xD800; &#99999999999;", u"\u20ac \ufffd \ufffd \ufffd" },
        { "&#1; x", u" x" },
        { "&nosuch; & &# &#x;", u"&nosuch; & &# &#x;" },
        { "&fjlig; &NotEqualTilde;", u"fj \u2242\u0338" },
        { "&Afr;", u"\U0001d504" },
        // The table's first and last names.
        { "&AElig x&zwnj;", u"\u00c6 x\u200c" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlEntities::decode(QString::fromUtf8(c.in)), QString::fromUtf16(c.out)) << c.in;
}
