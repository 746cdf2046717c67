/*
 * Runs rules and paths against small JSON documents and compares the results as text, from single
 * paths up to rules that combine several. Path tests read `kStore` through `JsonPath` directly;
 * rule tests read `kDoc` through `AnalyzeByJSonPath`, which turns many path failures into empty
 * answers. Both documents are constants shared between tests, so a change to one shifts the
 * expected values of many cases. The later tests push size, depth and integer limits, where the
 * answer must be a result or a defined error.
 */
#include "AnalyzeByJSonPath.h"
#include "JsonPath.h"
#include "RuleError.h"
#include "core/JsonValue.h"
#include "tests/packages/source_analyzer/FixtureUtil.h"
#include "tests/support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

// The second list entry alone has `c` and the third has no `b`, so `list[*].a` gives three values
// and `list[*].b` two. The interleaving test needs that difference in length.
const Json kDoc = Json::parse(R"({
  "id": 7, "name": "剑来", "score": 2.0, "ratio": 0.5, "big": 1e21, "tiny": 1e-7,
  "flag": true, "none": null,
  "data": {"list": [{"a": 1, "b": "x"}, {"a": 2, "b": "y", "c": [1, 2]}, {"a": 3}]},
  "maps": [{"k": 1, "m": "first"}, {"k": 2}],
  "arrays": [[1, 2], [3]]
})");

struct TextCase {
    const char *name;
    QString rule;
    // Two kinds of "no text" are told apart: `std::nullopt` is no answer at all, while `QString()`
    // is an answer that holds an empty string. Null and empty strings compare equal in Qt, so that
    // difference is not checked.
    std::optional<QString> expected;
};

class JsonGetStringTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(JsonGetStringTest, Reads)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(AnalyzeByJSonPath(kDoc).getString(c.rule), c.expected);
}

// `||` takes the first part that gives text, `&&` joins the parts with a newline, and an inline
// `{$.…}` without a result stays in the text as written. `%%` does not split a rule for
// `getString`, so that case finds nothing, although `getStringList` interleaves on it. The case
// names become part of the test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JsonGetStringTest,
    testing::Values(TextCase { "BareKey", "id", QStringLiteral("7") },
        TextCase { "DotKey", ".id", QStringLiteral("7") }, TextCase { "FullPath", "$.id", QStringLiteral("7") },
        TextCase { "BracketStart", "[0]", QString() }, // object context: no index
        TextCase { "WholeDouble", "$.score", QStringLiteral("2.0") },
        TextCase { "Fraction", "$.ratio", QStringLiteral("0.5") },
        TextCase { "ExponentLarge", "$.big", QStringLiteral("1e+21") },
        TextCase { "ExponentSmall", "$.tiny", QStringLiteral("1e-7") },
        TextCase { "Bool", "$.flag", QStringLiteral("true") }, TextCase { "Null", "$.none", QStringLiteral("null") },
        TextCase { "ObjectTextForm", "$.data.list[0]", QStringLiteral("{a: 1, b: x}") },
        TextCase { "ListTextForm", "$.data.list[1].c", QStringLiteral("[1, 2]") },
        TextCase { "ManyJoinedWithNewline", "$.data.list[*].a", QStringLiteral("1\n2\n3") },
        TextCase { "Missing", "$.nothing", QString() },
        TextCase { "Embedded", "id={$.id}&n={$.name}", QStringLiteral("id=7&n=剑来") },
        TextCase { "EmbeddedEmptyKeptAsWritten", "{$.nothing} by {$.id}", QStringLiteral("{$.nothing} by 7") },
        TextCase { "OrFirstNonEmpty", "$.nothing||$.name", QStringLiteral("剑来") },
        TextCase { "AndJoins", "$.id&&$.name", QStringLiteral("7\n剑来") },
        TextCase { "PercentStaysInExpression", "$.id%%$.name", QString() },
        TextCase { "NotAPath", "2020年", QString() },
        TextCase { "FilterByValue", "$.data.list[?(@.a > 1)].b", QStringLiteral("y") },
        TextCase { "DescendantKey", "$..b", QStringLiteral("x\ny") },
        TextCase { "BadPathLogsAndGivesEmpty", "$.[0]", QString() }, TextCase { "EmptyRule", "", std::nullopt }),
    [](const testing::TestParamInfo<TextCase> &info) { return info.param.name; });

