/*
 * Follows an address rule from its text to the request a server receives. AnalyzeUrl resolves
 * scripts, page lists, options and the base while it is constructed, so the first tests only read
 * its fields, and the later ones send the request to a fake site in the same process. Those use
 * SiteTest, which ties a source to the site and shortens the waits. The waits and limits are
 * static members of AnalyzeUrl and so shared by its objects, which means they must be set before a
 * request starts. The last test walks complete sources from search to chapter text.
 */
#include "AnalyzeUrl.h"
#include "AnalyzeRule.h"
#include "CookieStore.h"
#include "RuleError.h"
#include "SourceJsEngine.h"
#include "UrlRule.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "models/BookSource.h"
#include "tests/packages/source_analyzer/RunSource.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/TestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A source of the fake site with its own engine, and request waits short enough for tests.
struct SiteTest : ::testing::Test {
    // Runs before each test of the fixture, so a test that changes the retry delays or the two
    // timeouts does not pass its values on to the next one.
    SiteTest()
    {
        rs.source.bookSourceUrl = site.url();
        AnalyzeUrl::retryDelays = std::vector { 1ms, 2ms, 3ms };
        AnalyzeUrl::connectTimeout = 2000ms;
        AnalyzeUrl::receiveTimeout = 2000ms;
    }
    // The source is passed by address and belongs to the fixture, so it outlives the requests a
    // test builds from these arguments. The site's address is the base, which lets rules be
    // written as plain paths.
    AnalyzeUrl::Args args(std::optional<QString> key = {}, std::optional<int> page = {})
    {
        return { .key = std::move(key), .page = page, .baseUrl = site.url(), .source = &rs.source };
    }
    // What /echo saw, as a JSON object.
    QJsonObject echo(const QString &rule, std::optional<QString> key = {})
    {
        AnalyzeUrl u(rule, args(std::move(key)));
        const StrResponse r = await(u.getStrResponse());
        EXPECT_TRUE(r.body.has_value()) << rule.toStdString();
        // Without a body this gives an empty object. The caller's comparisons then fail with
        // readable values, and the remaining rows still run.
        return QJsonDocument::fromJson(r.body.value_or(QString()).toUtf8()).object();
    }
    // From now on time passes on the context's clock only while `passing` holds: 10 ms at each
    // turn of the loop.
    void timePassesWhile(std::function<bool()> passing)
    {
        // The context takes ownership of the clock, and the plain pointer is kept only for the
        // timer's callback. The clock stands still unless the callback advances it, so a timeout
        // cannot fire merely because the machine is slow.
        auto *clock = new ManualTimerClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        QObject::connect(&ticks, &QTimer::timeout, [clock, passing = std::move(passing)] {
            if (passing())
                clock->advance(10);
        });
        ticks.start(1);
    }
    // Members are destroyed in reverse order: the timer stops first, then the source goes, and the
    // site, whose address the others use, goes last.
    FakeBookSite site;
    RunSource rs;
    QTimer ticks;
};

} // namespace

