// Rule evaluation over a search page of 100 results (about 200 KB): the page's parse next to bare
// gumbo over the same UTF-8 bytes, and each rule's time as a multiple of the parse it runs on.
#include "AnalyzeByJSonPath.h"
#include "AnalyzeByJSoup.h"
#include "AnalyzeByXPath.h"
#include "AnalyzeRule.h"
#include "CssSelector.h"
#include "JsEngine.h"
#include "SourceJsEngine.h"
#include "bench/support/BenchMain.h"
#include "context/AppContext.h"
#include "models/Book.h"
#include "tests/support/Fixtures.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Both generated pages hold this many results, and the rule benchmarks compare what they find with
// it, so the markup in htmlPage(), the keys in jsonPage() and the selectors below have to change
// together.
constexpr int kResults = 100;

// Intro text of result i: 24 sentences that differ in their numbers, so no two results share an
// intro. For i = 42 and k = 3 the sentence starts "第42部第3节".
QString paragraph(int i)
{
    QString p;
    for (int k = 0; k < 24; ++k)
        p += QStringLiteral("第%1部第%2节，少年挑着担子走过泥瓶巷，暮色里小镇安静。").arg(i).arg(k);
    return p;
}

// The page is built once, on the first call, and later calls return the same string. Code that
// must not time the building has to call this before its loop.
const QString &htmlPage()
{
    static const QString page = [] {
        QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=utf-8><title>搜索</title></head><body>"
                                      "<div class=header><a href='/'>首页</a></div><ul class='result-list'>");
        for (int i = 0; i < kResults; ++i) {
            // The first arg() fills all three "%1" places and the second fills "%2": result 7 gets
            // the link /book/7/, the name 书名7 and the author 作者7. The intro goes in last, so its
            // text is never searched for placeholders.
            html += QStringLiteral("<li class='item'><a class='name' href='/book/%1/?from=search&amp;p=1'>书名%1</a>"
                                   "<span class='author'>作者%1</span><span class='kind'>仙侠</span>"
                                   "<p class='intro'>%2</p></li>")
                        .arg(i)
                        .arg(paragraph(i));
        }
        html += QStringLiteral("</ul></body></html>");
        return html;
    }();
    return page;
}

const QString &jsonPage()
{
    static const QString page = [] {
        Json list = Json::array();
        // Each inner pair with a string first becomes a key and its value, so an entry is an
        // object. The list ends up under data.list, the path BM_JsonPathRule reads.
        for (int i = 0; i < kResults; ++i)
            list.push_back({ { "id", i }, { "name", "书名" + std::to_string(i) },
                { "author", "作者" + std::to_string(i) }, { "score", 9.5 }, { "intro", paragraph(i).toStdString() } });
        return QString::fromStdString(Json { { "code", 0 }, { "data", { { "list", list } } } }.dump());
    }();
    return page;
}

void BM_HtmlParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyzeByJSoup::parse(htmlPage()));
    // size() counts UTF-16 units, hence the factor of two. BM_BareGumbo counts UTF-8 bytes, where
    // a Chinese character takes three bytes and not two, so compare the times of the two
    // benchmarks, not their bytes per second.
    state.SetBytesProcessed(state.iterations() * htmlPage().size() * 2);
}