// The start of the rule decides what is put in front: a bare key gets `$.`, a leading dot or
// bracket gets `$`, and a rule that already starts with `$` is left alone.
TEST(AnalyzeByJSonPathTest, CompleteRule)
{
    EXPECT_EQ(AnalyzeByJSonPath::completeRule("id"), "$.id");
    EXPECT_EQ(AnalyzeByJSonPath::completeRule(".id"), "$.id");
    EXPECT_EQ(AnalyzeByJSonPath::completeRule("[0].name"), "$[0].name");
    EXPECT_EQ(AnalyzeByJSonPath::completeRule("$..a"), "$..a");
}

TEST(AnalyzeByJSonPathTest, StringLists)
{
    AnalyzeByJSonPath json(kDoc);
    EXPECT_EQ(json.getStringList("$.data.list[*].a"), (QStringList { "1", "2", "3" }));
    // Items are taken in turn from both lists, and the longer one carries on alone: 1, 2, 3 with
    // x, y gives 1, x, 2, y, 3.
    EXPECT_EQ(json.getStringList("$.data.list[*].a%%$.data.list[*].b"), (QStringList { "1", "x", "2", "y", "3" }));
    EXPECT_EQ(json.getStringList("$.nothing||$.data.list[*].b"), (QStringList { "x", "y" }));
    // Text without a path still gives one entry, an empty string, whereas the malformed path at
    // the end of this test gives no entry at all.
    EXPECT_EQ(json.getStringList("no path 年年年年年年年年年年年年年年年年年年年年年年"), QStringList { QString() });
    EXPECT_EQ(json.getStringList("{$.id}/{$.name}"), QStringList { "7/剑来" });
    EXPECT_EQ(json.getStringList("$.[0]"), QStringList {});
}

TEST(AnalyzeByJSonPathTest, Lists)
{
    AnalyzeByJSonPath json(kDoc);
    // A path that matches one array is opened up into its items, so this gives the same three
    // entries as the `[*]` form on the next line.
    EXPECT_EQ(json.getList("$.data.list").size(), 3);
    EXPECT_EQ(json.getList("$.data.list[*]").size(), 3);
    // Several matches are kept as they are, even when they are arrays: the result is [1, 2] and
    // [3], not the three numbers inside them.
    const QList<Json> twoArrays = json.getList("$.arrays[*]");
    ASSERT_EQ(twoArrays.size(), 2);
    EXPECT_TRUE(twoArrays[0].is_array());
    // "$.[" fails to parse and is retried as "$[" by getList only.
    const Json arr = Json::parse(R"([{"n": "a"}, {"n": "b"}])");
    AnalyzeByJSonPath list(arr);
    EXPECT_EQ(list.getList("$.[0]").size(), 1);
    EXPECT_EQ(list.getString("$.[0].n"), QString());
    EXPECT_EQ(list.getString("$[1].n"), QStringLiteral("b"));
    // Interleaving skips null items.
    const Json withNull = Json::parse(R"({"a": [1, null, 3], "b": [10, 20, 30]})");
    // The null still uses up its turn. The pairs are 1 and 10, null and 20, 3 and 30, which leaves
    // 1, 10, 20, 3, 30; dropping the null before pairing would give 1, 10, 3, 20, 30.
    const QList<Json> mixed = AnalyzeByJSonPath(withNull).getList("$.a%%$.b");
    EXPECT_EQ(Json(std::vector<Json>(mixed.begin(), mixed.end())).dump(), "[1,10,20,3,30]");
}

TEST(AnalyzeByJSonPathTest, ObjectsMergeLaterValueWins)
{
    AnalyzeByJSonPath json(kDoc);
    // The second map overwrites `k` with 2, and `m`, which it lacks, survives from the first.
    // Matches that are not objects come back as an array instead, and a rule without matches gives
    // `[]`, not `{}`.
    EXPECT_EQ(json.getObject("$.maps[*]").dump(), R"({"k":2,"m":"first"})");
    EXPECT_EQ(json.getObject("$.data.list[*].a").dump(), "[1,2,3]");
    EXPECT_EQ(json.getObject("$.nothing").dump(), "[]");
    EXPECT_EQ(json.getObject("年年年年年年年年年年年年年年年年年年年年年").dump(), "[]");
}