TEST(AnalyzeUrl, AnalysisOfAddressesPagesAndFields)
{
    RunSource rs;
    const QString base = QStringLiteral("http://h.test/dir/page");
    struct Case {
        const char *name;
        QString rule;
        QString baseUrl;
        std::optional<int> page;
        QString url;
        QString urlNoQuery;
        // Holds nothing when there are no fields to encode, which is distinct from an empty query.
        // For GET the address in urlNoQuery is then the part before the question mark, and for
        // POST the query stays in that address.
        std::optional<QString> encodedQuery;
    };
    // Some rows traced: in "<a, b ,c>" page 1 takes a, spaces around an entry are dropped, and
    // page 7 takes the last entry, c. Without a page the list stays as text. In "k=1&x=2&k=3" the
    // second k overwrites the value but keeps the first place, giving "k=3&x=2". "a=b=c" keeps
    // only b, the piece between the first two equals signs. In GBK, "中 文" becomes "%D6%D0+%CE%C4".
    const Case cases[] = {
        { "relative path against the base", QStringLiteral("list?x=1"), base, {},
            QStringLiteral("http://h.test/dir/list?x=1"), QStringLiteral("http://h.test/dir/list"),
            QStringLiteral("x=1") },
        { "base cut before its options", QStringLiteral("/a"), QStringLiteral("http://h.test/b, {\"method\":\"POST\"}"),
            {}, QStringLiteral("http://h.test/a"), QStringLiteral("http://h.test/a"), {} },
        { "page list, page 1", QStringLiteral("/p<a, b ,c>"), base, 1, QStringLiteral("http://h.test/pa"),
            QStringLiteral("http://h.test/pa"), {} },
        { "page list, page 3", QStringLiteral("/p<a, b ,c>"), base, 3, QStringLiteral("http://h.test/pc"),
            QStringLiteral("http://h.test/pc"), {} },
        { "page list, page past its end", QStringLiteral("/p<a, b ,c>"), base, 7, QStringLiteral("http://h.test/pc"),
            QStringLiteral("http://h.test/pc"), {} },
        { "page list without a page", QStringLiteral("/p<a,b,c>"), base, {}, QStringLiteral("http://h.test/p<a,b,c>"),
            QStringLiteral("http://h.test/p<a,b,c>"), {} },
        { "two page lists", QStringLiteral("/<x,y>/<1,2>"), base, 2, QStringLiteral("http://h.test/y/2"),
            QStringLiteral("http://h.test/y/2"), {} },
        { "repeated key: first place, last value", QStringLiteral("/s?k=1&x=2&k=3"), base, {},
            QStringLiteral("http://h.test/s?k=1&x=2&k=3"), QStringLiteral("http://h.test/s"),
            QStringLiteral("k=3&x=2") },
        { "piece without = has an empty value", QStringLiteral("/s?flag&a=b=c"), base, {},
            QStringLiteral("http://h.test/s?flag&a=b=c"), QStringLiteral("http://h.test/s"),
            QStringLiteral("flag=&a=b") },
        { "gbk field", QStringLiteral("/s?q=中 文,{\"charset\":\"GBK\"}"), base, {},
            QStringLiteral("http://h.test/s?q=中 文"), QStringLiteral("http://h.test/s"),
            QStringLiteral("q=%D6%D0+%CE%C4") },
        { "escape field", QStringLiteral("/s?q=中a,{\"charset\":\"escape\"}"), base, {},
            QStringLiteral("http://h.test/s?q=中a"), QStringLiteral("http://h.test/s"), QStringLiteral("q=%u4e2da") },
        { "no charset keeps the value as written", QStringLiteral("/s?q=%E4%B8%AD"), base, {},
            QStringLiteral("http://h.test/s?q=中"), QStringLiteral("http://h.test/s"), QStringLiteral("q=中") },
        { "inline scripts", QStringLiteral("/s?p={{page * 2}}&n={{null}}"), base, 4,
            QStringLiteral("http://h.test/s?p=8&n="), QStringLiteral("http://h.test/s"), QStringLiteral("p=8&n=") },
        { "<js> part appends to the prefix", QStringLiteral("/a<js>result + 'b'</js>"), base, {},
            QStringLiteral("http://h.test/ab"), QStringLiteral("http://h.test/ab"), {} },
        { "@js: part sees no result", QStringLiteral("/a@js:'/t-' + typeof result"), base, {},
            QStringLiteral("http://h.test/t-undefined"), QStringLiteral("http://h.test/t-undefined"), {} },
        { "@result takes the previous result", QStringLiteral("<js>'/x'</js>@result/y"), base, {},
            QStringLiteral("http://h.test/x/y"), QStringLiteral("http://h.test/x/y"), {} },
        { "script statements", QStringLiteral("var u = '/st';\nu + '?a=1'"), base, {},
            QStringLiteral("http://h.test/st?a=1"), QStringLiteral("http://h.test/st"), QStringLiteral("a=1") },
        { "js option rewrites the address", QStringLiteral("/a,{\"js\":\"result + '?z=9'\"}"), base, {},
            QStringLiteral("http://h.test/a?z=9"), QStringLiteral("http://h.test/a"), QStringLiteral("z=9") },
        { "POST keeps its query in the address", QStringLiteral("/a?q=1,{'method':'post'}"), base, {},
            QStringLiteral("http://h.test/a?q=1"), QStringLiteral("http://h.test/a?q=1"), {} },
    };
    for (const Case &c : cases) {
        AnalyzeUrl u(c.rule, { .page = c.page, .baseUrl = c.baseUrl, .source = &rs.source });
        // url keeps the query as the rule wrote it, apart from decoded escapes, while encodedQuery
        // holds the fields after splitting. The two can differ, so both are compared.
        EXPECT_EQ(u.url, c.url) << c.name;
        EXPECT_EQ(u.urlNoQuery, c.urlNoQuery) << c.name;
        EXPECT_EQ(u.encodedQuery, c.encodedQuery) << c.name;
    }
}