// Baseline: gumbo alone over the page's UTF-8 bytes, in the same fragment context as the parse.
void BM_BareGumbo(benchmark::State &state)
{
    // Converted before the loop, so the baseline holds no conversion, while AnalyzeByJSoup::parse
    // starts from the QString. The buffer must outlive each output, since gumbo's nodes point into
    // the text they were parsed from.
    const QByteArray utf8 = htmlPage().toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Gumbo's defaults parse a whole document; naming a context element switches it to fragment
    // parsing. With max_errors at 0 it records no parse errors, which would otherwise add to the
    // baseline's time.
    options.fragment_context = GUMBO_TAG_HTML;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    for (auto _ : state) {
        GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        benchmark::DoNotOptimize(output->root);
        // Freed with the options it was parsed with, as these carry the deallocator. It happens
        // inside the iteration, so the baseline includes the release of the tree.
        gumbo_destroy_output(&options, output);
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

// The parse and bare gumbo in turn, a block of each per round, each block timed alone: a change
// of the machine's speed or load touches both sides of a round alike. The aim is checked on the
// median of the rounds' ratios.
double g_pairedParseRatio = 0;
// One iteration is one round. The result goes to g_pairedParseRatio, which main() prints after the
// run; it stays 0 if this benchmark is filtered out. The gumbo options repeat those of
// BM_BareGumbo and must stay equal to them.
void BM_HtmlParseThenGumboPaired(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray utf8 = htmlPage().toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_HTML;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    // Timing 20 parses as one block makes a short interruption weigh less than it would on a
    // single parse.
    const int block = benchsupport::smoke() ? 1 : 20;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Clock::time_point parsing = Clock::now();
        for (int i = 0; i < block; ++i)
            benchmark::DoNotOptimize(AnalyzeByJSoup::parse(htmlPage()));
        // This one reading ends the first block and starts the second, so no time falls between
        // them.
        const Clock::time_point bare = Clock::now();
        for (int i = 0; i < block; ++i) {
            GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
            benchmark::DoNotOptimize(output->root);
            gumbo_destroy_output(&options, output);
        }
        const Clock::time_point done = Clock::now();
        // Both blocks hold the same number of parses, so the block size cancels out: 24 ms of
        // parsing against 20 ms of gumbo gives 1.2.
        ratios.push_back(
            std::chrono::duration<double>(bare - parsing).count() / std::chrono::duration<double>(done - bare).count());
    }
    std::sort(ratios.begin(), ratios.end());
    // With 25 rounds this is index 12, the true middle; an even count takes the upper of the two
    // middle values.
    g_pairedParseRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio"] = g_pairedParseRatio;
}

// The page is parsed before the loop, so only rules are timed: one for the list, then a CSS rule
// on each item through an analyzer of its own. Every item holds one a.name, so the sizes add up to
// 100. The count check keeps a rule that quickly finds nothing from passing as a fast one.
void BM_CssRule(benchmark::State &state)
{
    const AnalyzeByJSoup page(AnalyzeByJSoup::parse(htmlPage()));
    for (auto _ : state) {
        const QList<HtmlElement> items = page.getElements(page.root(), QStringLiteral("class.result-list@tag.li"));
        qsizetype n = 0;
        for (const HtmlElement &item : items)
            n += AnalyzeByJSoup(item).getStringList(QStringLiteral("@CSS:a.name@text")).size();
        if (n != kResults)
            state.SkipWithError("wrong result count");
    }
}

// Serves twice in main(): as the base for the XPath rule's share, and measured itself against the
// HTML parse of the same page.
void BM_XPathParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyzeByXPath::parse(htmlPage()));
}

// A single expression goes from the list to the name links, so unlike BM_CssRule there is no
// second rule per item. The @class tests compare the whole attribute, which works because each
// class in the page is a single word.
void BM_XPathRule(benchmark::State &state)
{
    const AnalyzeByXPath page(AnalyzeByXPath::parse(htmlPage()));
    for (auto _ : state) {
        if (page.getStringList(QStringLiteral("//ul[@class='result-list']/li/a[@class='name']")).size() != kResults)
            state.SkipWithError("wrong result count");
    }
}

void BM_JsonParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyzeByJSonPath::parse(jsonPage()));
}

// The path picks one name from each list entry, so the parsed page must yield exactly kResults
// strings.
void BM_JsonPathRule(benchmark::State &state)
{
    const AnalyzeByJSonPath page(AnalyzeByJSonPath::parse(jsonPage()));
    for (auto _ : state) {
        if (page.getStringList(QStringLiteral("$.data.list[*].name")).size() != kResults)
            state.SkipWithError("wrong result count");
    }
}

// A source whose run engine is set up as the content pipeline does it.
std::unique_ptr<BookSource> benchSource()
{
    // The preset scripts are loaded only if no earlier benchmark has done so, and before any
    // engine is set up.
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    auto source = std::make_unique<BookSource>(BookSource::empty());
    source->bookSourceUrl = QStringLiteral("https://src.example.test");
    // The engine is assigned and set up before setupChannels(), which is handed the whole source.
    // Callers hold the returned source for as long as they use its analyzeRule() reference.
    source->jsEngine = std::make_shared<JsEngine>();
    source->jsEngine->setup();
    SourceJsEngine::setupChannels(*source);
    return source;
}