TEST(AnalyzeByJSonPathTest, EmptyContextsAnswerEmpty)
{
    for (const Json &ctx : { Json::array(), Json::object() }) {
        AnalyzeByJSonPath json(ctx);
        // An empty document gives no answer at all, unlike a missing key in `kDoc`, where
        // `getString` gives an empty string.
        EXPECT_EQ(json.getString("$.a"), std::nullopt);
        EXPECT_TRUE(json.getStringList("$.a").isEmpty());
        EXPECT_TRUE(json.getList("$.a").isEmpty());
        EXPECT_EQ(json.getObject("$.a").dump(), "[]");
    }
}

TEST(AnalyzeByJSonPathTest, UnbalancedGroupReachesCaller)
{
    // The `[` is not closed before `&&`, so the rule cannot be split into its parts. That is an
    // error of the rule as a whole and is thrown, while a single bad path such as `$.[0]` gives an
    // empty result.
    EXPECT_THROW(AnalyzeByJSonPath(kDoc).getString("$.a[0&&$.b"), RuleError);
}

TEST(AnalyzeByJSonPathTest, ParseContent)
{
    // Loose syntax is accepted next to strict JSON: bare keys, single quotes, comments and
    // trailing commas. An `undefined` member is dropped from an object but becomes null in an
    // array, where dropping it would shift the later items. Text that cannot be read, or that
    // holds a bare number, gives an empty object.
    struct Case {
        QString text;
        QString dump;
    } cases[] = {
        { R"({"a":1})", R"({"a":1})" },
        { "[1,2]", "[1,2]" },
        { "{a: 'x', b: [1, 2,], // note\n c: undefined}", R"({"a":"x","b":[1,2]})" },
        { "[undefined, NaN, /* c */ 'a\\u4e2d', -1.5e3]", R"([null,null,"a中",-1500.0])" },
        { "{'k': {\"n\": [[], {}]}}", R"({"k":{"n":[[],{}]}})" },
        { "{", "{}" },
        { "not json", "{}" },
        { "42", "{}" },
        { "{\"a\": ", "{}" },
        { "", "{}" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnalyzeByJSonPath::parse(c.text).dump(), c.dump.toStdString()) << c.text.toStdString();
    const Json fixture = AnalyzeByJSonPath::parse(QString::fromUtf8(readFixture("search.json")));
    AnalyzeByJSonPath json(fixture);
    EXPECT_EQ(json.getStringList("$.data.list[*].name"), (QStringList { "剑来", "雪中悍刀行", "诡秘之主" }));
    EXPECT_EQ(json.getString("$.data.list[0].score"), QStringLiteral("9.5"));
    EXPECT_EQ(json.getString("$.data.list[1].score"), QStringLiteral("9.0"));
    EXPECT_EQ(json.getString("$.data.list[0].tags"), QStringLiteral("[仙侠, 热血]"));
}

struct PathCase {
    const char *name;
    QString path;
    std::string expected; // JSON array of the matches
};

class JsonPathEvalTest : public testing::TestWithParam<PathCase>
{
};

// Books B and D carry an `isbn` and A and C do not, which the filter cases and the long chains
// below rely on. The bike's price of 19 differs from the price of each book, so comparing the two
// matches nothing.
const Json kStore = Json::parse(R"({"store": {"book": [
  {"title": "A", "price": 8, "tags": ["x"]},
  {"title": "B", "price": 12.5, "isbn": "1"},
  {"title": "C", "price": 22},
  {"title": "D", "price": 9, "isbn": "2"}
], "bike": {"color": "red", "price": 19}}, "key with space": 1, "中文": 2})");

TEST_P(JsonPathEvalTest, Matches)
{
    const PathCase &c = GetParam();
    // Starting from an array makes a path without matches dump as `[]`; a default value would dump
    // as `null`. `read` yields pointers, so the values are copied in to compare content and order
    // in one string.
    Json out = Json::array();
    for (const Json *v : JsonPath::parse(c.path).read(kStore))
        out.push_back(*v);
    EXPECT_EQ(out.dump(), c.expected);
}