// {{key}}, {{page}} and {{baseUrl}} read their values without a script: an engine set up on its
// first use stays unused; anything else in the braces is a script.
TEST(AnalyzeUrl, PlainNamesInBracesNeedNoScript)
{
    const QString base = QStringLiteral("http://h.test/dir/page");
    struct Case {
        const char *name;
        QString rule;
        std::optional<QString> key;
        std::optional<int> page;
        QString url;
        // Tells whether the rule is expected to start the engine.
        bool script;
    };
    const Case cases[] = {
        { "key and page", QStringLiteral("/s?q={{key}}&p={{ page }}"), QStringLiteral("星河"), 2,
            QStringLiteral("http://h.test/s?q=星河&p=2"), false },
        { "no key and no page read empty", QStringLiteral("/s?q={{key}}&p={{page}}"), {}, {},
            QStringLiteral("http://h.test/s?q=&p="), false },
        { "the base", QStringLiteral("{{baseUrl}}/x"), {}, {}, QStringLiteral("http://h.test/dir/page/x"), false },
        { "an expression", QStringLiteral("/s?p={{page + 1}}"), {}, 1, QStringLiteral("http://h.test/s?p=2"), true },
        { "another name", QStringLiteral("/s?n={{source.bookSourceName}}"), {}, {},
            QStringLiteral("http://h.test/s?n=Src"), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunSource rs;
        // The source gets an engine that has not been set up. Its logger is attached before
        // setupOnFirstUse, so the line written by the later setup lands in rs.lines, where it can
        // be counted.
        rs.source.jsEngine = std::make_shared<JsEngine>();
        rs.source.jsEngine->setLogger([&rs](const QString &line) { rs.lines << line; });
        rs.source.jsEngine->setupOnFirstUse();
        rs.lines.clear(); // the lines of the engine it replaced
        AnalyzeUrl u(c.rule, { .key = c.key, .page = c.page, .baseUrl = base, .source = &rs.source });
        EXPECT_EQ(u.url, c.url);
        // The setup line serves as a trace of the engine's first use: it appears exactly once if a
        // script ran and not at all if the names were filled in directly.
        EXPECT_EQ(rs.lines.filter(QStringLiteral("setup utils.min.js")).size(), c.script ? 1 : 0);
    }
}

TEST(AnalyzeUrl, MethodsBodiesHeadersAndBaseUrl)
{
    RunSource rs;
    rs.source.header = QStringLiteral("{\"User-Agent\":\"ua\",\"proxy\":\"socks5://x\"}");
    // The spaces around the comma before the options are not part of the address. A POST body made
    // of name and value pairs is split into fields, so it appears in encodedQuery.
    AnalyzeUrl form(
        QStringLiteral(
            "http://h.test/p/s , {\"method\":\"POST\",\"body\":\"a=1&b=2\",\"headers\":{\"X\":\"y\",\"N\":1}}"),
        { .source = &rs.source });
    EXPECT_EQ(form.method, RequestMethod::post);
    EXPECT_EQ(toString(form.method), QStringLiteral("RequestMethod.post"));
    EXPECT_EQ(form.encodedQuery, QStringLiteral("a=1&b=2"));
    EXPECT_EQ(form.header(QStringLiteral("User-Agent")), QStringLiteral("ua"));
    EXPECT_EQ(form.header(QStringLiteral("X")), QStringLiteral("y"));
    // The proxy entry of the source's header is a setting and is not sent as a header. The next
    // check shows that a header whose value is a number is dropped as well.
    EXPECT_FALSE(form.header(QStringLiteral("proxy")));
    EXPECT_FALSE(form.header(QStringLiteral("N")));
    // Without a base of its own, the object takes scheme and host from the address and leaves the
    // path out.
    EXPECT_EQ(form.baseUrl, QStringLiteral("http://h.test"));

    // The headers option may also be a string that holds a map, even in single quotes. Since that
    // map sets a content type, the body is kept as raw text and not split into fields.
    AnalyzeUrl typed(QStringLiteral(
        "http://h.test/s,{\"method\":\"post\",\"body\":\"a=1\",\"headers\":\"{'Content-Type':'text/plain'}\"}"));
    EXPECT_TRUE(typed.fieldMap.isEmpty());
    EXPECT_EQ(typed.body, QStringLiteral("a=1"));

    // A body given as a map is written out as JSON text without spaces. It yields no fields, so no
    // form encoding touches it.
    AnalyzeUrl json(QStringLiteral("http://h.test/s,{\"method\":\"post\",\"body\":{\"k\":[1,\"中\"]}}"));
    EXPECT_TRUE(json.fieldMap.isEmpty());
    EXPECT_EQ(json.body, QStringLiteral("{\"k\":[1,\"中\"]}"));

    AnalyzeUrl retry(QStringLiteral("http://h.test/s,{\"retry\":2,\"type\":\"bin\",\"webView\":true,\"serverID\":3}"));
    EXPECT_EQ(retry.retry, 2);
    EXPECT_EQ(retry.type, QStringLiteral("bin"));
    EXPECT_EQ(retry.method, RequestMethod::get);
    EXPECT_FALSE(rs.source.enabledCookieJar);
    EXPECT_TRUE(retry.enabledCookieJar); // no source
}

TEST(AnalyzeUrl, MalformedOptionsAreRefused)
{
    // Each entry gives one option a value of the wrong type. Such a rule is refused as a whole
    // while the object is constructed, and the option is not skipped or converted.
    const char *options[] = {
        R"({"retry":"x"})",
        R"({"retry":1.5})",
        R"({"webView":1})",
        R"({"method":1})",
        R"({"type":[]})",
        R"({"charset":true})",
        R"({"headers":5})",
        R"({"serverID":"a"})",
        R"({"webViewDelayTime":{}})",
        R"({"webJs":2})",
    };
    for (const char *o : options) {
        const QString rule = QStringLiteral("http://h.test/a,") + QString::fromUtf8(o);
        // The variable needs its name: written as "AnalyzeUrl(rule);" the statement would declare
        // a new variable called rule and would not pass the string to the constructor.
        EXPECT_THROW(AnalyzeUrl u(rule), RuleError) << o;
    }
    // Not a map: refused; nothing decodable counts as no options.
    EXPECT_THROW(UrlRule::readOptions(Json::array({ 1 })), RuleError);
    // The braces are never closed, so there is nothing to decode and the rule counts as having no
    // options. The next line shows how lenient the decoder is otherwise: a key without quotes and
    // a comma before the closing brace are both accepted.
    EXPECT_NO_THROW(AnalyzeUrl(QStringLiteral("http://h.test/a,{1:2")));
    EXPECT_EQ(AnalyzeUrl(QStringLiteral("http://h.test/a,{retry:2,}")).retry, 2);
    // Pages count from 1, so page 0 has no entry in a page list and is refused, whereas a page
    // past the end takes the last entry.
    EXPECT_THROW(AnalyzeUrl(QStringLiteral("http://h.test/a<1,2>"), { .page = 0 }), RuleError);
}

TEST(AnalyzeUrl, SpokenText)
{
    // A percent sign after a number is moved in front of it as words, so "3.5%" becomes "百分之3.5"
    // with its decimals intact. A percent sign without a number before it becomes a space.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("涨了50%"), QStringLiteral("涨了百分之50") },
        { QStringLiteral("3.5%和7%"), QStringLiteral("百分之3.5和百分之7") },
        { QStringLiteral("a%b"), QStringLiteral("a b") },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(AnalyzeUrl::spokenText(in), out) << in.toStdString();
    RunSource rs;
    AnalyzeUrl u(QStringLiteral("http://h.test/t?s={{speakText}}&r={{speakSpeed}}"),
        { .speakText = QStringLiteral("99%好"), .source = &rs.source });
    // The text is turned into its spoken form before it is inserted, and the speed reads 1 because
    // the arguments do not set it.
    EXPECT_EQ(u.encodedQuery, QStringLiteral("s=百分之99好&r=1"));
}

TEST_F(SiteTest, ValuesReachTheServerEncodedOnce)
{
    struct Case {
        const char *name;
        QString rule;
        QString method;
        QString target;
        QString contentType;
        QString body;
    };
    // The target is what arrived on the wire. An escape already in the rule is decoded during
    // analysis and encoded again on sending, so "%E4%B8%AD" arrives once-encoded and not as
    // "%25E4...". The body's form decides the content type unless a header names one: pairs are
    // sent as a form, a map as JSON.
    const Case cases[] = {
        { "repeated key", QStringLiteral("/echo?k=1&x=2&k=3"), QStringLiteral("GET"), QStringLiteral("/echo?k=3&x=2"),
            {}, {} },
        { "utf-8 by default", QStringLiteral("/echo?q={{key}}"), QStringLiteral("GET"),
            QStringLiteral("/echo?q=%E4%B8%AD+a%2Bb"), {}, {} },
        { "already-encoded rule is not encoded again", QStringLiteral("/echo?q=%E4%B8%AD"), QStringLiteral("GET"),
            QStringLiteral("/echo?q=%E4%B8%AD"), {}, {} },
        { "gbk", QStringLiteral("/echo?q=中,{\"charset\":\"gbk\"}"), QStringLiteral("GET"),
            QStringLiteral("/echo?q=%D6%D0"), {}, {} },
        { "form post, method in upper case", QStringLiteral("/echo,{\"method\":\"POST\",\"body\":\"a=1&b=中 文\"}"),
            QStringLiteral("POST"), QStringLiteral("/echo"), QStringLiteral("application/x-www-form-urlencoded"),
            QStringLiteral("a=1&b=%E4%B8%AD+%E6%96%87") },
        { "form post in gbk", QStringLiteral("/echo,{\"method\":\"POST\",\"body\":\"b=中\",\"charset\":\"gbk\"}"),
            QStringLiteral("POST"), QStringLiteral("/echo"), QStringLiteral("application/x-www-form-urlencoded"),
            QStringLiteral("b=%D6%D0") },
        { "form post escaped", QStringLiteral("/echo,{\"method\":\"POST\",\"body\":\"b=中\",\"charset\":\"escape\"}"),
            QStringLiteral("POST"), QStringLiteral("/echo"), QStringLiteral("application/x-www-form-urlencoded"),
            QStringLiteral("b=%u4e2d") },
        { "raw text by its header",
            QStringLiteral(
                "/echo,{\"method\":\"POST\",\"body\":\"a=1&b=中\",\"headers\":{\"Content-Type\":\"text/plain\"}}"),
            QStringLiteral("POST"), QStringLiteral("/echo"), QStringLiteral("text/plain"), QStringLiteral("a=1&b=中") },
        { "json body", QStringLiteral("/echo,{\"method\":\"POST\",\"body\":{\"k\":\"中\"}}"), QStringLiteral("POST"),
            QStringLiteral("/echo"), QStringLiteral("application/json"), QStringLiteral("{\"k\":\"中\"}") },
        { "empty form", QStringLiteral("/echo,{\"method\":\"POST\"}"), QStringLiteral("POST"), QStringLiteral("/echo"),
            QStringLiteral("application/x-www-form-urlencoded"), {} },
    };
    for (const Case &c : cases) {
        // The same key is offered to every row, but only the row with {{key}} uses it. There "中
        // a+b&" arrives as "%E4%B8%AD+a%2Bb": the space becomes a plus, the plus is escaped, and
        // the final ampersand acts as a separator with nothing behind it, because the key is
        // inserted before the query is split.
        const QJsonObject seen = echo(c.rule, QStringLiteral("中 a+b&"));
        EXPECT_EQ(seen[QStringLiteral("method")].toString(), c.method) << c.name;
        EXPECT_EQ(seen[QStringLiteral("target")].toString(), c.target) << c.name;
        EXPECT_EQ(seen[QStringLiteral("contentType")].toString(), c.contentType) << c.name;
        EXPECT_EQ(seen[QStringLiteral("body")].toString(), c.body) << c.name;
    }
    // A source's header goes along.
    rs.source.header = QStringLiteral("{\"X-Src\":\"s1\"}");
    AnalyzeUrl u(QStringLiteral("/echo"), args());
    await(u.getStrResponse());
    EXPECT_EQ(site.server().requests().last().header("X-Src"), QByteArray("s1"));
}

TEST_F(SiteTest, EscapedValuesCannotTravelInAnAddress)
{
    AnalyzeUrl u(QStringLiteral("/echo?q=中,{\"charset\":\"escape\"}"), args());
    // The analysis itself succeeds and shows the escaped value. The refusal comes only on sending,
    // and the count at the end proves that it happens before the site is contacted. In a POST body
    // the same escapes are allowed, as the table above shows.
    EXPECT_EQ(u.encodedQuery, QStringLiteral("q=%u4e2d"));
    const QString error = errorOf(u.getStrResponse());
    EXPECT_TRUE(error.contains(QStringLiteral("%u escapes"))) << error.toStdString();
    EXPECT_EQ(site.server().count("/echo"), 0);
}

TEST_F(SiteTest, GbkPageRoundTrip)
{
    // The charset option works in both directions: the key is sent as GBK bytes, and the site's
    // answer shows that it understood them and that the reply was decoded properly.
    AnalyzeUrl u(QStringLiteral("/gbk/search?q={{key}},{\"charset\":\"gbk\"}"), args(QStringLiteral("星河")));
    const StrResponse r = await(u.getStrResponse());
    ASSERT_TRUE(r.body);
    EXPECT_TRUE(r.body->contains(QStringLiteral("关键字：星河"))) << r.body->toStdString();
    EXPECT_TRUE(r.body->contains(QStringLiteral("星河旅人")));
}

TEST_F(SiteTest, StatusesRetriesAndDeadEnds)
{
    // 304 is an answer, not a failure: the text result carries an error body.
    AnalyzeUrl notModified(QStringLiteral("/status/304"), args());
    const StrResponse r304 = await(notModified.getStrResponse());
    EXPECT_FALSE(r304.body);
    ASSERT_TRUE(r304.errorBody);
    EXPECT_TRUE(r304.errorBody->contains(QStringLiteral("304"))) << r304.errorBody->toStdString();
    EXPECT_EQ(r304.response.statusCode, 304);

    // 503 then 200 with a retry succeeds; without one it fails.
    site.setFlakyFailures(2);
    AnalyzeUrl flaky(QStringLiteral("/flaky/a,{\"retry\":2}"), args());
    const StrResponse ok = await(flaky.getStrResponse());
    EXPECT_EQ(ok.body, QStringLiteral("ok after 2 failures"));
    EXPECT_EQ(site.server().count("/flaky/a"), 3);
    AnalyzeUrl once(QStringLiteral("/flaky/b"), args());
    try {
        await(once.getStrResponse());
        // Reached only when no error was thrown, since a test without this line would pass if the
        // request wrongly succeeded.
        ADD_FAILURE() << "a 503 must fail";
    } catch (const RuleRequestError &e) {
        EXPECT_EQ(e.kind, RuleRequestErrorKind::badResponse);
        ASSERT_TRUE(e.response);
        EXPECT_EQ(e.response->statusCode, 503);
    }

    struct Case {
        const char *name;
        QString address;
        RuleRequestErrorKind kind;
        int requests; // how many reached the fake site
    };
    // Together with the clock below, this takes about 15 turns of 10 ms, so the silent socket
    // times out quickly and independently of real time.
    AnalyzeUrl::receiveTimeout = 150ms;
    bool silentCase = false;
    timePassesWhile([&silentCase] { return silentCase; });
    // A retry count of n means up to n+1 attempts, so the 500 with two retries reaches the site
    // three times. A 404 is final at the first answer. A negative count is rejected before
    // anything is sent. The silent and closed addresses are not served by the recorded server, so
    // their count is 0.
    const Case cases[] = {
        { "404 is not retried", site.url(QStringLiteral("/status/404,{\"retry\":3}")),
            RuleRequestErrorKind::badResponse, 1 },
        { "500 is retried", site.url(QStringLiteral("/status/500,{\"retry\":2}")), RuleRequestErrorKind::badResponse,
            3 },
        { "silent socket times out", site.silentUrl(QStringLiteral("/x,{\"retry\":1}")),
            RuleRequestErrorKind::receiveTimeout, 0 },
        { "closed port refuses", site.closedUrl(QStringLiteral("/x,{\"retry\":1}")),
            RuleRequestErrorKind::connectionError, 0 },
        { "negative retry count", site.url(QStringLiteral("/echo,{\"retry\":-1}")), RuleRequestErrorKind::badData, 0 },
    };
    for (const Case &c : cases) {
        site.server().clearRequests();
        // Time may pass only in the row that waits for a timeout. If the clock also ran in the
        // others, their short receive timeout could fire before the site's answer and change the
        // kind of error.
        silentCase = c.kind == RuleRequestErrorKind::receiveTimeout;
        AnalyzeUrl u(c.address, args());
        try {
            await(u.getStrResponse());
            ADD_FAILURE() << c.name;
        } catch (const RuleRequestError &e) {
            EXPECT_EQ(e.kind, c.kind) << c.name << ": " << e.what();
        }
        EXPECT_EQ(site.server().requests().size(), c.requests) << c.name;
    }
}

TEST_F(SiteTest, OverallDeadlineAndSizeCap)
{
    // The answer is held on a clock nobody moves; the request's clock moves once it is held.
    ManualTimerClock still;
    site.server().delayOn(&still);
    testsupport::HttpResponse slow = testsupport::HttpResponse::text("late");
    slow.delayMs = 3000;
    site.server().route("/slow", slow);
    // The receive timeout is set far above the overall deadline, so only the deadline of 100 ms
    // can end this request. It is reported under the same name, receiveTimeout.
    AnalyzeUrl::receiveTimeout = 60000ms;
    AnalyzeUrl::totalDeadline = 100ms;
    // The clock starts once the site holds the answer. If it ran earlier, the deadline could pass
    // before the request had arrived, and the test would no longer cover a slow answer.
    timePassesWhile([this] { return site.server().delayedOnClock() == 1; });
    AnalyzeUrl late(QStringLiteral("/slow"), args());
    EXPECT_TRUE(errorOf(late.getStrResponse()).startsWith(QStringLiteral("receiveTimeout")));
    // The clock is a local variable of this test while the server belongs to the fixture, so the
    // server must let go of its address before the test ends.
    site.server().delayOn(nullptr);

    // The deadline is raised again first, so the next two requests can fail only by their size.
    // The search page is larger than 100 bytes, while the five bytes of the last answer pass under
    // the same cap.
    AnalyzeUrl::totalDeadline = 60000ms;
    AnalyzeUrl::maxResponseBytes = 100;
    AnalyzeUrl big(QStringLiteral("/search?q=many"), args());
    EXPECT_TRUE(errorOf(big.getStrResponse()).startsWith(QStringLiteral("tooLarge")));
    AnalyzeUrl small(QStringLiteral("/bytes"), args());
    EXPECT_EQ(await(small.getBytesResponse()).size(), 5);
}

TEST_F(SiteTest, CancelStopsARequestAndARetryWait)
{
    AnalyzeUrl::receiveTimeout = 60000ms;
    // An answer held on a clock nobody moves: cancelled once the site holds it.
    ManualTimerClock still;
    site.server().delayOn(&still);
    testsupport::HttpResponse held = testsupport::HttpResponse::text("late");
    held.delayMs = 1000;
    site.server().route("/held", held);
    auto token = std::make_shared<RuleCancelToken>();
    AnalyzeUrl silent(QStringLiteral("/held"), args());
    // The token is cancelled only when the condition holds, that is, when the site has received
    // the request and is holding the answer. A cancel on a fixed delay might hit before the
    // request was sent and would test another path.
    testsupport::doWhen(
        token.get(), [&] { return site.server().delayedOnClock() == 1; }, [token] { token->cancel(); });
    EXPECT_TRUE(errorOf(silent.getStrResponse(token)).startsWith(QStringLiteral("cancel")));
    site.server().delayOn(nullptr);

    // One minute between attempts leaves a wide gap in which the cancel has to arrive. If
    // cancelling did not interrupt the wait, the request would sit there and then be sent a second
    // time.
    AnalyzeUrl::retryDelays = std::vector { 60000ms };
    auto waiting = std::make_shared<RuleCancelToken>();
    AnalyzeUrl flaky(QStringLiteral("/flaky/c,{\"retry\":1}"), args());
    // Cancelled once the first attempt has been answered, so during the wait for the retry.
    testsupport::doWhen(
        waiting.get(), [&] { return site.server().count("/flaky/c") == 1; }, [waiting] { waiting->cancel(); });
    EXPECT_TRUE(errorOf(flaky.getStrResponse(waiting)).startsWith(QStringLiteral("cancel")));
    // The single request proves that the cancelled wait was not followed by the retry.
    EXPECT_EQ(site.server().count("/flaky/c"), 1);

    // Cancelled before it starts: nothing is sent.
    AnalyzeUrl early(QStringLiteral("/echo"), args());
    // Uses the token that was cancelled above. A token stays cancelled, so a new request needs a
    // new token.
    EXPECT_TRUE(errorOf(early.getStrResponse(waiting)).startsWith(QStringLiteral("cancel")));
    EXPECT_EQ(site.server().count("/echo"), 0);
}

TEST_F(SiteTest, BytesHexAndDataUris)
{
    // With the type option, the text result is the answer's bytes in hexadecimal, two digits for
    // each byte. Binary data can thus pass through rules and scripts that only handle strings.
    AnalyzeUrl hex(QStringLiteral("/bytes,{\"type\":\"zip\"}"), args());
    const StrResponse r = await(hex.getStrResponse());
    EXPECT_EQ(r.body, QStringLiteral("00017f80ff"));
    EXPECT_EQ(r.response.statusCode, 200);

    AnalyzeUrl bytes(QStringLiteral("/bytes"), args());
    // The length is given explicitly because the data begins with a zero byte, at which a
    // constructor that looks for the end of the string would stop.
    EXPECT_EQ(await(bytes.getBytesResponse()), QByteArray("\x00\x01\x7f\x80\xff", 5));

    site.server().clearRequests();
    // The comma inside a data address does not start the options, since these begin only where a
    // brace follows the comma. The payload decodes to the UTF-8 bytes of the two characters.
    AnalyzeUrl data(QStringLiteral("data:text/plain;base64,5Lit5paH"), args());
    EXPECT_EQ(await(data.getBytesResponse()), QByteArray("中文"));
    AnalyzeUrl dataText(QStringLiteral("data:text/plain;base64,5Lit5paH"), args());
    EXPECT_EQ(await(dataText.getStrResponse()).body, QStringLiteral("中文"));
    // Here options do follow the payload. "AAH/" decodes to the bytes 00, 01 and ff, and the type
    // option turns them into hexadecimal as it does for an answer from the network.
    AnalyzeUrl dataHex(QStringLiteral("data:image/png;base64,AAH/,{\"type\":\"x\"}"), args());
    EXPECT_EQ(await(dataHex.getStrResponse()).body, QStringLiteral("0001ff"));
    // Data addresses are answered from their own text, so the list emptied above must still be
    // empty.
    EXPECT_TRUE(site.server().requests().isEmpty());
    AnalyzeUrl broken(QStringLiteral("data:text/plain;base64,@@@"), args());
    EXPECT_THROW(broken.getByteArrayIfDataUri(), RuleRequestError);
}

TEST_F(SiteTest, XmlAnswersGetADeclaration)
{
    // The two answers differ in whether they bring a declaration. One is added in front only if it
    // is absent, so the version the second answer states is kept and no second declaration
    // appears.
    site.server().route("/feed", testsupport::HttpResponse::text("<rss/>", "application/rss+xml"));
    site.server().route("/decl", testsupport::HttpResponse::text("<?xml version=\"1.1\"?><a/>", "text/xml"));
    AnalyzeUrl feed(QStringLiteral("/feed"), args());
    EXPECT_EQ(await(feed.getStrResponse()).body, QStringLiteral("<?xml version=\"1.0\"?><rss/>"));
    AnalyzeUrl decl(QStringLiteral("/decl"), args());
    EXPECT_EQ(await(decl.getStrResponse()).body, QStringLiteral("<?xml version=\"1.1\"?><a/>"));
}

TEST_F(SiteTest, CookiesSurviveARestartOnlyForJarSources)
{
    // The cookie store is set up before the request, and the source has its jar switched on, so
    // the cookie from the answer is kept.
    CookieStore::setupSync();
    rs.source.enabledCookieJar = true;
    AnalyzeUrl set(QStringLiteral("/cookie/set?sid=abc"), args());
    await(set.getStrResponse());
    {
        // A restart: a new context builds its jar from the same folder.
        AppContext restarted;
        CookieStore::setupSync();
        RunSource again;
        again.source.enabledCookieJar = true;
        AnalyzeUrl show(QStringLiteral("/cookie/show"), { .baseUrl = site.url(), .source = &again.source });
        EXPECT_EQ(await(show.getStrResponse()).body, QStringLiteral("sid=abc"));
        // The same source asks again with its jar switched off. The store still holds the cookie,
        // but it is not sent, so the site has nothing to show and answers with an empty body.
        again.source.enabledCookieJar = false;
        AnalyzeUrl without(QStringLiteral("/cookie/show"), { .baseUrl = site.url(), .source = &again.source });
        EXPECT_EQ(await(without.getStrResponse()).body, QString());
    }
}

TEST(UrlRule, SplitsOptionsAndPageLists)
{
    EXPECT_EQ(UrlRule::splitOptions(QStringLiteral("/a , {\"x\":1}")).first, QStringLiteral("/a"));
    EXPECT_EQ(UrlRule::splitOptions(QStringLiteral("/a , {\"x\":1}")).second, QStringLiteral("{\"x\":1}"));
    // A comma alone does not begin the options, and neither does a brace later in the address: the
    // brace has to follow the comma, with nothing but spaces between them. In "/a,b,{}" it is
    // therefore the second comma that splits.
    EXPECT_FALSE(UrlRule::splitOptions(QStringLiteral("/a,b{")).second);
    EXPECT_EQ(UrlRule::splitOptions(QStringLiteral("/a,b,{}")).first, QStringLiteral("/a,b"));
    // A page list stops at a line break.
    EXPECT_EQ(UrlRule::replacePageLists(QStringLiteral("<a\nb><c,d>"), 2), QStringLiteral("<a\nb>d"));
    EXPECT_EQ(UrlRule::replacePageLists(QStringLiteral("x<>y"), 4), QStringLiteral("xy"));
    // Form encoding writes a space as a plus. The tilde stays as it is, and the asterisk is
    // escaped.
    EXPECT_EQ(UrlRule::encodeQueryComponent(QStringLiteral("a b~*"), QStringLiteral("utf-8")), QByteArray("a+b~%2A"));
}

TEST_F(SiteTest, LogLinesMaskValuesAndPasswords)
{
    // Has to exist before the first request, since it collects only what is logged from here on.
    LogCapture log;
    // Puts a user name and password into the site's address, so a single request carries sensitive
    // values in two places: before the host and in the query.
    AnalyzeUrl get(site.url(QStringLiteral("/echo?token=s3cret&x=1"))
                       .replace(QStringLiteral("http://"), QStringLiteral("http://user:pa55@")),
        args());
    await(get.getStrResponse());
    AnalyzeUrl post(QStringLiteral("/echo?sig=abc,{\"method\":\"POST\",\"body\":\"password=hunter2\"}"), args());
    await(post.getStrResponse());
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("REQUEST[GET] => PATH: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("RESPONSE[POST][200] => PATH: ")));
    // The names of the fields stay readable in the log and only their values are masked. The loop
    // below then looks for the raw query values, the password of the address and the body's
    // password anywhere in the text.
    EXPECT_TRUE(text.contains(QStringLiteral("token=***&x=***")));
    for (const char *secret : { "s3cret", "pa55", "hunter2", "abc" })
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

namespace {

struct Expected {
    QString bookPath; // the search result's book address ends so
    QString tocPathPart;
};

} // namespace

// Every source fixture finds its books on the fake site and reads a book, its first table-of-contents
// page and its first chapter page with its own rules.
TEST_F(SiteTest, SourceFixturesReadTheSite)
{
    const QStringList fixtures = FakeBookSite::sourceFixtures();
    ASSERT_EQ(fixtures.size(), 10);
    for (const QString &name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        const std::shared_ptr<BookSource> parsed = BookSource::fromString(site.sourceJson(name));
        ASSERT_TRUE(parsed);
        RunSource run;
        BookSource &source = run.source;
        // The parsed source replaces the one inside the test's run object. The engine is attached
        // after this assignment, then set up, and only then given the channels that connect
        // scripts with this source.
        source = *parsed;
        source.jsEngine = std::make_shared<JsEngine>();
        source.jsEngine->setup();
        SourceJsEngine::setupChannels(source);
        EXPECT_EQ(source.bookSourceUrl, site.url());
        ASSERT_FALSE(source.ruleToc.chapterList.isEmpty());

        // Loads one page and returns its text along with the resolved address. That address
        // becomes the base for the rules read from the page and for the next request, so each step
        // builds on the one before it.
        auto fetch = [&](const QString &rule, const QString &base, std::optional<QString> key = {}) {
            AnalyzeUrl u(rule, { .key = std::move(key), .page = 1, .baseUrl = base, .source = &source });
            StrResponse r;
            try {
                r = await(u.getStrResponse());
            } catch (const std::exception &e) {
                // The lambda returns a value, so it cannot use the ASSERT macros, which leave a
                // function with a plain return. The error is recorded and an empty page is
                // returned.
                ADD_FAILURE() << e.what();
            }
            EXPECT_TRUE(r.body) << rule.toStdString();
            return std::make_pair(r.body.value_or(QString()), u.url);
        };
        AnalyzeRule &rule = source.analyzeRule();

        const auto [searchPage, searchUrl] = fetch(source.searchUrl, source.bookSourceUrl, QStringLiteral("林远"));
        rule.setContent(searchPage);
        // The base has to change together with the content, because addresses read from a page are
        // resolved against it. Left at an earlier value, relative links would lead elsewhere.
        rule.baseUrl = source.bookSourceUrl;
        const QList<RuleValue> items = rule.getElements(source.ruleSearch.bookList);
        QStringList names;
        QString firstBookUrl;
        for (const RuleValue &item : items) {
            // The item is passed as content for this one call, so the search page stays the
            // evaluator's own content throughout the loop.
            names << rule.getString(source.ruleSearch.name, item);
            if (firstBookUrl.isEmpty())
                firstBookUrl = rule.getString(source.ruleSearch.bookUrl, item, true);
        }
        EXPECT_EQ(names, QStringList({ QStringLiteral("星河旅人"), QStringLiteral("城南旧事录") }));
        ASSERT_FALSE(firstBookUrl.isEmpty());

        const auto [bookPage, bookUrl] = fetch(firstBookUrl, source.bookSourceUrl);
        rule.setContent(bookPage);
        rule.baseUrl = bookUrl;
        // Stays empty when the source has no init rule. The field rules below then run over the
        // whole book page, and otherwise over the area the init rule selected.
        std::optional<RuleValue> info;
        if (!source.ruleBookInfo.init.isEmpty())
            info = rule.getElement(source.ruleBookInfo.init);
        EXPECT_EQ(rule.getString(source.ruleBookInfo.name, info), QStringLiteral("星河旅人"));
        EXPECT_TRUE(rule.getString(source.ruleBookInfo.author, info).contains(QStringLiteral("林远")));
        const QString tocUrl = rule.getString(source.ruleBookInfo.tocUrl, info, true);
        ASSERT_FALSE(tocUrl.isEmpty()); // the book page itself when the source names no other

        const auto [tocPage, tocAddress] = fetch(tocUrl, bookUrl);
        rule.setContent(tocPage);
        rule.baseUrl = tocAddress;
        const QList<RuleValue> chapters = rule.getElements(source.ruleToc.chapterList);
        // Stops the test when the count is wrong, since the lines below read chapters[0].
        ASSERT_EQ(chapters.size(), FakeBookSite::kTocPageSize) << tocUrl.toStdString();
        EXPECT_EQ(rule.getString(source.ruleToc.chapterName, chapters[0]), FakeBookSite::chapterTitle(1, 1));
        const QString chapterUrl = rule.getString(source.ruleToc.chapterUrl, chapters[0], true);
        // Only some sources name a rule for further pages of the table of contents. Those that do
        // must find at least one address on this first page.
        if (!source.ruleToc.nextTocUrl.isEmpty()) {
            EXPECT_FALSE(rule.getStringList(source.ruleToc.nextTocUrl).isEmpty());
        }

        const auto [chapterPage, chapterAddress] = fetch(chapterUrl, bookUrl);
        rule.setContent(chapterPage);
        rule.baseUrl = chapterAddress;
        EXPECT_TRUE(rule.getString(source.ruleContent.content).contains(FakeBookSite::chapterText(1, 1, 1)))
            << chapterAddress.toStdString();
        // The address of the chapter's next page is asked for as a URL, and only its end is
        // compared, since the part before it differs between the sources.
        EXPECT_TRUE(
            rule.getString(source.ruleContent.nextContentUrl, std::nullopt, true).endsWith(QStringLiteral("/1/2")));
    }
}