// The search-list rules of a source over the page: the list, then five fields per result, the
// cover URL with one "{{…}}" script part.
void BM_SearchListRules(benchmark::State &state)
{
    const std::unique_ptr<BookSource> source = benchSource();
    AnalyzeRule &rule = source->analyzeRule();
    rule.baseUrl = QStringLiteral("https://src.example.test/search");
    for (auto _ : state) {
        // The inner loop leaves the rule on the last result, so the page has to be set again;
        // otherwise the next iteration would look for the list inside one item.
        rule.setContent(htmlPage());
        const QList<RuleValue> items = rule.getElements(QStringLiteral("class.result-list@tag.li"));
        qsizetype n = 0;
        for (const RuleValue &item : items) {
            rule.setContent(item);
            const QString name = rule.getString(QStringLiteral("class.name@text"));
            rule.getString(QStringLiteral("class.author@text"));
            rule.getString(QStringLiteral("class.name@href"), std::nullopt, true);
            const QString cover = rule.getString(
                QStringLiteral("class.name@href##\\D*(\\d+).*##https://img.example.test/{{'c' + 1}}/$1.jpg"),
                std::nullopt, true);
            rule.getString(QStringLiteral("class.intro@text"));
            // Adds 1 only if the name was found and the script part was evaluated, so a "{{…}}"
            // left as text fails the count.
            n += !name.isEmpty() && cover.startsWith(QLatin1String("https://img.example.test/c1/"));
        }
        if (n != kResults)
            state.SkipWithError("wrong result count");
    }
}

// One script call of a field: bindings, evaluation, conversion of the answer.
void BM_ScriptCall(benchmark::State &state)
{
    // The rule gets no page here; the script sees just the text passed as its result and answers
    // "书名42!".
    const std::unique_ptr<BookSource> source = benchSource();
    AnalyzeRule &rule = source->analyzeRule();
    const RuleValue text = QStringLiteral("书名42");
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.evalJS(QStringLiteral("result + '!'"), text));
}

// The same call on the script source of the test fixtures, with a book of that source bound.
void BM_ScriptCallRealSource(benchmark::State &state)
{
    QFile file(testsupport::fixturesDir() + QStringLiteral("/sources/script.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no fixture source");
        return;
    }
    const std::shared_ptr<BookSource> source = BookSource::fromString(QString::fromUtf8(file.readAll()));
    if (!source) {
        state.SkipWithError("fixture source does not read");
        return;
    }
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    // The same steps as in benchSource(), on a source read from a file instead of an empty one.
    source->jsEngine = std::make_shared<JsEngine>();
    source->jsEngine->setup();
    SourceJsEngine::setupChannels(*source);
    Book book;
    book.bookUrl = QStringLiteral("http://fake.site/book/42");
    book.name = QStringLiteral("书名42");
    book.author = QStringLiteral("作者42");
    // Cuts an intro of nearly 700 characters down to 300.
    book.intro = paragraph(42).left(300);
    book.origin = source->bookSourceUrl;
    book.putVariable(QStringLiteral("token"), QStringLiteral("abc"));
    AnalyzeRule &rule = source->analyzeRule();
    rule.setRuleData(&book);
    const RuleValue text = QStringLiteral("书名42");
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.evalJS(QStringLiteral("result + book.name + source.bookSourceName"), text));
    // The rule was given the address of the local book, which is destroyed before the source, so
    // the pointer is taken back first.
    rule.clearRuleData();
}

// Sibling selectors over a definition list of n items (a term every 100): sibling positions come
// from the parse, so each stays linear in n (the complexity fit printed below says O(N)); the
// bare "dd" query is the baseline.
std::shared_ptr<HtmlTree> definitionList(int items)
{
    QString html = QStringLiteral("<!DOCTYPE html><dl>");
    // Item 0 is a term, so every dd has a dt before it. A list of 1250 items has 13 dt and 1237
    // dd.
    for (int i = 0; i < items; ++i)
        html += i % 100 == 0 ? QStringLiteral("<dt>t</dt>") : QStringLiteral("<dd>d</dd>");
    return HtmlTree::parseDocument(html + QStringLiteral("</dl>"));
}