// Matches come in document order: `$..price` lists the four books before the bike because `book`
// is written first. A slice leaves out its end, so `[1:3]` is B and C. `&&` binds tighter than
// `||` in `FilterAndOr`: A passes by its title and B by price and isbn, while the other grouping
// would give B alone.
INSTANTIATE_TEST_SUITE_P(Cases, JsonPathEvalTest,
    testing::Values(PathCase { "Root", "$.中文", "[2]" }, PathCase { "QuotedKey", "$['key with space']", "[1]" },
        PathCase { "Index", "$.store.book[1].title", R"(["B"])" },
        PathCase { "NegativeIndex", "$.store.book[-1].title", R"(["D"])" },
        PathCase { "Union", "$.store.book[0,2].title", R"(["A","C"])" },
        PathCase { "Slice", "$.store.book[1:3].title", R"(["B","C"])" },
        PathCase { "SliceStep", "$.store.book[::2].title", R"(["A","C"])" },
        PathCase { "SliceNegativeStep", "$.store.book[::-1].title", R"(["D","C","B","A"])" },
        PathCase { "WildcardObject", "$.store.bike.*", R"(["red",19])" },
        PathCase { "Descendant", "$..price", "[8,12.5,22,9,19]" },
        PathCase { "DescendantBracket", "$..book[0].title", R"(["A"])" },
        PathCase { "FilterExists", "$.store.book[?(@.isbn)].title", R"(["B","D"])" },
        PathCase { "FilterCompare", "$.store.book[?(@.price < 10)].title", R"(["A","D"])" },
        PathCase { "FilterAndOr", "$.store.book[?(@.price > 10 && @.isbn || @.title == 'A')].title", R"(["A","B"])" },
        PathCase { "FilterNot", "$.store.book[?(!@.isbn)].title", R"(["A","C"])" },
        PathCase { "FilterWithoutParens", "$.store.book[?@.price == 22].title", R"(["C"])" },
        PathCase { "FilterRoot", "$.store.book[?(@.price == $.store.bike.price)]", "[]" },
        PathCase { "IndexOnObject", "$.store[0]", "[]" }, PathCase { "NameOnArray", "$.store.book.title", "[]" }),
    [](const testing::TestParamInfo<PathCase> &info) { return info.param.name; });

// Slice bounds and steps at the 64-bit limits must neither overflow the index nor read outside.
TEST(JsonPathTest, SlicesAtTheIntegerLimits)
{
    // In the first case, index 1 plus the step no longer fits in 64 bits, so the walk must end
    // after B without computing a wrapped index. The lowest number has no positive counterpart, so
    // a step of that size cannot simply be negated. Slice bounds outside the book list are pulled
    // in to its ends, but a single index outside it matches nothing.
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {
        { "$.store.book[1::9223372036854775807].title", R"(["B"])" },
        { "$.store.book[0:9223372036854775807:9223372036854775807].title", R"(["A"])" },
        { "$.store.book[-9223372036854775808:9223372036854775807].title", R"(["A","B","C","D"])" },
        { "$.store.book[::-9223372036854775808].title", R"(["D"])" },
        { "$.store.book[2::-9223372036854775807].title", R"(["C"])" },
        { "$.store.book[9223372036854775807:-9223372036854775808:-1].title", R"(["D","C","B","A"])" },
        { "$.store.book[-9223372036854775808:1].title", R"(["A"])" },
        { "$.store.book[-9223372036854775808].title", "[]" },
        { "$.store.book[9223372036854775807].title", "[]" },
    };
    for (const auto &c : cases) {
        Json out = Json::array();
        for (const Json *v : JsonPath::parse(QString::fromLatin1(c.path)).read(kStore))
            out.push_back(*v);
        EXPECT_EQ(out.dump(), c.expected) << c.path;
    }
    // One more than the largest signed 64-bit number is refused while parsing, not wrapped or
    // clamped.
    EXPECT_THROW(JsonPath::parse(QStringLiteral("$[9223372036854775808]")), JsonPathError);
}

// A value nested far deeper than any reader allows (built directly, as other parts of the rule
// engine may) is compared and tested without recursion on its depth.
TEST(JsonPathTest, FiltersOverVeryDeepValues)
{
    auto deep = [](int levels, int leaf) {
        Json v = Json::array();
        Json *cur = &v;
        for (int i = 0; i < levels; ++i) {
            cur->push_back(Json::object());
            cur = &cur->back();
            // Each level adds an object and an array inside it, so 60000 levels make 120000 nested
            // containers. `cur` stays valid because each insertion goes into the innermost
            // container, below everything it has already passed.
            cur = &((*cur)["k"] = Json::array());
        }
        cur->push_back(leaf);
        return v;
    };
    Json doc = Json::object();
    doc["items"] = Json::array();
    for (int leaf : { 1, 1, 2 }) {
        Json item = Json::object();
        item["v"] = deep(60000, leaf);
        // Moved in, because a copy would have to walk the whole nesting.
        doc["items"].push_back(std::move(item));
    }
    const auto count = [&](const char *path) { return JsonPath::parse(QString::fromLatin1(path)).read(doc).size(); };
    // The first two items end in 1 and the third in 2, so they differ only at the very bottom and
    // a comparison has to get there. Two items equal the first, one differs from it, and just the
    // third is at least as large as itself.
    EXPECT_EQ(count("$.items[?(@.v == $.items[0].v)]"), 2u);
    EXPECT_EQ(count("$.items[?(@.v != $.items[0].v)]"), 1u);
    EXPECT_EQ(count("$.items[?(@.v >= $.items[2].v)]"), 1u);
    EXPECT_EQ(count("$.items[?(@.v)]"), 3u);
}

// Long chains of "||" and "&&" are evaluated (and freed) without recursion on their length.
TEST(JsonPathTest, LongFilterChains)
{
    // Both operators are needed to cover the full length: with `||` a book without an isbn has to
    // fail all 200000 terms, and with `&&` a book with one has to pass them all. Either way B and
    // D remain.
    for (const QString &op : { QStringLiteral("||"), QStringLiteral("&&") }) {
        QStringList terms;
        for (int i = 0; i < 200000; ++i)
            terms << QStringLiteral("@.isbn");
        const JsonPath path = JsonPath::parse(QStringLiteral("$.store.book[?(") + terms.join(op) + u')' + u']');
        EXPECT_EQ(path.read(kStore).size(), 2u);
    }
}

// Inline "{$.…}" parts nested without end end with a clear error instead of one call per level.
TEST(AnalyzeByJSonPathTest, DeeplyNestedInlineRules)
{
    // The opening and closing braces match in number, so the depth is the cause of the error, not
    // a missing brace.
    const QString nested = QStringLiteral("{$.").repeated(50000) + QStringLiteral("id") + QString(50000, u'}');
    const AnalyzeByJSonPath analyzer(kDoc);
    EXPECT_THROW(analyzer.getString(nested), RuleError);
    EXPECT_THROW(analyzer.getStringList(nested), RuleError);
    // A few levels still work.
    EXPECT_EQ(analyzer.getString(QStringLiteral("x{$.name}y")), QStringLiteral("x剑来y"));
}

TEST(JsonPathTest, RejectsMalformedPaths)
{
    // `$.[0]` is an error for the parser itself; the second try that `getList` makes sits above
    // it.
    const QString bad[]
        = { "", "a", "$.", "$.[0]", "$[", "$[0", "$['a'", "$[?(@.a ==)]", "$[1:2:x]", "$..", "$[?(@.a]", "$x" };
    for (const QString &p : bad)
        EXPECT_THROW(JsonPath::parse(p), JsonPathError) << p.toStdString();
}

// Both readers refuse text nested beyond their bound with a clear error, in either form, and a
// page of such content reads as an empty map instead of a value too deep to copy.
TEST(JsonValueTest, DeepTextIsRefused)
{
    const auto nested = [](int levels, const char *open, const char *close, const char *leaf = "") -> QString {
        return QString::fromLatin1(open).repeated(levels) + QLatin1String(leaf)
            + QString::fromLatin1(close).repeated(levels);
    };
    // The lenient texts use bare keys or single quotes, which strict JSON does not allow.
    // `lenientAtBound` spends one level on the outer bracket and the rest on objects, so it lands
    // exactly on the bound. In the last case 5000 brackets sit inside a string and add no depth.
    const struct {
        const char *name;
        QString text;
        bool decodes;
    } cases[] = {
        { "strictAtBound", nested(JsonValue::kMaxDepth, "[", "]"), true },
        { "lenientAtBound", u'[' + nested(JsonValue::kMaxDepth - 1, "{a:", "}", "1") + u']', true },
        { "strictBeyond", nested(JsonValue::kMaxDepth + 1, "[", "]"), false },
        { "strictFarBeyond", nested(300000, "[", "]"), false },
        { "lenientBeyond", nested(JsonValue::kMaxDepth + 1, "{a:", "}", "1"), false },
        { "lenientFarBeyond", nested(300000, "['x',", "]"), false },
        { "bracketsInStringsDoNotCount", u'"' + QString(u'[').repeated(5000) + u'"', true },
    };
    for (const auto &c : cases) {
        QString error;
        const std::optional<Json> v = JsonValue::tryJsonDecode(c.text, &error);
        EXPECT_EQ(v.has_value(), c.decodes) << c.name;
        if (!c.decodes) {
            // The number is written out here and not taken from `kMaxDepth`, so a change of the
            // bound has to consider this text too.
            EXPECT_EQ(error, QStringLiteral("JSON nested deeper than 512 levels")) << c.name;
        }
    }
    const AnalyzeByJSonPath deep(AnalyzeByJSonPath::parse(nested(300000, "[", "]")));
    EXPECT_TRUE(deep.getList(QStringLiteral("$[0]")).isEmpty());
    EXPECT_TRUE(deep.context().empty());
}