// The list and the selector string are made before the loop, so only the query is timed. The tree
// stays in a local because its root is used in each iteration.
void siblingQuery(benchmark::State &state, const char *selector)
{
    const auto tree = definitionList(int(state.range(0)));
    const QString css = QString::fromLatin1(selector);
    for (auto _ : state)
        benchmark::DoNotOptimize(CssSelector::querySelectorAll(tree->root(), css));
    // Gives the item count to the complexity fit that Complexity() asks for at registration.
    state.SetComplexityN(state.range(0));
}

void BM_SiblingBaseline(benchmark::State &state)
{
    siblingQuery(state, "dd");
}
// Matches every dd, since the list opens with a dt: as many results as the baseline, plus the
// sibling test.
void BM_LaterSibling(benchmark::State &state)
{
    siblingQuery(state, "dt ~ dd");
}
// The dt in the middle must itself follow a dd, so the 99 dd before the second term drop out: 1138
// matches of 1250 items.
void BM_LaterSiblingChain(benchmark::State &state)
{
    siblingQuery(state, "dd ~ dt ~ dd");
}
// One match, the last dd but one, though the position test applies to every dd.
void BM_NthLastOfType(benchmark::State &state)
{
    siblingQuery(state, "dd:nth-last-of-type(2)");
}
// Tests each item and matches none, as even the shortest list has several dt and dd.
void BM_OnlyOfType(benchmark::State &state)
{
    siblingQuery(state, "dl :only-of-type");
}

// main() looks up times by these function names as strings, so renaming a benchmark means changing
// its lookups too.
BENCHMARK(BM_HtmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareGumbo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HtmlParseThenGumboPaired)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(25));
BENCHMARK(BM_SearchListRules)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptCallRealSource)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CssRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XPathParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XPathRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonPathRule)->Unit(benchmark::kMicrosecond);
// The sizes run are 1250, 4096, 16384 and 20000: both ends and the powers of 4 between them.
BENCHMARK(BM_SiblingBaseline)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterSibling)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterSiblingChain)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NthLastOfType)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnlyOfType)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    AppContext context;
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    std::printf("\npage: %lld KB HTML, %lld KB JSON, %d results\n",
        static_cast<long long>(htmlPage().toUtf8().size() / 1024),
        static_cast<long long>(jsonPage().toUtf8().size() / 1024), kResults);
    // The rules against the parse they run on, for reading; the aims are the last two lines.
    const auto share = [&reporter](const char *label, const char *rule, const char *parse) {
        const double r = reporter.ns(rule), p = reporter.ns(parse);
        // A pair is left out unless both times are above zero, which also avoids dividing by zero.
        if (r > 0 && p > 0)
            std::printf("%-48s %.3f\n", label, r / p);
    };
    share("CSS rule / HTML parse", "BM_CssRule", "BM_HtmlParse");
    share("search-list rule set / HTML parse", "BM_SearchListRules", "BM_HtmlParse");
    share("XPath rule / HTML parse to XPath tree", "BM_XPathRule", "BM_XPathParse");
    share("XPath tree / HTML parse", "BM_XPathParse", "BM_HtmlParse");
    share("JSONPath rule / JSON parse", "BM_JsonPathRule", "BM_JsonParse");
    // These two ran at different moments, so a change in machine load can shift their ratio; it is
    // printed for reading, and the paired ratio is the one held against 1.15.
    benchsupport::printRatioForReading(
        "HTML parse / bare gumbo, separate runs", reporter.ns("BM_HtmlParse"), reporter.ns("BM_BareGumbo"));
    // The median of the rounds' ratios, given against 1.
    benchsupport::printRatio("HTML parse / bare gumbo, median of paired rounds", g_pairedParseRatio, 1.0, 1.15);
    // The reporter's times are in nanoseconds: 4200 ns is shown as 4.2 us against the bound of 5.
    benchsupport::printBound("one script call of a field", reporter.ns("BM_ScriptCall") / 1000, "us", 5);
    benchsupport::printBound(
        "script call, fixture source and book", reporter.ns("BM_ScriptCallRealSource") / 1000, "us", 5);
    // The status was fixed by the benchmark run before the aims were printed, so a missed aim does
    // not change it.
    return status;
}