TEST(JsonValueTest, TextFormOfNumbers)
{
    // Whole numbers keep a `.0`. The exponent form begins between 1e20 and 1e21 for large values,
    // and below 0.000001 for small ones.
    struct Case {
        double value;
        const char *text;
    } cases[] = { { 2.0, "2.0" }, { 0.1, "0.1" }, { -1.5, "-1.5" }, { 1e21, "1e+21" }, { 1.5e21, "1.5e+21" },
        { 1e20, "100000000000000000000.0" }, { 1e-6, "0.000001" }, { 1.5e-7, "1.5e-7" }, { 123.456, "123.456" } };
    for (const Case &c : cases)
        EXPECT_EQ(JsonValue::doubleText(c.value), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(JsonValue::textForm(Json::parse(R"({"a": [1, "b", {"c": null}], "d": false})")),
        QStringLiteral("{a: [1, b, {c: null}], d: false}"));
}

} // namespace

// An evaluation has a budget of steps and of values: nested descendant filters cost a power of
// the depth (a minute at 500 levels) and chained descendant steps over a deep array ran out of
// memory. Past the budget the rule finds nothing and the log says why.
TEST(AnalyzeByJSonPathTest, HostileEvaluationsEndEmpty)
{
    // Wraps `{"x": 1}` in the given number of arrays. The value is moved at each step, so the
    // inner levels are not copied again and again.
    const auto nested = [](int levels) {
        Json v = Json::object();
        v["x"] = 1;
        for (int i = 0; i < levels; ++i) {
            Json outer = Json::array();
            outer.push_back(std::move(v));
            v = std::move(outer);
        }
        return v;
    };
    const Json deep = nested(500);
    const Json deepArray = nested(300);
    struct Case {
        const char *rule;
        const Json &doc;
        const char *why;
    } cases[] = {
        { "$..[?(@..[?(@..[?(@..x)])])]", deep, "steps" },
        { "$..*..*..*", deepArray, "values" },
        { "$..*..*..*..*", deepArray, "values" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // The path reader throws when a budget runs out; the analyzer calls below catch that and
        // answer empty.
        EXPECT_THROW(JsonPath::parse(QString::fromLatin1(c.rule)).read(c.doc), JsonPathLimitError);
        const AnalyzeByJSonPath analyzer(c.doc);
        testsupport::LogCapture log;
        EXPECT_EQ(analyzer.getList(QString::fromLatin1(c.rule)), QList<Json> {});
        EXPECT_EQ(analyzer.getString(QString::fromLatin1(c.rule)), QString());
        // One line from `getList` and one from `getString`. The capture is created after the
        // direct read and anew for each case, so other evaluations are not counted.
        EXPECT_EQ(log.lines().filter(QLatin1String(c.why)).size(), 2) << log.text().toStdString();
    }
    // Ordinary rules over the same documents stay within it.
    EXPECT_EQ(AnalyzeByJSonPath(deep).getString(QStringLiteral("$..x")), QStringLiteral("1"));
    // Below the root lie 299 arrays, the object and its number, 301 values in a chain. The second
    // step gives 300 values from the first of them, 299 from the next and so on down to 0, and 300
    // * 301 / 2 is 45150. A third step would give 301 * 300 * 299 / 6, about 4.5 million, which is
    // past the budget of values.
    EXPECT_EQ(JsonPath::parse(QStringLiteral("$..*..*")).read(deepArray).size(), 45150u);
}
